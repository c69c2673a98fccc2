// The SDL audio backend on SDL's dummy driver (a real device thread that plays into nothing):
// one-shots end by themselves, loops run until stopped, the listener pause holds every voice,
// unknown names are silent; and the synthesised effects are audible and never clip.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/platform/SdlAudio.h"

using namespace engine;

namespace {

// Tests the synthesised effects as plain sample buffers, then the SDL backend playing them in real
// time. The fixture opens a backend on the dummy driver for each test, and the tests start voices
// under ids they choose and poll IsPlaying to see when they end. Since playback runs on its own
// clock, endings are awaited with a deadline, while voices that must still be alive are checked
// after a fixed sleep. The last test hands the backend to Audio and repeats the pause check
// through it.
TEST(SynthesisedSounds, EveryNamedEffectIsShortAudibleAndWithinRange) {
    for (std::string_view name : kSynthSoundNames) {
        SCOPED_TRACE(std::string(name));
        const std::vector<float> s = SynthesiseSound(name, 44100);
        ASSERT_FALSE(s.empty());
        EXPECT_LE(s.size(), 44100u * 2) << "an effect, not music";
        float peak = 0;
        for (float x : s) {
            // A NaN would slip through the peak check, since std::max keeps the old peak when the
            // comparison with NaN is false.
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_GT(peak, 0.05f);
        EXPECT_LE(peak, 1.0f);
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
    backend->Start(1, "button", 1.0f, false);
    EXPECT_TRUE(backend->IsPlaying(1));
    EXPECT_TRUE(Within(2.0, [&] { return !backend->IsPlaying(1); })) << "a 35 ms click ended";
    backend->Start(2, "cut", 0.5f, true);
    // Far longer than a one-shot click needs, so a voice that ignored its loop flag would have
    // time to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(backend->IsPlaying(2)) << "a loop keeps going past its length";
    backend->Stop(2);
    EXPECT_FALSE(backend->IsPlaying(2));
    backend->Start(3, "no-such-sound", 1.0f, false);
    EXPECT_FALSE(backend->IsPlaying(3));
}

TEST_F(SdlAudioTest, TheListenerPauseHoldsVoicesWhereTheyAre) {
    // Pausing comes before Start so that no part of the click can play first; the 200 ms wait then
    // outlasts its 35 ms.
    backend->SetPaused(true);
    backend->Start(1, "button", 1.0f, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(backend->IsPlaying(1)) << "paused: the click has not been heard yet";
    backend->SetPaused(false);
    EXPECT_TRUE(Within(2.0, [&] { return !backend->IsPlaying(1); }));
}

TEST_F(SdlAudioTest, ManyVoicesAtOnceTakeTheOldestSlot) {
    for (VoiceId v = 1; v <= 40; ++v) backend->Start(v, "explosion", 1.0f, false);
    EXPECT_TRUE(backend->IsPlaying(40));
    EXPECT_FALSE(backend->IsPlaying(1)) << "the first voices gave way to the newest";
}

TEST_F(SdlAudioTest, TheEngineAudioDrivesTheBackendAndItsListenerPause) {
    Audio audio;
    // Ownership moves to audio here, leaving the fixture's pointer empty, so everything below goes
    // through audio.
    audio.SetBackend(std::move(backend));
    audio.SetListenerPaused(true);
    const VoiceId v = audio.Play("pickup");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(audio.IsPlaying(v));
    audio.SetListenerPaused(false);
    EXPECT_TRUE(Within(2.0, [&] { return !audio.IsPlaying(v); }));
    EXPECT_EQ(audio.PlayCount("pickup"), 1);
}

}  // namespace
