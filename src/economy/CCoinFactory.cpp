// CCoinFactory: payments, single coins, the coin bookkeeping and the counts per creator.
#include "economy/CCoinFactory.h"

#include <string>

#include "economy/CCoinObserverArgs.h"
#include "economy/CEarningUpgradableObjectContainer.h"
#include "engine/context/Context.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

namespace {

// Turns payments into coin objects and keeps two records: the coins in the level by instance id,
// and a count per creator. A payment is scaled by the earnings multiplier, split into whole coins,
// and its remainder carried in CoinFValue to the next payment. Creating coins publishes
// CoinProduced, which this factory also subscribes to, so the counts grow in UpdateObserver and
// not in the creating methods. Map nodes taken out of either record are parked in spare lists and
// reused. A null creator is counted under id 0.
int64_t CreatorId(const engine::SceneObject* creator) { return creator ? creator->GetInstanceId() : 0; }

// Guards the divisions by the coin value in the paying methods. A value of 0 or less is logged,
// and the caller returns with the carried remainder untouched.
bool CheckDenomination(int32_t value, const char* operation) {
    if (value > 0) return true;
    engine::Ctx().log.Error(std::string("CCoinFactory::") + operation + ": coin value " + std::to_string(value) +
                            " must be at least 1; nothing paid");
    return false;
}

}  // namespace

CCoinFactory::~CCoinFactory() {
    // A factory that woke later may have taken over Instance, and the destruction of an older one
    // must not clear it.
    if (Instance == this) Instance = nullptr;
}

// Falls back to the context's generator while no factory exists.
engine::Random& CCoinFactory::CosmeticRandom() { return Instance ? Instance->CoinRandom : engine::Ctx().random; }

void CCoinFactory::Awake() {
    Instance = this;
    // The fixed seed makes the coin scatter repeat for the same sequence of draws.
    CoinRandom.Seed(kRandomSeed);
    CoinCounterByCreator.clear();
    // Reserves room for the handles only; the nodes themselves arrive later from Forget and
    // ZeroCounter.
    spare_coin_nodes_.reserve(256);
    spare_counter_nodes_.reserve(256);
}

void CCoinFactory::Start() {
    CSOA::Subscribe(CGameSubjects::CoinProduced, this, true);
    CSOA::Subscribe(CGameSubjects::CoinConsumed, this, true);
}

void CCoinFactory::UpdateObserver(CObserverArgs* obj) {
    auto* args = dynamic_cast<CCoinObserverArgs*>(obj);
    if (!args) return;
    const int64_t creator_id = CreatorId(args->Creator.Get());
    if (args->Key == CGameSubjects::CoinProduced) {
        auto it = CoinCounterByCreator.find(creator_id);
        if (it == CoinCounterByCreator.end()) {
            if (!spare_counter_nodes_.empty()) {
                CounterMap::node_type node = std::move(spare_counter_nodes_.back());
                spare_counter_nodes_.pop_back();
                node.key() = creator_id;
                // A reused node still holds the count of its former creator, so it has to start
                // again from zero.
                node.mapped() = CCoinCounter{};
                // The lookup above missed, so the key is free and the insertion takes the node.
                it = CoinCounterByCreator.insert(std::move(node)).position;
            } else {
                it = CoinCounterByCreator.try_emplace(creator_id).first;
            }
        }
        CCoinCounter& counter = it->second;
        counter.Creator = args->Creator;
        counter.Count += args->CoinObjectCount;
    } else if (args->Key == CGameSubjects::CoinConsumed) {
        // The coin reference may be empty, in which case only the creator's counter is handled.
        if (CCoin* coin = args->CoinObject.Get()) Forget(coin->GetInstanceId());
        engine::SceneObject* creator = args->Creator.Get();
        auto it = creator ? CoinCounterByCreator.find(creator_id) : CoinCounterByCreator.end();
        if (it == CoinCounterByCreator.end()) return;
        CCoinCounter& counter = it->second;
        engine::Ctx().log.Info("!! " + creator->GetName() + " had " + std::to_string(counter.Count) +
                               " coins, now has " + std::to_string(counter.Count - args->CoinObjectCount));
        counter.Count = 0;
    }
}

// Without the container or its earning upgradable the multiplier is 1, so payments stay unscaled.
float CCoinFactory::GetEarningsMultiplier() {
    const CEarningUpgradableObjectContainer* holder = CEarningUpgradableObjectContainer::Instance;
    const CUpgradableObjectBase* earning = holder ? holder->GetEarningUpgradableObject() : nullptr;
    return earning ? earning->GetValue() : 1.0f;
}

void CCoinFactory::CreateCoin(engine::SceneObject* coin_template, int32_t count, engine::Vec3 drop_position,
                              float drop_circle_radius_meter, int32_t coin_group_value, engine::SceneObject* creator,
                              std::vector<engine::SceneObject*>* created_coins) {
    CreateCoinFromTemplate(coin_template, count, drop_position, drop_circle_radius_meter, coin_group_value, creator,
                           created_coins);
}

void CCoinFactory::CreateCoin(int32_t count, engine::Vec3 drop_position, float drop_circle_radius_meter,
                              int32_t coin_group_value, engine::SceneObject* creator,
                              std::vector<engine::SceneObject*>* created_coins) {
    CreateCoinFromTemplate(CoinTemplate.Get(), count, drop_position, drop_circle_radius_meter, coin_group_value,
                           creator, created_coins);
}

void CCoinFactory::CreateCoinFromTemplate(engine::SceneObject* coin_template, int32_t count, engine::Vec3 drop_position,
                                          float drop_circle_radius_meter, int32_t coin_group_count,
                                          engine::SceneObject* creator,
                                          std::vector<engine::SceneObject*>* created_coins) {
    // Comes first because the value is a divisor below.
    if (!CheckDenomination(coin_group_count, "CreateCoinFromTemplate")) return;
    // With multiplier 1.25, count 10, coin value 5 and no remainder, a is 12.5: two coins are made
    // and 2.5 is carried. The same payment again gives 15, three coins and a remainder of 0.
    const float a = GetEarningsMultiplier() * static_cast<float>(count) + CoinFValue;
    // The cast cuts off the fraction. A payment smaller than one coin makes none and is carried
    // over whole.
    const int32_t b = static_cast<int32_t>(a / static_cast<float>(coin_group_count));
    for (int32_t i = 0; i < b; ++i) {
        engine::SceneObject* coin =
            CreateACoin(coin_template, drop_position, drop_circle_radius_meter, creator, coin_group_count);
        if (!coin) continue;
        // Appends to the caller's list without clearing it, so one list can gather several
        // payments.
        if (created_coins) created_coins->push_back(coin);
        Remember(coin);
    }
    PublishProduced(creator, b, coin_group_count * b);
    CoinFValue = a - static_cast<float>(coin_group_count * b);
}

void CCoinFactory::CreateCoinPack(int32_t count, engine::Vec3 drop_position, float drop_circle_radius_meter,
                                  int32_t coin_group_value, engine::SceneObject* creator) {
    if (!CheckDenomination(coin_group_value, "CreateCoinPack")) return;
    // Draws on the same remainder as the batch payments, so a fraction left by one kind of payment
    // counts in the other.
    const float a = GetEarningsMultiplier() * static_cast<float>(count) + CoinFValue;
    const int32_t v = static_cast<int32_t>(a / static_cast<float>(coin_group_value));
    // Remembered like a batch coin, so RemoveCoin and CoinConsumed treat both alike.
    Remember(CreateACoin(CoinTemplate.Get(), drop_position, drop_circle_radius_meter, creator, v));
    PublishProduced(creator, count, coin_group_value * v);
    CoinFValue = a - static_cast<float>(coin_group_value * v);
}

engine::SceneObject* CCoinFactory::CreateACoin(engine::SceneObject* coin_template, engine::Vec3 drop_position,
                                               float drop_circle_radius_meter, engine::SceneObject* creator,
                                               int32_t coin_value) {
    // Each attempt without a template logs an error and gives null, which Remember accepts.
    if (!coin_template) {
        engine::Ctx().log.Error("CCoinFactory::CreateACoin: no coin template");
        return nullptr;
    }
    const engine::Vec2 p = CoinRandom.InsideUnitCircle();
    // The unit circle is laid on the ground plane and the height is kept: radius 2 and the point
    // (0.5, -0.5) shift the coin by 1 in x and -1 in z.
    const engine::Vec3 position = drop_position + engine::Vec3{p.x, 0.0f, p.y} * drop_circle_radius_meter;
    const engine::Quat rotation = coin_template->GetTransform().GetRotation();
    engine::SceneObject* coin = nullptr;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) {
        coin = CEngineUtil::Clone(coin_template, position, rotation, *pool, true);
    } else {
        coin = &CEngineUtil::Clone(*coin_template, position, rotation);
        // The path without a pool activates the clone explicitly.
        coin->SetActive(true);
    }
    if (!coin) return nullptr;
    if (CCoin* c = coin->GetComponent<CCoin>()) {
        // Set on every creation, so values from the template or an earlier use do not persist.
        c->Creator = creator;
        c->CoinValue = coin_value;
    } else {
        // The object is still returned, but Remember skips it because there is no CCoin to record.
        engine::Ctx().log.Error("CCoinFactory: coin template '" + coin_template->GetName() + "' has no CCoin");
    }
    return coin;
}

void CCoinFactory::Remember(engine::SceneObject* coin_object) {
    if (!coin_object) return;
    CCoin* c = coin_object->GetComponent<CCoin>();
    if (!c) return;
    const int64_t id = c->GetInstanceId();
    // Inserting a spare node under an existing key would not replace the entry, so a known id is
    // updated in place.
    if (auto it = AllCoins.find(id); it != AllCoins.end()) {
        it->second = c;
        return;
    }
    if (spare_coin_nodes_.empty()) {
        AllCoins.emplace(id, c);
        return;
    }
    CoinMap::node_type node = std::move(spare_coin_nodes_.back());
    spare_coin_nodes_.pop_back();
    // Changing the key is possible only while the node is outside the map.
    node.key() = id;
    node.mapped() = c;
    AllCoins.insert(std::move(node));
}

// Does nothing for an unknown id, so a coin may be forgotten twice.
void CCoinFactory::Forget(int64_t coin_id) {
    CoinMap::node_type node = AllCoins.extract(coin_id);
    if (!node) return;
    // Keeps a parked node from referring to a coin that has left the record.
    node.mapped() = nullptr;
    spare_coin_nodes_.push_back(std::move(node));
}

// Removes the creator's entry altogether, after which GetPresentCoinObjectCount gives 0 until the
// next CoinProduced for that creator.
void CCoinFactory::ZeroCounter(int64_t creator_id) {
    CounterMap::node_type node = CoinCounterByCreator.extract(creator_id);
    if (!node) return;
    spare_counter_nodes_.push_back(std::move(node));
}

void CCoinFactory::PublishProduced(engine::SceneObject* creator, int32_t object_count, int32_t total_value) {
    CCoinObserverArgs args;
    args.Creator = creator;
    args.CoinObjectCount = object_count;
    args.TotalCoinValue = total_value;
    CSOA::Publish(CGameSubjects::CoinProduced, &args);
}

void CCoinFactory::RemoveCoin(CCoin& coin, engine::SceneObject* creator) {
    // The records are updated while the coin still exists, as its instance id is the key.
    Forget(coin.GetInstanceId());
    ZeroCounter(CreatorId(creator));
    engine::SceneObject& object = coin.GetSceneObject();
    // Follows the same choice as CreateACoin: through the pool when there is one, directly
    // otherwise.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) {
        CEngineUtil::Destroy(&object, *pool, true);
    } else {
        CEngineUtil::Destroy(&object);
    }
}

// A creator without a counter reads as 0; null asks for the coins made without a creator.
int32_t CCoinFactory::GetPresentCoinObjectCount(const engine::SceneObject* creator) const {
    auto it = CoinCounterByCreator.find(CreatorId(creator));
    return it == CoinCounterByCreator.end() ? 0 : it->second.Count;
}
