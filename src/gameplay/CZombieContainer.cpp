// The wave routine, the spawn ring and the list of live zombies.
#include "gameplay/CZombieContainer.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Scene.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CZombieController.h"
#include "util/CEngineUtil.h"
#include "util/CMath.h"
#include "util/CObjectPoolingSystem.h"

// Runs a validated wave programme as a coroutine and tracks which zombies are alive.
// StartCreatingEnemies launches CreateEnemies, which scales each wave by the time played, fills
// AnglesInCircle with bearings and calls SpawnOne until the wave is placed. SpawnOne takes one
// bearing, positions a pooled object around Target before waking it, and appends it to Zombies.
// UpdateObserver removes entries when a death is published, and the size of that list feeds
// AtLiveCap, which holds the coroutine back at the horde's peak.
void CZombieContainer::VisitFields(engine::FieldVisitor& v) {
    v("Target", Target);
    v("EnemyWaves", EnemyWaves);
    v("LimitedZombieCount", LimitedZombieCount, 0);
    v("LiveZombieCap", LiveZombieCap, 0);
    v("CurrentSpawnEnemyCount", CurrentSpawnEnemyCount, 0);
    v("BeginningIndexOfWave", BeginningIndexOfWave, 0);
}

// Both reserves set capacity, not a limit: a LiveZombieCap of 0 reserves 4096 entries, one of 5000
// reserves 5064.
void CZombieContainer::Awake() {
    // The live list and the bearings of a big late wave: no growth in steady play.
    Zombies.reserve(static_cast<size_t>(std::max(4096, LiveZombieCap + 64)));
    AnglesInCircle.reserve(1024);
}

void CZombieContainer::Start() {
    if (engine::Status s = Validate(); !s)
        engine::Ctx().log.Error("waves: scene '" + GetScene().GetName() + "': " + s.Message());
}

void CZombieContainer::OnEnable() {
    CSOA::Subscribe(CProductSpecificGameSubjects::OnZombieDied, this, true);
    CSOA::Subscribe(CProductSpecificGameSubjects::OnZombieDestroyedItSelf, this, true);
}

void CZombieContainer::OnDisable() {
    CSOA::Unsubscribe(CProductSpecificGameSubjects::OnZombieDied, this);
    CSOA::Unsubscribe(CProductSpecificGameSubjects::OnZombieDestroyedItSelf, this);
}

// A zombie that is not in the list, such as one already removed by the other subject, changes
// nothing.
void CZombieContainer::UpdateObserver(CObserverArgs* obj) {
    if (!obj) return;
    if (obj->Key != CProductSpecificGameSubjects::OnZombieDied &&
        obj->Key != CProductSpecificGameSubjects::OnZombieDestroyedItSelf)
        return;
    const auto* died = dynamic_cast<CZombieDiedObsArgs*>(obj);
    if (!died) return;
    auto it = std::find_if(Zombies.begin(), Zombies.end(),
                           [&](const engine::Ref<CZombieController>& z) { return z.Get() == died->Zombie.Get(); });
    // The list's order means nothing: the last one fills the gap, so a death beside a horde of
    // thousands moves one handle, not half the list.
    if (it != Zombies.end()) {
        *it = Zombies.back();
        Zombies.pop_back();
    }
}

// Reports the first problem found. The minimum of three waves also keeps the wrap in
// CreateEnemies, which steps back to wave_count - 3, from giving a negative index.
engine::Status CZombieContainer::Validate() const {
    const std::string where = "object '" + GetSceneObject().GetName() + "': CZombieContainer: ";
    if (EnemyWaves.size() < 3)
        return engine::Status::Error(where + "EnemyWaves needs at least 3 waves, has " +
                                     std::to_string(EnemyWaves.size()));
    if (BeginningIndexOfWave < 0) return engine::Status::Error(where + "BeginningIndexOfWave must be >= 0");
    if (!Target) return engine::Status::Error(where + "Target is not set");
    const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
    if (!dc) return engine::Status::Error(where + "the scene has no CProductSpecificDataContainerManager");
    for (const CEnemyWave& w : EnemyWaves)
        if (engine::Status s = dc->CheckEnemyEntry(static_cast<int32_t>(w.EnemyType)); !s) return s;
    return engine::Status::Ok();
}

// Validates again because Start only logs a bad programme and does not block a later call.
void CZombieContainer::StartCreatingEnemies() {
    if (engine::Status s = Validate(); !s) {
        // A programme that cannot run spawns nothing; the level goes on (and can be skipped).
        engine::Ctx().log.Error("waves: scene '" + GetScene().GetName() + "': " + s.Message());
        return;
    }
    CurrentCreatingEnemyRoutine = engine::StartRoutine(*this, CreateEnemies());
}

void CZombieContainer::StopCreatingEnemies() { CurrentCreatingEnemyRoutine.Stop(); }

float CZombieContainer::CountFactor(float t) { return CMath::Remap(t, 1.0f, 600.0f, 1.0f, 6.0f); }
float CZombieContainer::TimeFactor(float t) { return CMath::Remap(t, 1.0f, 600.0f, 1.0f, 0.1f); }

engine::Routine CZombieContainer::CreateEnemies() {
    int i = BeginningIndexOfWave;
    for (;;) {
        const int wave_count = static_cast<int>(EnemyWaves.size());
        // Past the end, the programme falls back to its last three waves: with 5 waves, index 5
        // becomes 2, so 2, 3 and 4 repeat. The new start is stored in the field, so a later
        // StartCreatingEnemies begins there too.
        while (i >= wave_count) {
            BeginningIndexOfWave = wave_count - 3;
            i = BeginningIndexOfWave;
        }
        // Copied, since the wave is still read after the routine has been suspended, when a
        // reference into the vector might no longer hold.
        const CEnemyWave w = EnemyWaves[static_cast<size_t>(i)];
        const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        // Played time is sampled once per wave, so count and pace stay fixed until the next one;
        // without a level processor it is 0.
        const float t = lp ? lp->GetCurrentPlayedDurationInSeconds() : 0.0f;
        const float c = CountFactor(t);
        const float k = TimeFactor(t);
        // The cast drops the fraction: a factor of 2.5 on 15 enemies gives 37.5, so 37 spawn.
        const int n = static_cast<int>(c * static_cast<float>(w.EnemyCount));
        CreateAnglesInCircle(n);
        const int per_step = std::max(1, w.SpawnsPerStep);
        for (int j = 0; j < n;) {
            // At the horde's peak the wave holds back until kills make room.
            if (AtLiveCap()) co_await engine::WaitUntil([this] { return !AtLiveCap(); });
            // The cap is tested before each zombie, so a step can end early and the rest of the
            // wave waits above. j also advances when SpawnOne returns null, so a failed spawn uses
            // up its place and cannot stall the wave.
            for (int s = 0; s < per_step && j < n && !AtLiveCap(); ++s, ++j) SpawnOne(w);
            co_await engine::WaitSeconds(w.WaitDurationBetweenSpawns * k);
        }
        // Spawns that failed before drawing a bearing leave theirs behind; clearing keeps them out
        // of the next wave.
        AnglesInCircle.clear();
        CurrentReachedMaxZombieCount = static_cast<int32_t>(Zombies.size());
        co_await engine::WaitSeconds(w.PostWaitDuration * k);
        ++i;
    }
}

// The bearing is drawn only once the pool has supplied an object, and the zombie gets its state
// and target after activation.
CZombieController* CZombieContainer::SpawnOne(const CEnemyWave& w) {
    const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (!dc || !pool) return nullptr;
    engine::SceneObject* obj = pool->GetObjectFromPool(dc->GetEnemyTemplate(static_cast<int32_t>(w.EnemyType)));
    if (!obj) return nullptr;
    const float bearing = GetRandomAngleOnCircle();
    const float distance = CEngineUtil::GetRandomRange(w.SpawnDistanceToPlayer, w.SpawnDistanceToPlayer + 3.0f);
    // Placed before it wakes, so its agent starts where it stands.
    obj->GetTransform().SetPosition(GetPosition(bearing, distance));
    obj->SetActive(true);
    CZombieController* z = obj->GetComponent<CZombieController>();
    if (!z) {
        engine::Ctx().log.Error("waves: template '" + obj->GetName() + "' has no CZombieController");
        return nullptr;
    }
    z->SetState(EZombieStates::StartMoving);
    z->SetTargetObject(Target.Get());
    Zombies.emplace_back(z);
    ++TotalSpawned;
    MaxLiveZombies = std::max(MaxLiveZombies, static_cast<int32_t>(Zombies.size()));
    return z;
}

// Offsets lie in the horizontal plane at the target's height, or around the world origin without a
// target. Bearing 0 points along +X and 90 along -Z, so 90 at 30 m is (0, 0, -30) from the target.
engine::Vec3 CZombieContainer::GetPosition(float angle, float distance) const {
    const engine::SceneObject* t = Target.Get();
    const engine::Vec3 origin = t ? t->GetTransform().GetPosition() : engine::Vec3{};
    const float rad = angle * engine::kDegToRad;
    return origin + engine::Vec3{distance * std::cos(rad), 0.0f, -distance * std::sin(rad)};
}

void CZombieContainer::CreateAnglesInCircle(int count) {
    if (count <= 0) return;
    // Whole degrees: 7 zombies give a step of 51 and bearings 0 to 306, leaving a slightly wider
    // last gap.
    const int step = 360 / count;
    for (int i = 0; i < count; ++i) AnglesInCircle.push_back(static_cast<float>(step * i));
}

// Draws without replacement, so zombies of one wave spread around the ring; an empty list yields
// 0.
float CZombieContainer::GetRandomAngleOnCircle() {
    if (AnglesInCircle.empty()) return 0.0f;
    const int index = CEngineUtil::GetRandomRange(0, static_cast<int>(AnglesInCircle.size()) - 1);
    const float angle = AnglesInCircle[static_cast<size_t>(index)];
    AnglesInCircle.erase(std::find(AnglesInCircle.begin(), AnglesInCircle.end(), angle));
    return angle;
}

engine::Vec3 CZombieContainer::GetRandomPointOnCircle(float distance) const {
    return GetPosition(static_cast<float>(CEngineUtil::GetRandomRange(0, 360)), distance);
}

engine::Vec3 CZombieContainer::GetRandomPointOnGivenDirectionOnCircle(float distance,
                                                                      engine::Vec3 forward_vector) const {
    const engine::SceneObject* t = Target.Get();
    const engine::Vec3 origin = t ? t->GetTransform().GetPosition() : engine::Vec3{};
    // Turning back 60 degrees and then forward by 0 to 120 lands within 60 degrees either side of
    // forward_vector.
    engine::Vec3 dir = CMath::RotateVec(forward_vector, engine::Vec3::Up(), -60.0f);
    dir = CMath::RotateVec(dir, engine::Vec3::Up(), CEngineUtil::GetRandomRange(0.0f, 120.0f));
    // A near-zero vector has no direction to normalise, so the target's own position is returned.
    if (dir.Length() < 0.00001f) return origin;
    return origin + dir.Normalized() * distance;
}

void CZombieContainer::SetState(int32_t state) {
    for (const auto& r : Zombies)
        if (CZombieController* z = r.Get()) z->SetState(static_cast<EZombieStates>(state));
}

// Zombies receive the target when they spawn, so call this after changing Target to redirect those
// already alive.
void CZombieContainer::SetTarget() {
    for (const auto& r : Zombies)
        if (CZombieController* z = r.Get()) z->SetTargetObject(Target.Get());
}
