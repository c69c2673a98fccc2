// Audio: voice bookkeeping over a backend, and the silent backend.
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/core/Context.h"

namespace engine {

namespace {

// Remembers the ids of looping voices and nothing else. A one-shot is not recorded, so IsPlaying
// is false for it right after Start, and the next Audio::Play prunes it.
class SilentBackend final : public IAudioBackend {
public:
    void Start(VoiceId voice, std::string_view, float, bool loop) override {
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

}  // namespace

std::unique_ptr<IAudioBackend> MakeSilentAudioBackend() { return std::make_unique<SilentBackend>(); }

Audio::Audio() : backend_(MakeSilentAudioBackend()) {}
Audio::~Audio() = default;

void Audio::SetBackend(std::unique_ptr<IAudioBackend> backend) {
    // A null argument falls back to the silent backend, so backend_ is never null and the other
    // methods call it unchecked.
    backend_ = backend ? std::move(backend) : MakeSilentAudioBackend();
    voices_.clear();
    // The pause and master volume live in Audio, not in the backend, so a new backend must be told
    // both or it would ignore earlier settings.
    backend_->SetPaused(paused_);
    backend_->SetMasterVolume(master_volume_);
}

VoiceId Audio::Play(std::string_view sound, float volume, bool loop) {
    // Pruning happens here because a one-shot ends without telling Audio; otherwise voices_ would
    // grow with each sound played.
    std::erase_if(voices_, [this](VoiceId v) { return !backend_->IsPlaying(v); });
    VoiceId v = next_voice_++;
    // The unsigned counter wraps to 0 after 4294967295. Since 0 means "no voice", numbering
    // resumes at 1.
    if (next_voice_ == 0) next_voice_ = 1;
    voices_.push_back(v);
    play_log_.emplace_back(sound);
    backend_->Start(v, sound, Clamp(volume), loop);
    return v;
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
    return static_cast<int>(std::count(play_log_.begin(), play_log_.end(), sound));
}

void AudioSource::VisitFields(FieldVisitor& v) {
    v("clip", clip);
    v("volume", volume);
    v("loop", loop);
    v("play_on_awake", play_on_awake);
}

void AudioSource::OnEnable() {
    if (play_on_awake && !HasStarted()) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Play() {
    // Stopping first keeps at most one tracked voice per source. With an empty clip, Play
    // therefore just silences the source.
    Stop();
    if (!clip.empty()) voice_ = Ctx().audio.Play(clip, volume, loop);
}

void AudioSource::PlayOneShot(std::string_view sound, float volume_scale) {
    // The returned voice is dropped, so Stop and OnDisable do not cut a one-shot short.
    // Audio::Play clamps the product: 0.5 * 0.5 plays at 0.25, 1 * 3 at 1.
    Ctx().audio.Play(sound, volume * volume_scale);
}

void AudioSource::Stop() {
    if (voice_ != 0) Ctx().audio.Stop(voice_);
    voice_ = 0;
}

bool AudioSource::IsPlaying() const { return Ctx().audio.IsPlaying(voice_); }

}  // namespace engine
