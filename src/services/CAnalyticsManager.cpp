// CAnalyticsManager: back-end list, context values, forwarding with the debug log lines, touch
// zones and the application-state events.
#include "services/CAnalyticsManager.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "framework/Time.h"
#include "services/CAnalyticsEventCommonParamName.h"

namespace {

/// A float in its shortest text that reads back to the same value ("35.5", "2", "0.1").
std::string FloatText(float value) { return engine::NumberText(value); }

// BoolText gives back something that needs an explicit std::string conversion; the copy lets the
// result take part in the + chains of the log lines below.
std::string BoolText(bool value) { return std::string(engine::BoolText(value)); }

/// An enumeration value by its member name; a value outside the enumeration by its number.
template <class E>
std::string EnumText(E value) {
    std::string_view name = engine::EnumToName(value);
    // The number goes through int64_t, so one std::to_string call serves enumerations of different
    // underlying types. An AdType of 99 with no member for it reads "99" in the log line instead
    // of an empty gap.
    return name.empty() ? std::to_string(static_cast<int64_t>(value)) : std::string(name);
}

// Turns a view into a std::string because std::string + std::string_view has no operator before
// C++26. It runs inside the line callbacks, so the copy costs nothing while the log is off.
std::string Str(std::string_view text) { return std::string(text); }
std::string Num(int32_t value) { return engine::NumberText(value); }

/// Truncates toward zero; NaN and values beyond int32 land on 0 or the nearest end.
int32_t TruncToInt(float value) {
    // NaN is the one value that differs from itself. It has to be caught first, since both range
    // checks below are false for it and the cast at the end would be undefined.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31. From there upward the result is the int32
    // maximum, because casting a float of 2^31 or more to int32_t is undefined behaviour.
    if (value >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    // -2^31 is exactly representable as a float, so this bound is the true int32 minimum. What
    // remains lies strictly between the two bounds and fits: 2.9 becomes 2 and -0.9 becomes 0.
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Builds the extra data of the level events: a single entry that maps the AttemptCount parameter
// name to the number. It is built anew for each back-end call, so no back end sees another one's
// changes to it.
CAnalyticsAdditionalData AttemptData(int32_t attempt_count) {
    return CAnalyticsAdditionalData{{std::string(CAnalyticsEventCommonParamName::AttemptCount), attempt_count}};
}

// A std::string and not a plain literal, because the line builders start with kPrefix + op, where
// op is a const char*; two char pointers cannot be added. The trailing blank separates the class
// name from the operation.
const std::string kPrefix = "CAnalyticsManager ";

}  // namespace

// Names the fields that come from content. AnalyticsIFs and backend_components_ are left out
// because Awake builds them from the two provider fields at run time.
void CAnalyticsManager::VisitFields(engine::FieldVisitor& v) {
    v("AnalyticsProvider", AnalyticsProvider);
    v("AdditionalAnalyticsProvider", AdditionalAnalyticsProvider);
    v("ScreenTouchZoneRowCount", ScreenTouchZoneRowCount);
    v("ScreenTouchZoneColCount", ScreenTouchZoneColCount);
}

// ---------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------

IAnalytics* CAnalyticsManager::TakeBackend(engine::Component* component) {
    // The reference may point straight at the back end or at some other component on the same
    // scene object. The direct cast is tried first, so with several back ends on one object the
    // referenced one wins over whichever GetComponent would find.
    if (auto* backend = dynamic_cast<IAnalytics*>(component)) return backend;
    if (auto* backend = component->GetSceneObject().GetComponent<IAnalytics>()) return backend;
    // A wrong reference in content costs only that entry: the error names the scene object, Awake
    // skips the null result and the other back ends still work.
    engine::Ctx().log.Error(kPrefix + "back-end on '" + component->GetSceneObject().GetName() +
                            "' does not implement IAnalytics; left out");
    return nullptr;
}

// Only the first instance to wake registers itself and builds the back-end list. A later instance
// keeps an empty list, so its Forward calls reach nobody and the application-state callbacks it
// receives are not reported twice.
void CAnalyticsManager::Awake() {
    if (!AnalyticsManagerInstance) {
        AnalyticsManagerInstance = this;
        CErrorManagerBase::FailReasonReceiver = this;
        // The main provider goes first and the additional ones follow in their content order,
        // which is also the order in which Forward calls them. Empty references are dropped: main
        // M with extras A, none, B gives M, A, B. A component listed twice is kept twice and then
        // receives each event twice.
        std::vector<engine::Component*> chosen;
        if (engine::Component* main = AnalyticsProvider.Get()) chosen.push_back(main);
        for (const auto& extra : AdditionalAnalyticsProvider)
            if (engine::Component* c = extra.Get()) chosen.push_back(c);
        AnalyticsIFs.reserve(chosen.size());
        backend_components_.reserve(chosen.size());
        for (engine::Component* c : chosen) {
            if (IAnalytics* backend = TakeBackend(c)) {
                // AnalyticsIFs and backend_components_ are parallel: entry i of one belongs to
                // entry i of the other. Forward and GetIsReady rely on that, so the two must grow,
                // shrink and be reordered together.
                AnalyticsIFs.push_back(backend);
                // The component is taken from the back end and not from c, because TakeBackend may
                // have returned a different component of the same scene object. The liveness test
                // must watch the object that is really called.
                backend_components_.emplace_back(dynamic_cast<engine::Component*>(backend));
            }
        }
    }
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

// A second instance that goes away must not unregister the first one, hence the early return.
void CAnalyticsManager::OnDestroy() {
    if (AnalyticsManagerInstance != this) return;
    AnalyticsManagerInstance = nullptr;
    // The receiver slot is a separate static that other code may have pointed elsewhere since
    // Awake, so it is cleared only while it still holds this object. Leaving it set would keep a
    // dangling pointer.
    if (CErrorManagerBase::FailReasonReceiver == this) CErrorManagerBase::FailReasonReceiver = nullptr;
}

void CAnalyticsManager::OnApplicationPause(bool paused) { AppStateLogger(paused ? "paused" : "notpaused"); }
void CAnalyticsManager::OnApplicationFocus(bool focused) { AppStateLogger(focused ? "focused" : "unfocused"); }
void CAnalyticsManager::OnApplicationQuit() { AppStateLogger("quit"); }

// Ready means that no live back end reports itself unready. Back ends whose component is gone are
// ignored, so they cannot hold readiness back for good, and with an empty list the answer is true.
bool CAnalyticsManager::GetIsReady() const {
    for (size_t i = 0; i < AnalyticsIFs.size(); ++i)
        if (backend_components_[i] && !AnalyticsIFs[i]->GetIsReady()) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Context and forwarding
// ---------------------------------------------------------------------------------------------

CAnalyticsManager::SContext CAnalyticsManager::ReadContext() const {
    // Each provider is an optional callback. Where one is not set, the matching members keep the
    // defaults of SContext, so events can be sent before the game has hooked up its level, stage
    // or score.
    SContext c;
    if (LevelContextProvider) {
        // Called once and kept, so that Level, RealLevel and AttemptCount come from the same
        // snapshot.
        const SLevelContext level = LevelContextProvider();
        c.Level = level.Level;
        c.RealLevel = level.RealLevel;
        c.AttemptCount = level.AttemptCount;
    }
    if (StageProvider) c.Stage = StageProvider();
    if (ScoreProvider) c.Score = ScoreProvider();
    // Without a provider the reference is 0, and the time sent is then the plain UnscaledNow
    // reading. With a reference of 1200.0 and a clock of 1230.5 the events carry 30.5 seconds.
    const double load_ref = LoadRefTimeSecProvider ? LoadRefTimeSecProvider() : 0.0;
    // The subtraction is done in double and only the small difference is narrowed to float;
    // narrowing the two clock values first would lose fractions of a second in a long run.
    c.TimeSinceLevelLoad = static_cast<float>(UnscaledNow() - load_ref);
    return c;
}

// The common path of every event: for each live back end it reads the context, makes the call,
// then logs. Both callables run before Forward returns, which is why callers may capture their
// arguments, string views included, by reference. They may run several times, so they must not
// move from what they capture.
template <class Call, class Line>
void CAnalyticsManager::Forward(Call&& call, Line&& line) {
    for (size_t i = 0; i < AnalyticsIFs.size(); ++i) {
        // A back end can be destroyed while this manager lives on, and its raw pointer in
        // AnalyticsIFs would then dangle. This test has to come before any use of that pointer.
        if (!backend_components_[i]) continue;
        // Read inside the loop, so each back end gets the values current at its own call. The log
        // line reuses the same c and therefore shows what was really sent, even if the call
        // changed the game state.
        const SContext c = ReadContext();
        call(*AnalyticsIFs[i], c);
        // The run's log switch is usually off in a release: then the line is not even built.
        engine::Log& log = engine::Ctx().log;
        // One line is written per live back end, so two back ends give two lines for a single
        // event. Callers must not put side effects into the line callback, as it is skipped while
        // the log is off.
        if (log.Enabled()) log.Info(line(c));
    }
}

// Adds the special-level event after a level start. An ordinary level has an empty
// SpecialLevelName and sends nothing.
void CAnalyticsManager::LogSpecialLevelPlayIfSpecial() {
    if (!LevelContextProvider) return;
    // The name is copied because LogSpecialLevelPlay takes a view and Forward calls
    // LevelContextProvider again while that view is in use.
    const std::string name = LevelContextProvider().SpecialLevelName;
    if (!name.empty()) LogSpecialLevelPlay(name);
}

// ---------------------------------------------------------------------------------------------
// Level events
// ---------------------------------------------------------------------------------------------

namespace {
/// "... Level: <level> score: <S> reallevel: <R>", the line of every level event.
std::string LevelLine(const char* op, int32_t level, int32_t score, int32_t real_level) {
    // With level 7, score 120 and real level 27, OnLevelFailed writes "CAnalyticsManager
    // OnLevelFailed Level: 7 score: 120 reallevel: 27".
    return kPrefix + op + " Level: " + Num(level) + " score: " + Num(score) + " reallevel: " + Num(real_level);
}
}  // namespace

void CAnalyticsManager::OnLevelStarted() {
    // This Forward finishes for all back ends before the special-level event begins, so each back
    // end sees LevelStarted first.
    Forward([](auto& a, auto& c) { a.LevelStarted(c.Level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [](auto& c) { return LevelLine("OnLevelStarted", c.Level, c.Score, c.RealLevel); });
    LogSpecialLevelPlayIfSpecial();
}

// Reports a start under a level number picked by the caller. Only Level is replaced: with
// presudo_level 3 and a context of level 12, real level 40, the back ends get 3 and 40. The
// special-level event that follows still carries the context's 12.
void CAnalyticsManager::OnLevelStartedWithPsuedoStart(int32_t presudo_level) {
    Forward([&](auto& a, auto& c) { a.LevelStarted(presudo_level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [&](auto& c) { return LevelLine("OnLevelStartedWithPsuedoStart", presudo_level, c.Score, c.RealLevel); });
    LogSpecialLevelPlayIfSpecial();
}

// A restart also counts as a start: back ends receive LevelStarted and then LevelRestarted. Code
// that calls this must not call OnLevelStarted for the same attempt as well, or the start is
// counted twice.
void CAnalyticsManager::OnLevelRestarted() {
    OnLevelStarted();
    Forward([](auto& a, auto& c) { a.LevelRestarted(c.Level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [](auto& c) { return LevelLine("OnLevelRestarted", c.Level, c.Score, c.RealLevel); });
    LogSpecialLevelPlayIfSpecial();
}

void CAnalyticsManager::OnLevelSkipped() {
    // Skipping sends just this one event; neither a failure nor a completion is implied, so a
    // caller that wants those reported has to send them itself.
    Forward([](auto& a, auto& c) { a.LevelSkipped(c.Level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [](auto& c) { return LevelLine("OnLevelSkipped", c.Level, c.Score, c.RealLevel); });
}

void CAnalyticsManager::OnLevelFailed() {
    Forward([](auto& a, auto& c) { a.LevelFailed(c.Level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [](auto& c) { return LevelLine("OnLevelFailed", c.Level, c.Score, c.RealLevel); });
}

void CAnalyticsManager::OnLevelCompleted() {
    Forward([](auto& a, auto& c) { a.LevelComplete(c.Level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [](auto& c) { return LevelLine("OnLevelCompleted", c.Level, c.Score, c.RealLevel); });
}

// The counterpart of OnLevelStartedWithPsuedoStart: the caller's number takes the place of Level
// while score, real level and attempt count stay those of the context. Use the same number for
// both, or start and completion will not pair up in the data.
void CAnalyticsManager::OnLevelCompletedPseudoComplete(int32_t pseudo_level) {
    Forward([&](auto& a, auto& c) { a.LevelComplete(pseudo_level, c.Score, c.RealLevel, AttemptData(c.AttemptCount)); },
            [&](auto& c) { return LevelLine("OnLevelCompletedPseudoComplete", pseudo_level, c.Score, c.RealLevel); });
}

// The duration is the caller's own measurement in seconds and is passed on unchanged; it is not
// derived from TimeSinceLevelLoad.
void CAnalyticsManager::LogPlayTime(bool is_win, float level_play_time_sec) {
    Forward([&](auto& a, auto& c) { a.LogPlayTime(c.Level, is_win, level_play_time_sec, c.RealLevel); },
            [&](auto& c) {
                return kPrefix + "LogPlayTime Level: " + Num(c.Level) + " IsWin: " + BoolText(is_win) +
                       "LevelPlayTime: " + FloatText(level_play_time_sec) + " reallevel: " + Num(c.RealLevel);
            });
}

// ---------------------------------------------------------------------------------------------
// Stage events and fail reasons
// ---------------------------------------------------------------------------------------------

void CAnalyticsManager::OnStageStart(int32_t stage) {
    // The stage is the caller's argument and not c.Stage, so the event is right even if
    // StageProvider is unset or has already moved on. The back end takes level, stage, score, real
    // level in that order; all are plain numbers, so the compiler would not notice a swap.
    Forward([&](auto& a, auto& c) { a.OnStageStart(c.Level, stage, c.Score, c.RealLevel); },
            [&](auto& c) {
                return kPrefix + "OnStageStart Level: " + Num(c.Level) + "Stage: " + Num(stage) +
                       " score: " + Num(c.Score) + " reallevel: " + Num(c.RealLevel);
            });
}

void CAnalyticsManager::OnStageComplete(int32_t stage) {
    // Completion sends the same four values as OnStageStart, again with the stage named by the
    // caller, so a start and its completion can be matched by level and stage.
    Forward([&](auto& a, auto& c) { a.OnStageComplete(c.Level, stage, c.Score, c.RealLevel); },
            [&](auto& c) {
                return kPrefix + "OnStageComplete Level: " + Num(c.Level) + "Stage: " + Num(stage) +
                       " score: " + Num(c.Score) + " reallevel: " + Num(c.RealLevel);
            });
}

void CAnalyticsManager::OnStageFailed(int32_t stage, int32_t fail_param) {
    // fail_param sits between stage and score in the back-end call. It is forwarded as given,
    // without a range check.
    Forward([&](auto& a, auto& c) { a.OnStageFailed(c.Level, stage, fail_param, c.Score, c.RealLevel); },
            [&](auto& c) {
                return kPrefix + "OnStageFailed Level: " + Num(c.Level) + " Stage: " + Num(stage) +
                       " FailParam: " + Num(fail_param) + " score: " + Num(c.Score) + " reallevel: " + Num(c.RealLevel);
            });
}

// Unlike the stage events this one has no stage argument and takes c.Stage from StageProvider. The
// stage goes to the back end but does not appear in the log line.
void CAnalyticsManager::LogFailReason(int fail_reason, float fail_time_sec) {
    Forward([&](auto& a, auto& c) { a.LogFailReason(c.Level, fail_reason, fail_time_sec, c.Stage, c.RealLevel); },
            [&](auto& c) {
                return kPrefix + "LogFailReason Level: " + Num(c.Level) + "FailReason: " + Num(fail_reason) +
                       " FailTime: " + FloatText(fail_time_sec) + " reallevel: " + Num(c.RealLevel);
            });
}

// ---------------------------------------------------------------------------------------------
// Ads
// ---------------------------------------------------------------------------------------------

namespace {
/// "<op> Level: <L>AdType: <type> PlacementId: <placement> reallevel: <R>"
std::string AdLine(const char* op, int32_t level, EAdType ad_type, std::string_view placement_id, int32_t real_level) {
    // EnumText keeps the line readable for a known ad type and still prints a number for an
    // unknown one.
    return kPrefix + op + " Level: " + Num(level) + "AdType: " + EnumText(ad_type) +
           " PlacementId: " + Str(placement_id) + " reallevel: " + Num(real_level);
}
}  // namespace

// Starts the ad events, which share one shape: level, real level, ad type, placement and the
// seconds since the level load. The log line carries the back-end name RequestAdDisplay, so search
// the log for that and not for LogAdRequest. The time is sent but not logged.
void CAnalyticsManager::LogAdRequest(EAdType ad_type, std::string_view placement_id) {
    Forward([&](auto& a,
                auto& c) { a.RequestAdDisplay(c.Level, c.RealLevel, ad_type, placement_id, c.TimeSinceLevelLoad); },
            [&](auto& c) { return AdLine("RequestAdDisplay", c.Level, ad_type, placement_id, c.RealLevel); });
}

void CAnalyticsManager::LogAdDiplayed(EAdType ad_type, std::string_view placement_id) {
    Forward(
        [&](auto& a, auto& c) { a.LogAdDiplayed(c.Level, c.RealLevel, ad_type, placement_id, c.TimeSinceLevelLoad); },
        [&](auto& c) { return AdLine("LogAdDiplayed", c.Level, ad_type, placement_id, c.RealLevel); });
}

void CAnalyticsManager::LogAdClosed(EAdType ad_type, std::string_view placement_id) {
    Forward([&](auto& a, auto& c) { a.LogAdClosed(c.Level, c.RealLevel, ad_type, placement_id, c.TimeSinceLevelLoad); },
            [&](auto& c) { return AdLine("LogAdClosed", c.Level, ad_type, placement_id, c.RealLevel); });
}

// Each outcome of an ad has its own method and nothing here tracks which ad is open. The caller
// must pass the same type and placement as in the request for the events to be matched.
void CAnalyticsManager::LogAdFailed(EAdType ad_type, std::string_view placement_id) {
    Forward([&](auto& a, auto& c) { a.LogAdFailed(c.Level, c.RealLevel, ad_type, placement_id, c.TimeSinceLevelLoad); },
            [&](auto& c) { return AdLine("LogAdFailed", c.Level, ad_type, placement_id, c.RealLevel); });
}

void CAnalyticsManager::LogAdClicked(EAdType ad_type, std::string_view placement_id) {
    Forward(
        [&](auto& a, auto& c) { a.LogAdClicked(c.Level, c.RealLevel, ad_type, placement_id, c.TimeSinceLevelLoad); },
        [&](auto& c) { return AdLine("LogAdClicked", c.Level, ad_type, placement_id, c.RealLevel); });
}

// Has no ad type argument, as the reward can only come from a rewarded ad. In exchange it sends
// the current stage, which the other ad events leave out.
void CAnalyticsManager::LogRewardFromRewardedAd(std::string_view placement_id, int32_t reward) {
    Forward(
        [&](auto& a, auto& c) {
            a.LogRewardFromRewardedAd(c.Level, c.RealLevel, c.Stage, placement_id, reward, c.TimeSinceLevelLoad);
        },
        [&](auto& c) {
            return kPrefix + "LogRewardFromRewardedAd Level: " + Num(c.Level) + " PlacementId: " + Str(placement_id) +
                   "Reward: " + Num(reward) + " reallevel: " + Num(c.RealLevel);
        });
}

// ---------------------------------------------------------------------------------------------
// Checkpoints, status, exceptions, upgrades, content
// ---------------------------------------------------------------------------------------------

void CAnalyticsManager::LogCheckPoint(std::string_view checkpoint_name) {
    // Sends the checkpoint together with level, real level, stage and time, so the same checkpoint
    // name may be reused in different levels.
    Forward([&](auto& a,
                auto& c) { a.LogCheckPoint(c.Level, c.RealLevel, c.Stage, checkpoint_name, c.TimeSinceLevelLoad); },
            [&](auto& c) {
                return kPrefix + "LogCheckPoint Level: " + Num(c.Level) + "Checkpoint: " + Str(checkpoint_name) +
                       " reallevel: " + Num(c.RealLevel);
            });
}

void CAnalyticsManager::LogCheckPointForSingleLevelGame(std::string_view checkpoint_name) {
    // Picks the two-argument overload of LogCheckPoint, which carries no level or stage. The time
    // still counts from the reference of LoadRefTimeSecProvider.
    Forward([&](auto& a, auto& c) { a.LogCheckPoint(checkpoint_name, c.TimeSinceLevelLoad); },
            [&](auto&) { return kPrefix + "LogCheckPointForSingleLevelGame " + Str(checkpoint_name); });
}

// Takes the state as a number, along with stage and time. It is a separate event from the textual
// state sent by AppStateLogger.
void CAnalyticsManager::LogSystemStatus(int32_t app_state) {
    Forward(
        [&](auto& a, auto& c) { a.LogSystemStatus(c.Level, c.RealLevel, c.Stage, app_state, c.TimeSinceLevelLoad); },
        [&](auto& c) {
            return kPrefix + "LogSystemStatus Level: " + Num(c.Level) + " Stage: " + Num(c.Stage) +
                   "AppState: " + Num(app_state) + " reallevel: " + Num(c.RealLevel);
        });
}

// The text is forwarded whole, with no shortening here, to the back ends and to the log line. Any
// length limit is up to the caller or the back end.
void CAnalyticsManager::LogException(std::string_view exception_log) {
    Forward(
        [&](auto& a, auto& c) { a.LogException(c.Level, c.RealLevel, c.Stage, exception_log, c.TimeSinceLevelLoad); },
        [&](auto& c) {
            return kPrefix + "LogExcepition Level: " + Num(c.Level) + "Exceptipon: " + Str(exception_log) +
                   " reallevel: " + Num(c.RealLevel);
        });
}

void CAnalyticsManager::LogUpgrade(std::string_view item_name, float item_upgrade_value) {
    Forward([&](auto& a, auto& c) { a.LogUpgrade(c.Level, c.RealLevel, item_name, item_upgrade_value); },
            [&](auto& c) {
                return kPrefix + "LogUpgrade Level: " + Num(c.Level) + "ItemName: " + Str(item_name) +
                       " reallevel: " + Num(c.RealLevel) + " ItemUpgradeLevel: " + FloatText(item_upgrade_value);
            });
}

void CAnalyticsManager::LogContentUnlocked(std::string_view content_name, int32_t unlock_number) {
    // Sends no level data, as the unlock is identified by content name and number alone. The log
    // line names the back-end method ContentUnlocked.
    Forward([&](auto& a, auto&) { a.ContentUnlocked(content_name, unlock_number); },
            [&](auto&) {
                return kPrefix + "ContentUnlocked content_name: " + Str(content_name) +
                       "unlock_number: " + Num(unlock_number);
            });
}

// Besides direct calls, the level-start methods reach this through LogSpecialLevelPlayIfSpecial. A
// caller that has just reported a start must not call it again for the same level.
void CAnalyticsManager::LogSpecialLevelPlay(std::string_view special_level_name) {
    Forward([&](auto& a, auto& c) { a.LogSpecialLevelPlay(c.Level, c.RealLevel, special_level_name); },
            [&](auto& c) {
                return kPrefix + "LogSpecialLevelPlay Level: " + Num(c.Level) +
                       "SpecialLevelName: " + Str(special_level_name) + " reallevel: " + Num(c.RealLevel);
            });
}

void CAnalyticsManager::LogScreenVisit(std::string_view screen, std::string_view from_screen) {
    Forward([&](auto& a, auto& c) { a.LogScreenVisit(c.Level, c.RealLevel, screen, from_screen); },
            [&](auto& c) {
                return kPrefix + "LogScreenVisit Level: " + Num(c.Level) + " reallevel: " + Num(c.RealLevel) +
                       " ScreenName: " + Str(screen) + " FromScreen: " + Str(from_screen);
            });
}

// Takes any text, but the names in CAnalyticsCommonButtonNames are the ones the data already
// holds. Stage and time are sent to the back ends and left out of the log line.
void CAnalyticsManager::LogButtonClick(std::string_view button_name) {
    Forward(
        [&](auto& a, auto& c) { a.LogButtonClick(c.Level, c.RealLevel, c.Stage, button_name, c.TimeSinceLevelLoad); },
        [&](auto& c) {
            return kPrefix + "LogButtonClick Level: " + Num(c.Level) + "Button Name: " + Str(button_name);
        });
}

// The coin amount is passed on with the sign the caller gave it. Purchases paid for by watching an
// ad go through LogItemPurchaseRewardedAd, which has no amount.
void CAnalyticsManager::LogItemPurchaseInGameCurrency(std::string_view item_name, int32_t coin) {
    Forward([&](auto& a, auto& c) { a.LogItemPurchaseWithInGameCurrency(c.Level, c.RealLevel, item_name, coin); },
            [&](auto& c) {
                return kPrefix + "LogItemPurchaseInGameCurrency Level: " + Num(c.Level) +
                       "item_name: " + Str(item_name) + " coin:" + Num(coin);
            });
}

void CAnalyticsManager::LogItemPurchaseRewardedAd(std::string_view item_name) {
    Forward([&](auto& a, auto& c) { a.LogItemPurchaseWithRewardedAd(c.Level, c.RealLevel, item_name); },
            [&](auto& c) {
                return kPrefix + "LogItemPurchaseRewardedAd Level: " + Num(c.Level) + "item_name: " + Str(item_name);
            });
}

void CAnalyticsManager::LogGeneralDesignEvent(std::string_view event_name, float event_value,
                                              std::string_view param1_name, std::string_view param1_val) {
    Forward(
        [&](auto& a, auto&) {
            // This entry point offers one name and value pair; the remaining text arguments of the
            // back-end call are filled with empty strings. No level data is sent, which is the
            // difference from LogGeneralDesignEventLevelAware.
            a.LogGeneralDesingEvent(event_name, event_value, param1_name, param1_val, "", "", "", "", "", "");
        },
        [&](auto&) {
            return kPrefix + "LogGeneralDesignEvent EventName: " + Str(event_name) +
                   " EventValue: " + FloatText(event_value) + " Param1Name: " + Str(param1_name) +
                   " Param1Val: " + Str(param1_val);
        });
}

void CAnalyticsManager::LogGeneralDesignEventLevelAware(std::string_view event_name, float event_value,
                                                        std::string_view param1_name, std::string_view param1_val) {
    Forward(
        [&](auto& a, auto& c) {
            // Level, real level and stage sit between the event value and the parameter pair here,
            // so the argument order is not that of the plain design event.
            a.LogGeneralDesignEventLevelAware(event_name, event_value, c.Level, c.RealLevel, c.Stage, param1_name,
                                              param1_val);
        },
        [&](auto& c) {
            return kPrefix + "LogGeneralDesignEventLevelAware EventName: " + Str(event_name) +
                   " EventValue: " + FloatText(event_value) + " Level: " + Num(c.Level) +
                   " reallevel: " + Num(c.RealLevel) + " Stage: " + Num(c.Stage) + " Param1Name: " + Str(param1_name) +
                   " Param1Val: " + Str(param1_val);
        });
}

void CAnalyticsManager::LogIngameCurrency(int32_t val) {
    Forward([&](auto& a, auto& c) { a.LogIngameCurrency(c.Level, c.RealLevel, val); },
            [&](auto& c) { return kPrefix + "LogIngameCurrency Level: " + Num(c.Level) + " coin:" + Num(val); });
}

// ---------------------------------------------------------------------------------------------
// Touches
// ---------------------------------------------------------------------------------------------

namespace {
// Shared by the four touch events. Level 7 and zone 8 end the line in " Level: 7 zone:8".
std::string TouchLine(const char* op, int32_t level, int32_t zone) {
    return kPrefix + op + " Level: " + Num(level) + " zone:" + Num(zone);
}
}  // namespace

// The zone is taken as given; callers get it from GetSceenTouchZone. The start and end of a touch
// are separate events, so a drag may end in another zone than it began in.
void CAnalyticsManager::LogGamePlayScreenTouchStart(int32_t zone) {
    Forward([&](auto& a, auto& c) { a.LogGamePlayScreenTouchStart(c.Level, c.RealLevel, zone); },
            [&](auto& c) { return TouchLine("LogGamePlayScreenTouchStart", c.Level, zone); });
}

void CAnalyticsManager::LogGamePlayScreenTouchEnd(int32_t zone) {
    Forward([&](auto& a, auto& c) { a.LogGamePlayScreenTouchEnd(c.Level, c.RealLevel, zone); },
            [&](auto& c) { return TouchLine("LogGamePlayScreenTouchEnd", c.Level, zone); });
}

void CAnalyticsManager::LogMainMenuScreenTouchStart(int32_t zone) {
    Forward([&](auto& a, auto& c) { a.LogMainMenuScreenTouchStart(c.Level, c.RealLevel, zone); },
            [&](auto& c) { return TouchLine("LogMainMenuScreenTouchStart", c.Level, zone); });
}

void CAnalyticsManager::LogMainMenuScreenTouchEnd(int32_t zone) {
    Forward([&](auto& a, auto& c) { a.LogMainMenuScreenTouchEnd(c.Level, c.RealLevel, zone); },
            [&](auto& c) { return TouchLine("LogMainMenuScreenTouchEnd", c.Level, zone); });
}

int32_t CAnalyticsManager::GetSceenTouchZone(engine::Vec3 mouse_pos) const {
    // The counts and the screen come from content and the platform: a count below 1 or a
    // screen narrower than the grid must not divide by zero.
    const engine::Screen& screen = engine::Ctx().screen;
    const int32_t rows = ScreenTouchZoneRowCount > 0 ? ScreenTouchZoneRowCount : 1;
    const int32_t cols = ScreenTouchZoneColCount > 0 ? ScreenTouchZoneColCount : 1;
    // ScreenTouchZoneRowCount divides the width and is thus the number of cells side by side;
    // ScreenTouchZoneColCount divides the height. With counts 3 and 4 on a 1080 x 1920 screen a
    // cell is 360 x 480.
    const int32_t cell_width = screen.width / rows > 0 ? screen.width / rows : 1;
    const int32_t cell_height = screen.height / cols > 0 ? screen.height / cols : 1;
    // Dividing by the cell size and truncating gives the zero-based cell. At (400, 1000) with 360
    // x 480 cells that is column 1, row 2. TruncToInt keeps NaN and huge positions from reaching
    // an undefined cast.
    const int64_t column = TruncToInt(mouse_pos.x / static_cast<float>(cell_width));
    const int64_t row = TruncToInt(mouse_pos.y / static_cast<float>(cell_height));
    // Zones count from 1 along the width, then line by line, so column 1, row 2 with 3 cells per
    // line is 1 + 1 + 3 * 2 = 8. The sum is done in 64 bits because the product of two int32
    // values can overflow 32.
    const int64_t zone = column + 1 + static_cast<int64_t>(rows) * row;
    // A position off the screen is not pulled back onto the grid, so extreme input can leave the
    // int32 range; it then stops at the nearest end instead of wrapping.
    if (zone > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (zone < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(zone);
}

// ---------------------------------------------------------------------------------------------
// Application events
// ---------------------------------------------------------------------------------------------

void CAnalyticsManager::LogAppLaunched() {
    Forward([](auto& a, auto& c) { a.LogAppLaunched(c.Level, c.RealLevel); },
            [](auto& c) { return kPrefix + "LogAppLaunched Level: " + Num(c.Level); });
}

void CAnalyticsManager::LogLevelLoaded() {
    Forward([](auto& a, auto& c) { a.LogLevelLoaded(c.Level, c.RealLevel); },
            [](auto& c) { return kPrefix + "LogLevelLoaded Level: " + Num(c.Level); });
}

// The average is sent to the back ends as a number next to the three classes. The log line shows
// only the classes, by member name.
void CAnalyticsManager::LogFPS(float average_fps, EFPSClass ave_fps_class, EFPSClass min_fps_class,
                               EFPSClass max_fps_class) {
    Forward([&](auto& a,
                auto& c) { a.LogFPS(c.Level, c.RealLevel, average_fps, ave_fps_class, min_fps_class, max_fps_class); },
            [&](auto& c) {
                return kPrefix + "LogFPS Level: " + Num(c.Level) + " ave fps class: " + EnumText(ave_fps_class) +
                       " min fps class: " + EnumText(min_fps_class) + " max fps class: " + EnumText(max_fps_class);
            });
}

// Separate from LogSpecialLevelPlay: the level-start methods do not send this one, so the caller
// has to.
void CAnalyticsManager::LogSpecialLevelStart(std::string_view special_level_name) {
    Forward([&](auto& a, auto& c) { a.LogSpecialLevelStart(c.Level, c.RealLevel, special_level_name); },
            [&](auto& c) {
                return kPrefix + "LogSpecialLevelStart Level: " + Num(c.Level) +
                       " special_level_name: " + Str(special_level_name);
            });
}

void CAnalyticsManager::LogAppReviewDisplay() {
    Forward([](auto& a, auto& c) { a.LogAppReviewDisplay(c.Level, c.RealLevel); },
            [](auto& c) {
                return kPrefix + "LogAppReviewDisplay Level: " + Num(c.Level) + " reallevel: " + Num(c.RealLevel);
            });
}

// Common end of the pause, focus and quit callbacks. Their texts go into the analytics data as
// they stand, so changing one splits the data into old and new values.
void CAnalyticsManager::AppStateLogger(std::string_view app_state) {
    Forward([&](auto& a, auto& c) { a.LogAppState(c.Level, c.RealLevel, app_state); },
            [&](auto& c) { return kPrefix + "LogAppState Level: " + Num(c.Level) + " appstate: " + Str(app_state); });
}

// Each call reports one finished step through TutorialComplete, with no level data. The log line
// uses that back-end name, too.
void CAnalyticsManager::LogTutorial(std::string_view tutorial_name, int32_t step) {
    Forward([&](auto& a, auto&) { a.TutorialComplete(tutorial_name, step); },
            [&](auto&) {
                return kPrefix + "TutorialComplete tutorial_name: " + Str(tutorial_name) + " step: " + Num(step);
            });
}
