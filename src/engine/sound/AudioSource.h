// AudioSource: a named sound effect played from a scene object.
#pragma once

#include <string>
#include <string_view>

#include "engine/audio/Audio.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

namespace engine {

/// A sound on a scene object: `clip` names the effect; `play_on_awake` starts it when the object
/// wakes. Deactivating or destroying the object stops it.
class AudioSource final : public Component {
    SA_COMPONENT(AudioSource)
public:
    std::string clip;
    /// 0..1
    float volume = 1.0f;
    bool loop = false;
    bool play_on_awake = false;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void Play();
    void PlayOneShot(std::string_view sound, float volume_scale = 1.0f, float pitch = 1.0f);
    void Stop();
    bool IsPlaying() const;

private:
    VoiceId voice_ = 0;
};

}  // namespace engine
