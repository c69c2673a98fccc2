// Audio seam: plays are logged by name in a bounded ring with counts of all of them, loops run
// until stopped, the listener pause reaches the backend and drops one-shots asked for while it
// holds, the pitch reaches the backend, the widgets' press sound follows their listeners, and
// an audio source stops with its object.
#include <gtest/gtest.h>

#include <limits>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/sound/AudioSource.h"
#include "engine/ui/Selectables.h"

using namespace engine;

namespace {

// Checks what the audio layer logs, counts, drops and passes on, partly with the silent default
// and partly with a backend that writes down the calls it gets. A test makes the recording
// backend, keeps a reference to it and moves ownership into the audio object, then compares the
// recorded calls with the play log and counters. In the recorder a started voice stays live until
// Stop, so one-shots never end by themselves.
class RecordingBackend final : public IAudioBackend {
public:
    int starts = 0, stops = 0;
    bool paused = false;
    std::vector<VoiceId> live;
    std::vector<std::string> started;
    std::vector<float> pitches;
    void Start(VoiceId v, std::string_view sound, float, bool, float pitch) override {
        ++starts;
        live.push_back(v);
        // The name arrives as a view, so a copy is stored that can outlive the call.
        started.emplace_back(sound);
        pitches.push_back(pitch);
    }
    void Stop(VoiceId v) override {
        ++stops;
        std::erase(live, v);
    }
    void SetVolume(VoiceId, float) override {}
    void SetPaused(bool p) override { paused = p; }
    void SetMasterVolume(float) override {}
    bool IsPlaying(VoiceId v) const override { return std::find(live.begin(), live.end(), v) != live.end(); }
};

TEST(AudioTest, SilentBackendLogsPlaysAndKeepsLoopsUntilStopped) {
    Audio audio;
    VoiceId cut = audio.Play("cut");
    VoiceId hum = audio.Play("hum", 0.5f, true);
    audio.Play("cut");
    EXPECT_NE(cut, 0u);
    EXPECT_FALSE(audio.IsPlaying(cut)) << "a silent one-shot is over at once";
    EXPECT_TRUE(audio.IsPlaying(hum));
    EXPECT_EQ(audio.PlayCount("cut"), 2);
    audio.Stop(hum);
    EXPECT_FALSE(audio.IsPlaying(hum));
}

TEST(AudioTest, PauseAndSourcesReachTheBackend) {
    EngineContext ctx;
    ScopedContext scope{ctx};
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the move below empties the pointer; the backend itself stays at the same
    // address under its new owner.
    RecordingBackend& rec = *backend;
    // Pausing comes first, so the flag can reach the recorder, which starts unpaused, just through
    // SetBackend.
    ctx.audio.SetListenerPaused(true);
    ctx.audio.SetBackend(std::move(backend));
    EXPECT_TRUE(rec.paused) << "a new backend takes the current pause";

    StandardEngine engine{ctx};
    engine.CreateActiveScene("test");
    SceneObject& o = engine.ActiveScene().CreateObject("saw");
    auto& src = o.AddComponent<AudioSource>();
    src.clip = "spin";
    src.loop = true;
    // The listener is still paused here; the source can play because it loops, and loops are
    // started under a pause where one-shots are dropped.
    src.Play();
    EXPECT_TRUE(src.IsPlaying());
    o.SetActive(false);
    EXPECT_FALSE(src.IsPlaying()) << "deactivating the object stops its sound";
    EXPECT_EQ(rec.stops, 1);
}

TEST(AudioTest, WhileMutedOneShotsAreDroppedNotQueuedAndLoopsWait) {
    Audio audio;
    auto backend = std::make_unique<RecordingBackend>();
    RecordingBackend& rec = *backend;
    audio.SetBackend(std::move(backend));
    audio.Play("cut");
    audio.SetListenerPaused(true);
    EXPECT_EQ(audio.Play("kill"), 0u) << "no voice for a dropped sound";
    EXPECT_EQ(audio.Play("pickup", 1.0f, false, 2.0f), 0u);
    const VoiceId hum = audio.Play("hum", 0.5f, true);
    EXPECT_NE(hum, 0u) << "a loop is a state, started and held silent";
    audio.SetListenerPaused(false);
    audio.Play("button");
    EXPECT_EQ(rec.started, (std::vector<std::string>{"cut", "hum", "button"}))
        << "nothing asked for while muted reached the backend, before or after sound came back";
    EXPECT_EQ(audio.PlayLog(), rec.started);
    EXPECT_EQ(audio.DroppedCount(), 2);
    EXPECT_EQ(audio.PlayCount("kill"), 0);
}

TEST(AudioTest, ThePitchReachesTheBackendWithinItsBounds) {
    Audio audio;
    auto backend = std::make_unique<RecordingBackend>();
    RecordingBackend& rec = *backend;
    audio.SetBackend(std::move(backend));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two values are in range, 100 is cut to the maximum, and 0 and -2 rise to the
    // minimum. NaN fails ordinary range comparisons, so it needs its own answer, 1.
    for (float pitch : {1.0f, 1.5f, 100.0f, 0.0f, -2.0f, nan}) audio.Play("cut", 1.0f, false, pitch);
    EXPECT_EQ(rec.pitches,
              (std::vector<float>{1.0f, 1.5f, Audio::kMaxPitch, Audio::kMinPitch, Audio::kMinPitch, 1.0f}));
}

TEST(AudioTest, ThePlayLogKeepsTheLatestPlaysInOrderAndCountsThemAll) {
    Audio audio;
    const std::string long_name(40, 'x');
    const size_t total = Audio::kPlayLogCapacity + 500;
    // Indices divisible by 3 play cut and the others kill, so a log entry's name can be checked
    // against its index.
    for (size_t i = 0; i < total; ++i) audio.Play(i % 3 == 0 ? std::string_view("cut") : std::string_view("kill"));
    audio.Play(long_name);
    const std::vector<std::string> log = audio.PlayLog();
    ASSERT_EQ(log.size(), Audio::kPlayLogCapacity);
    EXPECT_EQ(log.back(), long_name.substr(0, Audio::kMaxLoggedName)) << "a long name is cut, not overflowing";
    // the oldest kept is play number total + 1 - capacity
    const size_t oldest = total + 1 - Audio::kPlayLogCapacity;
    // The oldest index works out to 501 whatever the capacity, since total is capacity + 500. As
    // 501 is divisible by 3, the first kept entry is cut.
    EXPECT_EQ(log.front(), oldest % 3 == 0 ? "cut" : "kill");
    EXPECT_EQ(log[log.size() - 2], (total - 1) % 3 == 0 ? "cut" : "kill");
    EXPECT_EQ(audio.TotalPlays(), static_cast<int64_t>(total + 1));
    EXPECT_EQ(audio.PlayCount("cut") + audio.PlayCount("kill"), static_cast<int>(total));
    // Rounds total / 3 up, because index 0 counts too: 4 plays have cut at 0 and 3, and (4 + 2) /
    // 3 = 2.
    EXPECT_EQ(audio.PlayCount("cut"), static_cast<int>((total + 2) / 3));
    // The count is found under the full name, though the log holds a cut one.
    EXPECT_EQ(audio.PlayCount(long_name), 1);
    ASSERT_EQ(audio.PlayCounts().size(), 3u);
    EXPECT_EQ(audio.PlayCounts()[0].name, "cut");
}

TEST(AudioTest, WidgetsPlayTheirPressSoundAfterTheirListeners) {
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    engine.CreateActiveScene("test");
    auto& button = engine.ActiveScene().CreateObject("ok").AddComponent<Button>();
    auto& sound_switch = engine.ActiveScene().CreateObject("sound").AddComponent<Toggle>();
    sound_switch.on_value_changed.AddListener([&](bool on) { ctx.audio.SetListenerPaused(!on); });
    button.on_click.AddListener([&] { ctx.audio.Play("levelup"); });

    button.Click();
    EXPECT_EQ(ctx.audio.PlayLog(), std::vector<std::string>{"levelup"}) << "no press sound until one is set";
    ctx.audio.SetWidgetSound("button");
    button.Click();
    sound_switch.Click();  // on: sound stays on, the press is heard
    sound_switch.Click();  // off: muted at once, its own press is not heard
    sound_switch.Click();  // on again: heard
    // The first levelup comes from the click before a press sound was set. The second click gives
    // levelup, then button; of three switch clicks the middle one is dropped, leaving two more.
    EXPECT_EQ(ctx.audio.PlayLog(), (std::vector<std::string>{"levelup", "levelup", "button", "button", "button"}));
    EXPECT_EQ(ctx.audio.DroppedCount(), 1);
    button.interactable = false;
    button.Click();
    EXPECT_EQ(ctx.audio.PlayCount("button"), 3) << "a refused press makes no sound";
}

}  // namespace
