// The tween manager: easing curves, pooled tween records, per-frame evaluation of value tweens,
// shakes, punches, delayed calls and sequence timelines, and weak-handle bookkeeping.
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>

#include "engine/context/Context.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// --- easing ----------------------------------------------------------------------------------

namespace {

float OutBounce(float t) {
    constexpr float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1.0f / d1) return n1 * t * t;
    if (t < 2.0f / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}

}  // namespace

float EaseValue(Ease ease, float t) {
    t = Clamp01(t);
    constexpr float c1 = 1.70158f;  // Back: about 10% overshoot
    constexpr float c2 = c1 * 1.525f;
    constexpr float c3 = c1 + 1.0f;
    constexpr float c4 = 2.0f * kPi / 3.0f;  // Elastic: period of a third
    constexpr float c5 = 2.0f * kPi / 4.5f;  // InOutElastic: each half swings at 4.5 per unit
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kPi * 0.5f);
        case Ease::OutSine: return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) * 0.5f;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) * 0.5f;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1.0f - std::pow(1.0f - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) * 0.5f;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1.0f - std::pow(1.0f - t, 4.0f);
        case Ease::InOutQuart: return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 4.0f) * 0.5f;
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: return 1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2.0f * t, 2.0f) * ((c2 + 1.0f) * 2.0f * t - c2)) * 0.5f
                            : (std::pow(2.0f * t - 2.0f, 2.0f) * ((c2 + 1.0f) * (t * 2.0f - 2.0f) + c2) + 2.0f) * 0.5f;
        case Ease::InElastic:
            if (t <= 0.0f || t >= 1.0f) return t;
            return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * c4);
        case Ease::OutElastic:
            if (t <= 0.0f || t >= 1.0f) return t;
            return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * c4) + 1.0f;
        case Ease::InOutElastic:
            if (t <= 0.0f || t >= 1.0f) return t;
            return t < 0.5f ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) * 0.5f
                            : std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * c5) * 0.5f + 1.0f;
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f : (1.0f + OutBounce(2.0f * t - 1.0f)) * 0.5f;
    }
    return t;
}

// --- records ---------------------------------------------------------------------------------

enum class TweenManager::Kind : uint8_t { Value, Shake, Punch, Callback, Sequence };

/// Where a tween's own time falls: which loop, and the position in the forward curve (0..1).
struct TweenManager::Position {
    long long loop = 0;
    float x = 0;       // 0..1
    double local = 0;  // the same in seconds, unrounded: sequence callbacks sit on exact times
    bool finished = false;
};

struct TweenManager::Record {
    enum class State : uint8_t { Free, Live, Dead };
    struct Child {
        uint32_t index;
        double start;  // seconds into the sequence's timeline
    };

    TweenManager* manager = nullptr;
    uint32_t index = 0;  // its slot in the manager's pool
    State state = State::Free;
    Kind kind = Kind::Value;
    bool top_level = true;    // false: driven by a sequence
    bool started = false;     // start values read
    bool completed = false;   // reached its end going forward (on-complete ran)
    bool fired = false;       // a callback's call was made
    bool completing = false;  // inside Kill(true): a nested Kill(true) leaves it to that one
    bool has_target = false;
    bool ignore_time_scale = false;
    bool relative = false;         // `to` holds a delta, added to the start value
    bool shortest_angles = false;  // start angles are moved to within 180 degrees of the end
    Ease ease = Ease::OutQuad;
    LoopType loop_type = LoopType::Restart;
    int loops = 1;  // -1: until killed
    int created_frame = 0;
    float delay = 0;     // seconds
    float duration = 0;  // seconds of one loop
    double elapsed = 0;  // own clock, delay included (top level only)
    Ref<Object> target;
    Vec4 from{}, to{};  // a punch's `to` is its amount, a shake's `from` its rest
    std::function<Vec4()> getter;
    std::function<void(const Vec4&)> setter;
    std::function<void()> callback;
    std::function<void()> on_complete;
    std::function<void()> on_update;
    // shake and punch
    Vec3 strength{};
    int vibrato = 10;
    float randomness = 90;  // degrees; a punch keeps its elasticity here
    int segments = 2;       // shake moves in all
    int segment = -1;       // shake move in progress; -1: none drawn yet
    Vec3 seg_from{}, seg_to{}, last_dir{};
    // sequence
    std::vector<Child> children;
    double last_start = 0;  // start of the last tween added (Join's anchor)
    long long last_loop = -1;
    double last_time = -1;  // timeline position last evaluated
};

namespace {

// Float frame times add up a few ulps short: fifty frames of 0.02f make 0.99999998 s. Times this
// close to a tween's start or end count as reached, as the routines' waits do, so a one-second
// tween at 0.02 s frames ends on the 50th frame rather than the 51st.
constexpr double kTimeTolerance = 1e-5;

Vec4 Add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 Mix(const Vec4& a, const Vec4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
Vec4 Scaled(const Vec4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }

/// degrees into (-180, 180]
float WrapAngle(float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg > 180.0f) deg -= 360.0f;
    if (deg <= -180.0f) deg += 360.0f;
    return deg;
}

/// 0 at both ends: 2*vibrato+1 half swings, fading linearly; swings below the start are
/// scaled by `elasticity`.
float PunchCurve(float x, int vibrato, float elasticity) {
    if (x <= 0.0f || x >= 1.0f) return 0.0f;
    float s = std::sin(x * kPi * static_cast<float>(2 * vibrato + 1));
    if (s < 0.0f) s *= elasticity;
    return s * (1.0f - x);
}

}  // namespace

// --- handles ---------------------------------------------------------------------------------

TweenManager::Record* TweenManager::Resolve(const TweenHandle& handle) {
    return static_cast<Record*>(handle.slot_.Get());
}

bool TweenHandle::IsActive() const { return TweenManager::Resolve(*this) != nullptr; }

void TweenHandle::Kill(bool complete) const {
    if (auto* r = TweenManager::Resolve(*this)) r->manager->KillHandle(*this, complete);
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* r = TweenManager::Resolve(*this)) r->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* r = TweenManager::Resolve(*this)) r->delay = std::max(0.0f, seconds);
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
    if (auto* r = TweenManager::Resolve(*this)) {
        r->loops = loops < 0 ? -1 : std::max(1, loops);
        r->loop_type = type;
    }
    return *this;
}

TweenHandle& TweenHandle::SetIgnoreTimeScale(bool ignore) {
    if (auto* r = TweenManager::Resolve(*this)) r->ignore_time_scale = ignore;
    return *this;
}

TweenHandle& TweenHandle::SetTarget(Object& target) {
    if (auto* r = TweenManager::Resolve(*this)) {
        r->has_target = true;
        r->target.Reset(&target);
    }
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (auto* r = TweenManager::Resolve(*this)) r->on_complete = std::move(callback);
    return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> callback) {
    if (auto* r = TweenManager::Resolve(*this)) r->on_update = std::move(callback);
    return *this;
}

float TweenHandle::Duration() const {
    auto* r = TweenManager::Resolve(*this);
    return r ? r->duration : 0.0f;
}

Sequence& Sequence::Append(const TweenHandle& tween) {
    if (auto* r = TweenManager::Resolve(*this))
        r->manager->AddToSequence(*this, tween, TweenManager::AddMode::Append, 0);
    return *this;
}

Sequence& Sequence::Join(const TweenHandle& tween) {
    if (auto* r = TweenManager::Resolve(*this)) r->manager->AddToSequence(*this, tween, TweenManager::AddMode::Join, 0);
    return *this;
}

Sequence& Sequence::Insert(float at_seconds, const TweenHandle& tween) {
    if (auto* r = TweenManager::Resolve(*this))
        r->manager->AddToSequence(*this, tween, TweenManager::AddMode::Insert, at_seconds);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (auto* r = TweenManager::Resolve(*this); r && r->kind == TweenManager::Kind::Sequence && !r->started)
        r->duration += std::max(0.0f, seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (auto* r = TweenManager::Resolve(*this)) r->manager->AddCallback(*this, std::move(callback), 0, true);
    return *this;
}

Sequence& Sequence::InsertCallback(float at_seconds, std::function<void()> callback) {
    if (auto* r = TweenManager::Resolve(*this)) r->manager->AddCallback(*this, std::move(callback), at_seconds, false);
    return *this;
}

// --- the manager: creation -------------------------------------------------------------------

TweenManager::TweenManager(EngineContext& ctx) : ctx_(ctx) {
    records_.reserve(128);
    records_.resize(1);  // slot numbers start at 1
    active_.reserve(128);
    releasing_.reserve(32);
}

TweenManager::~TweenManager() {
    assert(busy_ == 0 && "tween manager destroyed from inside a tween callback");
    KillAll();
}

TweenManager::Record& TweenManager::Acquire(Kind kind, bool top_level) {
    Compact();
    const uint32_t index = slots_.Allocate();
    if (index >= records_.size()) records_.resize(index + 1);
    if (!records_[index]) {
        records_[index] = std::make_unique<Record>();
        records_[index]->manager = this;
        records_[index]->index = index;
    }
    Record& r = *records_[index];
    assert(r.state == Record::State::Free);
    slots_.Set(index, &r);
    r.state = Record::State::Live;
    r.kind = kind;
    r.top_level = top_level;
    r.created_frame = ctx_.time.GetFrameCount();
    if (kind == Kind::Sequence || kind == Kind::Shake || kind == Kind::Punch) r.ease = Ease::Linear;
    if (top_level) active_.push_back(index);
    return r;
}

TweenHandle TweenManager::HandleOf(const Record& r) const { return TweenHandle(slots_.Handle(r.index)); }

TweenManager::Record* TweenManager::Find(const TweenHandle& handle) const {
    Record* r = slots_.Get(handle.slot_);
    assert(!r || r->state == Record::State::Live);
    return r;
}

TweenHandle TweenManager::DelayedCall(float seconds, std::function<void()> callback, bool ignore_time_scale) {
    Record& r = Acquire(Kind::Callback, true);
    r.delay = std::max(0.0f, seconds);
    r.callback = std::move(callback);
    r.ignore_time_scale = ignore_time_scale;
    return HandleOf(r);
}

TweenHandle TweenManager::CreateValue(std::function<Vec4()> getter, std::function<void(const Vec4&)> setter, Vec4 end,
                                      float duration) {
    Record& r = Acquire(Kind::Value, true);
    r.getter = std::move(getter);
    r.setter = std::move(setter);
    r.to = end;
    r.duration = std::max(0.0f, duration);
    return HandleOf(r);
}

TweenHandle TweenManager::CreateFromTo(Vec4 from, Vec4 to, float duration, std::function<void(const Vec4&)> setter) {
    Record& r = Acquire(Kind::Value, true);
    r.from = from;
    r.to = to;
    r.setter = std::move(setter);
    r.duration = std::max(0.0f, duration);
    return HandleOf(r);
}

TweenHandle TweenManager::TransformTween(Transform& t, std::function<Vec4()> getter,
                                         std::function<void(const Vec4&)> setter, Vec4 end, float duration) {
    TweenHandle h = CreateValue(std::move(getter), std::move(setter), end, duration);
    h.SetTarget(t.GetSceneObject());
    return h;
}

namespace {

/// One Vec3 property of a transform, by its getter and setter: the position, scale and rotation
/// tweens differ only in which property they read and write. The accessors are template
/// arguments, so each closure holds the transform pointer alone and stays in the function's own
/// storage (no heap block per tween).
template <Vec3 (Transform::*Get)() const, void (Transform::*Set)(Vec3)>
struct Vec3Property {
    static std::function<Vec4()> Getter(Transform& transform) {
        Transform* t = &transform;
        return [t] { return detail::ToVec4((t->*Get)()); };
    }
    static std::function<void(const Vec4&)> Setter(Transform& transform) {
        Transform* t = &transform;
        return [t](const Vec4& v) { (t->*Set)(detail::FromVec4<Vec3>(v)); };
    }
};

using WorldPosition = Vec3Property<&Transform::GetPosition, &Transform::SetPosition>;
using LocalPosition = Vec3Property<&Transform::GetLocalPosition, &Transform::SetLocalPosition>;
using LocalScale = Vec3Property<&Transform::GetLocalScale, &Transform::SetLocalScale>;
using WorldEuler = Vec3Property<&Transform::GetEulerAngles, &Transform::SetEulerAngles>;
using LocalEuler = Vec3Property<&Transform::GetLocalEulerAngles, &Transform::SetLocalEulerAngles>;

}  // namespace

TweenHandle TweenManager::Move(Transform& transform, Vec3 end, float duration) {
    return TransformTween(transform, WorldPosition::Getter(transform), WorldPosition::Setter(transform),
                          detail::ToVec4(end), duration);
}

TweenHandle TweenManager::MoveLocal(Transform& transform, Vec3 end, float duration) {
    return TransformTween(transform, LocalPosition::Getter(transform), LocalPosition::Setter(transform),
                          detail::ToVec4(end), duration);
}

Sequence TweenManager::MovePath(Transform& transform, std::span<const Vec3> points, float duration) {
    Sequence seq = CreateSequence();
    seq.SetTarget(transform.GetSceneObject());
    // Durations split by the path's length as it stands now; each leg reads its start when it
    // begins, so the path still joins up if the object moved meanwhile.
    float total = 0;
    Vec3 prev = transform.GetPosition();
    for (Vec3 p : points) {
        total += Distance(prev, p);
        prev = p;
    }
    prev = transform.GetPosition();
    const float n = static_cast<float>(points.size());
    for (Vec3 p : points) {
        float leg = total > 0 ? duration * Distance(prev, p) / total : duration / n;
        seq.Append(Move(transform, p, leg).SetEase(Ease::Linear));
        prev = p;
    }
    return seq;
}

TweenHandle TweenManager::Scale(Transform& transform, Vec3 end, float duration) {
    return TransformTween(transform, LocalScale::Getter(transform), LocalScale::Setter(transform), detail::ToVec4(end),
                          duration);
}

TweenHandle TweenManager::RotationTween(Transform& transform, std::function<Vec4()> getter,
                                        std::function<void(const Vec4&)> setter, Vec3 euler, float duration,
                                        bool relative) {
    TweenHandle h = TransformTween(transform, std::move(getter), std::move(setter), detail::ToVec4(euler), duration);
    if (Record* r = Find(h)) {
        // To an end: the short way round each axis; by a delta: exactly the turn asked for.
        r->shortest_angles = !relative;
        r->relative = relative;
    }
    return h;
}

TweenHandle TweenManager::Rotate(Transform& transform, Vec3 end_euler, float duration) {
    return RotationTween(transform, WorldEuler::Getter(transform), WorldEuler::Setter(transform), end_euler, duration,
                         false);
}

TweenHandle TweenManager::RotateLocal(Transform& transform, Vec3 end_euler, float duration) {
    return RotationTween(transform, LocalEuler::Getter(transform), LocalEuler::Setter(transform), end_euler, duration,
                         false);
}

TweenHandle TweenManager::RotateBy(Transform& transform, Vec3 delta_euler, float duration) {
    return RotationTween(transform, LocalEuler::Getter(transform), LocalEuler::Setter(transform), delta_euler, duration,
                         true);
}

TweenHandle TweenManager::ShakePosition(Transform& transform, float duration, Vec3 strength, int vibrato,
                                        float randomness) {
    Record& r = Acquire(Kind::Shake, true);
    Transform* t = &transform;
    r.getter = [t] { return detail::ToVec4(t->GetLocalPosition()); };
    r.setter = [t](const Vec4& v) { t->SetLocalPosition(detail::FromVec4<Vec3>(v)); };
    r.duration = std::max(0.0f, duration);
    r.strength = strength;
    r.vibrato = std::max(1, vibrato);
    r.randomness = std::clamp(randomness, 0.0f, 180.0f);
    r.segments = std::max(2, static_cast<int>(std::lround(static_cast<float>(r.vibrato) * r.duration)));
    r.has_target = true;
    r.target.Reset(&transform.GetSceneObject());
    return HandleOf(r);
}

TweenHandle TweenManager::ShakePosition(Transform& transform, float duration, float strength, int vibrato,
                                        float randomness) {
    return ShakePosition(transform, duration, Vec3::One() * strength, vibrato, randomness);
}

TweenHandle TweenManager::Punch(Transform& transform, std::function<Vec4()> getter,
                                std::function<void(const Vec4&)> setter, Vec3 punch, float duration, int vibrato,
                                float elasticity) {
    Record& r = Acquire(Kind::Punch, true);
    r.getter = std::move(getter);
    r.setter = std::move(setter);
    r.to = detail::ToVec4(punch);
    r.duration = std::max(0.0f, duration);
    r.vibrato = std::max(0, vibrato);
    r.randomness = Clamp01(elasticity);
    r.has_target = true;
    r.target.Reset(&transform.GetSceneObject());
    return HandleOf(r);
}

TweenHandle TweenManager::PunchScale(Transform& transform, Vec3 punch, float duration, int vibrato, float elasticity) {
    return Punch(transform, LocalScale::Getter(transform), LocalScale::Setter(transform), punch, duration, vibrato,
                 elasticity);
}

TweenHandle TweenManager::PunchPosition(Transform& transform, Vec3 punch, float duration, int vibrato,
                                        float elasticity) {
    return Punch(transform, LocalPosition::Getter(transform), LocalPosition::Setter(transform), punch, duration,
                 vibrato, elasticity);
}

Sequence TweenManager::CreateSequence() {
    Record& r = Acquire(Kind::Sequence, true);
    return Sequence(slots_.Handle(r.index));
}

void TweenManager::InsertChild(Record& seq, uint32_t index, double start) {
    const Record::Child child{index, start};
    // In start order (ties in the order added): evaluation and callbacks follow the timeline.
    auto at = std::upper_bound(seq.children.begin(), seq.children.end(), child.start,
                               [](double start, const Record::Child& c) { return start < c.start; });
    seq.children.insert(at, child);
}

void TweenManager::AddToSequence(const Sequence& seq, const TweenHandle& tween, AddMode mode, float at) {
    Record* s = Find(seq);
    Record* c = Find(tween);
    if (!s || s->kind != Kind::Sequence || !c) return;
    if (s->started || !s->top_level) {
        ctx_.log.Error("Tween: a sequence takes new tweens only before it plays and before it is nested");
        return;
    }
    if (c == s || !c->top_level) {
        ctx_.log.Error("Tween: that tween is already in a sequence");
        return;
    }
    if (c->loops < 0) {
        ctx_.log.Error("Tween: a tween with infinite loops plays once inside a sequence");
        c->loops = 1;
    }
    double start = mode == AddMode::Append ? s->duration : mode == AddMode::Join ? s->last_start : std::max(0.0f, at);
    InsertChild(*s, c->index, start);
    s->last_start = start;
    s->duration = std::max(s->duration, static_cast<float>(start + Span(*c)));
    c->top_level = false;
    ++stale_;  // its entry in active_ goes at the next compaction
}

void TweenManager::AddCallback(const Sequence& seq, std::function<void()> callback, float at, bool append) {
    Record* s = Find(seq);
    if (!s || s->kind != Kind::Sequence) return;
    if (s->started || !s->top_level) {
        ctx_.log.Error("Tween: a sequence takes new tweens only before it plays and before it is nested");
        return;
    }
    Record& c = Acquire(Kind::Callback, false);
    c.callback = std::move(callback);
    double start = append ? s->duration : std::max(0.0f, at);
    InsertChild(*s, c.index, start);
    s->duration = std::max(s->duration, static_cast<float>(start));
}

// --- the manager: the frame ------------------------------------------------------------------

void TweenManager::Update(float scaled_dt, float unscaled_dt) {
    if (busy_ > 0) {
        assert(false && "TweenManager::Update called from a tween callback");
        return;
    }
    ++busy_;
    const int frame = ctx_.time.GetFrameCount();
    // Indexed over the tweens present at the start: callbacks may add tweens (appended, first
    // played next frame) or kill any (marked dead, released at the compaction below).
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        Record& r = *records_[active_[i]];
        if (r.state != Record::State::Live || !r.top_level || r.created_frame == frame) continue;
        if (TargetLost(r)) {
            MarkDead(r);
            continue;
        }
        const float dt = r.ignore_time_scale ? unscaled_dt : scaled_dt;
        if (dt <= 0) continue;
        r.elapsed += dt;
        Evaluate(r, r.elapsed, true);
        if (r.state == Record::State::Live && (r.completed || TargetLost(r))) MarkDead(r);
    }
    --busy_;
    Compact();
}

void TweenManager::KillHandle(const TweenHandle& handle, bool complete) {
    Record* r = Find(handle);
    if (!r || !r->top_level) return;
    if (complete && r->completing) return;  // its callbacks asked again: the outer call ends it
    if (complete && !TargetLost(*r)) {
        ++busy_;
        r->completing = true;
        if (r->loops < 0) r->loops = 1;  // an endless tween completes at the end of a loop
        Evaluate(*r, Span(*r), true);
        r->completing = false;
        --busy_;
    }
    MarkDead(*r);
    Compact();
}

void TweenManager::PostUpdate(float dt) { Update(dt, ctx_.time.GetUnscaledDeltaTime()); }

void TweenManager::KillAll() {
    ++busy_;
    for (size_t i = 0; i < active_.size(); ++i) MarkDead(*records_[active_[i]]);
    --busy_;
    Compact();
}

int TweenManager::KillAllOf(const Object& target, bool complete) {
    const Ref<Object> ref(const_cast<Object*>(&target));
    int count = 0;
    ++busy_;
    for (size_t i = 0; i < active_.size(); ++i) {
        Record& r = *records_[active_[i]];
        if (r.state != Record::State::Live || !r.top_level || !r.has_target || !(r.target == ref)) continue;
        KillHandle(HandleOf(r), complete);
        ++count;
    }
    --busy_;
    Compact();
    return count;
}

size_t TweenManager::ActiveCount() const {
    size_t count = 0;
    for (uint32_t index : active_) {
        const Record& r = *records_[index];
        if (r.state == Record::State::Live && r.top_level) ++count;
    }
    return count;
}

bool TweenManager::TargetLost(const Record& r) const { return r.has_target && !r.target.Get(); }

double TweenManager::Span(const Record& r) const {
    if (r.loops < 0) return std::numeric_limits<double>::infinity();
    return static_cast<double>(r.delay) + static_cast<double>(r.duration) * std::max(1, r.loops);
}

TweenManager::Position TweenManager::Locate(const Record& r, double p) const {
    Position pos;
    const int loops = r.loops < 0 ? -1 : std::max(1, r.loops);
    const double d = r.duration;
    double in_loop;  // seconds into the current loop
    if (d <= 0) {
        pos.loop = loops < 0 ? 0 : loops - 1;
        in_loop = 0;
        pos.finished = loops > 0;
    } else if (loops > 0 && p >= d * loops - kTimeTolerance) {
        pos.loop = loops - 1;
        in_loop = d;
        pos.finished = true;
    } else {
        pos.loop = static_cast<long long>(std::floor(p / d));
        in_loop = p - static_cast<double>(pos.loop) * d;
    }
    const bool backward = r.loop_type == LoopType::Yoyo && (pos.loop & 1);
    const double frac = d > 0 ? in_loop / d : 1.0;
    pos.x = static_cast<float>(backward ? 1.0 - frac : frac);
    pos.local = backward ? d - in_loop : in_loop;
    if (d <= 0) pos.local = 0;
    return pos;
}

void TweenManager::Evaluate(Record& r, double time, bool forward) {
    // A lost target's tween applies nothing: its setter may reach into the freed object.
    if (TargetLost(r)) return;
    double p = time - r.delay;
    if (p < 0 && p > -kTimeTolerance) p = 0;
    if (r.kind == Kind::Callback) {
        // Reaching its time going backwards re-arms it for the next forward pass (yoyo, restart).
        if (p < 0 || (!forward && p <= 0)) {
            r.fired = false;
            r.completed = false;
            return;
        }
        if (!r.fired && forward) {
            r.fired = true;
            if (r.callback) {
                r.callback();
                if (r.state != Record::State::Live) return;
            }
        }
        Finish(r, r.fired, forward);
        return;
    }
    if (r.kind == Kind::Sequence) {
        EvaluateSequence(r, p, forward);
        return;
    }
    if (p < 0) {
        // Before its start inside a rewound sequence: back to the start values.
        if (r.started) Apply(r, 0.0f);
        r.completed = false;
        return;
    }
    if (!r.started) {
        Capture(r);
        r.started = true;
    }
    const Position pos = Locate(r, p);
    Apply(r, EaseValue(r.ease, pos.x));
    if (r.state != Record::State::Live) return;
    if (r.on_update) {
        r.on_update();
        if (r.state != Record::State::Live) return;
    }
    Finish(r, pos.finished, forward);
}

void TweenManager::EvaluateSequence(Record& r, double p, bool forward) {
    if (p < 0) {
        if (r.started) SequenceGoto(r, -1.0);
        r.completed = false;
        return;
    }
    const bool was_started = r.started;
    r.started = true;
    const Position pos = Locate(r, p);
    if (was_started && pos.loop > r.last_loop) {
        // Close the loop it left in that loop's direction, so nothing in its tail is skipped,
        // then rewind for a restart.
        const bool left_backward = r.loop_type == LoopType::Yoyo && (r.last_loop & 1);
        SequenceGoto(r, left_backward ? 0.0 : static_cast<double>(r.duration));
        if (r.state != Record::State::Live) return;
        if (r.loop_type == LoopType::Restart) {
            SequenceGoto(r, -1.0);
            if (r.state != Record::State::Live) return;
        }
    }
    r.last_loop = pos.loop;
    SequenceGoto(r, r.ease == Ease::Linear ? pos.local : static_cast<double>(EaseValue(r.ease, pos.x)) * r.duration);
    if (r.state != Record::State::Live) return;
    if (r.on_update) {
        r.on_update();
        if (r.state != Record::State::Live) return;
    }
    Finish(r, pos.finished, forward);
}

void TweenManager::SequenceGoto(Record& r, double t) {
    // Every member is set each time, so the order decides which wins where several drive one
    // value. Members not reached yet go first, latest first, so the earliest one's start value
    // stands; then the rest in time order, so the member nearest the playhead goes last.
    const bool forward = t >= r.last_time;
    r.last_time = t;
    const size_t n = r.children.size();
    for (size_t k = n; k-- > 0;) {
        const Record::Child c = r.children[k];
        Record& m = *records_[c.index];
        if (t - c.start >= m.delay) continue;
        Evaluate(m, t - c.start, forward);
        if (r.state != Record::State::Live) return;
    }
    for (size_t k = 0; k < n; ++k) {
        const Record::Child c = r.children[k];
        Record& m = *records_[c.index];
        if (t - c.start < m.delay) continue;
        Evaluate(m, t - c.start, forward);
        if (r.state != Record::State::Live) return;
    }
}

void TweenManager::Capture(Record& r) {
    if (r.getter) r.from = r.getter();
    if (r.relative) r.to = Add(r.from, r.to);
    if (r.shortest_angles) {
        r.from.x = r.to.x - WrapAngle(r.to.x - r.from.x);
        r.from.y = r.to.y - WrapAngle(r.to.y - r.from.y);
        r.from.z = r.to.z - WrapAngle(r.to.z - r.from.z);
    }
    r.segment = -1;
}

void TweenManager::Apply(Record& r, float x) {
    Vec4 v;
    switch (r.kind) {
        case Kind::Value: v = Mix(r.from, r.to, x); break;
        case Kind::Punch: v = Add(r.from, Scaled(r.to, PunchCurve(x, r.vibrato, r.randomness))); break;
        case Kind::Shake: v = Add(r.from, detail::ToVec4(ShakeOffset(r, x))); break;
        default: return;
    }
    if (r.setter) r.setter(v);
}

Vec3 TweenManager::ShakeOffset(Record& r, float x) {
    x = Clamp01(x);
    if (x >= 1.0f || x <= 0.0f) {
        r.segment = -1;  // at rest; a replay draws a fresh shake
        return {};
    }
    const int n = r.segments;
    const float s = x * static_cast<float>(n);
    const int seg = std::min(static_cast<int>(s), n - 1);
    if (r.segment < 0 || seg < r.segment) {
        r.segment = 0;
        r.seg_from = {};
        r.last_dir = {};
        r.seg_to = NextShakeOffset(r, 1);
    }
    // A long frame may cross several moves: draw each, so the same seed gives the same shake.
    while (r.segment < seg) {
        ++r.segment;
        r.seg_from = r.seg_to;
        r.seg_to = r.segment == n - 1 ? Vec3{} : NextShakeOffset(r, r.segment + 1);
    }
    const float local = s - static_cast<float>(seg);
    return r.seg_from + (r.seg_to - r.seg_from) * local;
}

Vec3 TweenManager::NextShakeOffset(Record& r, int segment) {
    Vec3 dir;
    if (r.last_dir.SqrLength() == 0.0f) {
        dir = ctx_.random.OnUnitSphere();
    } else {
        Vec3 axis = Cross(r.last_dir, ctx_.random.OnUnitSphere()).Normalized();
        if (axis.SqrLength() == 0.0f) axis = Cross(r.last_dir, Vec3::Up()).Normalized();
        if (axis.SqrLength() == 0.0f) axis = Vec3::Right();
        dir = Quat::AngleAxis(ctx_.random.Range(-r.randomness, r.randomness), axis) * (-r.last_dir);
    }
    // Keep to the axes the strength allows (a 2D shake stays in its plane).
    Vec3 planar{r.strength.x != 0 ? dir.x : 0, r.strength.y != 0 ? dir.y : 0, r.strength.z != 0 ? dir.z : 0};
    if (planar.SqrLength() > 1e-6f) dir = planar.Normalized();
    r.last_dir = dir;
    const float fade = 1.0f - static_cast<float>(segment) / static_cast<float>(r.segments);
    return engine::Scale(dir, r.strength) * fade;
}

void TweenManager::Finish(Record& r, bool finished, bool forward) {
    if (!finished) {
        r.completed = false;
        return;
    }
    if (!forward || r.completed) return;
    r.completed = true;
    if (r.on_complete) r.on_complete();
}

// --- the manager: release --------------------------------------------------------------------

void TweenManager::MarkDead(Record& r) {
    if (r.state != Record::State::Live) return;
    r.state = Record::State::Dead;
    slots_.Retire(r.index);
    if (r.top_level) ++stale_;
    for (const Record::Child& c : r.children) MarkDead(*records_[c.index]);
}

void TweenManager::Release(uint32_t index) {
    Record& r = *records_[index];
    for (size_t i = 0; i < r.children.size(); ++i) Release(r.children[i].index);
    // The callbacks die after the record is reset and back in the pool: their captures'
    // destructors may create tweens, which may take this very record.
    std::function<Vec4()> getter = std::move(r.getter);
    std::function<void(const Vec4&)> setter = std::move(r.setter);
    std::function<void()> callback = std::move(r.callback);
    std::function<void()> on_complete = std::move(r.on_complete);
    std::function<void()> on_update = std::move(r.on_update);
    std::vector<Record::Child> children = std::move(r.children);
    children.clear();
    r = Record{};
    r.manager = this;
    r.index = index;
    r.children = std::move(children);  // keeps its capacity for the next sequence
    slots_.Free(index);
}

void TweenManager::Compact() {
    if (busy_ > 0 || stale_ == 0) return;
    ++busy_;
    stale_ = 0;
    // First the list, then the releases: a released callback's destructor may create or kill
    // tweens, and must find active_ consistent.
    size_t out = 0;
    for (uint32_t index : active_) {
        const Record& r = *records_[index];
        if (!r.top_level) continue;  // inside a sequence (or released with one): not listed
        if (r.state == Record::State::Live) active_[out++] = index;
        else if (r.state == Record::State::Dead) releasing_.push_back(index);
    }
    active_.resize(out);
    for (uint32_t index : releasing_) Release(index);
    releasing_.clear();
    --busy_;
}

}  // namespace engine
