// The SDL audio backend on SDL's dummy driver (a real device thread that plays into nothing):
// one-shots end by themselves, loops run until stopped, the listener pause drops one-shots (none
// is heard late when sound comes back) and holds loops, the pitch is the playback rate, unknown
// names are silent; and the synthesised effects are audible, never clip and start and end at
// silence (no clicks).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/platform/SdlAudio.h"

using namespace engine;

namespace {

TEST(SynthesisedSounds, EveryNamedEffectIsShortAudibleAndWithinRange) {
    for (std::string_view name : kSynthSoundNames) {
        SCOPED_TRACE(std::string(name));
        const std::vector<float> s = SynthesiseSound(name, 44100);
        ASSERT_FALSE(s.empty());
        EXPECT_LE(s.size(), 44100u * 2) << "an effect, not music";
        float peak = 0;
        for (float x : s) {
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.05f);
        EXPECT_LE(peak, 1.0f);
        // A voice starts and ends at silence, so none clicks.
        EXPECT_LT(std::fabs(s.front()), 1e-3f);
        EXPECT_LT(std::fabs(s.back()), 1e-3f);
        EXPECT_LE(s.size(), 44100u * 3 / 2) << "short effects; the explosion is the longest";
    }
    EXPECT_TRUE(SynthesiseSound("no-such-sound", 44100).empty());
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver must be chosen before OpenSdlAudio, which is when SDL reads it.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto opened = OpenSdlAudio();
        if (!opened) GTEST_SKIP() << "SDL's dummy audio driver is not available: " << opened.Message();
        backend = std::move(opened).Value();
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    /// waits up to `seconds` for `done`
    template <class F>
    static bool Within(double seconds, F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look after the deadline, as the final sleep may have run past it while the
        // condition came true.
        return done();
    }
    std::unique_ptr<IAudioBackend> backend;
};

TEST_F(SdlAudioTest, OneShotsEndLoopsRunUntilStoppedUnknownNamesAreSilent) {
    backend->Start(1, "button", 1.0f, false, 1.0f);
    EXPECT_TRUE(backend->IsPlaying(1));
    EXPECT_TRUE(Within(2.0, [&] { return !backend->IsPlaying(1); })) << "a 35 ms click ended";
    backend->Start(2, "cut", 0.5f, true, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(backend->IsPlaying(2)) << "a loop keeps going past its length";
    backend->Stop(2);
    EXPECT_FALSE(backend->IsPlaying(2));
    backend->Start(3, "no-such-sound", 1.0f, false, 1.0f);
    EXPECT_FALSE(backend->IsPlaying(3));
}

TEST_F(SdlAudioTest, TheListenerPauseDropsOneShotsAndHoldsLoops) {
    backend->Start(1, "levelup", 1.0f, false, 1.0f);
    backend->Start(2, "cut", 1.0f, true, 1.0f);
    backend->SetPaused(true);
    EXPECT_FALSE(backend->IsPlaying(1)) << "muting ends the arpeggio at once, not later";
    EXPECT_TRUE(backend->IsPlaying(2)) << "a loop waits for sound to come back";
    backend->Start(3, "button", 1.0f, false, 1.0f);
    EXPECT_FALSE(backend->IsPlaying(3)) << "a click asked for while muted is dropped";
    backend->SetPaused(false);
    EXPECT_FALSE(backend->IsPlaying(1));
    EXPECT_FALSE(backend->IsPlaying(3)) << "nothing asked for while muted sounds afterwards";
    EXPECT_TRUE(backend->IsPlaying(2));
    backend->Stop(2);
}

TEST_F(SdlAudioTest, ThePitchIsThePlaybackRate) {
    // The explosion is 1.3 s long: four times as fast it is over in about a third of a second,
    // a quarter as fast it lasts five.
    backend->Start(1, "explosion", 1.0f, false, 4.0f);
    backend->Start(2, "explosion", 1.0f, false, 0.25f);
    EXPECT_TRUE(Within(3.0, [&] { return !backend->IsPlaying(1); }));
    EXPECT_TRUE(backend->IsPlaying(2));
}

TEST_F(SdlAudioTest, ManyVoicesAtOnceTakeTheOldestSlot) {
    for (VoiceId v = 1; v <= 40; ++v) backend->Start(v, "explosion", 1.0f, false, 1.0f);
    EXPECT_TRUE(backend->IsPlaying(40));
    EXPECT_FALSE(backend->IsPlaying(1)) << "the first voices gave way to the newest";
}

TEST_F(SdlAudioTest, TheEngineAudioDropsWhatIsAskedForWhileMuted) {
    Audio audio;
    audio.SetBackend(std::move(backend));
    audio.SetListenerPaused(true);
    EXPECT_EQ(audio.Play("pickup"), 0u) << "muted: no voice";
    audio.SetListenerPaused(false);
    const VoiceId v = audio.Play("pickup");
    EXPECT_TRUE(audio.IsPlaying(v));
    EXPECT_TRUE(Within(2.0, [&] { return !audio.IsPlaying(v); }));
    EXPECT_EQ(audio.PlayCount("pickup"), 1);
    EXPECT_EQ(audio.DroppedCount(), 1);
}

}  // namespace
