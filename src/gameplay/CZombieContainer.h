// CZombieContainer: the arena's wave spawner. From the first touch it plays the wave programme
// (each wave a number of one kind of zombie placed one by one on a ring around the saw), scaled
// up with the time survived, repeating its last three waves forever; it keeps the live zombies.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "framework/CSubject.h"
#include "framework/EEntityType.h"

class CZombieController;

/// One wave of the programme (edited per scene). Counts and waits are before scaling.
struct CEnemyWave {
    static constexpr std::string_view kTypeName = "CEnemyWave";

    EEntityType EnemyType = EEntityType::Zombie;
    int32_t EnemyCount = 0;
    /// seconds of game time after each spawned zombie
    float WaitDurationBetweenSpawns = 0.5f;
    /// seconds of game time after the wave's last zombie
    float PostWaitDuration = 4.0f;
    /// metres: inner radius of the spawn ring (the outer one is 3 m farther)
    float SpawnDistanceToPlayer = 30.0f;
    /// zombies placed together before each wait: a horde comes faster than one a frame
    int32_t SpawnsPerStep = 1;

    template <class V>
    void VisitFields(V& v) {
        v("EnemyType", EnemyType);
        v("EnemyCount", EnemyCount, 0);
        v("WaitDurationBetweenSpawns", WaitDurationBetweenSpawns);
        v("PostWaitDuration", PostWaitDuration);
        v("SpawnDistanceToPlayer", SpawnDistanceToPlayer);
        v("SpawnsPerStep", SpawnsPerStep, 1);
    }
};

class CZombieContainer : public engine::Component, public IObserver {
    SA_COMPONENT(CZombieContainer)
public:
    engine::Ref<engine::SceneObject> Target;
    /// at least three waves
    std::vector<CEnemyWave> EnemyWaves;
    /// a declared cap that the spawner does not enforce
    int32_t LimitedZombieCount = 200;
    /// the spawner waits while this many zombies live (0: no bound); a horde's peak
    int32_t LiveZombieCap = 0;
    std::vector<engine::Ref<CZombieController>> Zombies;
    /// declared; nothing uses it
    int32_t CurrentSpawnEnemyCount = 15;
    engine::RoutineHandle CurrentCreatingEnemyRoutine;
    int32_t CurrentReachedMaxZombieCount = 0;
    int32_t BeginningIndexOfWave = 0;
    /// the free bearings of the current wave, degrees
    std::vector<float> AnglesInCircle;
    /// largest number of live zombies seen (the run summary reads it)
    int32_t MaxLiveZombies = 0;
    /// zombies spawned since the level started
    int32_t TotalSpawned = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// Checks the programme once the scene is up, so a bad one is named when the level loads.
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void UpdateObserver(CObserverArgs* obj) override;

    /// The programme's problems (fewer than three waves, a kind without a complete
    /// data-container entry), naming the object; Ok when it can run.
    [[nodiscard]] engine::Status Validate() const;
    void StartCreatingEnemies();
    void StopCreatingEnemies();
    engine::Vec3 GetPosition(float angle, float distance) const;
    void CreateAnglesInCircle(int count);
    float GetRandomAngleOnCircle();
    engine::Vec3 GetRandomPointOnCircle(float distance) const;
    engine::Vec3 GetRandomPointOnGivenDirectionOnCircle(float distance, engine::Vec3 forward_vector) const;
    void SetState(int32_t state);
    void SetTarget();
    bool ZombieCountReachTheLimit() const { return static_cast<int32_t>(Zombies.size()) < LimitedZombieCount; }
    /// LiveZombieCap is set and reached
    bool AtLiveCap() const { return LiveZombieCap > 0 && static_cast<int32_t>(Zombies.size()) >= LiveZombieCap; }

    /// the scale factors at `t` seconds of play: count (1..6) and time (1..0.1)
    static float CountFactor(float t);
    static float TimeFactor(float t);

private:
    engine::Routine CreateEnemies();
    /// one zombie of `w` from the pool, on the ring; null when there is none to take
    CZombieController* SpawnOne(const CEnemyWave& w);
};
