// SDL audio: a fixed set of voices mixed in the device callback under SDL's device lock, and
// the small synthesiser that makes the effects (no sound files to ship or load).
#include "engine/platform/SdlAudio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/math/Math.h"

namespace engine {

namespace {

// Deterministic noise, so an effect sounds the same every time and in every run.
struct Noise {
    uint32_t s = 0x12345678u;
    float Next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

float Env(float t, float attack, float length) {
    if (t < attack) return t / attack;
    return std::exp(-5.0f * (t - attack) / std::max(length - attack, 1e-3f));
}

}  // namespace

std::vector<float> SynthesiseSound(std::string_view name, int rate) {
    const auto fr = static_cast<float>(rate);
    auto make = [&](float seconds, auto sample) {
        std::vector<float> out(static_cast<size_t>(seconds * fr));
        float phase = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const float t = static_cast<float>(i) / fr;
            out[i] = sample(t, phase);
        }
        return out;
    };
    Noise noise;
    float low = 0;  // one-pole low-pass state for the rumbles
    auto tone = [&](float& phase, float hz) {
        phase += 2 * kPi * hz / fr;
        if (phase > 2 * kPi) phase -= 2 * kPi;
        return std::sin(phase);
    };
    if (name == "cut")  // a bright metallic scrape
        return make(0.09f, [&](float t, float& ph) {
            return (0.5f * tone(ph, 2100.0f - 6000.0f * t) + 0.5f * noise.Next()) * Env(t, 0.003f, 0.09f) * 0.35f;
        });
    if (name == "kill")  // a falling squelch
        return make(0.26f, [&](float t, float& ph) {
            low += 0.25f * (noise.Next() - low);
            return (0.6f * tone(ph, 420.0f - 1100.0f * t) + 0.4f * low) * Env(t, 0.005f, 0.26f) * 0.45f;
        });
    if (name == "pickup")  // a rising blip
        return make(0.11f,
                    [&](float t, float& ph) { return tone(ph, 880.0f + 4400.0f * t) * Env(t, 0.004f, 0.11f) * 0.3f; });
    if (name == "levelup")  // C E G C arpeggio
        return make(0.56f, [&](float t, float& ph) {
            static constexpr float kNotes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
            const int n = std::min(3, static_cast<int>(t / 0.12f));
            const float local = t - 0.12f * static_cast<float>(n);
            return tone(ph, kNotes[n]) * Env(local, 0.005f, n == 3 ? 0.2f : 0.12f) * 0.3f;
        });
    if (name == "explosion")  // low filtered noise with a long tail
        return make(1.0f, [&](float t, float&) {
            low += 0.06f * (noise.Next() - low);
            return std::clamp(low * 4.0f, -1.0f, 1.0f) * Env(t, 0.01f, 1.0f) * 0.8f;
        });
    if (name == "reward")  // two chimes
        return make(0.45f, [&](float t, float& ph) {
            const float hz = t < 0.15f ? 1318.5f : 1760.0f;
            return tone(ph, hz) * Env(t < 0.15f ? t : t - 0.15f, 0.004f, t < 0.15f ? 0.15f : 0.3f) * 0.28f;
        });
    if (name == "button")  // a short click
        return make(0.035f, [&](float t, float& ph) { return tone(ph, 1500.0f) * Env(t, 0.001f, 0.035f) * 0.3f; });
    return {};
}

namespace {

class SdlAudioBackend final : public IAudioBackend {
public:
    explicit SdlAudioBackend(int rate) {
        for (size_t i = 0; i < std::size(kSynthSoundNames); ++i)
            sounds_[i] = SynthesiseSound(kSynthSoundNames[i], rate);
    }
    ~SdlAudioBackend() override {
        if (device_) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void SetDevice(SDL_AudioDeviceID device) { device_ = device; }

    void Start(VoiceId voice, std::string_view sound, float volume, bool loop) override {
        const std::vector<float>* samples = nullptr;
        for (size_t i = 0; i < std::size(kSynthSoundNames); ++i)
            if (kSynthSoundNames[i] == sound) samples = &sounds_[i];
        if (!samples || samples->empty()) return;  // unknown names stay silent
        SDL_LockAudioDevice(device_);
        // All voices busy: the oldest gives way, as a new cut matters more than a fading one.
        Voice* slot = &voices_[0];
        for (Voice& v : voices_) {
            if (!v.samples) {
                slot = &v;
                break;
            }
            if (v.started < slot->started) slot = &v;
        }
        *slot = Voice{voice, samples, 0, std::clamp(volume, 0.0f, 1.0f), loop, ++started_};
        SDL_UnlockAudioDevice(device_);
    }
    void Stop(VoiceId voice) override {
        SDL_LockAudioDevice(device_);
        for (Voice& v : voices_)
            if (v.id == voice) v = Voice{};
        SDL_UnlockAudioDevice(device_);
    }
    void SetVolume(VoiceId voice, float volume) override {
        SDL_LockAudioDevice(device_);
        for (Voice& v : voices_)
            if (v.id == voice) v.volume = std::clamp(volume, 0.0f, 1.0f);
        SDL_UnlockAudioDevice(device_);
    }
    void SetPaused(bool paused) override {
        SDL_LockAudioDevice(device_);
        paused_ = paused;
        SDL_UnlockAudioDevice(device_);
    }
    void SetMasterVolume(float volume) override {
        SDL_LockAudioDevice(device_);
        master_ = std::clamp(volume, 0.0f, 1.0f);
        SDL_UnlockAudioDevice(device_);
    }
    bool IsPlaying(VoiceId voice) const override {
        SDL_LockAudioDevice(device_);
        bool playing = false;
        for (const Voice& v : voices_) playing = playing || (v.id == voice && v.samples);
        SDL_UnlockAudioDevice(device_);
        return playing;
    }

    static void Callback(void* self, Uint8* stream, int bytes) {
        static_cast<SdlAudioBackend*>(self)->Mix(reinterpret_cast<float*>(stream),
                                                 bytes / static_cast<int>(sizeof(float)));
    }

private:
    struct Voice {
        VoiceId id = 0;
        const std::vector<float>* samples = nullptr;  // null: the slot is free
        size_t position = 0;
        float volume = 1;
        bool loop = false;
        uint64_t started = 0;
    };

    // Runs on SDL's audio thread with the device locked. Stereo frames, the same on both sides.
    void Mix(float* out, int count) {
        std::fill(out, out + count, 0.0f);
        // the listener pause holds every voice where it is and sends silence
        if (paused_) return;
        const int frames = count / 2;
        for (Voice& v : voices_) {
            if (!v.samples) continue;
            const std::vector<float>& s = *v.samples;
            const float gain = v.volume * master_;
            for (int f = 0; f < frames; ++f) {
                if (v.position >= s.size()) {
                    if (!v.loop) {
                        v = Voice{};
                        break;
                    }
                    v.position = 0;
                }
                const float x = s[v.position++] * gain;
                out[2 * f] += x;
                out[2 * f + 1] += x;
            }
        }
        for (int i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }

    SDL_AudioDeviceID device_ = 0;
    std::array<std::vector<float>, std::size(kSynthSoundNames)> sounds_;
    std::array<Voice, 24> voices_{};
    uint64_t started_ = 0;
    bool paused_ = false;
    float master_ = 1.0f;
};

}  // namespace

Result<std::unique_ptr<IAudioBackend>> OpenSdlAudio() {
    using R = Result<std::unique_ptr<IAudioBackend>>;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return R::Error(std::string("audio: no audio driver (") + SDL_GetError() + ")");
    constexpr int kRate = 44100;
    // Made before the device runs, so the callback never sees a half-built backend; from here
    // its destructor owns the subsystem reference taken above.
    auto backend = std::make_unique<SdlAudioBackend>(kRate);
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;  // ~12 ms: short enough that a cut is heard with the hit
    want.callback = &SdlAudioBackend::Callback;
    want.userdata = backend.get();
    // No changes allowed: SDL converts to whatever the device wants, the mixer sees exactly this format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) return R::Error(std::string("audio: no output device (") + SDL_GetError() + ")");
    backend->SetDevice(device);
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<IAudioBackend>(std::move(backend));
}

}  // namespace engine
