// Audio: voice bookkeeping over a backend, and the silent backend.
#include "engine/audio/Audio.h"

#include <algorithm>

namespace engine {

namespace {

// Only looping voices are held here, so IsPlaying is true from a loop's Start to its Stop and
// false at once for a one-shot; Audio::Play then prunes that one-shot on the next call.
class SilentBackend final : public IAudioBackend {
public:
    void Start(VoiceId voice, std::string_view, float, bool loop, float) override {
        // A silent one-shot has no length: it is over at once; a loop plays until stopped.
        if (loop) loops_.push_back(voice);
    }
    void Stop(VoiceId voice) override { std::erase(loops_, voice); }
    void SetVolume(VoiceId, float) override {}
    void SetPaused(bool) override {}
    void SetMasterVolume(float) override {}
    bool IsPlaying(VoiceId voice) const override {
        return std::find(loops_.begin(), loops_.end(), voice) != loops_.end();
    }

private:
    std::vector<VoiceId> loops_;
};

float Clamp(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// NaN reads as the natural rate
float ClampPitch(float p) {
    // NaN is the one value unequal to itself. Unchecked, it would fail both comparisons below and
    // be returned as it is.
    if (!(p == p)) return 1.0f;
    return p < Audio::kMinPitch ? Audio::kMinPitch : (p > Audio::kMaxPitch ? Audio::kMaxPitch : p);
}

}  // namespace

std::unique_ptr<IAudioBackend> MakeSilentAudioBackend() { return std::make_unique<SilentBackend>(); }

Audio::Audio() : backend_(MakeSilentAudioBackend()), log_(kPlayLogCapacity) {
    // Live voices stay few (the SDL mixer has 24 slots, the silent backend ends one-shots at
    // once): reserved so that playing never grows the list in play.
    voices_.reserve(64);
    counts_.reserve(32);
}
Audio::~Audio() = default;

void Audio::SetBackend(std::unique_ptr<IAudioBackend> backend) {
    // A null argument means silence, so backend_ is never null and the other methods call it
    // without a check.
    backend_ = backend ? std::move(backend) : MakeSilentAudioBackend();
    voices_.clear();
    // A new backend knows nothing of settings made earlier, so the pause and master volume held
    // here are handed to it.
    backend_->SetPaused(paused_);
    backend_->SetMasterVolume(master_volume_);
}

VoiceId Audio::Play(std::string_view sound, float volume, bool loop, float pitch) {
    if (paused_ && !loop) {
        // Sound is off: the moment passes unheard rather than being played late.
        ++dropped_;
        return 0;
    }
    // Finished one-shots leave the list here, before the new id joins it; asked after, a voice not
    // yet started could be dropped too.
    std::erase_if(voices_, [this](VoiceId v) { return !backend_->IsPlaying(v); });
    VoiceId v = next_voice_++;
    // The counter wraps after 4294967295; 0 is skipped because it means no voice.
    if (next_voice_ == 0) next_voice_ = 1;
    voices_.push_back(v);
    Record(sound);
    backend_->Start(v, sound, Clamp(volume), loop, ClampPitch(pitch));
    return v;
}

void Audio::Record(std::string_view sound) {
    LoggedName& slot = log_[log_next_];
    // The cut to 31 characters also keeps the length within uint8_t.
    slot.size = static_cast<uint8_t>(std::min(sound.size(), kMaxLoggedName));
    std::copy_n(sound.data(), slot.size, slot.text.data());
    log_next_ = (log_next_ + 1) % kPlayLogCapacity;
    ++total_plays_;
    // Counting compares the uncut name, so two long names that look alike in the log are still
    // counted apart.
    for (NameCount& c : counts_)
        if (c.name == sound) {
            ++c.count;
            return;
        }
    counts_.push_back({std::string(sound), 1});
}

std::vector<std::string> Audio::PlayLog() const {
    const size_t n = std::min<int64_t>(total_plays_, static_cast<int64_t>(kPlayLogCapacity));
    std::vector<std::string> out;
    out.reserve(n);
    // Adding the capacity keeps the unsigned subtraction from going below zero. After 3 plays: (3
    // + 1024 - 3) % 1024 = 0. After 1025 plays log_next_ is 1 and n is 1024, so reading starts at
    // slot 1, the oldest.
    const size_t first = (log_next_ + kPlayLogCapacity - n) % kPlayLogCapacity;
    for (size_t i = 0; i < n; ++i) {
        const LoggedName& e = log_[(first + i) % kPlayLogCapacity];
        out.emplace_back(e.text.data(), e.size);
    }
    return out;
}

void Audio::SetWidgetSound(std::string_view sound) { widget_sound_ = sound; }

void Audio::PlayWidgetSound() {
    if (!widget_sound_.empty()) Play(widget_sound_);
}

void Audio::Stop(VoiceId voice) {
    if (voice == 0) return;
    std::erase(voices_, voice);
    backend_->Stop(voice);
}

void Audio::StopAll() {
    for (VoiceId v : voices_) backend_->Stop(v);
    voices_.clear();
}

void Audio::SetVolume(VoiceId voice, float volume) {
    if (voice != 0) backend_->SetVolume(voice, Clamp(volume));
}

bool Audio::IsPlaying(VoiceId voice) const { return voice != 0 && backend_->IsPlaying(voice); }

void Audio::SetListenerPaused(bool paused) {
    paused_ = paused;
    backend_->SetPaused(paused);
}

void Audio::SetMasterVolume(float volume) {
    master_volume_ = Clamp(volume);
    backend_->SetMasterVolume(master_volume_);
}

int Audio::PlayCount(std::string_view sound) const {
    for (const NameCount& c : counts_)
        if (c.name == sound) return c.count;
    return 0;
}

}  // namespace engine
