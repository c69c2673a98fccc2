// ParticleSystem: CPU particles as far as the game needs them without a window (play, stop,
// alive, emission rate, bursts), simulated cheaply into a fixed array the renderer draws from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"

namespace engine {

struct ParticleBurst {
    static constexpr std::string_view kTypeName = "ParticleBurst";
    /// seconds into each cycle of the system
    float time = 0.0f;
    int32_t count = 10;
    template <class V>
    void VisitFields(V& v) {
        v("time", time);
        v("count", count);
    }
};

struct Particle {
    Vec3 position;   ///< world space
    Vec3 velocity;   ///< world units per second
    float age;       ///< seconds
    float lifetime;  ///< seconds, > 0
    float size;      ///< world units at birth
};

class ParticleSystem final : public Component {
    SA_COMPONENT(ParticleSystem)
public:
    /// seconds of one cycle; bursts are timed within it
    float duration = 1.0f;
    bool looping = true;
    /// starts playing each time the object is enabled (its first particles on the next step)
    bool play_on_awake = false;
    /// seconds a particle lives
    float start_lifetime = 1.0f;
    /// world units per second, along a random direction of the emission cone
    float start_speed = 2.0f;
    /// world units
    float start_size = 0.2f;
    /// size at the end of life, as a multiple of start_size
    float end_size = 1.0f;
    Color start_color{1, 1, 1, 1};
    Color end_color{1, 1, 1, 0};
    /// world units per second squared, downwards
    float gravity = 0.0f;
    /// particles per second while playing
    float rate_over_time = 10.0f;
    std::vector<ParticleBurst> bursts;
    /// capacity: emission beyond it is dropped; the array is reserved once
    int32_t max_particles = 256;
    /// half-angle of the emission cone around the object's up, degrees (180 = every direction)
    float cone_angle = 25.0f;
    /// particles start within this distance of the object
    float emit_radius = 0.0f;
    /// the renderer's material: a name containing "Additive" glows (its light is added to what is
    /// behind it: sparks, fire), any other blends over it (smoke, debris)
    std::string material = "Default-Particle";

    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem&) = default;
    ~ParticleSystem() override;

    void VisitFields(FieldVisitor& v) override;
    void Awake() override;
    /// joins its engine's list of systems to draw (Engine::ParticleSystems); see play_on_awake
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void Play();
    /// stops emitting; living particles fade out unless `clear`
    void Stop(bool clear = false);
    void Clear() { count_ = 0; }
    /// emits `n` particles at once (also when stopped)
    void Emit(int n);
    /// playing, or woken with play_on_awake and starting on the next step
    bool IsPlaying() const { return playing_ || start_pending_; }
    /// playing, or particles still alive
    bool IsAlive() const { return IsPlaying() || count_ > 0; }
    int ParticleCount() const { return count_; }
    std::span<const Particle> Particles() const { return {pool_.data(), static_cast<size_t>(count_)}; }
    /// the colour and size a particle shows now
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

    /// Advances by `dt` seconds; Update calls it with the game's delta time.
    void Step(float dt);

private:
    float NextUnit();  // [0, 1)
    void Reserve();

    std::vector<Particle> pool_;
    int count_ = 0;
    bool playing_ = false;
    bool start_pending_ = false;
    float cycle_time_ = 0.0f;
    float emit_carry_ = 0.0f;
    uint32_t rng_ = 0;
};

/// The live particle systems of one engine (enabled, on active objects), in enable order: what
/// the renderer draws, without searching every object each frame. A system with no frame work:
/// each ParticleSystem advances in its own Update.
class ParticleWorld final : public IEngineSystem {
public:
    LiveList<ParticleSystem>& Live() { return live_; }
    const LiveList<ParticleSystem>& Live() const { return live_; }

private:
    LiveList<ParticleSystem> live_;
};

}  // namespace engine
