// Audio: the engine's sound seam. Named sound effects played, stopped and mixed through a
// backend (silent when headless, SDL audio when there is a device), with the listener pause
// that the game's sound setting drives. Game code says "play this sound"; whether it is heard
// is the backend's business.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// A playing sound; 0 is never a voice.
using VoiceId = uint32_t;

/// What actually makes noise. The silent backend keeps the bookkeeping and plays nothing.
class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;
    virtual void Start(VoiceId voice, std::string_view sound, float volume, bool loop) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    /// the listener pause and the master volume, applied to every voice
    virtual void SetPaused(bool paused) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    /// true while the voice still sounds (a one-shot ends by itself)
    virtual bool IsPlaying(VoiceId voice) const = 0;
};

std::unique_ptr<IAudioBackend> MakeSilentAudioBackend();

class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Replaces the backend (the platform installs SDL's when a device opens); voices of the old
    /// one are forgotten.
    void SetBackend(std::unique_ptr<IAudioBackend> backend);

    /// Starts a sound effect by name; volume 0..1. Returns its voice. While the listener is
    /// paused the sound is still started (and counted), silenced by the pause.
    VoiceId Play(std::string_view sound, float volume = 1.0f, bool loop = false);
    void Stop(VoiceId voice);
    void StopAll();
    void SetVolume(VoiceId voice, float volume);
    bool IsPlaying(VoiceId voice) const;

    /// The global listener pause: sound off in the settings.
    void SetListenerPaused(bool paused);
    bool IsListenerPaused() const { return paused_; }
    void SetMasterVolume(float volume);
    float MasterVolume() const { return master_volume_; }

    /// Every Play since start, by name, in order (tests and the run summary read it).
    const std::vector<std::string>& PlayLog() const { return play_log_; }
    /// how many times `sound` was played
    int PlayCount(std::string_view sound) const;

private:
    std::unique_ptr<IAudioBackend> backend_;
    std::vector<VoiceId> voices_;  // started and not stopped; pruned of finished ones on Play
    std::vector<std::string> play_log_;
    VoiceId next_voice_ = 1;
    bool paused_ = false;
    float master_volume_ = 1.0f;
};

}  // namespace engine
