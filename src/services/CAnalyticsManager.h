// CAnalyticsManager: the one place game code reports what players do. It adds the context every
// event carries, forwards the event to each analytics back-end (IAnalytics) and writes one debug
// log line per back-end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/CErrorManagerBase.h"
#include "services/AdsTypes.h"
#include "services/EFPSClass.h"
#include "services/IAnalytics.h"

/// A run-wide manager in the start-up scene: the first one created becomes
/// AnalyticsManagerInstance and takes its back-ends; later ones stay inert. Every copy survives
/// scene loads. Callers skip their call while AnalyticsManagerInstance is null.
///
/// Context values, read afresh for every back-end call: level (the scene manager's
/// GetLevelIndex(), 0 without one), real level (its LastSceneInd, -1 without one), attempt
/// count (its GetLevelAttemptCount(), 0 without one), stage (the game manager's Stage, -1
/// without one), score (ScoreProvider) and the unscaled seconds since the level was loaded
/// (now minus LoadRefTimeSecProvider).
class CAnalyticsManager : public engine::Component, public IFailReasonReceiver {
    SA_COMPONENT(CAnalyticsManager)
public:
    /// the first manager created; null before that and once it is destroyed
    static inline CAnalyticsManager* AnalyticsManagerInstance = nullptr;
    /// The application controller's GetScore() (in this game the user's total coins); the
    /// controller sets it while it exists. Empty means a score of 0.
    static inline std::function<int32_t()> ScoreProvider;
    /// The application controller's LoadRefTimeSec: the unscaled time, in seconds, at which the
    /// current scene's controller was created. Empty means 0, so times count from start-up.
    static inline std::function<double()> LoadRefTimeSecProvider;
    /// The level flow's numbers of the context.
    struct SLevelContext {
        int32_t Level = 0;
        int32_t RealLevel = -1;
        int32_t AttemptCount = 0;
        /// the scene's level name when it is a special level, else empty
        std::string SpecialLevelName;
    };
    /// The scene manager's answers, installed by it while it lives. Empty: level 0, real level
    /// -1, attempt count 0, no special level.
    static inline std::function<SLevelContext()> LevelContextProvider;
    /// The game manager's Stage, installed by it while it lives. Empty means -1.
    static inline std::function<int32_t()> StageProvider;

    // --- set per scene ------------------------------------------------------------------------

    /// The main back-end. A reference to an object (or to a component that is not a back-end)
    /// takes the first component on that object that implements IAnalytics.
    engine::Ref<engine::Component> AnalyticsProvider;
    /// Further back-ends, after the main one; empty entries are skipped.
    std::vector<engine::Ref<engine::Component>> AdditionalAnalyticsProvider;
    /// touch zones across the screen width; > 0
    int32_t ScreenTouchZoneRowCount = 4;
    /// touch zones up the screen height; > 0
    int32_t ScreenTouchZoneColCount = 6;

    // --- run-time state -----------------------------------------------------------------------

    /// The back-ends, main one first, fixed at creation. A back-end whose component is
    /// destroyed later is skipped from then on.
    std::vector<IAnalytics*> AnalyticsIFs;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Registers the first manager and builds AnalyticsIFs; every copy survives scene loads.
    void Awake() override;
    void OnDestroy() override;
    /// AppStateLogger("paused") / AppStateLogger("notpaused")
    void OnApplicationPause(bool paused) override;
    /// AppStateLogger("focused") / AppStateLogger("unfocused")
    void OnApplicationFocus(bool focused) override;
    /// AppStateLogger("quit")
    void OnApplicationQuit() override;

    /// every back-end reports ready (true with none)
    bool GetIsReady() const;

    // --- events, in the back-ends' terms (L = level, R = real level, S = score, st = stage,
    // T = seconds since level load) -------------------------------------------------------------

    /// LevelStarted(L, S, R, {attemptcount}); then, for a special level, LogSpecialLevelPlay.
    virtual void OnLevelStarted();
    virtual void OnLevelStartedWithPsuedoStart(int32_t presudo_level);
    /// OnLevelStarted(), then LevelRestarted(L, S, R, {attemptcount}), then the special-level step.
    virtual void OnLevelRestarted();
    virtual void OnLevelSkipped();
    virtual void OnLevelFailed();
    virtual void OnLevelCompleted();
    virtual void OnLevelCompletedPseudoComplete(int32_t pseudo_level);
    /// `level_play_time_sec`: unscaled seconds since the level started
    virtual void LogPlayTime(bool is_win, float level_play_time_sec);
    virtual void OnStageStart(int32_t stage);
    virtual void OnStageComplete(int32_t stage);
    virtual void OnStageFailed(int32_t stage, int32_t fail_param);
    /// Also the error manager's way in (IFailReasonReceiver); `fail_time_sec` in seconds.
    void LogFailReason(int fail_reason, float fail_time_sec) override;
    virtual void LogAdRequest(EAdType ad_type, std::string_view placement_id);
    virtual void LogAdDiplayed(EAdType ad_type, std::string_view placement_id);
    virtual void LogAdClosed(EAdType ad_type, std::string_view placement_id);
    virtual void LogAdFailed(EAdType ad_type, std::string_view placement_id);
    virtual void LogAdClicked(EAdType ad_type, std::string_view placement_id);
    /// The back-ends' item-type argument receives the stage.
    virtual void LogRewardFromRewardedAd(std::string_view placement_id, int32_t reward);
    virtual void LogCheckPoint(std::string_view checkpoint_name);
    virtual void LogCheckPointForSingleLevelGame(std::string_view checkpoint_name);
    virtual void LogSystemStatus(int32_t app_state);
    virtual void LogException(std::string_view exception_log);
    /// `item_upgrade_value`: the item's new upgrade level
    virtual void LogUpgrade(std::string_view item_name, float item_upgrade_value);
    virtual void LogContentUnlocked(std::string_view content_name, int32_t unlock_number);
    virtual void LogSpecialLevelPlay(std::string_view special_level_name);
    virtual void LogScreenVisit(std::string_view screen, std::string_view from_screen);
    virtual void LogButtonClick(std::string_view button_name);
    virtual void LogItemPurchaseInGameCurrency(std::string_view item_name, int32_t coin);
    virtual void LogItemPurchaseRewardedAd(std::string_view item_name);
    /// LogGeneralDesingEvent(event_name, event_value, param1_name, param1_val, and six empty texts)
    virtual void LogGeneralDesignEvent(std::string_view event_name, float event_value, std::string_view param1_name,
                                       std::string_view param1_val);
    virtual void LogGeneralDesignEventLevelAware(std::string_view event_name, float event_value,
                                                 std::string_view param1_name, std::string_view param1_val);
    /// `val`: the user's total coins
    virtual void LogIngameCurrency(int32_t val);
    virtual void LogGamePlayScreenTouchStart(int32_t zone);
    virtual void LogGamePlayScreenTouchEnd(int32_t zone);
    virtual void LogMainMenuScreenTouchStart(int32_t zone);
    /// The touch zone of a pointer position in screen pixels (origin bottom-left): column + 1 +
    /// ScreenTouchZoneRowCount x row, so 1 .. 24 inside the screen with the defaults (1 bottom
    /// left, 4 bottom right, 24 top right). z is ignored.
    virtual int32_t GetSceenTouchZone(engine::Vec3 mouse_pos) const;
    int32_t GetSceenTouchZone(engine::Vec2 mouse_pos) const {
        return GetSceenTouchZone(engine::Vec3(mouse_pos.x, mouse_pos.y, 0.0f));
    }
    virtual void LogMainMenuScreenTouchEnd(int32_t zone);
    virtual void LogAppLaunched();
    virtual void LogLevelLoaded();
    virtual void LogFPS(float average_fps, EFPSClass ave_fps_class, EFPSClass min_fps_class, EFPSClass max_fps_class);
    virtual void LogSpecialLevelStart(std::string_view special_level_name);
    virtual void LogAppReviewDisplay();
    /// `app_state`: "paused", "notpaused", "focused", "unfocused" or "quit"
    virtual void AppStateLogger(std::string_view app_state);
    virtual void LogTutorial(std::string_view tutorial_name, int32_t step);

protected:
    /// The context of one back-end call.
    struct SContext {
        int32_t Level = 0;
        int32_t RealLevel = -1;
        int32_t AttemptCount = 0;
        int32_t Stage = -1;
        int32_t Score = 0;
        /// unscaled seconds since the level was loaded
        float TimeSinceLevelLoad = 0.0f;
    };
    /// Reads the context values now.
    virtual SContext ReadContext() const;

private:
    /// For each live back-end in order: fresh context, `call(backend, context)`, then the log
    /// line `line(context)`.
    template <class Call, class Line>
    void Forward(Call&& call, Line&& line);
    /// The special-level step of the level-start operations.
    void LogSpecialLevelPlayIfSpecial();
    /// The back-end of a content reference, or null (with an error line when it is none).
    IAnalytics* TakeBackend(engine::Component* component);

    // one per entry of AnalyticsIFs: the entry is used only while its handle resolves
    std::vector<engine::Ref<engine::Component>> backend_components_;
};
