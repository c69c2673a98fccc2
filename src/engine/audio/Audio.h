// Audio: the engine's sound seam. Named sound effects played, stopped and mixed through a
// backend (silent when headless, SDL audio when there is a device), with the listener pause
// that the game's sound setting drives. Game code says "play this sound"; whether it is heard
// is the backend's business.
#pragma once

#include <array>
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
    /// `pitch` is the playback rate: 1 as synthesised, 2 an octave up and half as long.
    virtual void Start(VoiceId voice, std::string_view sound, float volume, bool loop, float pitch) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    /// The listener pause and the master volume, applied to every voice. Pausing silences at
    /// once and ends every one-shot in progress (a sound heard later than its moment is worse
    /// than none); loops are held and sound again when the pause lifts.
    virtual void SetPaused(bool paused) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    /// true while the voice still sounds (a one-shot ends by itself)
    virtual bool IsPlaying(VoiceId voice) const = 0;
};

std::unique_ptr<IAudioBackend> MakeSilentAudioBackend();

class Audio {
public:
    /// pitch (playback rate) bounds of Play
    static constexpr float kMinPitch = 0.25f;
    static constexpr float kMaxPitch = 4.0f;
    /// how many of the latest plays PlayLog keeps
    static constexpr size_t kPlayLogCapacity = 1024;
    /// longest name the log keeps whole (longer ones are cut there)
    static constexpr size_t kMaxLoggedName = 31;

    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Replaces the backend (the platform installs SDL's when a device opens); voices of the old
    /// one are forgotten.
    void SetBackend(std::unique_ptr<IAudioBackend> backend);

    /// Starts a sound effect by name; volume 0..1, pitch the playback rate (clamped to
    /// kMinPitch..kMaxPitch). Returns its voice. While the listener is paused a one-shot is
    /// dropped (returns 0, not logged, counted in DroppedCount): it is not heard when sound
    /// comes back. A loop is still started, held silent by the pause.
    VoiceId Play(std::string_view sound, float volume = 1.0f, bool loop = false, float pitch = 1.0f);
    void Stop(VoiceId voice);
    void StopAll();
    void SetVolume(VoiceId voice, float volume);
    bool IsPlaying(VoiceId voice) const;

    /// The global listener pause: sound off in the settings.
    void SetListenerPaused(bool paused);
    bool IsListenerPaused() const { return paused_; }
    void SetMasterVolume(float volume);
    float MasterVolume() const { return master_volume_; }

    /// The sound a pressed Button or a flipped Toggle plays after its listeners ran (so the
    /// switch that turns sound off is not heard, the one that turns it on is); empty: none.
    void SetWidgetSound(std::string_view sound);
    const std::string& WidgetSound() const { return widget_sound_; }
    /// plays WidgetSound (the UI's widgets call it)
    void PlayWidgetSound();

    /// The latest plays (at most kPlayLogCapacity), oldest first, by name; a copy, for tests and
    /// the run summary. Playing never allocates for the log: it is a fixed ring.
    std::vector<std::string> PlayLog() const;
    /// how many times `sound` was played since start (all of them, not only those in the log)
    int PlayCount(std::string_view sound) const;
    /// every play since start
    int64_t TotalPlays() const { return total_plays_; }
    /// one-shots asked for while paused, and so never heard
    int64_t DroppedCount() const { return dropped_; }
    /// (name, plays) for every name played since start, in the order first played
    struct NameCount {
        std::string name;
        int count = 0;
    };
    const std::vector<NameCount>& PlayCounts() const { return counts_; }

private:
    struct LoggedName {
        std::array<char, kMaxLoggedName + 1> text{};
        uint8_t size = 0;
    };
    void Record(std::string_view sound);

    std::unique_ptr<IAudioBackend> backend_;
    std::vector<VoiceId> voices_;  // started and not stopped; pruned of finished ones on Play
    std::vector<LoggedName> log_;  // ring of kPlayLogCapacity; log_next_ is the oldest once full
    size_t log_next_ = 0;
    int64_t total_plays_ = 0;
    int64_t dropped_ = 0;
    std::vector<NameCount> counts_;  // grows only with a name never played before
    std::string widget_sound_;
    VoiceId next_voice_ = 1;
    bool paused_ = false;
    float master_volume_ = 1.0f;
};

}  // namespace engine
