// Audio seam: plays are logged by name, loops run until stopped, the listener pause reaches
// the backend, and an audio source stops with its object.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Stands in for a real output device. A voice stays in live from Start until Stop whether or not
// it loops, so IsPlaying here can turn false only through a Stop, which is what the deactivation
// check relies on.
class RecordingBackend final : public IAudioBackend {
public:
    int starts = 0, stops = 0;
    bool paused = false;
    std::vector<VoiceId> live;
    void Start(VoiceId v, std::string_view, float, bool) override {
        ++starts;
        live.push_back(v);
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
    // The first "cut" is already over, so the count of 2 below shows that plays are counted when
    // made, not while they sound.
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
    // Taken before the move below, because the unique_ptr is empty afterwards while the test still
    // needs to read the counters.
    RecordingBackend& rec = *backend;
    // The pause comes before the backend, so rec.paused can be true only if SetBackend hands the
    // current state over.
    ctx.audio.SetListenerPaused(true);
    ctx.audio.SetBackend(std::move(backend));
    EXPECT_TRUE(rec.paused) << "a new backend takes the current pause";

    Engine engine{ctx};
    engine.CreateActiveScene("test");
    SceneObject& o = engine.ActiveScene().CreateObject("saw");
    auto& src = o.AddComponent<AudioSource>();
    src.clip = "spin";
    src.loop = true;
    src.Play();
    EXPECT_TRUE(src.IsPlaying());
    o.SetActive(false);
    EXPECT_FALSE(src.IsPlaying()) << "deactivating the object stops its sound";
    EXPECT_EQ(rec.stops, 1);
}

}  // namespace
