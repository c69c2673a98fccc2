// CCoinFactory: turns amounts of money into coin objects of a fixed denomination, scattered
// around a drop point; applies the earnings upgrade, carries the fraction that does not make a
// whole coin over to the next payment, remembers the coins and counts them per creator.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "economy/CCoin.h"
#include "economy/CCoinCounter.h"
#include "engine/core/Random.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "framework/CSubject.h"

/// Coins come from the scene's object pool (CObjectPoolingSystem::Instance), or are plain
/// copies when the scene has none, and go back to it through RemoveCoin. Every batch is
/// announced on CoinProduced with a CCoinObserverArgs. A denomination of 0 or less is a set-up
/// error: an error line, and nothing is paid or carried.
class CCoinFactory : public engine::Component, public IObserver {
    SA_COMPONENT(CCoinFactory)
public:
    CCoinFactory() = default;
    /// A copy keeps the authored set-up; it has made no coins.
    CCoinFactory(const CCoinFactory& other)
        : Component(other), IObserver(other), CoinTemplate(other.CoinTemplate), TotalCoin(other.TotalCoin) {}
    ~CCoinFactory() override;

    void VisitFields(engine::FieldVisitor& v) override {
        v("CoinTemplate", CoinTemplate);
        v("TotalCoin", TotalCoin);
    }

    /// Becomes Instance and starts the per-creator counts afresh.
    void Awake() override;
    /// Subscribes (scene-bound) to CoinProduced and CoinConsumed.
    void Start() override;
    /// CoinProduced: the creator's count grows by the batch. CoinConsumed: the coin is
    /// forgotten and its creator's count is logged and zeroed.
    void UpdateObserver(CObserverArgs* obj) override;

    /// The earning upgradable's value (CEarningUpgradableObjectContainer), or 1 without one.
    static float GetEarningsMultiplier();

    /// CreateCoinFromTemplate with the same arguments.
    void CreateCoin(engine::SceneObject* coin_template, int32_t count, engine::Vec3 drop_position,
                    float drop_circle_radius_meter, int32_t coin_group_value, engine::SceneObject* creator,
                    std::vector<engine::SceneObject*>* created_coins = nullptr);
    /// The same with the scene's coin template (CoinTemplate).
    void CreateCoin(int32_t count, engine::Vec3 drop_position, float drop_circle_radius_meter, int32_t coin_group_value,
                    engine::SceneObject* creator, std::vector<engine::SceneObject*>* created_coins = nullptr);
    /// Pays m * count + the carried fraction as whole coins worth coin_group_count each
    /// (truncated), appends them to created_coins when given, remembers them, publishes
    /// CoinProduced (also for 0 coins) and carries the rest. Example, m = 1 and group 5:
    /// paying 12 makes 2 coins and carries 2; paying 3 next makes 1 and carries 0.
    void CreateCoinFromTemplate(engine::SceneObject* coin_template, int32_t count, engine::Vec3 drop_position,
                                float drop_circle_radius_meter, int32_t coin_group_count, engine::SceneObject* creator,
                                std::vector<engine::SceneObject*>* created_coins = nullptr);
    /// One coin from CoinTemplate worth (m * count + carried) / coin_group_value groups,
    /// truncated; CoinProduced tells `count` objects (the request, not 1) and the groups' worth.
    void CreateCoinPack(int32_t count, engine::Vec3 drop_position, float drop_circle_radius_meter,
                        int32_t coin_group_value, engine::SceneObject* creator);
    /// One active coin at drop_position + a random point of the horizontal disc of the given
    /// radius, with its Creator and CoinValue set. None for a none template.
    engine::SceneObject* CreateACoin(engine::SceneObject* coin_template, engine::Vec3 drop_position,
                                     float drop_circle_radius_meter, engine::SceneObject* creator, int32_t coin_value);
    /// Forgets the coin, sets the creator's count to 0 and returns the coin's object to the pool.
    void RemoveCoin(CCoin& coin, engine::SceneObject* creator);
    /// the coins out, by instance id
    const std::unordered_map<int64_t, engine::Ref<CCoin>>& GetAllCoins() const { return AllCoins; }
    /// the creator's coin objects out; 0 when it has made none
    int32_t GetPresentCoinObjectCount(const engine::SceneObject* creator) const;

    /// The coin template for the calls that name none, set per scene.
    engine::Ref<engine::SceneObject> CoinTemplate;
    /// money not yet paid out as coins, in coins; normally below the last denomination
    float CoinFValue = 0.0f;
    /// not read by the logic
    int32_t TotalCoin = 0;
    /// creator's instance id -> its count; made at creation
    std::unordered_map<int64_t, CCoinCounter> CoinCounterByCreator;
    /// the coins made and not yet removed, by the coin component's instance id
    std::unordered_map<int64_t, engine::Ref<CCoin>> AllCoins;

    /// Where coins land and how they swing in flight is drawn from this generator, not the
    /// game's: coins are looks, and a run must go the same way whether or not they are dropped
    /// (the same seed plays the same waves). Seeded afresh at every Awake, so a scene's coins
    /// repeat too.
    static constexpr uint32_t kRandomSeed = 0xC0145EEDu;
    engine::Random CoinRandom{kRandomSeed};
    /// the scene factory's CoinRandom; the game's generator without a factory
    static engine::Random& CosmeticRandom();

    /// the last factory created; null once it is destroyed
    static inline CCoinFactory* Instance = nullptr;

private:
    using CoinMap = std::unordered_map<int64_t, engine::Ref<CCoin>>;
    using CounterMap = std::unordered_map<int64_t, CCoinCounter>;
    void Remember(engine::SceneObject* coin_object);
    /// Forgets a coin, keeping its map node for the next coin: a level drops and banks coins
    /// all the time, and a node per coin would be a heap block per coin.
    void Forget(int64_t coin_id);
    /// The creator's count set to 0 (a creator with none is as one without a counter), its
    /// node kept for the next creator.
    void ZeroCounter(int64_t creator_id);
    std::vector<CoinMap::node_type> spare_coin_nodes_;
    std::vector<CounterMap::node_type> spare_counter_nodes_;
    void PublishProduced(engine::SceneObject* creator, int32_t object_count, int32_t total_value);
};
