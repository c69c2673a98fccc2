// CAnalyticsServiceImplementor: the event-to-SDK table, design-event id formation and the
// remote-config custom dimensions.
#include "services/CAnalyticsServiceImplementor.h"
#include "engine/core/Format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/platform/FrameLoop.h"
#include "framework/Bus.h"
#include "services/AnalyticsSdk.h"
#include "services/CAnalyticsEventNames.h"

namespace {

using Names = CAnalyticsEventNames;

/// Builds "<event name>:<name>_<value>:..." in one string. A parameter whose name is empty is
/// left out. Value texts: integers in decimal, bools True / False, enumeration values by member
/// name (their number when outside the enumeration), strings as they are, floats in their
/// shortest round-trip form.
class DesignId {
public:
    // Starts the id with the bare event name; each parameter then brings its own leading ':'. With
    // no parameters the id is just the event name.
    explicit DesignId(std::string_view event_name) {
        // Only spares reallocations while the chain grows; a longer id still works, because the
        // string expands as needed.
        id_.reserve(96);
        id_.append(event_name);
    }
    // Takes int64_t so that int32 arguments, RoundHalfEven's result and the numeric fallback of
    // Enum can share one overload. The number's text only has to live until Text has appended it,
    // which happens inside this call.
    DesignId& Int(std::string_view name, int64_t value) { return Text(name, engine::NumberText(value)); }
    DesignId& Bool(std::string_view name, bool value) { return Text(name, engine::BoolText(value)); }
    DesignId& Float(std::string_view name, float value) { return Text(name, engine::NumberText(value)); }
    template <class E>
    DesignId& Enum(std::string_view name, E value) {
        // An empty member name means the value matches no enumerator, so the number is written
        // instead and the segment is never left without a value. An unnamed value 99 under
        // "adtype" would give ":adtype_99".
        std::string_view member = engine::EnumToName(value);
        return member.empty() ? Int(name, static_cast<int64_t>(value)) : Text(name, member);
    }
    // All the typed setters end here, so the segment format and the rule for empty names live in
    // one place. Only the name decides whether a segment is written: an empty value under a name
    // "tab" still gives ":tab_". Returning *this is what lets calls chain, and the order of the
    // calls is the order of the segments in the id.
    DesignId& Text(std::string_view name, std::string_view value) {
        if (name.empty()) return *this;
        id_ += ':';
        id_.append(name);
        id_ += '_';
        id_.append(value);
        return *this;
    }
    // Returns a reference into the builder. In this file it is taken from a temporary DesignId and
    // handed straight to an SDK call, which works because the temporary lives until the end of
    // that full expression. Keeping the reference beyond the statement would leave it dangling, so
    // copy the string if it has to last.
    const std::string& Str() const { return id_; }

private:
    std::string id_;
};

/// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4); NaN is 0
/// and values beyond int32 land on its nearest end.
int64_t RoundHalfEven(float value) {
    // NaN is the one float value that differs from itself. It has to go first, because it would
    // fail both range tests below and then reach the cast, where converting NaN to an integer is
    // undefined.
    if (!(value == value)) return 0;
    const double r = std::nearbyint(static_cast<double>(value));  // the default mode rounds half to even
    // The range tests come before the cast because converting an out-of-range floating value is
    // undefined behaviour. They catch the infinities too. The comparison is made in double, which
    // holds 2147483647 exactly, while float would round it to 2147483648. An input of 3e9
    // therefore returns 2147483647.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int64_t>(r);
}

// Joins prefix and number with no separator, so ("level", 12) becomes "level12". Design ids write
// the same pair as "level_12", so the two forms are not interchangeable.
std::string LevelString(std::string_view prefix, int32_t number) {
    std::string s(prefix);
    engine::AppendNumber(s, number);
    return s;
}

}  // namespace

// The choice is made afresh at every use, so a change of SdkOverride applies from the next call
// on. An override has to be in place before Awake if it is to be the one that receives Initialize.
IAnalyticsSdk& CAnalyticsServiceImplementor::Sdk() const { return SdkOverride ? *SdkOverride : AnalyticsSdk::Shared(); }

void CAnalyticsServiceImplementor::Awake() {
    // Initialization comes before the subscription, so a remote-config notification that arrives
    // through it finds an SDK on which Initialize has already been called. IsInit turns true only
    // after both calls have returned; no outcome of Initialize is examined here.
    Sdk().Initialize();
    CSOA::Subscribe(CGameSubjects::RemoteConfigDataLoaded, this, false);
    IsInit = true;
}

// Gives the SDK its regular turn once per component update. While this component receives no
// updates, nothing in this class pumps the SDK.
void CAnalyticsServiceImplementor::Update() { Sdk().Pump(); }

void CAnalyticsServiceImplementor::OnApplicationQuit() { Sdk().FinishForQuit(); }

void CAnalyticsServiceImplementor::OnApplicationPause(bool paused) {
    // On a platform that can close a hidden application without a quit callback, OnApplicationQuit
    // may never run, so going into the background is the last dependable moment to send. `paused`
    // is tested first, so a resume does nothing and does not even ask the platform.
    if (paused && engine::ClosedWithoutQuitWhenHidden()) Sdk().SendNow();
}

void CAnalyticsServiceImplementor::UpdateObserver(CObserverArgs* obj) {
    // The null test must precede the key test, which reads through the pointer. Notifications
    // about other subjects end here, before the cast.
    if (!obj || obj->Key != CGameSubjects::RemoteConfigDataLoaded) return;
    // The key alone does not prove the type of the arguments, so the cast is checked: an object of
    // another type yields null and leaves the dimensions untouched.
    const auto* args = dynamic_cast<const CRemoteConfigObserverArgs*>(obj);
    if (!args) return;
    // The one experiment name goes into all three dimension slots. This runs for each matching
    // notification, so a later name is set over an earlier one, and an empty name is passed on
    // like any other.
    Sdk().SetCustomDimension01(args->ExperimentName);
    Sdk().SetCustomDimension02(args->ExperimentName);
    Sdk().SetCustomDimension03(args->ExperimentName);
}

EAnalyticsAdType CAnalyticsServiceImplementor::ToSdkAdType(EAdType ad_type) {
    // There is no default label, so a compiler with switch warnings enabled can point out an
    // EAdType member that has no case. A value that matches no case leaves the switch and is
    // reported as Undefined.
    switch (ad_type) {
        case EAdType::RewardedVideo: return EAnalyticsAdType::RewardedVideo;
        case EAdType::Banner: return EAnalyticsAdType::Banner;
        case EAdType::Intersitial: return EAnalyticsAdType::Interstitial;
    }
    return EAnalyticsAdType::Undefined;
}

// ---------------------------------------------------------------------------------------------
// Progression
// ---------------------------------------------------------------------------------------------

void CAnalyticsServiceImplementor::Progression(EAnalyticsProgressionStatus status, int32_t level, int32_t real_level,
                                               int32_t score) {
    // The SDK gets three progression steps: the fixed world, the level and the real level. Level 5
    // with real level 12 is sent as ProgressionWorld, "level5", "reallevel12". The start, complete
    // and fail events all pass through here, so the steps of one level match across the three
    // statuses.
    Sdk().NewProgressionEvent(status, ProgressionWorld, LevelString("level", level),
                              LevelString("reallevel", real_level), score);
}

void CAnalyticsServiceImplementor::LevelStarted(int32_t level, int32_t score, int32_t real_level,
                                                const CAnalyticsAdditionalData&) {
    // The parameters arrive as level, score, real level, but Progression takes level, real level,
    // score. All are int32_t, so the compiler would not notice a swap. The unnamed additional
    // data, in which the manager supplies the attempt count, is not sent by this back-end.
    Progression(EAnalyticsProgressionStatus::Start, level, real_level, score);
}

void CAnalyticsServiceImplementor::LevelComplete(int32_t level, int32_t score, int32_t real_level,
                                                 const CAnalyticsAdditionalData&) {
    // As for the start event, score and real level change places on the way to Progression.
    Progression(EAnalyticsProgressionStatus::Complete, level, real_level, score);
}

void CAnalyticsServiceImplementor::LevelFailed(int32_t level, int32_t score, int32_t real_level,
                                               const CAnalyticsAdditionalData&) {
    Progression(EAnalyticsProgressionStatus::Fail, level, real_level, score);
}

// ---------------------------------------------------------------------------------------------
// Level, stage and round design events
// ---------------------------------------------------------------------------------------------

void CAnalyticsServiceImplementor::LevelRestarted(int32_t level, int32_t score, int32_t real_level,
                                                  const CAnalyticsAdditionalData&) {
    // A restart is a design event, not a progression status. The manager's OnLevelRestarted runs
    // OnLevelStarted first, so one restart produces a Start progression and then this event. The
    // score travels as the event value: a float holds whole numbers exactly up to 16777216, and
    // 16777217 would arrive as 16777216.
    Sdk().NewDesignEvent(DesignId(Names::LevelRestarted).Int("level", level).Int("reallevel", real_level).Str(),
                         static_cast<float>(score));
}

void CAnalyticsServiceImplementor::LevelSkipped(int32_t level, int32_t score, int32_t real_level,
                                                const CAnalyticsAdditionalData&) {
    // Skipping sends no progression event, so this call adds neither a Complete nor a Fail for the
    // level. For level 3 and real level 7 the id ends in ":level_3:reallevel_7".
    Sdk().NewDesignEvent(DesignId(Names::LevelSkipped).Int("level", level).Int("reallevel", real_level).Str(),
                         static_cast<float>(score));
}

void CAnalyticsServiceImplementor::HighScoreAchived(int32_t level, int32_t score, int32_t real_level) {
    Sdk().NewDesignEvent(DesignId(Names::HighScoreAchived).Int("level", level).Int("reallevel", real_level).Str(),
                         static_cast<float>(score));
}

void CAnalyticsServiceImplementor::OnStageComplete(int32_t level, int32_t stage, int32_t score, int32_t real_level) {
    // The id is plain text, so the order and spelling of its segments are part of the event's
    // identity; changing either starts a different id. The stage can be -1 when the manager has no
    // stage provider, which gives ":stage_-1".
    Sdk().NewDesignEvent(
        DesignId(Names::OnStageComplete).Int("level", level).Int("reallevel", real_level).Int("stage", stage).Str(),
        static_cast<float>(score));
}

void CAnalyticsServiceImplementor::OnStageStart(int32_t level, int32_t stage, int32_t score, int32_t real_level) {
    Sdk().NewDesignEvent(
        DesignId(Names::OnStageStart).Int("level", level).Int("reallevel", real_level).Int("stage", stage).Str(),
        static_cast<float>(score));
}

void CAnalyticsServiceImplementor::OnStageFailed(int32_t level, int32_t stage, int32_t fail_param, int32_t score,
                                                 int32_t real_level) {
    // `fail_param` is written as the successive fail count and becomes part of the id, so each
    // count forms an id of its own, while the score stays the value.
    Sdk().NewDesignEvent(DesignId(Names::OnStageFailed)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Int("successivefailcount", fail_param)
                             .Str(),
                         static_cast<float>(score));
}

void CAnalyticsServiceImplementor::RoundStarted(int32_t round, int32_t wins, int32_t loses) {
    // Round number, wins and losses all sit in the id and no event value is passed, so these
    // events are told apart by their ids alone.
    Sdk().NewDesignEvent(DesignId(Names::RoundStarted).Int("round", round).Int("wins", wins).Int("loses", loses).Str());
}

void CAnalyticsServiceImplementor::RoundComplete(int32_t round, int32_t wins, int32_t loses) {
    Sdk().NewDesignEvent(
        DesignId(Names::RoundComplete).Int("round", round).Int("wins", wins).Int("loses", loses).Str());
}

void CAnalyticsServiceImplementor::LogFailReason(int32_t level, int32_t fail_reason, float fail_time_sec, int32_t stage,
                                                 int32_t real_level) {
    // The reason is part of the id and the time is the value, so failures of one kind at one place
    // share an id however long the player lasted. Putting the time in the id would give nearly
    // every failure its own.
    Sdk().NewDesignEvent(DesignId(Names::FailReason)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Int("failreason", fail_reason)
                             .Str(),
                         fail_time_sec);
}

void CAnalyticsServiceImplementor::LogPlayTime(int32_t level, bool is_win, float level_play_time_sec,
                                               int32_t real_level) {
    // The result splits the id in two, so play times of wins and losses are kept apart. A win on
    // level 3, real level 7, after 42.5 seconds ends in ":level_3:reallevel_7:iswin_True" with
    // value 42.5.
    Sdk().NewDesignEvent(
        DesignId(Names::LevelPlayTime).Int("level", level).Int("reallevel", real_level).Bool("iswin", is_win).Str(),
        level_play_time_sec);
}

// ---------------------------------------------------------------------------------------------
// Items, content, tutorials and general events
// ---------------------------------------------------------------------------------------------

void CAnalyticsServiceImplementor::UpdagradePurchased(std::string_view upgrade_name, int32_t upgrade_level,
                                                      int32_t cost) {
    // The cost is the event value, so a change of price does not alter the id of an upgrade step.
    Sdk().NewDesignEvent(
        DesignId(Names::UpgradePurchased).Text("upgradename", upgrade_name).Int("upgradelevel", upgrade_level).Str(),
        static_cast<float>(cost));
}

void CAnalyticsServiceImplementor::ContentUnlocked(std::string_view content_name, int32_t unlock_number) {
    Sdk().NewDesignEvent(
        DesignId(Names::ContentUnlocked).Text("contentname", content_name).Int("unlocknumber", unlock_number).Str());
}

void CAnalyticsServiceImplementor::TutorialComplete(std::string_view tutorial_id, int32_t tutorial_step) {
    Sdk().NewDesignEvent(
        DesignId(Names::TutorialComplete).Text("tutorialid", tutorial_id).Int("tutorialstep", tutorial_step).Str());
}

// General events are accepted and dropped: the body is empty and sends nothing. Events that should
// reach this SDK have to use the design-event calls below.
void CAnalyticsServiceImplementor::LogGeneralEvent(std::string_view, std::string_view, const CAnalyticsValue&,
                                                   std::string_view, const CAnalyticsValue&, std::string_view,
                                                   const CAnalyticsValue&) {}

void CAnalyticsServiceImplementor::LogGeneralDesingEvent(std::string_view event_name, float event_value,
                                                         std::string_view param1, std::string_view val1,
                                                         std::string_view param2, std::string_view val2,
                                                         std::string_view param3, std::string_view val3,
                                                         std::string_view param4, std::string_view val4) {
    // Unused pairs are passed with empty names, which Text leaves out, so one call serves zero to
    // four parameters. The manager's LogGeneralDesignEvent fills one pair: event "open" with "tab"
    // and "skins" gives "open:tab_skins". Each pair is judged on its own, so a gap between filled
    // pairs leaves no empty segment.
    Sdk().NewDesignEvent(
        DesignId(event_name).Text(param1, val1).Text(param2, val2).Text(param3, val3).Text(param4, val4).Str(),
        event_value);
}

void CAnalyticsServiceImplementor::LogGeneralDesignEventLevelAware(std::string_view event_name, float event_value,
                                                                   int32_t level, int32_t real_level, int32_t stage,
                                                                   std::string_view param1_name,
                                                                   std::string_view param1_value) {
    // The level context comes before the caller's own pair, so the ids of one event at one place
    // share a prefix. With an empty `param1_name` the id simply ends after the stage.
    Sdk().NewDesignEvent(DesignId(event_name)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Text(param1_name, param1_value)
                             .Str(),
                         event_value);
}

void CAnalyticsServiceImplementor::LogUpgrade(int32_t level, int32_t real_level, std::string_view item_name,
                                              float current_val) {
    // The upgrade level is used twice: rounded in the id, so that fractions do not multiply ids,
    // and unrounded as the event value. An input of 2.5 gives ":upgrdlevel_2" with value 2.5.
    Sdk().NewDesignEvent(DesignId(Names::ItemUpgrade)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("itemname", item_name)
                             .Int("upgrdlevel", RoundHalfEven(current_val))
                             .Str(),
                         current_val);
}

void CAnalyticsServiceImplementor::LogItemPurchaseWithInGameCurrency(int32_t level, int32_t real_level,
                                                                     std::string_view item_name, int32_t coin) {
    // The coin amount is the value rather than a segment, so purchases of one item on one level
    // share an id whatever was paid.
    Sdk().NewDesignEvent(DesignId(Names::ItemPurchaseInGameCurrency)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("itemname", item_name)
                             .Str(),
                         static_cast<float>(coin));
}

void CAnalyticsServiceImplementor::LogItemPurchaseWithRewardedAd(int32_t level, int32_t real_level,
                                                                 std::string_view item_name) {
    // No currency changes hands here, so the event goes out without a value.
    Sdk().NewDesignEvent(DesignId(Names::ItemPurchaseRewardedVideo)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("itemname", item_name)
                             .Str());
}

void CAnalyticsServiceImplementor::LogIngameCurrency(int32_t level, int32_t real_level, int32_t val) {
    // The amount appears both in the id and as the value, so every distinct amount forms its own
    // id: 250 gives ":currecy_250" with value 250.
    Sdk().NewDesignEvent(
        DesignId(Names::IngameCurrency).Int("level", level).Int("reallevel", real_level).Int("currecy", val).Str(),
        static_cast<float>(val));
}

// ---------------------------------------------------------------------------------------------
// Ads
// ---------------------------------------------------------------------------------------------

void CAnalyticsServiceImplementor::AdDesign(std::string_view event_name, int32_t level, int32_t real_level,
                                            EAdType ad_type, std::string_view placement_id,
                                            float time_since_from_level_load) {
    // The ad type is written with the member name of the game's own EAdType, not the SDK type from
    // ToSdkAdType. An Intersitial ad therefore appears under that spelling here, while the
    // matching ad event carries Interstitial. Renaming a member of EAdType would change these ids.
    Sdk().NewDesignEvent(DesignId(event_name)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Enum("adtype", ad_type)
                             .Text("adplacement", placement_id)
                             .Str(),
                         time_since_from_level_load);
}

void CAnalyticsServiceImplementor::RequestAdDisplay(int32_t, int32_t, EAdType ad_type, std::string_view placement_id,
                                                    float) {
    // A request produces only an ad event. Level, real level and load time are unnamed because
    // nothing here sends them.
    Sdk().NewAdEvent(EAnalyticsAdAction::Request, ToSdkAdType(ad_type), AdSdkName, placement_id);
}

void CAnalyticsServiceImplementor::LogAdDiplayed(int32_t level, int32_t real_level, EAdType ad_type,
                                                 std::string_view placement_id, float time_since_from_level_load) {
    // A shown ad is reported twice: as an ad event, which has no level context, and as a design
    // event, which adds the level, the real level and the seconds since the level was loaded.
    // Clicks and failed shows follow the same pattern.
    Sdk().NewAdEvent(EAnalyticsAdAction::Show, ToSdkAdType(ad_type), AdSdkName, placement_id);
    AdDesign(Names::AdDisplayed, level, real_level, ad_type, placement_id, time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogAdClosed(int32_t level, int32_t real_level, EAdType ad_type,
                                               std::string_view placement_id, float time_since_from_level_load) {
    // Closing sends the design event alone, with no ad event beside it.
    AdDesign(Names::AdClosed, level, real_level, ad_type, placement_id, time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogAdClicked(int32_t level, int32_t real_level, EAdType ad_type,
                                                std::string_view placement_id, float time_since_from_level_load) {
    Sdk().NewAdEvent(EAnalyticsAdAction::Clicked, ToSdkAdType(ad_type), AdSdkName, placement_id);
    AdDesign(Names::AdClicked, level, real_level, ad_type, placement_id, time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogAdFailed(int32_t level, int32_t real_level, EAdType ad_type,
                                               std::string_view placement_id, float time_since_from_level_load) {
    Sdk().NewAdEvent(EAnalyticsAdAction::FailedShow, ToSdkAdType(ad_type), AdSdkName, placement_id);
    AdDesign(Names::AdFailed, level, real_level, ad_type, placement_id, time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogRewardFromRewardedAd(int32_t level, int32_t real_level, int32_t,
                                                           std::string_view placement_id, int32_t reward,
                                                           float time_since_from_level_load) {
    // The ad type is fixed because the reward operation receives none. The unnamed third integer,
    // into which the manager puts the stage, is not sent. The reward amount becomes a segment of
    // the design id, and the value is the time since level load.
    Sdk().NewAdEvent(EAnalyticsAdAction::RewardReceived, EAnalyticsAdType::RewardedVideo, AdSdkName, placement_id);
    Sdk().NewDesignEvent(DesignId(Names::AdRewardReceived)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("adplacement", placement_id)
                             .Int("reward", reward)
                             .Str(),
                         time_since_from_level_load);
}

// ---------------------------------------------------------------------------------------------
// Buttons, checkpoints, status, exceptions
// ---------------------------------------------------------------------------------------------

void CAnalyticsServiceImplementor::LogButtonClick(int32_t level, int32_t real_level, int32_t stage,
                                                  std::string_view button_name, float time_since_from_level_load) {
    // The time since level load is the value, so repeated clicks on one button in the same level
    // and stage share an id and differ only in time.
    Sdk().NewDesignEvent(DesignId(Names::ButtonClick)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Text("buttonname", button_name)
                             .Str(),
                         time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogCheckPoint(int32_t level, int32_t real_level, int32_t stage,
                                                 std::string_view checkpoint, float time_since_from_level_load) {
    // This overload places the checkpoint within level, real level and stage. The shorter overload
    // uses the same event name without that context, so the same checkpoint gets a different id
    // through each.
    Sdk().NewDesignEvent(DesignId(Names::Checkpoint)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Text("checkpoint", checkpoint)
                             .Str(),
                         time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogCheckPoint(std::string_view checkpoint, float time_since_from_level_load) {
    // With no level segments, the id depends only on the checkpoint name and stays the same
    // however far the player has come.
    Sdk().NewDesignEvent(DesignId(Names::Checkpoint).Text("checkpoint", checkpoint).Str(), time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogSystemStatus(int32_t level, int32_t real_level, int32_t stage, int32_t app_state,
                                                   float time_since_from_level_load) {
    // The state is written as the plain number the caller passed; no name is looked up and no
    // range is checked.
    Sdk().NewDesignEvent(DesignId(Names::SystemStat)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Int("appstate", app_state)
                             .Str(),
                         time_since_from_level_load);
}

void CAnalyticsServiceImplementor::LogException(int32_t level, int32_t real_level, int32_t stage, std::string_view log,
                                                float time_since_from_level_load) {
    // The log text goes into the id unchanged as its last segment, so two exceptions share an id
    // only when their text and their level context are both identical.
    Sdk().NewDesignEvent(DesignId(Names::Exception)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Int("stage", stage)
                             .Text("exceptionlog", log)
                             .Str(),
                         time_since_from_level_load);
}

// ---------------------------------------------------------------------------------------------
// Application, screens, touches, performance
// ---------------------------------------------------------------------------------------------

void CAnalyticsServiceImplementor::LogAppLaunched(int32_t level, int32_t real_level) {
    // If the manager has no level context yet, its defaults arrive here and the id ends in
    // ":level_0:reallevel_-1".
    Sdk().NewDesignEvent(DesignId(Names::AppLaunched).Int("level", level).Int("reallevel", real_level).Str());
}

void CAnalyticsServiceImplementor::LogLevelLoaded(int32_t level, int32_t real_level) {
    Sdk().NewDesignEvent(DesignId(Names::LevelLoaded).Int("level", level).Int("reallevel", real_level).Str());
}

void CAnalyticsServiceImplementor::LogSpecialLevelPlay(int32_t level, int32_t real_level, std::string_view level_name) {
    // The manager sends this after a normal level start when the scene is a special level. It has
    // its own event name and the key "levelname", so it never shares an id with
    // LogSpecialLevelStart, which uses "speciallevelname".
    Sdk().NewDesignEvent(DesignId(Names::SpecialLevelPlay)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("levelname", level_name)
                             .Str());
}

void CAnalyticsServiceImplementor::LogSpecialLevelStart(int32_t level, int32_t real_level,
                                                        std::string_view special_level_name) {
    Sdk().NewDesignEvent(DesignId(Names::SpecialLevelStart)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("speciallevelname", special_level_name)
                             .Str());
}

void CAnalyticsServiceImplementor::LogScreenVisit(int32_t level, int32_t real_level, std::string_view screen_name,
                                                  std::string_view) {
    // The screen the player came from is the unnamed last parameter and is not sent, so visits are
    // counted per screen, not per transition. The shop screen gives ":screenname_shop".
    Sdk().NewDesignEvent(DesignId(Names::ScreenVisit)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Text("screenname", screen_name)
                             .Str());
}

void CAnalyticsServiceImplementor::TouchDesign(std::string_view event_name, int32_t level, int32_t real_level,
                                               int32_t zone) {
    // The four touch events differ only in the event name passed in. The zone is written as
    // received, without a range check. It normally comes from the manager's GetSceenTouchZone:
    // with the default 4 zones across, column 2 and row 3, both counted from 0, give 2 + 1 + 4 x 3
    // = 15, so ":zone_15".
    Sdk().NewDesignEvent(DesignId(event_name).Int("level", level).Int("reallevel", real_level).Int("zone", zone).Str());
}

void CAnalyticsServiceImplementor::LogGamePlayScreenTouchStart(int32_t level, int32_t real_level, int32_t zone) {
    TouchDesign(Names::GamePlayScreenTouchStart, level, real_level, zone);
}

void CAnalyticsServiceImplementor::LogGamePlayScreenTouchEnd(int32_t level, int32_t real_level, int32_t zone) {
    TouchDesign(Names::GamePlayScreenTouchEnd, level, real_level, zone);
}

void CAnalyticsServiceImplementor::LogMainMenuScreenTouchStart(int32_t level, int32_t real_level, int32_t zone) {
    TouchDesign(Names::MainMenuScreenTouchStart, level, real_level, zone);
}

void CAnalyticsServiceImplementor::LogMainMenuScreenTouchEnd(int32_t level, int32_t real_level, int32_t zone) {
    TouchDesign(Names::MainMenuScreenTouchEnd, level, real_level, zone);
}

void CAnalyticsServiceImplementor::LogFPS(int32_t level, int32_t real_level, float average_fps, EFPSClass ave_fps_class,
                                          EFPSClass min_fps_class, EFPSClass) {
    // The average and minimum classes are written by member name, which keeps the number of ids
    // small, while the exact average is the event value. The unnamed maximum class is not sent.
    Sdk().NewDesignEvent(DesignId(Names::FPS)
                             .Int("level", level)
                             .Int("reallevel", real_level)
                             .Enum("avefpslclass", ave_fps_class)
                             .Enum("minfpslclass", min_fps_class)
                             .Str(),
                         average_fps);
}

void CAnalyticsServiceImplementor::LogAppReviewDisplay(int32_t level, int32_t real_level) {
    Sdk().NewDesignEvent(DesignId(Names::AppReview).Int("level", level).Int("reallevel", real_level).Str());
}

void CAnalyticsServiceImplementor::LogAppState(int32_t level, int32_t real_level, std::string_view app_state) {
    // This key contains an underscore itself: "paused" gives ":app_state_paused". Code that reads
    // ids back cannot take the first '_' of a segment as the end of the name.
    Sdk().NewDesignEvent(
        DesignId(Names::AppState).Int("level", level).Int("reallevel", real_level).Text("app_state", app_state).Str());
}
