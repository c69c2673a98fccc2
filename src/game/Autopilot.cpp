// The autopilot's play: cut while the heat allows, break away from the horde to cool, never let
// itself be surrounded, stay clear of the arena's edge and of obstacles it got stuck on.
#include "game/Autopilot.h"

#include <cmath>

#include "app/CAppBase.h"
#include "economy/CWorkshop.h"
#include "engine/context/Context.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/EUpgradeItemType.h"
#include "gameplay/ArenaCoins.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieContainer.h"
#include "gameplay/CZombieController.h"
#include "ui/CUpgradeUI.h"
#include "ui/CWorkshopUI.h"

namespace game {

namespace {
constexpr const char* kPlayButton = "TabToPlayButton";
constexpr const char* kUpgradePanel = "UpgradeUI";
constexpr const char* kWorkshop = "Workshop";
constexpr const char* kWorkshopButton = "WorkshopButton";
constexpr const char* kWorkshopClose = "WorkshopCloseButton";
/// unscaled seconds a menu is given to show its workshop button
constexpr double kShopWaitSec = 3.0;
// The result screen's ways on, in the order a player who wants the next arena tries them: the
// next-level button of a failed run (labelled "Skip"), then the restart.
constexpr const char* kLeaveButtons[] = {"SkipButton", "RestartButton"};
// Real seconds between tries while neither button can be pressed yet (the screen animates in).
constexpr double kLeaveRetrySec = 0.25;
// Real seconds after a card press before another is tried: the press resumes the game within a
// frame, so a panel still up by then means the card did nothing.
constexpr double kCardRetrySec = 0.5;
// Cards in the order a cautious player takes them: cooling first (heat ends every run), then
// cutting power and escape speed; the abilities last.
constexpr EUpgradeItemType kCardPreference[] = {
    EUpgradeItemType::Durability,  EUpgradeItemType::Damage, EUpgradeItemType::Speed,         EUpgradeItemType::Size,
    EUpgradeItemType::RotatingSaw, EUpgradeItemType::Drone,  EUpgradeItemType::BounceableSaw,
};
int CardRank(int32_t item_type) {
    int rank = 0;
    for (EUpgradeItemType t : kCardPreference) {
        if (static_cast<int32_t>(t) == item_type) return rank;
        ++rank;
    }
    return rank;
}
// Somewhere on the play field, away from the HUD's buttons (pixels of the 1080 x 1920 screen).
const engine::Vec2 kHoldPoint{540.0f, 700.0f};

engine::Vec3 Flat(engine::Vec3 v) { return {v.x, 0.0f, v.z}; }
engine::Vec3 NormalizedOr(engine::Vec3 v, engine::Vec3 fallback) {
    const float len = v.Length();
    return len > 1e-4f ? v * (1.0f / len) : fallback;
}
}  // namespace

Autopilot::Autopilot(engine::Engine& engine, AutopilotSettings settings) : engine_(engine), settings_(settings) {}

namespace {
AutoplayStats ReadStats(const CProductSpecificLevelProcessor& lp, const CSawController& saw, float survival) {
    AutoplayStats s;
    s.survival_seconds = survival;
    s.kills = lp.CurrentEnemyKilledCount;
    s.saw_level = saw.GetCurrentLevel();
    if (const CZombieContainer* zc = lp.ZombieContainer.Get()) s.max_live_zombies = zc->MaxLiveZombies;
    if (const CArenaCoinPayer* coins = CArenaCoinPayer::Instance) s.coins_earned = coins->CoinsEarned;
    return s;
}
}  // namespace

std::optional<AutoplayStats> Autopilot::CurrentStats() const {
    if (stats_) return stats_;
    const CProductSpecificLevelProcessor* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    const CSawController* saw = lp ? lp->SawController.Get() : nullptr;
    if (!lp || !saw || !seen_play_) return std::nullopt;
    AutoplayStats s = ReadStats(*lp, *saw, lp->GetCurrentPlayedDurationInSeconds());
    s.upgrades = upgrades_;
    return s;
}

void Autopilot::PlayAnotherRun() {
    if (!finished_) return;
    leaving_ = true;
    next_leave_press_ = 0.0;
}

bool Autopilot::LeaveResultScreen(double now) {
    if (now < next_leave_press_) return true;
    next_leave_press_ = now + kLeaveRetrySec;
    for (const char* name : kLeaveButtons) {
        if (!engine::PressButtonByName(engine_, name).IsOk()) continue;
        last_leave_button_ = name;
        // A fresh run: every per-run figure and steering memory starts again.
        leaving_ = false;
        finished_ = false;
        seen_play_ = false;
        cooling_ = false;
        stats_.reset();
        upgrades_.clear();
        pending_kind_.clear();
        last_card_pressed_ = nullptr;
        next_card_press_ = 0.0;
        next_menu_press_ = 0.0;
        shopped_ = false;
        shop_wait_since_ = -1.0;
        stuck_seconds_ = 0.0f;
        sidestep_seconds_ = 0.0f;
        return false;
    }
    return true;
}

void Autopilot::Feed(engine::EngineContext& ctx) {
    engine::Input& in = ctx.input;
    const double now = ctx.time.GetUnscaledTime();
    CAppBase* app = CAppBase::Instance;
    CProductSpecificLevelProcessor* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    if (leaving_ && LeaveResultScreen(now)) return;
    if (finished_ || !app) return;

    if (stats_) {
        // The run is over: let go and wait for the result screen.
        if (holding_) {
            in.PointerUp();
            in.SetJoystickOverride(std::nullopt);
            holding_ = false;
        }
        // The result screen is shown in ResultDisplay, which hands over to Wait within the frame.
        if (app->AppState == EAppState::ResultDisplay || app->AppState == EAppState::Wait) finished_ = true;
        return;
    }

    if (app->AppState == EAppState::MainMenuEntered || app->AppState == EAppState::MainMenu) {
        // Presses the play button as a player would once the menu is up.
        if (now >= next_menu_press_) {
            next_menu_press_ = now + 1.0;
            if (settings_.workshop_spend && !shopped_) {
                // The menu after a level may still be coming up: shop once its button shows,
                // or give up on this menu after a few seconds (a menu without a workshop).
                const engine::SceneObject* button = engine_.Find(kWorkshopButton);
                if (shop_wait_since_ < 0.0) shop_wait_since_ = now;
                if ((!button || !button->GetActiveInHierarchy()) && now - shop_wait_since_ < kShopWaitSec) {
                    next_menu_press_ = now;  // look again next frame
                    return;
                }
                shop_wait_since_ = -1.0;
                shopped_ = true;
                SpendInWorkshop();
            }
            (void)engine::PressButtonByName(engine_, kPlayButton);
        }
        return;
    }
    if (!lp) return;
    CSawController* saw = lp->SawController.Get();
    if (!saw) return;

    if (lp->PlayerIsDead || saw->GetIsDied()) {
        if (lp->PlayerIsDead && seen_play_) {
            stats_ = ReadStats(*lp, *saw, lp->LastSurvivalSeconds);
            stats_->upgrades = upgrades_;
        }
        return;
    }
    if (app->AppState != EAppState::WaitLevelFinish) return;
    seen_play_ = true;
    if (settings_.pick_upgrades && PickUpgrade(now)) return;

    if (!holding_) {
        in.PointerDown(kHoldPoint);
        holding_ = true;
    }
    const engine::Vec3 dir = settings_.idle
                                 ? engine::Vec3{}
                                 : Steer(saw->GetTransform().GetPosition(), saw->GetHeat(), ctx.time.GetDeltaTime());
    in.SetJoystickOverride(engine::Vec2{dir.x, dir.z});
}

void Autopilot::SpendInWorkshop() {
    engine::SceneObject* root = engine_.Find(kWorkshop);
    const CWorkshopUI* shop = root ? root->GetComponent<CWorkshopUI>() : nullptr;
    CWorkshop* workshop = shop ? shop->Workshop.Get() : nullptr;
    if (!workshop || !engine::PressButtonByName(engine_, kWorkshopButton).IsOk()) return;
    while (CWorkshopUpgradable* next = workshop->CheapestAffordable()) {
        const engine::Button* buy = nullptr;
        for (const auto& r : shop->Rows)
            if (const CWorkshopRow* row = r.Get(); row && row->Upgrade.Get() == next) buy = row->BuyButton.Get();
        const int32_t level = next->GetLevel();
        // A purchase that did not happen (a refused store) would be offered again for ever.
        if (!buy || !engine::PressButtonByName(engine_, buy->GetSceneObject().GetName()).IsOk() ||
            next->GetLevel() == level)
            break;
    }
    (void)engine::PressButtonByName(engine_, kWorkshopClose);
}

bool Autopilot::PickUpgrade(double now) {
    engine::SceneObject* panel = engine_.Find(kUpgradePanel);
    CUpgradeUI* ui = panel ? panel->GetComponent<CUpgradeUI>() : nullptr;
    if (!ui || !panel->GetActiveInHierarchy() || ui->DealtButtons.empty()) {
        // The panel closed: the last card pressed is the one that was applied.
        if (!pending_kind_.empty()) upgrades_.push_back(std::move(pending_kind_));
        pending_kind_.clear();
        last_card_pressed_ = nullptr;
        return false;
    }
    if (now < next_card_press_) return true;
    next_card_press_ = now + kCardRetrySec;
    // The best-ranked dealt card whose buy control can be pressed; on a retry the one pressed
    // before is skipped, so a card that did nothing cannot hold the game paused.
    CUpgradeButton* best = nullptr;
    for (const auto& r : ui->DealtButtons) {
        CUpgradeButton* card = r.Get();
        engine::SceneObject* buy = card ? card->BuyButton.Get() : nullptr;
        if (!buy || !buy->GetActiveInHierarchy() || buy == last_card_pressed_.Get()) continue;
        if (!best || CardRank(card->ItemType) < CardRank(best->ItemType)) best = card;
    }
    if (!best) return true;
    engine::SceneObject* buy = best->BuyButton.Get();
    if (!engine::PressButtonByName(engine_, buy->GetName()).IsOk()) return true;
    last_card_pressed_ = buy;
    pending_kind_ = engine::EnumToName(static_cast<EUpgradeItemType>(best->ItemType));
    return true;
}

engine::Vec3 Autopilot::Steer(engine::Vec3 p, float heat, float dt) {
    if (cooling_ && heat < settings_.resume_heat) cooling_ = false;
    if (!cooling_ && heat > settings_.breakaway_heat) cooling_ = true;

    CProductSpecificLevelProcessor* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    CZombieContainer* zc = lp ? lp->ZombieContainer.Get() : nullptr;
    engine::Vec3 away{};
    engine::Vec3 nearest{};
    float nearest_dist = 1e9f;
    int close = 0;
    if (zc) {
        for (const auto& r : zc->Zombies) {
            const CZombieController* z = r.Get();
            if (!z || z->GetDied()) continue;
            const engine::Vec3 d = Flat(z->GetTransform().GetPosition() - p);
            const float dist = d.Length();
            if (dist < settings_.surround_radius) ++close;
            if (dist < settings_.flee_radius) away = away - d * (1.0f / (dist * dist + 0.25f));
            if (dist < nearest_dist) {
                nearest_dist = dist;
                nearest = d;
            }
        }
    }

    // The arena's extent, from its floor's collider.
    float half_x = 25.0f, half_z = 25.0f;
    if (engine::SceneObject* floor = engine_.Find("Floor"))
        if (const auto* box = floor->GetComponent<engine::BoxCollider>()) {
            half_x = box->size.x * 0.5f;
            half_z = box->size.z * 0.5f;
        }
    // Pull towards the middle, growing past 60 % of the way to the edge.
    engine::Vec3 inward{};
    const float ex = std::fabs(p.x) / half_x, ez = std::fabs(p.z) / half_z;
    if (ex > 0.6f) inward.x = -std::copysign((ex - 0.6f) * 6.0f, p.x);
    if (ez > 0.6f) inward.z = -std::copysign((ez - 0.6f) * 6.0f, p.z);

    engine::Vec3 dir;
    const engine::Vec3 to_middle = NormalizedOr(Flat(-p), {0, 0, 1});
    if (cooling_ || close > settings_.surround_count) {
        dir = NormalizedOr(NormalizedOr(away, to_middle) + inward, to_middle);
    } else if (nearest_dist < 1e8f) {
        dir = NormalizedOr(NormalizedOr(nearest, to_middle) + inward * 0.5f, to_middle);
    } else {
        dir = NormalizedOr(inward, to_middle * 0.0f);
        if (dir.Length() < 0.5f) return {};
    }

    // Pressed against an obstacle: slide sideways for a moment.
    const float moved = Flat(p - last_position_).Length();
    last_position_ = p;
    if (dt > 0.0f && moved / dt < 0.5f) {
        stuck_seconds_ += dt;
    } else {
        stuck_seconds_ = 0.0f;
    }
    if (stuck_seconds_ > 0.3f && sidestep_seconds_ <= 0.0f) {
        sidestep_seconds_ = 0.6f;
        sidestep_sign_ = -sidestep_sign_;
        stuck_seconds_ = 0.0f;
    }
    if (sidestep_seconds_ > 0.0f) {
        sidestep_seconds_ -= dt;
        dir = NormalizedOr(dir + engine::Vec3{-dir.z, 0.0f, dir.x} * (2.0f * sidestep_sign_), dir);
    }
    return dir;
}

}  // namespace game
