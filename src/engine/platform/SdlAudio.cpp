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

// Attack then exponential decay, as one note of an effect.
float Env(float t, float attack, float length) {
    if (t < 0.0f) return 0.0f;
    if (t < attack) return t / attack;
    return std::exp(-5.0f * (t - attack) / std::max(length - attack, 1e-3f));
}

// A waveform generator that keeps its phase across frequency changes (sweeps stay smooth).
struct Osc {
    float phase = 0;  // 0..1
    float rate;
    explicit Osc(float sample_rate) : rate(sample_rate) {}
    float Advance(float hz) {
        phase += hz / rate;
        phase -= std::floor(phase);
        return phase;
    }
    float Sine(float hz) { return std::sin(2 * kPi * Advance(hz)); }
    /// a sine with a third and a fifth harmonic: rounder than a sine, softer than a square
    float Warm(float hz) {
        const float p = 2 * kPi * Advance(hz);
        return std::sin(p) + 0.3f * std::sin(3 * p) + 0.12f * std::sin(5 * p);
    }
    float Saw(float hz) { return 2.0f * Advance(hz) - 1.0f; }
};

// One-pole low-pass: `k` near 0 is dark, 1 passes everything.
struct LowPass {
    float y = 0;
    float Step(float x, float k) { return y += k * (x - y); }
};

// Every effect starts and ends at zero whatever its shape: a 2 ms fade in and a 10 ms fade out,
// so no voice clicks when it starts, ends or is cut short by the end of its samples.
void FadeEdges(std::vector<float>& s, int rate) {
    const size_t in = static_cast<size_t>(rate) / 500, out = static_cast<size_t>(rate) / 100;
    for (size_t i = 0; i < std::min(in, s.size()); ++i) s[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < std::min(out, s.size()); ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

}  // namespace

std::vector<float> SynthesiseSound(std::string_view name, int rate) {
    const auto fr = static_cast<float>(rate);
    auto make = [&](float seconds, auto sample) {
        std::vector<float> out(static_cast<size_t>(seconds * fr));
        for (size_t i = 0; i < out.size(); ++i) out[i] = sample(static_cast<float>(i) / fr);
        FadeEdges(out, rate);
        return out;
    };
    Noise noise;
    Osc a(fr), b(fr), c(fr);
    LowPass lp, lp2;
    if (name == "cut")  // a buzzy grind: two detuned saws through a low-pass, chopped by the teeth
        return make(0.13f, [&](float t) {
            const float saw = 0.5f * (a.Saw(150.0f) + b.Saw(157.0f));
            const float grit = lp2.Step(noise.Next(), 0.35f);
            const float teeth = 0.65f + 0.35f * std::sin(2 * kPi * 38.0f * t);
            const float x = lp.Step(saw + 0.6f * grit, 0.3f) * teeth;
            return std::tanh(2.2f * x) * Env(t, 0.006f, 0.13f) * 0.32f;
        });
    if (name == "kill")  // a wet squelch: a falling tone over a dark burst
        return make(0.24f, [&](float t) {
            const float body = a.Sine(320.0f * std::exp(-7.0f * t) + 70.0f);
            const float splat = lp.Step(noise.Next(), 0.18f) * Env(t, 0.002f, 0.08f);
            return (0.65f * body * Env(t, 0.004f, 0.24f) + 1.4f * splat) * 0.42f;
        });
    if (name == "pickup")  // a bright blip: a fifth jump
        return make(0.09f, [&](float t) {
            const float hz = t < 0.03f ? 1318.5f : 1975.5f;
            return (a.Sine(hz) + 0.2f * b.Sine(2 * hz)) * Env(t < 0.03f ? t : t - 0.03f, 0.002f, 0.06f) * 0.26f;
        });
    if (name == "levelup")  // a rising arpeggio, C E G C, the last note held
        return make(0.66f, [&](float t) {
            static constexpr float kNotes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
            const int n = std::min(3, static_cast<int>(t / 0.09f));
            const float local = t - 0.09f * static_cast<float>(n);
            const float hz = kNotes[n];
            return (a.Warm(hz) + 0.25f * b.Sine(2 * hz)) * Env(local, 0.004f, n == 3 ? 0.38f : 0.12f) * 0.22f;
        });
    if (name == "card")  // a confirming two-note rise, G then D above
        return make(0.26f, [&](float t) {
            const bool second = t >= 0.07f;
            const float hz = second ? 1174.7f : 783.99f;
            return a.Warm(hz) * Env(second ? t - 0.07f : t, 0.003f, second ? 0.19f : 0.08f) * 0.22f;
        });
    if (name == "button")  // a soft tick
        return make(0.045f, [&](float t) {
            const float tick = lp.Step(noise.Next(), 0.5f) * Env(t, 0.0005f, 0.006f);
            return (a.Sine(950.0f) * Env(t, 0.001f, 0.04f) + 0.5f * tick) * 0.28f;
        });
    if (name == "warning")  // an alarm: two falling beeps
        return make(0.38f, [&](float t) {
            const bool second = t >= 0.19f;
            const float local = second ? t - 0.19f : t;
            const float gate = local < 0.13f ? 1.0f : std::max(0.0f, 1.0f - (local - 0.13f) / 0.02f);
            return a.Warm(second ? 740.0f : 988.0f) * gate * (local < 0.004f ? local / 0.004f : 1.0f) * 0.2f;
        });
    if (name == "explosion")  // a low boom under a crackling noise tail
        return make(1.3f, [&](float t) {
            const float boom = a.Sine(85.0f * std::exp(-2.5f * t) + 32.0f) * Env(t, 0.008f, 0.9f);
            const float rumble = lp.Step(noise.Next(), 0.05f + 0.25f * std::exp(-6.0f * t));
            const float crackle = lp2.Step(noise.Next(), 0.6f) * Env(t, 0.002f, 0.25f);
            return std::tanh(0.9f * boom + 3.0f * rumble * Env(t, 0.01f, 1.3f) + 0.5f * crackle) * 0.8f;
        });
    if (name == "reward")  // a coin: a short low note, then a ringing high one
        return make(0.26f, [&](float t) {
            const bool second = t >= 0.05f;
            const float hz = second ? 2637.0f : 1975.5f;
            const float tone = a.Sine(hz) + 0.15f * b.Sine(2.0f * hz);
            return tone * Env(second ? t - 0.05f : t, 0.002f, second ? 0.21f : 0.05f) * 0.2f;
        });
    if (name == "wheel")  // the wheel stops: a clack, then a bright chord
        return make(0.6f, [&](float t) {
            const float clack = lp.Step(noise.Next(), 0.7f) * Env(t, 0.0005f, 0.02f);
            const float bell = t < 0.02f ? 0.0f
                                         : (a.Sine(1046.5f) + 0.8f * b.Sine(1318.5f) + 0.6f * c.Sine(1568.0f)) *
                                               Env(t - 0.02f, 0.004f, 0.58f);
            return (0.6f * clack + 0.45f * bell) * 0.3f;
        });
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

    void Start(VoiceId voice, std::string_view sound, float volume, bool loop, float pitch) override {
        const std::vector<float>* samples = nullptr;
        for (size_t i = 0; i < std::size(kSynthSoundNames); ++i)
            if (kSynthSoundNames[i] == sound) samples = &sounds_[i];
        if (!samples || samples->empty()) return;  // unknown names stay silent
        SDL_LockAudioDevice(device_);
        if (paused_ && !loop) {  // sound is off: dropped, not kept for later
            SDL_UnlockAudioDevice(device_);
            return;
        }
        // All voices busy: the oldest gives way, as a new cut matters more than a fading one.
        Voice* slot = &voices_[0];
        for (Voice& v : voices_) {
            if (!v.samples) {
                slot = &v;
                break;
            }
            if (v.started < slot->started) slot = &v;
        }
        *slot = Voice{voice,
                      samples,
                      0.0,
                      std::clamp(pitch, Audio::kMinPitch, Audio::kMaxPitch),
                      std::clamp(volume, 0.0f, 1.0f),
                      loop,
                      ++started_};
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
        // Silent from the next buffer; what was sounding once is not heard later, loops wait.
        if (paused)
            for (Voice& v : voices_)
                if (!v.loop) v = Voice{};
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
        double position = 0;                          // in samples, fractional when the pitch is not 1
        double step = 1;                              // the pitch
        float volume = 1;
        bool loop = false;
        uint64_t started = 0;
    };

    // Runs on SDL's audio thread with the device locked. Stereo frames, the same on both sides.
    void Mix(float* out, int count) {
        std::fill(out, out + count, 0.0f);
        // the listener pause holds the loops where they are and sends silence
        if (paused_) return;
        const int frames = count / 2;
        for (Voice& v : voices_) {
            if (!v.samples) continue;
            const std::vector<float>& s = *v.samples;
            const float gain = v.volume * master_;
            const auto size = static_cast<double>(s.size());
            for (int f = 0; f < frames; ++f) {
                if (v.position >= size) {
                    if (!v.loop) {
                        v = Voice{};
                        break;
                    }
                    v.position -= size;
                }
                // Linear interpolation between neighbours: a pitched voice stays smooth.
                const auto i = static_cast<size_t>(v.position);
                const auto frac = static_cast<float>(v.position - static_cast<double>(i));
                const float next = i + 1 < s.size() ? s[i + 1] : (v.loop ? s[0] : 0.0f);
                const float x = (s[i] + (next - s[i]) * frac) * gain;
                v.position += v.step;
                out[2 * f] += x;
                out[2 * f + 1] += x;
            }
        }
        // A soft limit rather than a hard clip: a crowd of voices gets louder without cracking.
        for (int i = 0; i < count; ++i) out[i] = std::tanh(out[i]);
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
