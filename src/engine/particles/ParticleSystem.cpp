// ParticleSystem: emission, bursts and a swap-remove integration over a reserved array.
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"

namespace engine {

void ParticleSystem::VisitFields(FieldVisitor& v) {
    v("duration", duration);
    v("looping", looping);
    v("play_on_awake", play_on_awake);
    v("start_lifetime", start_lifetime);
    v("start_speed", start_speed);
    v("start_size", start_size);
    v("end_size", end_size);
    v("start_color", start_color);
    v("end_color", end_color);
    v("gravity", gravity);
    v("rate_over_time", rate_over_time);
    v("bursts", bursts);
    v("max_particles", max_particles);
    v("cone_angle", cone_angle);
    v("emit_radius", emit_radius);
    v("material", material);
}

void ParticleSystem::Awake() {
    // A system's own generator: effects never draw from the engine's random, so visuals cannot
    // change what a seeded run of the game does.
    rng_ = 0x9E3779B9u;  // the same sequence in every run, whatever the address
    Reserve();
}

ParticleSystem::~ParticleSystem() {
    // Normally OnDisable has unlisted it; this covers a system freed while still enabled.
    if (IsActiveAndEnabled()) GetEngine().Get<ParticleWorld>().Live().Remove(this);
}

void ParticleSystem::OnDisable() { GetEngine().Get<ParticleWorld>().Live().Remove(this); }

void ParticleSystem::OnEnable() {
    GetEngine().Get<ParticleWorld>().Live().Add(this);
    if (!play_on_awake) return;
    // Every wake-up starts the effect afresh (a pooled effect is woken again for each use), and
    // its first particles leave on the first step: whoever woke the object places it after
    // activating it, and the burst must start where it was placed.
    playing_ = false;
    count_ = 0;
    start_pending_ = true;
}

void ParticleSystem::Reserve() {
    if (max_particles < 0) max_particles = 0;
    if (pool_.size() != static_cast<size_t>(max_particles)) pool_.resize(static_cast<size_t>(max_particles));
    count_ = std::min(count_, max_particles);
}

float ParticleSystem::NextUnit() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::Play() {
    start_pending_ = false;
    Reserve();
    if (!playing_) {
        playing_ = true;
        cycle_time_ = 0.0f;
        emit_carry_ = 0.0f;
        // bursts at time 0 fire on the first step
        for (const ParticleBurst& b : bursts)
            if (b.time <= 0.0f) Emit(b.count);
    }
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    start_pending_ = false;
    if (clear) count_ = 0;
}

void ParticleSystem::Emit(int n) {
    Reserve();
    const Transform& t = GetTransform();
    Vec3 origin = t.GetPosition();
    Quat rot = t.GetRotation();
    float cos_max = std::cos(std::clamp(cone_angle, 0.0f, 180.0f) * kDegToRad);
    for (int i = 0; i < n && count_ < max_particles; ++i) {
        // uniform direction in the cone around local up
        float cz = 1.0f - NextUnit() * (1.0f - cos_max);
        float sz = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
        float phi = 2.0f * kPi * NextUnit();
        Vec3 dir = rot * Vec3{sz * std::cos(phi), cz, sz * std::sin(phi)};
        Particle& p = pool_[static_cast<size_t>(count_++)];
        p.position = origin + dir * (emit_radius * NextUnit());
        p.velocity = dir * start_speed;
        p.age = 0.0f;
        p.lifetime = start_lifetime > 1e-3f ? start_lifetime : 1e-3f;
        p.size = start_size;
    }
}

Color ParticleSystem::ColorOf(const Particle& p) const { return LerpColor(start_color, end_color, p.age / p.lifetime); }

float ParticleSystem::SizeOf(const Particle& p) const {
    return p.size * LerpUnclamped(1.0f, end_size, Clamp01(p.age / p.lifetime));
}

void ParticleSystem::Step(float dt) {
    if (dt <= 0.0f) return;
    if (start_pending_) Play();
    if (playing_) {
        float before = cycle_time_;
        cycle_time_ += dt;
        float len = duration > 1e-3f ? duration : 1e-3f;
        // bursts whose time was crossed this step, in this cycle or on the wrap into the next
        for (const ParticleBurst& b : bursts) {
            if (b.time > 0.0f && b.time > before && b.time <= cycle_time_) Emit(b.count);
            if (looping && cycle_time_ >= len && b.time <= cycle_time_ - len) Emit(b.count);
        }
        emit_carry_ += rate_over_time * dt;
        int n = static_cast<int>(emit_carry_);
        emit_carry_ -= static_cast<float>(n);
        Emit(n);
        if (cycle_time_ >= len) {
            if (looping) {
                cycle_time_ = std::fmod(cycle_time_, len);
            } else {
                playing_ = false;
            }
        }
    }
    Vec3 g{0.0f, -gravity * dt, 0.0f};
    for (int i = 0; i < count_;) {
        Particle& p = pool_[static_cast<size_t>(i)];
        p.age += dt;
        if (p.age >= p.lifetime) {
            p = pool_[static_cast<size_t>(--count_)];
            continue;
        }
        p.velocity += g;
        p.position += p.velocity * dt;
        ++i;
    }
}

void ParticleSystem::Update() { Step(Ctx().time.GetDeltaTime()); }

}  // namespace engine
