// The arena's coins: drops at a zombie's death, the survival bonus, the saw's collector.
#include "gameplay/ArenaCoins.h"

#include <cmath>

#include "app/CGameManagerBase.h"
#include "economy/CCoin.h"
#include "economy/CCoinFactory.h"
#include "engine/context/Context.h"
#include "engine/physics/PhysicsComponents.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "util/CEngineUtil.h"

namespace {

/// the move-decrease factor of a banked coin's flight to the counter, as the player manager's
constexpr float kCoinMoveDecreaseFactor = 7.0f;

}  // namespace

// ---- CArenaCoinPayer -------------------------------------------------------------------------

void CArenaCoinPayer::VisitFields(engine::FieldVisitor& v) {
    // Scene settings only. The run's counters are left out, since they start at 0 and GameStarted
    // clears them.
    v("CoinTemplate", CoinTemplate);
    v("DropRadiusMeter", DropRadiusMeter);
    v("DropLiftMeter", DropLiftMeter);
    v("SurvivalBonusPerMinute", SurvivalBonusPerMinute);
}

void CArenaCoinPayer::Start() {
    CSOA::Subscribe(CProductSpecificGameSubjects::OnZombieDied, this, true);
    CSOA::Subscribe(CProductSpecificGameSubjects::OnPlayerDied, this, true);
    CSOA::Subscribe(CGameSubjects::GameStarted, this, true);
}

void CArenaCoinPayer::UpdateObserver(CObserverArgs* obj) {
    if (!obj || !GetEnabled()) return;  // switched off, the arena pays nothing
    if (obj->Key == CProductSpecificGameSubjects::OnZombieDied) {
        // A message with the right key but another argument type gives null here and drops
        // nothing. The same goes for a zombie reference that no longer resolves.
        const auto* died = dynamic_cast<const CZombieDiedObsArgs*>(obj);
        auto* zombie = died ? dynamic_cast<engine::Component*>(died->Zombie.Get()) : nullptr;
        if (zombie) DropCoinsOf(zombie->GetSceneObject());
    } else if (obj->Key == CProductSpecificGameSubjects::OnPlayerDied) {
        PaySurvivalBonus();
    } else if (obj->Key == CGameSubjects::GameStarted) {
        // A run played again in the same scene starts its own count.
        CoinsDropped = 0;
        SurvivalBonusPaid = 0;
        CoinsEarned = 0;
        bonus_settled_ = false;
    }
}

// Polls for endings that send no OnPlayerDied. Once either path has settled the bonus, the flag
// makes this a cheap early return until the next GameStarted.
void CArenaCoinPayer::Update() {
    if (bonus_settled_) return;
    if (const CGameManagerBase* gm = CGameManagerBase::Instance; gm && gm->GetIsGameEnded()) PaySurvivalBonus();
}

void CArenaCoinPayer::DropCoinsOf(engine::SceneObject& zombie) {
    const CZombieCoinValue* worth = zombie.GetComponent<CZombieCoinValue>();
    // A zombie without the component, or worth 0 or less, drops nothing and isn't counted.
    if (!worth || worth->CoinValue <= 0) return;
    CCoinFactory* factory = CCoinFactory::Instance;
    if (!factory) {
        engine::Ctx().log.Error("CArenaCoinPayer '" + GetSceneObject().GetName() +
                                "': no CCoinFactory in the scene; zombies drop no coins");
        return;
    }
    // Counted before the factory applies anything of its own, so this is the zombies' nominal
    // worth and can differ from what the saw banks.
    CoinsDropped += worth->CoinValue;
    const engine::Vec3 at = zombie.GetTransform().GetPosition() + engine::Vec3::Up() * DropLiftMeter;
    factory->CreateCoin(CoinTemplate.Get(), worth->CoinValue, at, DropRadiusMeter, 1, &zombie);
}

int32_t CArenaCoinPayer::SurvivalBonusFor(float seconds) const {
    // Written as negated comparisons so that a NaN also ends at 0 and never reaches the integer
    // cast.
    if (!(seconds > 0.0f) || !(SurvivalBonusPerMinute > 0.0f)) return 0;
    // At 10 coins a minute, 90 s gives 1.5 x 10 = 15 coins, and 100 s gives 16.67, floored to 16.
    // Part minutes count; part coins don't.
    return static_cast<int32_t>(std::floor(seconds / 60.0f * SurvivalBonusPerMinute));
}

void CArenaCoinPayer::PaySurvivalBonus() {
    if (bonus_settled_) return;  // one bonus per run, also if the end is told twice
    // Set before the bonus is worked out, so a run too short to earn a coin is settled too and
    // Update stops asking.
    bonus_settled_ = true;
    const CProductSpecificLevelProcessor* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    const int32_t bonus = lp ? SurvivalBonusFor(lp->GetCurrentPlayedDurationInSeconds()) : 0;
    if (bonus <= 0) return;
    SurvivalBonusPaid = bonus;
    CoinsEarned += bonus;
    CGameManagerBase* gm = CGameManagerBase::Instance;
    if (!gm) return;
    // `lp` can't be null here: without it the bonus is 0 and the method has already returned.
    const engine::Vec3 from = lp->GetSceneObject().GetTransform().GetPosition();
    gm->CollectReward(from, bonus, engine::Vec2{}, true, kCoinMoveDecreaseFactor);
}

// ---- CSawCoinCollector -----------------------------------------------------------------------

void CSawCoinCollector::Start() {
    CCoinCollectorBase::Start();
    CSOA::Subscribe(CProductSpecificGameSubjects::OnPlayerDied, this, true);
    CSOA::Subscribe(CGameSubjects::GameStarted, this, true);
}

// The two run events are handled here and not passed on; any other key goes to the base class,
// which needs it for its own subscription.
void CSawCoinCollector::UpdateObserver(CObserverArgs* obj) {
    if (!obj) return;
    if (obj->Key == CProductSpecificGameSubjects::OnPlayerDied) {
        if (Closed) return;
        // The run's coins are settled at the death: what was already on its way is the
        // player's; the count read at the result is final.
        BankArrived(true);
        Closed = true;
    } else if (obj->Key == CGameSubjects::GameStarted) {
        Closed = false;
        CoinsBanked = 0;
        // Coins taken but not yet banked belong to the old run and must not leak into the new one.
        pending_ = 0;
    } else {
        CCoinCollectorBase::UpdateObserver(obj);
    }
}

void CSawCoinCollector::OnTriggerEnter(engine::Collider& other) {
    if (!Closed) OnTriggerEnterObject(other.GetSceneObject());
}

void CSawCoinCollector::Update() {
    if (!Closed) BankArrived(false);
}

void CSawCoinCollector::BankArrived(bool all) {
    const CCoinFactory* factory = CCoinFactory::Instance;
    if (!factory) return;
    const engine::SceneObject* self = &GetSceneObject();
    const engine::Vec3 here = GetTransform().GetPosition();
    // Banking returns coins to the pool, which changes the factory's set: gather first.
    arrived_.clear();
    for (const auto& [id, ref] : factory->GetAllCoins()) {
        const CCoin* coin = ref.Get();
        // The factory's set can hold coins whose object is switched off; those are not in play.
        if (!coin || !coin->GetSceneObject().GetActiveInHierarchy()) continue;
        CCollectableCoinBase* flight = coin->GetSceneObject().GetComponent<CCollectableCoinBase>();
        // Only coins in flight towards this very object count. One lying still, or flying to
        // another target, is left alone even when it is close.
        if (!flight || !flight->StartFlying || flight->PlayerTransform.Get() != self) continue;
        engine::Vec3 gap = coin->GetTransform().GetPosition() - here;
        // Distance is measured on the ground plane, so a coin 0.5 m away sideways and 1 m up has
        // arrived at the default 0.7 m.
        gap.y = 0.0f;
        if (all || gap.Length() <= ArriveDistanceMeter) arrived_.emplace_back(flight);
    }
    for (const engine::Ref<CCollectableCoinBase>& flight : arrived_)
        if (CCollectableCoinBase* c = flight.Get()) Take(*c);
    arrived_.clear();
    const double now = engine::Ctx().time.GetTime();
    // Checked each frame, even when no coin arrived, so a waiting sum is paid once the interval is
    // over. With 0.3 s, a coin at 10.0 s is banked at once if nothing was banked just before;
    // coins at 10.1 and 10.2 s wait and go together at about 10.3 s.
    if (pending_ > 0 && (all || now - last_bank_time_ >= BankEverySec)) {
        Flush();
        last_bank_time_ = now;
    }
}

void CSawCoinCollector::Take(CCollectableCoinBase& flight) {
    engine::SceneObject& object = flight.GetSceneObject();
    CCoin* coin = object.GetComponent<CCoin>();
    if (coin && coin->CoinValue > 0) {
        pending_ += coin->CoinValue;
        // Read before the coin goes back to the pool. The last coin taken sets where the joint
        // flight to the counter starts.
        pending_at_ = object.GetTransform().GetPosition();
    }
    if (CCoinFactory* factory = CCoinFactory::Instance; factory && coin)
        factory->RemoveCoin(*coin, coin->Creator.Get());
    else CEngineUtil::SetActive(&object, false);
}

void CSawCoinCollector::Flush() {
    // Copied and zeroed before the calls below, so a flush set off from inside them would find
    // nothing to pay twice.
    const int32_t value = pending_;
    pending_ = 0;
    CoinsBanked += value;
    if (CArenaCoinPayer* payer = CArenaCoinPayer::Instance) payer->CoinsEarned += value;
    if (CGameManagerBase* gm = CGameManagerBase::Instance)
        gm->CollectReward(pending_at_, value, engine::Vec2{}, true, kCoinMoveDecreaseFactor);
}
