// Building the run summary.
#include "game/Summary.h"

#include <string_view>
#include <type_traits>
#include <variant>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CProductSpecificApp.h"
#include "app/CSceneManagerBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CUpgradableObjectBase.h"
#include "engine/content/Json.h"
#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/prefs/PrefStore.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "framework/CPrefKeyManager.h"
#include "gameplay/ArenaCoins.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSawController.h"

namespace game {

// Collects figures about a run from the app's singletons, the preference store and the engine, and
// writes them as JSON in three shapes. CaptureRunState copies the live values into a RunState that
// owns its data, so BuildSummaryJson can use it after the scenes are gone. BuildPageStatusJson
// takes a fresh capture itself and also reads the active and persistent scenes, so it needs a
// running engine. BuildRunJsonLine works from a finished RunRecord plus the workshop levels in the
// store. A singleton that does not exist leaves its optional empty, which the writers turn into
// null or a missing member.
RunState CaptureRunState() {
    RunState state;
    if (CAppBase* app = CAppBase::Instance) state.app_state = std::string(engine::EnumToName(app->AppState));
    if (CGameManagerBase* gm = CGameManagerBase::Instance)
        state.game_manager_state = std::string(engine::EnumToName(gm->GameManagerState));
    if (CSceneManagerBase* sm = CSceneManagerBase::Instance) state.level = sm->GetLevelIndex();
    // Without a context the field keeps its default, so sound is reported as on.
    if (engine::HasContext()) state.sound = !engine::Ctx().audio.IsListenerPaused();
    int32_t vibration_off = 0;
    if (engine::HasContext()) CPrefKeyManager::GetKeyVal("VibrationOff", vibration_off, 0);
    // The preference is stored inverted: 1 gives false, and every other number gives true. The
    // local starts at 0, so with no context vibration is reported as on.
    state.vibration = vibration_off != 1;
    if (const auto& w = CProductSpecificApp::LastWheelOutcome)
        state.wheel = RunState::Wheel{w->Section, w->Multiplier, w->CoinsPaid};
    if (const CArenaCoinPayer* coins = CArenaCoinPayer::Instance) state.coins_earned = coins->CoinsEarned;
    return state;
}

namespace {
// Shared by the run line and the summary so that both use the same member names. coinsEarned is
// left to the callers because they take it from different places: the run line from its stats, the
// summary from the captured state.
void AppendRunFields(engine::json::Value& out, const AutoplayStats& st) {
    using engine::json::Value;
    out.Append("survivalSeconds", Value(st.survival_seconds));
    out.Append("kills", Value(st.kills));
    out.Append("sawLevel", Value(st.saw_level));
    Value upgrades = Value::Array();
    // Order and repeats are kept, so an upgrade listed twice in the stats appears twice in the
    // array.
    for (const std::string& kind : st.upgrades) upgrades.Push(kind);
    out.Append("upgrades", std::move(upgrades));
    out.Append("maxLiveZombies", Value(st.max_live_zombies));
}

/// The levels bought in the workshop, by upgrade ("Cooling": 2), as the store holds them: every
/// workshop upgrade keeps its level under "pubworkshop" + name + "priv0currlevel".
engine::json::Value WorkshopLevels(const engine::PrefStore* prefs) {
    using engine::json::Value;
    Value levels = Value::Object();
    // No store gives an empty object, not null, so a reader can look up a level without testing
    // the member first.
    if (!prefs) return levels;
    constexpr std::string_view kPrefix = "pubworkshop", kSuffix = "priv0currlevel";
    prefs->ForEach([&](const std::string& key, const engine::PrefValue& value) {
        // A matching key that holds something other than an int is skipped.
        const int* level = std::get_if<int>(&value);
        // The length test demands at least one character between prefix and suffix, and it has to
        // come first. The two can share a letter: "pubworkshopriv0currlevel" passes both text
        // tests with 24 characters, while prefix and suffix together take 25, so the unsigned
        // subtraction below would wrap.
        if (!level || key.size() <= kPrefix.size() + kSuffix.size() || !key.starts_with(kPrefix) ||
            !key.ends_with(kSuffix))
            return;
        // For "pubworkshopCoolingpriv0currlevel" the key has 32 characters, the prefix 11 and the
        // suffix 14, so 7 characters are taken from position 11: "Cooling".
        levels.Append(key.substr(kPrefix.size(), key.size() - kPrefix.size() - kSuffix.size()), Value(*level));
    });
    return levels;
}

// With the wall clock off the member is still written, as null, so that a reader can tell "not
// measured" from a measured 0.
engine::json::Value SimMs(bool wall_clock, double mean, double p99) {
    using engine::json::Value;
    if (!wall_clock) return Value(nullptr);
    Value sim = Value::Object();
    sim.Append("mean", Value(mean));
    sim.Append("p99", Value(p99));
    return sim;
}
}  // namespace

// An unknown level is written as null, but without stats the run's figures are left out
// altogether. Members appear in the order they are appended here.
std::string BuildRunJsonLine(const RunRecord& record) {
    using engine::json::Value;
    Value out = Value::Object();
    out.Append("run", Value(record.run));
    out.Append("scene", Value(record.scene));
    out.Append("level", record.level ? Value(*record.level) : Value(nullptr));
    out.Append("ended", Value(record.ended));
    if (record.stats) {
        AppendRunFields(out, *record.stats);
        out.Append("coinsEarned", Value(record.stats->coins_earned));
    }
    out.Append("workshop", WorkshopLevels(engine::HasContext() ? engine::Ctx().prefs.get() : nullptr));
    out.Append("frames", Value(static_cast<int>(record.frames)));
    out.Append("simMsPerFrame", SimMs(record.wall_clock, record.sim_ms_mean, record.sim_ms_p99));
    // Dump without an indent keeps the object on one line, and the newline ends the record, so
    // lines can be put one after another in a file.
    return out.Dump() + "\n";
}

// The context and its preference store must still exist when this is called, since the store is
// read here, while the game's states come from the earlier capture.
std::string BuildSummaryJson(const engine::Engine& engine, const RunState& state, const AutoplaySummary* autoplay) {
    using engine::json::Value;
    engine::EngineContext& ctx = engine.Context();
    Value out = Value::Object();
    Value scenes = Value::Array();
    for (const std::string& name : engine.LoadHistory()) scenes.Push(name);
    out.Append("scenes", std::move(scenes));
    // Tests whether a value is present, not whether it is zero: a level of 0 is written as 0, and
    // only an empty optional becomes null.
    auto optional = [](const auto& v) { return v ? Value(*v) : Value(nullptr); };
    out.Append("appState", optional(state.app_state));
    out.Append("gameManagerState", optional(state.game_manager_state));
    out.Append("level", optional(state.level));
    if (autoplay) {
        // Only the run's figures depend on stats. The number of runs, the frames and the timing
        // are written for every autoplay, even when no run ended.
        if (const auto& st = autoplay->stats) AppendRunFields(out, *st);
        out.Append("runs", Value(autoplay->runs));
        out.Append("frames", Value(static_cast<int>(autoplay->frames)));
        out.Append("simMsPerFrame", SimMs(autoplay->wall_clock, autoplay->sim_ms_mean, autoplay->sim_ms_p99));
    }
    // The saved total, as the store holds it (the currency keeps its balance under its id).
    const std::string coin_key = "currency_" + engine::NumberText(CCurrencyIdsBase::Coin) + "intval";
    // HasKey comes first so that a balance never saved shows as null, while a saved balance of 0
    // shows as 0.
    out.Append("coins", ctx.prefs->HasKey(coin_key) ? Value(ctx.prefs->GetInt(coin_key)) : Value(nullptr));
    out.Append("coinsEarned", optional(state.coins_earned));
    out.Append("workshop", WorkshopLevels(ctx.prefs.get()));
    Value settings = Value::Object();
    settings.Append("sound", Value(state.sound));
    settings.Append("vibration", Value(state.vibration));
    out.Append("settings", std::move(settings));
    // Unlike the optional values above, a missing wheel leaves no member at all.
    if (state.wheel) {
        Value wheel = Value::Object();
        wheel.Append("section", Value(state.wheel->section));
        wheel.Append("multiplier", Value(state.wheel->multiplier));
        wheel.Append("coinsPaid", Value(state.wheel->coins_paid));
        out.Append("wheel", std::move(wheel));
    }
    // The store hands each key once, so members are appended without a search: the summary of a
    // store with many keys costs time in proportion to their number.
    Value prefs = Value::Object();
    ctx.prefs->ForEach([&](const std::string& key, const engine::PrefValue& value) {
        // A float keeps its own shortest digits (Value(float)), not those of its double widening.
        std::visit([&](const auto& v) { prefs.Append(key, Value(v)); }, value);
    });
    out.Append("prefs", std::move(prefs));
    // Keys are arbitrary bytes; Dump writes any that is not UTF-8 with replacement characters.
    return out.Dump(2) + "\n";
}

// Meant to be called while the game runs: it captures the state anew on each call and walks the
// scenes' objects, so the result describes that moment only.
std::string BuildPageStatusJson(const engine::Engine& engine) {
    using engine::json::Value;
    engine::EngineContext& ctx = engine.Context();
    const RunState state = CaptureRunState();
    Value out = Value::Object();
    auto optional = [](const auto& v) { return v ? Value(*v) : Value(nullptr); };
    out.Append("appState", optional(state.app_state));
    out.Append("gameManagerState", optional(state.game_manager_state));
    out.Append("level", optional(state.level));
    out.Append("sound", Value(state.sound));
    const std::string coin_key = "currency_" + engine::NumberText(CCurrencyIdsBase::Coin) + "intval";
    out.Append("coins", ctx.prefs->HasKey(coin_key) ? Value(ctx.prefs->GetInt(coin_key)) : Value(nullptr));
    const CProductSpecificLevelProcessor* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    const CSawController* saw = lp ? lp->SawController.Get() : nullptr;
    // Both the level processor and its saw are needed. If either is missing, "run" is left out,
    // and its absence tells a reader that no arena figures are available.
    if (lp && saw) {
        Value run = Value::Object();
        run.Append("seconds", Value(lp->GetCurrentPlayedDurationInSeconds()));
        run.Append("kills", Value(lp->CurrentEnemyKilledCount));
        run.Append("sawLevel", Value(saw->GetCurrentLevel()));
        run.Append("heat", Value(saw->GetHeat()));
        const engine::Vec3 p = saw->GetTransform().GetPosition();
        run.Append("x", Value(p.x));
        run.Append("z", Value(p.z));
        out.Append("run", std::move(run));
    }
    // the arena's upgradables and their levels: what a level-up card raises
    Value upgrades = Value::Object();
    for (const auto& o : engine.ActiveScene().Objects())
        if (const auto* u = o->GetComponent<CUpgradableObjectBase>(); u && !o->IsDestroyPending())
            upgrades.Append(u->GetPublicKey() + engine::NumberText(u->GetPrivateKey()), Value(u->GetLevel()));
    out.Append("upgrades", std::move(upgrades));
    // These must match the scene objects' names exactly, letter case included. A button renamed in
    // a scene drops out of the status without an error.
    static constexpr const char* kButtons[] = {
        "TabToPlayButton",  "MainMenuSettings",      "GameplaySettings",        "SoundOnButton",
        "SoundOffButton",   "SettingsCloseButton",   "RestartButton",           "SkipButton",
        "NextLevelButton",  "NextLevelButtonWithAd", "AdCloseButton",           "UpgradeDurabilityBuy",
        "UpgradeDamageBuy", "UpgradeSizeBuy",        "UpgradeBounceableSawBuy", "UpgradeRotatingSawBuy",
        "UpgradeDroneBuy",  "UpgradeSpeedBuy",
    };
    Value buttons = Value::Object();
    for (const char* name : kButtons) {
        // The active scene is searched before the persistent one, and the first match ends the
        // search, so a name gets at most one entry even if several objects carry it.
        for (engine::Scene* scene : {&engine.ActiveScene(), &engine.PersistentScene()}) {
            const engine::SceneObject* found = nullptr;
            for (const auto& o : scene->Objects())
                if (o->GetName() == name && o->GetActiveInHierarchy() && !o->IsDestroyPending() &&
                    o->GetComponent<engine::RectTransform>()) {
                    found = o.get();
                    break;
                }
            // Not found here, so the next scene is tried. A name found in neither has no member,
            // which is how a reader learns that the button cannot be pressed now.
            if (!found) continue;
            // The component is used without a test because having a RectTransform was part of the
            // match above.
            const engine::Vec2 c = found->GetComponent<engine::RectTransform>()->GetScreenRect().Center();
            Value at = Value::Array();
            at.Push(Value(c.x));
            // Flips y from a bottom-left origin to a top-left one: on a screen 1920 high, a centre
            // at y 480 is written as 1440.
            at.Push(Value(static_cast<float>(ctx.screen.height) - c.y));
            buttons.Append(name, std::move(at));
            break;
        }
    }
    out.Append("buttons", std::move(buttons));
    Value screen = Value::Array();
    screen.Push(Value(ctx.screen.width));
    screen.Push(Value(ctx.screen.height));
    out.Append("screen", std::move(screen));
    Value prefs = Value::Object();
    // std::visit writes each value in the type the store holds, so ints, floats and strings keep
    // their own JSON form.
    ctx.prefs->ForEach([&](const std::string& key, const engine::PrefValue& value) {
        std::visit([&](const auto& v) { prefs.Append(key, Value(v)); }, value);
    });
    out.Append("prefs", std::move(prefs));
    // Compact and without a trailing newline, unlike the two texts above.
    return out.Dump();
}

}  // namespace game
