// AudioSource: a scene object's sound, played through the context's mixer.
#include "engine/sound/AudioSource.h"

#include "engine/context/Context.h"

namespace engine {

void AudioSource::VisitFields(FieldVisitor& v) {
    v("clip", clip);
    v("volume", volume);
    v("loop", loop);
    v("play_on_awake", play_on_awake);
}

void AudioSource::OnEnable() {
    // Once HasStarted() is true, enabling again does not replay the clip.
    if (play_on_awake && !HasStarted()) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Play() {
    // voice_ tracks a single voice, so overwriting it would leave a looping one out of Stop's
    // reach.
    Stop();
    if (!clip.empty()) voice_ = Ctx().audio.Play(clip, volume, loop);
}

void AudioSource::PlayOneShot(std::string_view sound, float volume_scale, float pitch) {
    // The returned voice is not kept, so Stop and IsPlaying ignore one-shots; volume 0.5 scaled by
    // 0.5 plays at 0.25.
    Ctx().audio.Play(sound, volume * volume_scale, false, pitch);
}

void AudioSource::Stop() {
    if (voice_ != 0) Ctx().audio.Stop(voice_);
    voice_ = 0;
}

bool AudioSource::IsPlaying() const { return Ctx().audio.IsPlaying(voice_); }

}  // namespace engine
