// The analytics manager: its back-end list, the context it adds, forwarding order with one log
// line per back-end (every line's exact text), touch zones, application states and the error
// manager's fail reasons.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/CGameManagerBase.h"
#include "app/CSceneManagerBase.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CSubjectCreator.h"
#include "services/CAnalyticsCommonButtonNames.h"
#include "services/CAnalyticsManager.h"
#include "services/CAnalyticsScreenNames.h"

namespace {

// Writes the data as "{name:value;}" in the container's own order, so an attemptcount of 3 becomes
// "{attemptcount:3;}" and empty data becomes "{}". The expected texts in the tests compare against
// this exact form.
std::string AdditionalText(const CAnalyticsAdditionalData& data) {
    std::string out = "{";
    for (const auto& [name, value] : data) {
        out += name + ":";
        // Only an int32_t value is written out. A value of another type leaves its name with
        // nothing after the colon, as in "name:;", so a test would notice if a number arrived as
        // some other type.
        if (const int32_t* i = std::get_if<int32_t>(&value)) out += std::to_string(*i);
        out += ";";
    }
    return out + "}";
}

/// A back-end that writes each call it gets to the engine log as "<Tag> <call> <args>", so the
/// log shows calls and the manager's lines in the order they happened.
class RecordingBackend : public engine::Component, public IAnalytics {
    SA_COMPONENT(RecordingBackend)
public:
    // The tag goes into the log line but not into calls. That way the log tells two back-ends
    // apart, while their call lists can be compared directly with each other.
    std::string Tag = "A";
    // A test can change this at any time, because GetIsReady reads it on each query.
    bool Ready = true;
    std::vector<std::string> calls;

    // Logs first and stores afterwards, because the string is moved into calls and must not be
    // read after that. The log line is written during the call itself, which is what lets the
    // tests check the order of back-end calls against the manager's own lines.
    void Rec(std::string call) {
        engine::Ctx().log.Info(Tag + " " + call);
        calls.push_back(std::move(call));
    }
    static std::string S(std::string_view s) { return std::string(s); }
    static std::string N(int32_t v) { return std::to_string(v); }
    // Gives the shortest text that reads back as the same float, regardless of locale: 35.5
    // becomes "35.5" and 20.0 becomes "20". The expected strings rely on this, since
    // std::to_string would write "35.500000". If the conversion fails, the result is an empty
    // string.
    static std::string F(float v) {
        char b[32];
        auto [end, ec] = std::to_chars(b, b + sizeof b, v);
        return std::string(b, ec == std::errc() ? end : b);
    }

    // The overrides turn the arguments they record into one text, in the order of the parameter
    // list. A manager that swapped two numbers, such as score and real level, would therefore
    // produce a different text and fail the comparison.
    void LogAppLaunched(int32_t l, int32_t r) override { Rec("LogAppLaunched " + N(l) + " " + N(r)); }
    void LogLevelLoaded(int32_t l, int32_t r) override { Rec("LogLevelLoaded " + N(l) + " " + N(r)); }
    // Leaves no entry in the log or in calls, so a test can ask for readiness as often as it likes
    // without changing the call counts it checks later.
    bool GetIsReady() const override { return Ready; }
    // The manager sends level, score and real level in this order. With a score of 30 in BossArena
    // at position 3, the text after the level number reads "30 3 {attemptcount:0;}".
    void LevelStarted(int32_t l, int32_t s, int32_t r, const CAnalyticsAdditionalData& d) override {
        Rec("LevelStarted " + N(l) + " " + N(s) + " " + N(r) + " " + AdditionalText(d));
    }
    void LevelRestarted(int32_t l, int32_t s, int32_t r, const CAnalyticsAdditionalData& d) override {
        Rec("LevelRestarted " + N(l) + " " + N(s) + " " + N(r) + " " + AdditionalText(d));
    }
    void LevelSkipped(int32_t l, int32_t s, int32_t r, const CAnalyticsAdditionalData& d) override {
        Rec("LevelSkipped " + N(l) + " " + N(s) + " " + N(r) + " " + AdditionalText(d));
    }
    void LevelFailed(int32_t l, int32_t s, int32_t r, const CAnalyticsAdditionalData& d) override {
        Rec("LevelFailed " + N(l) + " " + N(s) + " " + N(r) + " " + AdditionalText(d));
    }
    void LevelComplete(int32_t l, int32_t s, int32_t r, const CAnalyticsAdditionalData& d) override {
        Rec("LevelComplete " + N(l) + " " + N(s) + " " + N(r) + " " + AdditionalText(d));
    }
    void OnStageComplete(int32_t l, int32_t st, int32_t s, int32_t r) override {
        Rec("OnStageComplete " + N(l) + " " + N(st) + " " + N(s) + " " + N(r));
    }
    void OnStageStart(int32_t l, int32_t st, int32_t s, int32_t r) override {
        Rec("OnStageStart " + N(l) + " " + N(st) + " " + N(s) + " " + N(r));
    }
    void OnStageFailed(int32_t l, int32_t st, int32_t f, int32_t s, int32_t r) override {
        Rec("OnStageFailed " + N(l) + " " + N(st) + " " + N(f) + " " + N(s) + " " + N(r));
    }
    void UpdagradePurchased(std::string_view n, int32_t l, int32_t c) override {
        Rec("UpdagradePurchased " + S(n) + " " + N(l) + " " + N(c));
    }
    void ContentUnlocked(std::string_view n, int32_t u) override { Rec("ContentUnlocked " + S(n) + " " + N(u)); }
    void TutorialComplete(std::string_view id, int32_t st) override { Rec("TutorialComplete " + S(id) + " " + N(st)); }
    void HighScoreAchived(int32_t l, int32_t s, int32_t r) override { Rec("HighScoreAchived " + N(l) + N(s) + N(r)); }
    void RoundStarted(int32_t a, int32_t b, int32_t c) override { Rec("RoundStarted " + N(a) + N(b) + N(c)); }
    void RoundComplete(int32_t a, int32_t b, int32_t c) override { Rec("RoundComplete " + N(a) + N(b) + N(c)); }
    // Records just the event name. The three parameter names and their values are dropped, so a
    // comparison on this text says nothing about them.
    void LogGeneralEvent(std::string_view e, std::string_view, const CAnalyticsValue&, std::string_view,
                         const CAnalyticsValue&, std::string_view, const CAnalyticsValue&) override {
        Rec("LogGeneralEvent " + S(e));
    }
    void LogFailReason(int32_t l, int32_t f, float t, int32_t st, int32_t r) override {
        Rec("LogFailReason " + N(l) + " " + N(f) + " " + F(t) + " " + N(st) + " " + N(r));
    }
    // The ad type is recorded as its number, while the manager's own log line spells out the
    // enumerator name. The two texts therefore cover both the value passed on and the name
    // printed.
    void RequestAdDisplay(int32_t l, int32_t r, EAdType a, std::string_view p, float t) override {
        Rec("RequestAdDisplay " + N(l) + " " + N(r) + " " + N(static_cast<int32_t>(a)) + " " + S(p) + " " + F(t));
    }
    void LogAdDiplayed(int32_t l, int32_t r, EAdType a, std::string_view p, float t) override {
        Rec("LogAdDiplayed " + N(l) + " " + N(r) + " " + N(static_cast<int32_t>(a)) + " " + S(p) + " " + F(t));
    }
    void LogAdClosed(int32_t l, int32_t r, EAdType a, std::string_view p, float t) override {
        Rec("LogAdClosed " + N(l) + " " + N(r) + " " + N(static_cast<int32_t>(a)) + " " + S(p) + " " + F(t));
    }
    void LogAdClicked(int32_t l, int32_t r, EAdType a, std::string_view p, float t) override {
        Rec("LogAdClicked " + N(l) + " " + N(r) + " " + N(static_cast<int32_t>(a)) + " " + S(p) + " " + F(t));
    }
    void LogAdFailed(int32_t l, int32_t r, EAdType a, std::string_view p, float t) override {
        Rec("LogAdFailed " + N(l) + " " + N(r) + " " + N(static_cast<int32_t>(a)) + " " + S(p) + " " + F(t));
    }
    // The third number is the item type, and the manager fills it with the current stage. With a
    // stage of 4 and a reward of 150 the text ends in "4 CoinMultiplierRewardedVideo 150 36.5".
    void LogRewardFromRewardedAd(int32_t l, int32_t r, int32_t item, std::string_view p, int32_t rw, float t) override {
        Rec("LogRewardFromRewardedAd " + N(l) + " " + N(r) + " " + N(item) + " " + S(p) + " " + N(rw) + " " + F(t));
    }
    void LogButtonClick(int32_t l, int32_t r, int32_t st, std::string_view b, float t) override {
        Rec("LogButtonClick " + N(l) + " " + N(r) + " " + N(st) + " " + S(b) + " " + F(t));
    }
    void LogCheckPoint(int32_t l, int32_t r, int32_t st, std::string_view c, float t) override {
        Rec("LogCheckPoint " + N(l) + " " + N(r) + " " + N(st) + " " + S(c) + " " + F(t));
    }
    // Shares its first word with the longer overload but has no level, real level or stage in its
    // text, so the recorded string shows which of the two was called.
    void LogCheckPoint(std::string_view c, float t) override { Rec("LogCheckPoint " + S(c) + " " + F(t)); }
    void LogSystemStatus(int32_t l, int32_t r, int32_t st, int32_t a, float t) override {
        Rec("LogSystemStatus " + N(l) + " " + N(r) + " " + N(st) + " " + N(a) + " " + F(t));
    }
    void LogException(int32_t l, int32_t r, int32_t st, std::string_view e, float t) override {
        Rec("LogException " + N(l) + " " + N(r) + " " + N(st) + " " + S(e) + " " + F(t));
    }
    // The win flag goes through the integer helper and is recorded as 1 or 0, unlike the manager's
    // own line, which prints True.
    void LogPlayTime(int32_t l, bool w, float t, int32_t r) override {
        Rec("LogPlayTime " + N(l) + " " + N(w) + " " + F(t) + " " + N(r));
    }
    void LogUpgrade(int32_t l, int32_t r, std::string_view n, float v) override {
        Rec("LogUpgrade " + N(l) + " " + N(r) + " " + S(n) + " " + F(v));
    }
    void LogSpecialLevelPlay(int32_t l, int32_t r, std::string_view n) override {
        Rec("LogSpecialLevelPlay " + N(l) + " " + N(r) + " " + S(n));
    }
    void LogScreenVisit(int32_t l, int32_t r, std::string_view s, std::string_view f) override {
        Rec("LogScreenVisit " + N(l) + " " + N(r) + " " + S(s) + " " + S(f));
    }
    void LogItemPurchaseWithInGameCurrency(int32_t l, int32_t r, std::string_view n, int32_t c) override {
        Rec("LogItemPurchaseWithInGameCurrency " + N(l) + " " + N(r) + " " + S(n) + " " + N(c));
    }
    void LogItemPurchaseWithRewardedAd(int32_t l, int32_t r, std::string_view n) override {
        Rec("LogItemPurchaseWithRewardedAd " + N(l) + " " + N(r) + " " + S(n));
    }
    // The brackets and bars keep empty texts visible. Eight texts give seven bars, so a missing or
    // shifted parameter shows up even when its neighbours are empty.
    void LogGeneralDesingEvent(std::string_view e, float v, std::string_view p1, std::string_view v1,
                               std::string_view p2, std::string_view v2, std::string_view p3, std::string_view v3,
                               std::string_view p4, std::string_view v4) override {
        Rec("LogGeneralDesingEvent " + S(e) + " " + F(v) + " [" + S(p1) + "|" + S(v1) + "|" + S(p2) + "|" + S(v2) +
            "|" + S(p3) + "|" + S(v3) + "|" + S(p4) + "|" + S(v4) + "]");
    }
    void LogGeneralDesignEventLevelAware(std::string_view e, float v, int32_t l, int32_t r, int32_t st,
                                         std::string_view p, std::string_view pv) override {
        Rec("LogGeneralDesignEventLevelAware " + S(e) + " " + F(v) + " " + N(l) + " " + N(r) + " " + N(st) + " " +
            S(p) + " " + S(pv));
    }
    void LogIngameCurrency(int32_t l, int32_t r, int32_t v) override {
        Rec("LogIngameCurrency " + N(l) + " " + N(r) + " " + N(v));
    }
    void LogGamePlayScreenTouchStart(int32_t l, int32_t r, int32_t z) override {
        Rec("LogGamePlayScreenTouchStart " + N(l) + " " + N(r) + " " + N(z));
    }
    void LogGamePlayScreenTouchEnd(int32_t l, int32_t r, int32_t z) override {
        Rec("LogGamePlayScreenTouchEnd " + N(l) + " " + N(r) + " " + N(z));
    }
    void LogMainMenuScreenTouchStart(int32_t l, int32_t r, int32_t z) override {
        Rec("LogMainMenuScreenTouchStart " + N(l) + " " + N(r) + " " + N(z));
    }
    void LogMainMenuScreenTouchEnd(int32_t l, int32_t r, int32_t z) override {
        Rec("LogMainMenuScreenTouchEnd " + N(l) + " " + N(r) + " " + N(z));
    }
    // The three classes are recorded as enum numbers in the order average, minimum, maximum. The
    // manager's line prints the same three by name.
    void LogFPS(int32_t l, int32_t r, float a, EFPSClass av, EFPSClass mn, EFPSClass mx) override {
        Rec("LogFPS " + N(l) + " " + N(r) + " " + F(a) + " " + N(static_cast<int32_t>(av)) + " " +
            N(static_cast<int32_t>(mn)) + " " + N(static_cast<int32_t>(mx)));
    }
    void LogSpecialLevelStart(int32_t l, int32_t r, std::string_view n) override {
        Rec("LogSpecialLevelStart " + N(l) + " " + N(r) + " " + S(n));
    }
    void LogAppReviewDisplay(int32_t l, int32_t r) override { Rec("LogAppReviewDisplay " + N(l) + " " + N(r)); }
    void LogAppState(int32_t l, int32_t r, std::string_view s) override {
        Rec("LogAppState " + N(l) + " " + N(r) + " " + S(s));
    }
};

/// An engine with the bus, a scene manager on a known scene list (not playing, so it loads
/// nothing), a score of 30 and a level loaded 4.5 s into a run now 40 s old. Scene list (play
/// order): Startup, Arena1, Arena2, then the special BossArena.
class AnalyticsManagerTest : public ::testing::Test {
protected:
    // These are positions in the play list built by SetUp, counting from 0 with Startup. The same
    // numbers come back as the real level in the expected texts, so reordering the list means
    // changing them as well.
    static constexpr int32_t kArena2 = 2;
    static constexpr int32_t kBossArena = 3;

    void SetUp() override {
        // The sink is attached before the engine exists, so lines written during set-up are
        // captured too. Tests interested in a later stretch save the entry count first and read
        // from there.
        ctx.log.AddSink(&log);
        ctx.is_playing = false;
        // The clock is moved forward by this amount. Less the load time of 4.5 s given below, this
        // makes the play time in the expected texts 35.5.
        ctx.time.BeginFrame(40.0f);
        // The subject creator keeps state outside the fixture, so it is cleared before a new one
        // is made. Otherwise what one test left behind could reach the next.
        CSubjectCreator::ResetForTests();
        // The providers are static hooks, which lets the tests fix the score and the load time
        // without running a level. They outlive the fixture object, so TearDown has to clear them.
        CAnalyticsManager::ScoreProvider = [] { return 30; };
        CAnalyticsManager::LoadRefTimeSecProvider = [] { return 4.5; };
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine->CreateActiveScene("startup");
        engine->ActiveScene().CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();

        engine::SceneObject& so = engine->ActiveScene().CreateObject("SceneManager");
        // The object stays inactive while its scene list is filled, so that the scene manager
        // wakes with the complete list rather than an empty one.
        so.SetActive(false);
        scenes = &so.AddComponent<CSceneManagerBase>();
        scenes->LogEnabled = true;
        for (const char* name : {"Startup", "Arena1", "Arena2"}) {
            CSceneConfigEntry e;
            e.SceneName = name;
            scenes->SceneConfigEntries.push_back(e);
        }
        CSceneConfigEntry boss;
        boss.SceneName = "BossArena";
        // The special type is what makes a restart in this scene send the extra special-level
        // event. The three entries above keep their default type and do not cause it.
        boss.SceneType = ESceneType::Special;
        scenes->SceneConfigEntries.push_back(boss);
        // Wakes the scene manager. This has to come before EnterScene, which looks positions up in
        // the sorted list.
        so.SetActive(true);
        // Every test starts in Arena2 with 3 attempts unless it enters another scene itself, hence
        // the real level 2 in many expected texts.
        EnterScene(kArena2, 3);
    }
    void TearDown() override {
        // The engine goes first, so components that are shut down with it still find the providers
        // and the context in place. Only then are the static hooks cleared for the next test.
        engine.reset();
        CAnalyticsManager::ScoreProvider = nullptr;
        CAnalyticsManager::LoadRefTimeSecProvider = nullptr;
    }

    /// Makes the scene at a play-list position the last loaded one, with `attempts` attempts.
    void EnterScene(int32_t pos, int32_t attempts) {
        // Both positions are set together, so the last loaded scene and the current one agree.
        // Nothing is really loaded; the scene manager is just told where it stands.
        scenes->LastSceneInd = pos;
        scenes->CurrentSceneInd = pos;
        // Guards the dereference on the next line against a position outside the list. A fatal
        // assertion in a helper leaves just this helper, so a test body that called it would carry
        // on after the failure.
        ASSERT_NE(scenes->GetSortedEntry(pos), nullptr);
        scenes->GetSortedEntry(pos)->AttemptCount = attempts;
    }
    // The back-end is made on its own scene object, so a test can destroy one without touching the
    // others. The returned reference is valid until that object is destroyed.
    RecordingBackend& AddBackend(const char* tag) {
        auto& b = engine->ActiveScene().CreateObject(std::string("Backend") + tag).AddComponent<RecordingBackend>();
        b.Tag = tag;
        return b;
    }
    /// A manager whose authored fields `configure` sets before it wakes.
    CAnalyticsManager& AddManager(const std::function<void(CAnalyticsManager&)>& configure) {
        engine::SceneObject& o = engine->ActiveScene().CreateObject("AnalyticsManager");
        // Adding the component to an active object would wake the manager at once, before its
        // back-end fields were set. Keeping the object inactive until after configure lets the
        // manager build its list from the finished fields.
        o.SetActive(false);
        auto& m = o.AddComponent<CAnalyticsManager>();
        configure(m);
        o.SetActive(true);
        return m;
    }
    // Needs at least one back-end, because the first goes into the main slot; the rest follow in
    // the additional list in the same order. Tests without back-ends call AddManager with an empty
    // function instead.
    CAnalyticsManager& AddManagerWith(std::vector<RecordingBackend*> backends) {
        return AddManager([&](CAnalyticsManager& m) {
            m.AnalyticsProvider = backends.front();
            for (size_t i = 1; i < backends.size(); ++i) m.AdditionalAnalyticsProvider.emplace_back(backends[i]);
        });
    }
    // Supplies the stage for the context. Tests that skip this call get -1 as the stage in calls
    // that carry one.
    CGameManagerBase& AddGameManager(int32_t stage) {
        auto& g = engine->ActiveScene().CreateObject("GameManager").AddComponent<CGameManagerBase>();
        g.Stage = stage;
        return g;
    }
    /// the log lines (any channel) from `from` on
    std::vector<std::string> Lines(size_t from = 0) const {
        std::vector<std::string> out;
        for (size_t i = from; i < log.Entries().size(); ++i) out.push_back(log.Entries()[i].message);
        return out;
    }
    // Asks the scene manager for the level on each call, so the expected texts do not depend on
    // how levels are numbered. After a scene change it gives the new level; a test that needs the
    // old one must save it first.
    std::string L() const { return std::to_string(scenes->GetLevelIndex()); }

    // The member order matters at destruction, which runs backwards: the engine goes before the
    // scope and the context it uses, and the sink goes last because the context's log holds a
    // pointer to it.
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    std::unique_ptr<engine::StandardEngine> engine;
    // Not owned here. The component belongs to its scene object, so the pointer is valid only
    // while the engine lives.
    CSceneManagerBase* scenes = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Creation and the back-end list
// ---------------------------------------------------------------------------------------------

TEST_F(AnalyticsManagerTest, FirstManagerTakesMainThenNonEmptyAdditionalBackendsInOrder) {
    RecordingBackend& a = AddBackend("A");
    RecordingBackend& b = AddBackend("B");
    RecordingBackend& c = AddBackend("C");
    CAnalyticsManager& m = AddManager([&](CAnalyticsManager& m) {
        m.AnalyticsProvider = &a;
        // The empty slots sit before and between the real entries, so the test shows that gaps are
        // skipped without ending the list or changing its order.
        m.AdditionalAnalyticsProvider = {nullptr, &b, nullptr, &c};
    });
    EXPECT_EQ(m.AnalyticsIFs, (std::vector<IAnalytics*>{&a, &b, &c}));
    EXPECT_EQ(CAnalyticsManager::AnalyticsManagerInstance, &m);
    // Waking the manager also registers it as the receiver of the error manager's fail reasons, so
    // no further wiring is needed between the two.
    EXPECT_EQ(CErrorManagerBase::FailReasonReceiver, &m);
    EXPECT_EQ(&m.GetSceneObject().GetScene(), &engine->PersistentScene());

    // A later manager stays inert but is kept across loads too.
    CAnalyticsManager& later = AddManagerWith({&a});
    EXPECT_TRUE(later.AnalyticsIFs.empty());
    EXPECT_EQ(CAnalyticsManager::AnalyticsManagerInstance, &m);
    EXPECT_EQ(&later.GetSceneObject().GetScene(), &engine->PersistentScene());

    // The destruction is followed by a tick before the checks, which gives the engine a frame to
    // complete it.
    engine->Destroy(&m.GetSceneObject());
    engine->Tick(0.02f);
    // The later manager still exists at this point but does not take over: the instance pointer
    // becomes null instead of moving on to it.
    EXPECT_EQ(CAnalyticsManager::AnalyticsManagerInstance, nullptr);
    EXPECT_EQ(CErrorManagerBase::FailReasonReceiver, nullptr);
}

TEST_F(AnalyticsManagerTest, AReferenceWithoutABackendIsLeftOutWithAnErrorLine) {
    RecordingBackend& a = AddBackend("A");
    engine::SceneObject& plain = engine->ActiveScene().CreateObject("Plain");
    // Any component that does not implement IAnalytics would do here. It takes the main slot, so
    // the test also shows that a rejected main entry does not stop the additional ones from being
    // used.
    auto& not_a_backend = plain.AddComponent<CSubjectCreator>();
    CAnalyticsManager& m = AddManager([&](CAnalyticsManager& m) {
        m.AnalyticsProvider = &not_a_backend;
        m.AdditionalAnalyticsProvider = {&a};
    });
    EXPECT_EQ(m.AnalyticsIFs, (std::vector<IAnalytics*>{&a}));
    // The quoted name is that of the scene object carrying the component, which tells whoever set
    // up the scene where to look.
    EXPECT_TRUE(log.ContainsError("CAnalyticsManager back-end on 'Plain' does not implement IAnalytics; left out"));
}

TEST_F(AnalyticsManagerTest, NoBackendsMakesEveryOperationSilentAndReady) {
    CAnalyticsManager& m = AddManager([](CAnalyticsManager&) {});
    // Counted after the manager has woken, so lines from its creation do not matter.
    const size_t before = log.Entries().size();
    m.OnLevelRestarted();
    m.LogButtonClick("x");
    m.AppStateLogger("paused");
    // The manager writes its line once per back-end, so an empty list means no line at all, not a
    // line without a receiver.
    EXPECT_EQ(log.Entries().size(), before);
    // Readiness asks whether any back-end is not ready. With none in the list there is nothing to
    // wait for, so the answer is true.
    EXPECT_TRUE(m.GetIsReady());
}

TEST_F(AnalyticsManagerTest, ReadyOnlyWhenEveryBackendIsAndGoneBackendsAreSkipped) {
    RecordingBackend& a = AddBackend("A");
    RecordingBackend& b = AddBackend("B");
    CAnalyticsManager& m = AddManagerWith({&a, &b});
    b.Ready = false;
    EXPECT_FALSE(m.GetIsReady());
    // Destroys the one back-end that is not ready. Its entry must then stop counting, or the
    // manager would report not ready forever.
    engine->Destroy(&b.GetSceneObject());
    engine->Tick(0.02f);
    EXPECT_TRUE(m.GetIsReady());
    m.LogAppLaunched();
    // The remaining back-end still gets the event exactly once. Together with the readiness check
    // this shows that both queries and events pass over the destroyed one.
    EXPECT_EQ(a.calls.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Forwarding order and context
// ---------------------------------------------------------------------------------------------

TEST_F(AnalyticsManagerTest, EachBackendGetsTheEventThenItsOwnLineInListOrder) {
    RecordingBackend& a = AddBackend("A");
    RecordingBackend& b = AddBackend("B");
    CAnalyticsManager& m = AddManagerWith({&a, &b});
    AddGameManager(2);
    const size_t from = log.Entries().size();
    m.LogButtonClick(CAnalyticsCommonButtonNames::RestartOnGamePlay);
    // After the level come real level 2 (Arena2), stage 2 from the game manager, the button name
    // and the play time: 40 - 4.5 = 35.5.
    const std::string call = "LogButtonClick " + L() + " 2 2 restartongamelay 35.5";
    // There is no space between the level number and "Button Name". The comparison is exact, so
    // this text has to change along with the manager's format.
    const std::string line = "CAnalyticsManager LogButtonClick Level: " + L() + "Button Name: restartongamelay";
    // The manager's line is the same for both back-ends and appears after each call. Sending to
    // both first and logging afterwards would give the same four lines in another order and fail
    // here.
    EXPECT_EQ(Lines(from), (std::vector<std::string>{"A " + call, line, "B " + call, line}));
}

TEST_F(AnalyticsManagerTest, RestartSendsAStartLoopThenARestartLoopEachFollowedByTheSpecialLevel) {
    RecordingBackend& a = AddBackend("A");
    RecordingBackend& b = AddBackend("B");
    CAnalyticsManager& m = AddManagerWith({&a, &b});
    // The scene changes after the manager has woken, so the special-level step must depend on the
    // scene at the time of the call. Zero attempts are sent as attemptcount:0, not left out.
    EnterScene(kBossArena, 0);
    m.OnLevelRestarted();
    const std::string l = L();
    // The pairs show four separate passes over the two back-ends: start, special level, restart,
    // special level. Finishing one back-end before turning to the next would give LevelStarted,
    // LogSpecialLevelPlay and so on without pairs.
    const std::vector<std::string> expected = {
        "LevelStarted " + l + " 30 3 {attemptcount:0;}",   "LevelStarted " + l + " 30 3 {attemptcount:0;}",
        "LogSpecialLevelPlay " + l + " 3 BossArena",       "LogSpecialLevelPlay " + l + " 3 BossArena",
        "LevelRestarted " + l + " 30 3 {attemptcount:0;}", "LevelRestarted " + l + " 30 3 {attemptcount:0;}",
        "LogSpecialLevelPlay " + l + " 3 BossArena",       "LogSpecialLevelPlay " + l + " 3 BossArena"};
    std::vector<std::string> interleaved;
    for (const std::string& line : Lines())
        if (line.rfind("A ", 0) == 0 || line.rfind("B ", 0) == 0) interleaved.push_back(line.substr(2));
    // With the tags gone this proves the order of events but not who received them; comparing the
    // two call lists below covers that.
    EXPECT_EQ(interleaved, expected);
    EXPECT_EQ(a.calls, b.calls);

    // A regular scene has no special-level step.
    a.calls.clear();
    // Back in Arena2 with one attempt, so the same restart now gives two calls, with real level 2
    // and attemptcount 1.
    EnterScene(kArena2, 1);
    m.OnLevelRestarted();
    EXPECT_EQ(a.calls, (std::vector<std::string>{"LevelStarted " + L() + " 30 2 {attemptcount:1;}",
                                                 "LevelRestarted " + L() + " 30 2 {attemptcount:1;}"}));
}

TEST_F(AnalyticsManagerTest, ContextIsReadAtEveryCall) {
    RecordingBackend& a = AddBackend("A");
    CAnalyticsManager& m = AddManagerWith({&a});
    // Saved before the scene changes, because L() would give the level of Arena1 by the time the
    // expected list is built.
    const std::string arena2_level = L();
    m.OnLevelCompleted();
    m.LogCheckPoint("gate");  // no game manager: stage -1
    AddGameManager(4);
    EnterScene(1, 2);
    // Adds one second to the clock while the load time stays at 4.5, so the play time goes from
    // 35.5 to 41 - 4.5 = 36.5.
    ctx.time.BeginFrame(1.0f);
    const std::string arena1_level = L();
    m.LogCheckPoint("gate");
    m.LogRewardFromRewardedAd("CoinMultiplierRewardedVideo", 150);  // the stage goes as item type
    // The first two calls carry the values of Arena2 and the last two those of Arena1. A manager
    // that stored its context when it woke would repeat the old level, stage and time.
    EXPECT_EQ(a.calls, (std::vector<std::string>{
                           "LevelComplete " + arena2_level + " 30 2 {attemptcount:3;}",
                           "LogCheckPoint " + arena2_level + " 2 -1 gate 35.5",
                           "LogCheckPoint " + arena1_level + " 1 4 gate 36.5",
                           "LogRewardFromRewardedAd " + arena1_level + " 1 4 CoinMultiplierRewardedVideo 150 36.5",
                       }));
}

// ---------------------------------------------------------------------------------------------
// The log line of every operation
// ---------------------------------------------------------------------------------------------

struct LineCase {
    // The lambdas in the table take auto&, and this type fixes the argument to the manager, so
    // operations with different parameters fit into one list.
    std::function<void(CAnalyticsManager&)> call;
    std::string line;  // {L} and {R} stand for the level and the real level
};

TEST_F(AnalyticsManagerTest, EveryOperationWritesItsLineWithTheGivenSpacing) {
    RecordingBackend& a = AddBackend("A");
    CAnalyticsManager& m = AddManagerWith({&a});
    // Stage 2 is what the lines that print a stage expect. The scene stays Arena2, a regular one,
    // so starting a level sends a single call and the count check below holds for it too.
    AddGameManager(2);
    const std::vector<LineCase> cases = {
        {[](auto& m) { m.OnLevelStarted(); }, "CAnalyticsManager OnLevelStarted Level: {L} score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnLevelStartedWithPsuedoStart(9); },
         "CAnalyticsManager OnLevelStartedWithPsuedoStart Level: 9 score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnLevelSkipped(); }, "CAnalyticsManager OnLevelSkipped Level: {L} score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnLevelFailed(); }, "CAnalyticsManager OnLevelFailed Level: {L} score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnLevelCompleted(); },
         "CAnalyticsManager OnLevelCompleted Level: {L} score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnLevelCompletedPseudoComplete(9); },
         "CAnalyticsManager OnLevelCompletedPseudoComplete Level: 9 score: 30 reallevel: {R}"},
        {[](auto& m) { m.LogPlayTime(true, 61.5f); },
         "CAnalyticsManager LogPlayTime Level: {L} IsWin: TrueLevelPlayTime: 61.5 reallevel: {R}"},
        {[](auto& m) { m.OnStageStart(3); },
         "CAnalyticsManager OnStageStart Level: {L}Stage: 3 score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnStageComplete(3); },
         "CAnalyticsManager OnStageComplete Level: {L}Stage: 3 score: 30 reallevel: {R}"},
        {[](auto& m) { m.OnStageFailed(3, 4); },
         "CAnalyticsManager OnStageFailed Level: {L} Stage: 3 FailParam: 4 score: 30 reallevel: {R}"},
        {[](auto& m) { m.LogFailReason(5, 12.25f); },
         "CAnalyticsManager LogFailReason Level: {L}FailReason: 5 FailTime: 12.25 reallevel: {R}"},
        {[](auto& m) { m.LogAdRequest(EAdType::Intersitial, "LevelEndIntersitial"); },
         "CAnalyticsManager RequestAdDisplay Level: {L}AdType: Intersitial PlacementId: LevelEndIntersitial reallevel: {R}"},
        {[](auto& m) { m.LogAdDiplayed(EAdType::RewardedVideo, "40"); },
         "CAnalyticsManager LogAdDiplayed Level: {L}AdType: RewardedVideo PlacementId: 40 reallevel: {R}"},
        {[](auto& m) { m.LogAdClosed(EAdType::Banner, "20"); },
         "CAnalyticsManager LogAdClosed Level: {L}AdType: Banner PlacementId: 20 reallevel: {R}"},
        {[](auto& m) { m.LogAdClicked(EAdType::Banner, "20"); },
         "CAnalyticsManager LogAdClicked Level: {L}AdType: Banner PlacementId: 20 reallevel: {R}"},
        {[](auto& m) { m.LogAdFailed(EAdType::Intersitial, "1"); },
         "CAnalyticsManager LogAdFailed Level: {L}AdType: Intersitial PlacementId: 1 reallevel: {R}"},
        {[](auto& m) { m.LogRewardFromRewardedAd("40", 150); },
         "CAnalyticsManager LogRewardFromRewardedAd Level: {L} PlacementId: 40Reward: 150 reallevel: {R}"},
        {[](auto& m) { m.LogCheckPoint("gate"); },
         "CAnalyticsManager LogCheckPoint Level: {L}Checkpoint: gate reallevel: {R}"},
        {[](auto& m) { m.LogCheckPointForSingleLevelGame("gate"); },
         "CAnalyticsManager LogCheckPointForSingleLevelGame gate"},
        {[](auto& m) { m.LogSystemStatus(1); },
         "CAnalyticsManager LogSystemStatus Level: {L} Stage: 2AppState: 1 reallevel: {R}"},
        {[](auto& m) { m.LogException("oops"); },
         "CAnalyticsManager LogExcepition Level: {L}Exceptipon: oops reallevel: {R}"},
        {[](auto& m) { m.LogUpgrade("Speed", 2.5f); },
         "CAnalyticsManager LogUpgrade Level: {L}ItemName: Speed reallevel: {R} ItemUpgradeLevel: 2.5"},
        {[](auto& m) { m.LogContentUnlocked("Drone", 2); },
         "CAnalyticsManager ContentUnlocked content_name: Droneunlock_number: 2"},
        {[](auto& m) { m.LogSpecialLevelPlay("BossArena"); },
         "CAnalyticsManager LogSpecialLevelPlay Level: {L}SpecialLevelName: BossArena reallevel: {R}"},
        {[](auto& m) {
             // The visited screen comes first and the screen it was opened from second, matching
             // "ScreenName: settings FromScreen: main" in the expected line.
             m.LogScreenVisit(CAnalyticsScreenNames::SettingsScreenName, CAnalyticsScreenNames::MainMenuScreenName);
         },
         "CAnalyticsManager LogScreenVisit Level: {L} reallevel: {R} ScreenName: settings FromScreen: main"},
        {[](auto& m) { m.LogButtonClick("skipongamelay"); },
         "CAnalyticsManager LogButtonClick Level: {L}Button Name: skipongamelay"},
        {[](auto& m) { m.LogItemPurchaseInGameCurrency("Skin", 300); },
         "CAnalyticsManager LogItemPurchaseInGameCurrency Level: {L}item_name: Skin coin:300"},
        {[](auto& m) { m.LogItemPurchaseRewardedAd("Skin"); },
         "CAnalyticsManager LogItemPurchaseRewardedAd Level: {L}item_name: Skin"},
        {[](auto& m) { m.LogGeneralDesignEvent("onboardingcomplete", 0.0f, "complete", "true"); },
         "CAnalyticsManager LogGeneralDesignEvent EventName: onboardingcomplete EventValue: 0 Param1Name: complete Param1Val: true"},
        // A NaN value once read "nan" or "-nan" here and "NaN" in the XML files: one spelling now.
        {[](auto& m) { m.LogGeneralDesignEvent("odd", -std::numeric_limits<float>::quiet_NaN(), "", ""); },
         "CAnalyticsManager LogGeneralDesignEvent EventName: odd EventValue: NaN Param1Name:  Param1Val: "},
        {[](auto& m) { m.LogUpgrade("Speed", std::numeric_limits<float>::infinity()); },
         "CAnalyticsManager LogUpgrade Level: {L}ItemName: Speed reallevel: {R} ItemUpgradeLevel: Infinity"},
        {[](auto& m) { m.LogGeneralDesignEventLevelAware("boss", 1.5f, "kind", "saw"); },
         "CAnalyticsManager LogGeneralDesignEventLevelAware EventName: boss EventValue: 1.5 Level: {L} reallevel: {R} Stage: 2 "
         "Param1Name: kind Param1Val: saw"},
        {[](auto& m) { m.LogIngameCurrency(1200); }, "CAnalyticsManager LogIngameCurrency Level: {L} coin:1200"},
        {[](auto& m) { m.LogGamePlayScreenTouchStart(5); },
         "CAnalyticsManager LogGamePlayScreenTouchStart Level: {L} zone:5"},
        {[](auto& m) { m.LogGamePlayScreenTouchEnd(5); },
         "CAnalyticsManager LogGamePlayScreenTouchEnd Level: {L} zone:5"},
        {[](auto& m) { m.LogMainMenuScreenTouchStart(6); },
         "CAnalyticsManager LogMainMenuScreenTouchStart Level: {L} zone:6"},
        {[](auto& m) { m.LogMainMenuScreenTouchEnd(6); },
         "CAnalyticsManager LogMainMenuScreenTouchEnd Level: {L} zone:6"},
        {[](auto& m) { m.LogAppLaunched(); }, "CAnalyticsManager LogAppLaunched Level: {L}"},
        {[](auto& m) { m.LogLevelLoaded(); }, "CAnalyticsManager LogLevelLoaded Level: {L}"},
        {[](auto& m) { m.LogFPS(58.5f, EFPSClass::FPS_GET55LT60, EFPSClass::FPS_GET30LT35, EFPSClass::FPS_GET100); },
         "CAnalyticsManager LogFPS Level: {L} ave fps class: FPS_GET55LT60 min fps class: FPS_GET30LT35 max fps class: FPS_GET100"},
        {[](auto& m) { m.LogSpecialLevelStart("BossArena"); },
         "CAnalyticsManager LogSpecialLevelStart Level: {L} special_level_name: BossArena"},
        {[](auto& m) { m.LogAppReviewDisplay(); }, "CAnalyticsManager LogAppReviewDisplay Level: {L} reallevel: {R}"},
        {[](auto& m) { m.AppStateLogger("notpaused"); },
         "CAnalyticsManager LogAppState Level: {L} appstate: notpaused"},
        {[](auto& m) { m.LogTutorial("intro", 4); }, "CAnalyticsManager TutorialComplete tutorial_name: intro step: 4"},
    };
    for (const LineCase& c : cases) {
        std::string expected = c.line;
        // Replaces the placeholder wherever it occurs; 3 is its length. The loop ends because a
        // number cannot contain the placeholder again. A line with a fixed level, such as "Level:
        // 9", has none and passes through unchanged.
        for (size_t at; (at = expected.find("{L}")) != std::string::npos;) expected.replace(at, 3, L());
        for (size_t at; (at = expected.find("{R}")) != std::string::npos;)
            expected.replace(at, 3, std::to_string(kArena2));
        // Calls from the previous case are dropped, so the count below belongs to this operation
        // alone.
        a.calls.clear();
        const size_t from = log.Entries().size();
        c.call(m);
        // With one back-end in the list, an operation must reach it exactly once. The expected
        // line is printed on failure, since it identifies the case within the table.
        EXPECT_EQ(a.calls.size(), 1u) << expected;
        // The back-end logs its call first and the manager's line follows, so the last new line is
        // the one to compare.
        EXPECT_EQ(Lines(from).back(), expected);
    }
}

TEST_F(AnalyticsManagerTest, GeneralDesignEventFillsTheOtherSixTextsWithEmptyOnes) {
    RecordingBackend& a = AddBackend("A");
    CAnalyticsManager& m = AddManagerWith({&a});
    m.LogGeneralDesignEvent("entityunlocked", 0.0f, "Gate3", "true");
    // One name and one value are given, so the six texts after "true" are empty and leave six bars
    // in a row. The value 0.0f is recorded as plain "0".
    EXPECT_EQ(a.calls, std::vector<std::string>{"LogGeneralDesingEvent entityunlocked 0 [Gate3|true||||||]"});
}

// ---------------------------------------------------------------------------------------------
// Touch zones, application states, fail reasons
// ---------------------------------------------------------------------------------------------

TEST_F(AnalyticsManagerTest, TouchZonesCountFromBottomLeftAcrossThenUp) {
    // No back-end is needed: the zone is worked out from the position, the screen size and the two
    // zone counts.
    CAnalyticsManager& m = AddManager([](CAnalyticsManager&) {});
    ctx.screen.width = 1080;
    ctx.screen.height = 1920;
    // The default counts give 4 zones across and 6 up, each 270 by 320 pixels. For (540, 960) the
    // column is 540 / 270 = 2 and the row 960 / 320 = 3, so the zone is 3 * 4 + 2 + 1 = 15. A
    // point on a boundary belongs to the next zone: x = 270 gives 2, while 269.9 still gives 1.
    const struct {
        float x, y;
        int32_t zone;
    } cases[] = {{0, 0, 1},   {1079, 0, 4},        {0, 320, 5},   {1079, 1919, 24},
                 {270, 0, 2}, {269.9f, 319.9f, 1}, {540, 960, 15}};
    for (const auto& c : cases) {
        // The depth of 7 must have no influence, so both overloads are held to the same zone.
        EXPECT_EQ(m.GetSceenTouchZone(engine::Vec3(c.x, c.y, 7.0f)), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(m.GetSceenTouchZone(engine::Vec2(c.x, c.y)), c.zone) << c.x << "," << c.y;
    }
    // Authored counts that cannot divide the screen give a zone rather than a crash.
    m.ScreenTouchZoneRowCount = 0;
    m.ScreenTouchZoneColCount = -3;
    EXPECT_EQ(m.GetSceenTouchZone(engine::Vec2(0, 0)), 1);
    // A screen 2 pixels wide with a count of 4 has less than one pixel per zone, so a whole-number
    // zone width would come out as 0. The pixel at x = 1 must still give a zone, here the second.
    ctx.screen.width = 2;
    m.ScreenTouchZoneRowCount = 4;
    EXPECT_EQ(m.GetSceenTouchZone(engine::Vec2(1, 0)), 2);
}

TEST_F(AnalyticsManagerTest, PauseFocusAndQuitBecomeAppStateEvents) {
    RecordingBackend& a = AddBackend("A");
    AddManagerWith({&a});
    // Each pause or focus flag is sent in both states, because the two values map to different
    // texts. Pause goes true then false, focus false then true, as when an app is left and
    // resumed.
    engine->SendApplicationPause(true);
    engine->SendApplicationPause(false);
    engine->SendApplicationFocus(false);
    engine->SendApplicationFocus(true);
    engine->Quit();
    // L() is read after Quit, so the scene manager must still exist then. Quitting reports the
    // state but does not tear the scenes down; TearDown does that.
    const std::string prefix = "LogAppState " + L() + " 2 ";
    EXPECT_EQ(a.calls, (std::vector<std::string>{prefix + "paused", prefix + "notpaused", prefix + "unfocused",
                                                 prefix + "focused", prefix + "quit"}));
}

TEST_F(AnalyticsManagerTest, ErrorManagerHandsEachFailReasonOverWithStageAndLevels) {
    RecordingBackend& a = AddBackend("A");
    AddManagerWith({&a});
    AddGameManager(1);
    // Added after the analytics manager, which registered itself as receiver when it woke. The
    // error manager finds it through that static pointer and needs no reference of its own.
    auto& errors = engine->ActiveScene().CreateObject("ErrorManager").AddComponent<CErrorManagerBase>();
    // The time is given with the reason and passed on as it is. The expected texts therefore hold
    // 12.5 and 20, not the 35.5 seconds of play time used by other events.
    errors.AddLevelFailReason(3, 12.5f);
    errors.AddLevelFailReason(7, 20.0f);
    errors.SendFailReasonsToAnalyticsAndResetFailReasonList();
    // One call per reason, in the order they were added. The closing "1 2" is the stage from the
    // game manager followed by the real level of Arena2.
    EXPECT_EQ(a.calls,
              (std::vector<std::string>{"LogFailReason " + L() + " 3 12.5 1 2", "LogFailReason " + L() + " 7 20 1 2"}));
}

}  // namespace
