// Tweens: values eased over time (floats, vectors, colours, transforms), shakes and punches,
// delayed calls and sequences, all run by the TweenManager once per frame after the routines.
//
//     auto& tw = GetEngine().Get<TweenManager>();
//     tw.Scale(button, Vec3::One() * 1.2f, 0.1f).SetLoops(2, LoopType::Yoyo);
//     tw.To([this] { return group.alpha; }, [this](float a) { group.alpha = a; }, 0.0f, 0.25f)
//         .SetTarget(*this).OnComplete([this] { Hide(); });
//     tw.DelayedCall(1.0f, [this] { ShowMenu(); }, /*ignore_time_scale=*/true);
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/core/SlotPool.h"
#include "engine/math/Math.h"
#include "engine/scene/EngineSystem.h"
#include "engine/scene/Object.h"

namespace engine {

struct EngineContext;
class Transform;

/// Easing curves (the usual Penner set). Back and Elastic overshoot below 0 / above 1.
enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

/// The curve's value at `t` (clamped to 0..1); 0 at t = 0 and 1 at t = 1 for every curve.
float EaseValue(Ease ease, float t);

enum class LoopType : uint8_t {
    Restart,  ///< every loop plays from the start values again
    Yoyo,     ///< odd loops play backwards: 2 loops go there and back
};

/// The value types a tween can carry.
template <class T>
concept TweenValue = std::same_as<T, float> || std::same_as<T, Vec3> || std::same_as<T, Color>;

namespace detail {
inline Vec4 ToVec4(float v) { return {v, 0, 0, 0}; }
inline Vec4 ToVec4(Vec3 v) { return {v.x, v.y, v.z, 0}; }
inline Vec4 ToVec4(Color c) { return {c.r, c.g, c.b, c.a}; }
template <TweenValue T>
T FromVec4(const Vec4& v) {
    if constexpr (std::same_as<T, float>) return v.x;
    else if constexpr (std::same_as<T, Vec3>) return Vec3{v.x, v.y, v.z};
    else return Color{v.x, v.y, v.z, v.w};
}
}  // namespace detail

/// Weak handle to a tween, a delayed call or a sequence: a slot of its manager's pool.
/// Copyable; once the tween finishes or is killed (or its manager is gone) every copy is inert:
/// IsActive is false and every call is a no-op. The setters return the handle, so options
/// chain. Set options before adding a tween to a sequence.
class TweenHandle {
public:
    TweenHandle() = default;

    bool IsActive() const;
    /// Stops the tween. With `complete`, it first jumps to its end values and runs its
    /// on-complete (a sequence also runs the callbacks it had not reached). A tween inside a
    /// sequence is driven by the sequence: kill the sequence instead.
    void Kill(bool complete = false) const;

    /// curve of each loop (default OutQuad; shakes and punches default to Linear)
    TweenHandle& SetEase(Ease ease);
    /// seconds before the tween starts; start values are read when it starts (default 0)
    TweenHandle& SetDelay(float seconds);
    /// `loops` plays in all (1 = once, the default); -1 loops until killed
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
    /// run on unscaled time, so it goes on while the time scale is 0 (menus)
    TweenHandle& SetIgnoreTimeScale(bool ignore = true);
    /// The tween dies silently (no on-complete) once `target` is destroyed. Transform tweens
    /// target their object already.
    TweenHandle& SetTarget(Object& target);
    /// after the last loop, and on Kill(true)
    TweenHandle& OnComplete(std::function<void()> callback);
    /// after every frame's new value was applied
    TweenHandle& OnUpdate(std::function<void()> callback);

    /// seconds of one loop (a sequence: its timeline); 0 for an inert handle
    float Duration() const;

    bool operator==(const TweenHandle&) const = default;

protected:
    friend class TweenManager;
    explicit TweenHandle(SlotHandle slot) : slot_(std::move(slot)) {}
    SlotHandle slot_;
};

/// A timeline of tweens and callbacks played as one tween. Build it in the frame it is created,
/// before it first plays; each added tween leaves the manager's list and is driven by the
/// sequence (its own delay and loops count inside its slot, infinite loops become 1).
class Sequence : public TweenHandle {
public:
    Sequence() = default;
    /// after everything added so far
    Sequence& Append(const TweenHandle& tween);
    /// at the same time as the previously appended, joined or inserted tween
    Sequence& Join(const TweenHandle& tween);
    /// at `at_seconds` from the sequence's start
    Sequence& Insert(float at_seconds, const TweenHandle& tween);
    /// `seconds` of nothing at the end
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float at_seconds, std::function<void()> callback);

private:
    friend class TweenManager;
    using TweenHandle::TweenHandle;
};

/// Owns and runs every tween. Records are pooled: creating a tween allocates its callbacks at
/// most, a steady frame allocates nothing. Callbacks may create and kill tweens (themselves
/// included) at any time. A tween created during a frame first advances in the next frame.
class TweenManager final : public IEngineSystem {
public:
    explicit TweenManager(EngineContext& ctx);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    /// Advances every tween by its clock's delta (seconds), ignore-time-scale ones by `unscaled_dt`.
    void Update(float scaled_dt, float unscaled_dt);
    /// Kills every tween without completing it.
    void KillAll();

    // As an engine system: advanced after the routines, by the frame's scaled and unscaled
    // deltas; every tween dies with the engine.
    void PostUpdate(float dt) override;
    void OnEngineDestroying() override { KillAll(); }
    /// Kills the tweens whose target is `target`; returns how many.
    int KillAllOf(const Object& target, bool complete = false);
    /// tweens and sequences playing on their own (tweens inside a sequence are not counted)
    size_t ActiveCount() const;
    /// records ever allocated (diagnostics: stays flat when tweens come and go)
    size_t PoolSize() const { return slots_.Capacity(); }

    // --- delayed calls ---
    TweenHandle DelayedCall(float seconds, std::function<void()> callback, bool ignore_time_scale = false);

    // --- values ---
    /// From the getter's value at start to `end` in `duration` seconds, through `setter`.
    template <class Getter, class Setter, TweenValue T>
    requires std::invocable<Getter> && std::invocable<Setter, T> TweenHandle To(Getter getter, Setter setter, T end,
                                                                                float duration) {
        return CreateValue([g = std::move(getter)]() -> Vec4 { return detail::ToVec4(static_cast<T>(g())); },
                           [s = std::move(setter)](const Vec4& v) { s(detail::FromVec4<T>(v)); }, detail::ToVec4(end),
                           duration);
    }
    /// From `from` to `to`, each frame's value handed to `setter`.
    template <TweenValue T, class Setter>
    requires std::invocable<Setter, T> TweenHandle FromTo(T from, T to, float duration, Setter setter) {
        return CreateFromTo(detail::ToVec4(from), detail::ToVec4(to), duration,
                            [s = std::move(setter)](const Vec4& v) { s(detail::FromVec4<T>(v)); });
    }
    /// The callable is taken as it is (not as a std::function), so a small one (a captured
    /// `this`) stays inside the tween's own callback storage and starting the tween allocates
    /// nothing.
    template <class OnUpdate>
    requires std::invocable<OnUpdate, float> TweenHandle TweenFloat(float from, float to, float duration,
                                                                    OnUpdate on_update) {
        return FromTo(from, to, duration, std::move(on_update));
    }

    // --- transforms (targeted at the transform's object) ---
    TweenHandle Move(Transform& transform, Vec3 end, float duration);
    TweenHandle MoveLocal(Transform& transform, Vec3 end, float duration);
    /// Through `points` in order (world space) at an even speed; ease the whole path on the
    /// returned sequence.
    Sequence MovePath(Transform& transform, std::span<const Vec3> points, float duration);
    TweenHandle Scale(Transform& transform, Vec3 end, float duration);
    /// to world Euler angles (degrees), each axis the short way round
    TweenHandle Rotate(Transform& transform, Vec3 end_euler, float duration);
    TweenHandle RotateLocal(Transform& transform, Vec3 end_euler, float duration);
    /// by `delta_euler` degrees on the local angles, as far as asked (720 turns twice)
    TweenHandle RotateBy(Transform& transform, Vec3 delta_euler, float duration);
    /// Shakes the local position: `vibrato` moves per second, each `randomness` degrees
    /// (0..180) off the reverse of the last, fading to the start position at the end. `strength`
    /// is the largest offset per axis, in world units. Draws from ctx.random.
    TweenHandle ShakePosition(Transform& transform, float duration, Vec3 strength, int vibrato = 10,
                              float randomness = 90);
    TweenHandle ShakePosition(Transform& transform, float duration, float strength = 1, int vibrato = 10,
                              float randomness = 90);
    /// Punches the local scale by `punch` and springs back: `vibrato` swings, `elasticity`
    /// 0..1 how far each swing goes past the start (0: none). Ends on the start scale.
    TweenHandle PunchScale(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
    TweenHandle PunchPosition(Transform& transform, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);

    // --- sequences ---
    Sequence CreateSequence();

private:
    friend class TweenHandle;
    friend class Sequence;
    struct Record;
    enum class Kind : uint8_t;
    enum class AddMode : uint8_t { Append, Join, Insert };
    struct Position;

    TweenHandle CreateValue(std::function<Vec4()> getter, std::function<void(const Vec4&)> setter, Vec4 end,
                            float duration);
    TweenHandle CreateFromTo(Vec4 from, Vec4 to, float duration, std::function<void(const Vec4&)> setter);
    TweenHandle TransformTween(Transform& t, std::function<Vec4()> getter, std::function<void(const Vec4&)> setter,
                               Vec4 end, float duration);
    TweenHandle RotationTween(Transform& t, std::function<Vec4()> getter, std::function<void(const Vec4&)> setter,
                              Vec3 euler, float duration, bool relative);
    TweenHandle Punch(Transform& t, std::function<Vec4()> getter, std::function<void(const Vec4&)> setter, Vec3 punch,
                      float duration, int vibrato, float elasticity);
    Record& Acquire(Kind kind, bool top_level);
    TweenHandle HandleOf(const Record& r) const;
    Record* Find(const TweenHandle& handle) const;
    /// the live record behind a handle of any manager, or nullptr
    static Record* Resolve(const TweenHandle& handle);
    void AddToSequence(const Sequence& seq, const TweenHandle& tween, AddMode mode, float at);
    void InsertChild(Record& seq, uint32_t index, double start);
    void AddCallback(const Sequence& seq, std::function<void()> callback, float at, bool append);
    void KillHandle(const TweenHandle& handle, bool complete);

    void Evaluate(Record& r, double time, bool forward);
    void EvaluateSequence(Record& r, double p, bool forward);
    void SequenceGoto(Record& r, double t);
    void Capture(Record& r);
    void Apply(Record& r, float x);
    Vec3 ShakeOffset(Record& r, float x);
    Vec3 NextShakeOffset(Record& r, int segment);
    void Finish(Record& r, bool finished, bool forward);
    Position Locate(const Record& r, double p) const;
    double Span(const Record& r) const;
    bool TargetLost(const Record& r) const;
    void MarkDead(Record& r);
    void Release(uint32_t index);
    void Compact();

    EngineContext& ctx_;
    SlotPool<Record> slots_;  // handles resolve here: a record while it is live
    // Indexed by slot and kept across uses (stable addresses: callbacks may add records); [0] unused.
    std::vector<std::unique_ptr<Record>> records_;
    std::vector<uint32_t> active_;     // top-level records, creation order; dead ones leave at compaction
    std::vector<uint32_t> releasing_;  // scratch of Compact, kept for its capacity
    size_t stale_ = 0;                 // entries of active_ to drop: dead, or moved into a sequence
    int busy_ = 0;                     // >0 while user callbacks may run: records are released only at 0
};

}  // namespace engine

SA_ENUM_NAMES(engine::Ease, {engine::Ease::Linear, "Linear"}, {engine::Ease::InSine, "InSine"},
              {engine::Ease::OutSine, "OutSine"}, {engine::Ease::InOutSine, "InOutSine"},
              {engine::Ease::InQuad, "InQuad"}, {engine::Ease::OutQuad, "OutQuad"},
              {engine::Ease::InOutQuad, "InOutQuad"}, {engine::Ease::InCubic, "InCubic"},
              {engine::Ease::OutCubic, "OutCubic"}, {engine::Ease::InOutCubic, "InOutCubic"},
              {engine::Ease::InQuart, "InQuart"}, {engine::Ease::OutQuart, "OutQuart"},
              {engine::Ease::InOutQuart, "InOutQuart"}, {engine::Ease::InBack, "InBack"},
              {engine::Ease::OutBack, "OutBack"}, {engine::Ease::InOutBack, "InOutBack"},
              {engine::Ease::InElastic, "InElastic"}, {engine::Ease::OutElastic, "OutElastic"},
              {engine::Ease::InOutElastic, "InOutElastic"}, {engine::Ease::InBounce, "InBounce"},
              {engine::Ease::OutBounce, "OutBounce"}, {engine::Ease::InOutBounce, "InOutBounce"});
SA_ENUM_NAMES(engine::LoopType, {engine::LoopType::Restart, "Restart"}, {engine::LoopType::Yoyo, "Yoyo"});
