// The routine runner: pooled routine records, the per-frame resume pass, stops by handle and by
// owner, and the frame stack that nested routines run on.
#include "engine/routine/Routine.h"

#include <cassert>
#include <exception>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SA_POISON(p, n) ((void)(p), (void)(n))
#define SA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// ---- coroutine frames ------------------------------------------------------------------------

namespace {
constexpr std::size_t kFrameStep = 64;
constexpr std::size_t kFrameClasses = RoutineFramePoolMaxBytes / kFrameStep;
struct FreeFrame {
    FreeFrame* next;
};
// Plain pointers (no destructor): a frame freed during the thread's exit still finds its list.
thread_local FreeFrame* t_free_frames[kFrameClasses] = {};
thread_local RoutineFramePoolStats t_frame_stats;

/// 1-based size class of a frame, 0 when it is too large to pool.
std::size_t FrameClass(std::size_t size) {
    const std::size_t c = (size + kFrameStep - 1) / kFrameStep;
    return c >= 1 && c <= kFrameClasses ? c : 0;
}
}  // namespace

RoutineFramePoolStats GetRoutineFramePoolStats() { return t_frame_stats; }

void* RoutinePromise::operator new(std::size_t size) {
    const std::size_t c = FrameClass(size);
    if (c == 0) {
        ++t_frame_stats.from_heap;
        return ::operator new(size);
    }
    if (FreeFrame* f = t_free_frames[c - 1]) {
        SA_UNPOISON(f, c * kFrameStep);
        t_free_frames[c - 1] = f->next;
        ++t_frame_stats.reused;
        return f;
    }
    ++t_frame_stats.from_heap;
    return ::operator new(c* kFrameStep);
}

void RoutinePromise::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = FrameClass(size);
    if (c == 0) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    f->next = t_free_frames[c - 1];
    t_free_frames[c - 1] = f;
    // A pooled frame is off limits until reused, as a freed one would be.
    SA_POISON(reinterpret_cast<char*>(f) + sizeof(FreeFrame), c * kFrameStep - sizeof(FreeFrame));
}

namespace detail {

/// One started routine: its stack of coroutine frames (nested routines push theirs), its owner
/// and what it waits for. Pooled by the runner; a stop retires its slot so handles go inert.
struct RoutineRecord {
    enum class State : uint8_t { Free, Live, Dead };

    RoutineRunner* runner = nullptr;
    uint32_t index = 0;  // its slot in the runner's pool
    State state = State::Free;
    bool running = false;  // on the call stack: its frames are destroyed once it suspends
    bool failed = false;   // an exception escaped; logged already
    Component* owner = nullptr;
    Ref<Component> owner_ref;
    std::vector<RoutineFrame> frames;  // [0] the started routine ... back() the innermost

    WaitKind wait = WaitKind::None;
    int wait_frame = -1;  // frame the wait began in: it is not tested in that frame
    float wait_left = 0;  // seconds
    bool (*until)(void*) = nullptr;
    void* until_arg = nullptr;
    bool until_expected = true;
    RoutineHandle awaited;
};

namespace {

RoutineRecord& RecordOf(RoutinePromise& promise) {
    assert(promise.record && "routine waited outside a runner");
    return *promise.record;
}

void Stamp(RoutineRecord& rec, WaitKind kind) {
    rec.wait = kind;
    rec.wait_frame = rec.runner->Context().time.GetFrameCount();
}

}  // namespace

void BeginWait(RoutinePromise& promise, WaitKind kind, float seconds) {
    RoutineRecord& rec = RecordOf(promise);
    Stamp(rec, kind);
    rec.wait_left = seconds;
}

void BeginWaitUntil(RoutinePromise& promise, bool (*test)(void*), void* arg, bool expected) {
    RoutineRecord& rec = RecordOf(promise);
    Stamp(rec, WaitKind::Until);
    rec.until = test;
    rec.until_arg = arg;
    rec.until_expected = expected;
}

void BeginWaitRoutine(RoutinePromise& promise, const RoutineHandle& awaited) {
    RoutineRecord& rec = RecordOf(promise);
    Stamp(rec, WaitKind::Routine);
    rec.awaited = awaited;
}

coro::coroutine_handle<> EnterChild(RoutineFrame parent, RoutineFrame child) {
    RoutineRecord& rec = RecordOf(parent.promise());
    child.promise().record = &rec;
    try {
        rec.frames.push_back(child);
    } catch (...) {
        child.destroy();
        throw;
    }
    return child;
}

coro::coroutine_handle<> LeaveFrame(RoutineFrame finished) noexcept {
    RoutineRecord& rec = RecordOf(finished.promise());
    // A failed routine keeps its frames: the runner tears the whole stack down.
    if (rec.failed) return coro::noop_coroutine();
    assert(!rec.frames.empty() && rec.frames.back() == finished);
    rec.frames.pop_back();
    finished.destroy();
    // Stopped while this frame ran: the awaiting frames must not continue.
    if (rec.frames.empty() || rec.state != RoutineRecord::State::Live) return coro::noop_coroutine();
    return rec.frames.back();
}

}  // namespace detail

using detail::RoutineRecord;
using detail::WaitKind;

void RoutinePromise::unhandled_exception() noexcept {
    RoutineRecord& rec = detail::RecordOf(*this);
    rec.failed = true;
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    rec.runner->ReportException(rec, what);
}

// --- handles ---------------------------------------------------------------------------------

void RoutineHandle::Stop() const {
    // A live slot resolves to its record, and the record knows its runner.
    if (auto* rec = static_cast<RoutineRecord*>(slot_.Get())) rec->runner->Stop(*this);
}

RoutineHandle StartRoutine(Component& owner, Routine routine) {
    return owner.GetEngine().Get<RoutineRunner>().Start(owner, std::move(routine));
}

void StopRoutine(const RoutineHandle& handle) { handle.Stop(); }

void StopAllRoutines(const Component& owner) { owner.GetEngine().Get<RoutineRunner>().StopAllOwnedBy(&owner); }

// --- the runner ------------------------------------------------------------------------------

RoutineRunner::RoutineRunner(EngineContext& ctx) : ctx_(ctx) {
    records_.reserve(64);
    records_.resize(1);  // slot numbers start at 1
    active_.reserve(64);
}

RoutineRunner::~RoutineRunner() {
    assert(busy_ == 0 && "runner destroyed from inside a routine");
    StopAll();
}

RoutineHandle RoutineRunner::Start(Component& owner, Routine routine) {
    const SceneObject& object = owner.GetSceneObject();
    if (!object.GetActiveInHierarchy() || !object.GetScene().IsRunning()) {
        ctx_.log.Error("Routine not started: " + std::string(owner.TypeName()) + " on '" + object.GetName() +
                       "' is not on an active object");
        return {};
    }
    return Launch(&owner, std::move(routine));
}

RoutineHandle RoutineRunner::Start(Routine routine) { return Launch(nullptr, std::move(routine)); }

RoutineHandle RoutineRunner::Launch(Component* owner, Routine routine) {
    if (!routine.IsValid()) return {};
    Compact();
    const uint32_t index = slots_.Allocate();
    if (index >= records_.size()) records_.resize(index + 1);
    if (!records_[index]) {
        records_[index] = std::make_unique<RoutineRecord>();
        records_[index]->runner = this;
        records_[index]->index = index;
        records_[index]->frames.reserve(4);
    }
    RoutineRecord& rec = *records_[index];
    assert(rec.state == RoutineRecord::State::Free && rec.frames.empty());
    slots_.Set(index, &rec);
    rec.state = RoutineRecord::State::Live;
    rec.failed = false;
    rec.owner = owner;
    rec.owner_ref.Reset(owner);
    rec.wait = WaitKind::None;
    rec.wait_frame = -1;
    detail::RoutineFrame frame = routine.Release();
    frame.promise().record = &rec;
    rec.frames.push_back(frame);
    active_.push_back(index);
    ++live_;
    RoutineHandle handle(slots_.Handle(index));
    Resume(rec);
    return handle;
}

void RoutineRunner::Resume(RoutineRecord& rec) {
    assert(!rec.running && !rec.frames.empty());
    rec.wait = WaitKind::None;
    rec.running = true;
    ++busy_;
    rec.frames.back().resume();
    --busy_;
    rec.running = false;
    if (rec.state == RoutineRecord::State::Dead) {
        // Stopped while it ran (by itself, another routine, or its object's deactivation).
        while (!rec.frames.empty()) {
            detail::RoutineFrame f = rec.frames.back();
            rec.frames.pop_back();
            f.destroy();
        }
    } else if (rec.failed || rec.frames.empty()) {
        Kill(rec);
    }
}

void RoutineRunner::Kill(RoutineRecord& rec) {
    if (rec.state != RoutineRecord::State::Live) return;
    rec.state = RoutineRecord::State::Dead;
    slots_.Retire(rec.index);
    --live_;
    ++dead_;
    if (rec.running) return;  // Resume tears the frames down once the routine suspends
    // Innermost first: a frame's locals may refer to what its caller's frame holds. Popped
    // before destroy, so a destructor that reaches the runner sees a consistent stack.
    while (!rec.frames.empty()) {
        detail::RoutineFrame f = rec.frames.back();
        rec.frames.pop_back();
        f.destroy();
    }
}

void RoutineRunner::Stop(const RoutineHandle& handle) {
    if (RoutineRecord* rec = Find(handle)) Kill(*rec);
}

bool RoutineRunner::IsRunning(const RoutineHandle& handle) const { return Find(handle) != nullptr; }

RoutineRecord* RoutineRunner::Find(const RoutineHandle& handle) const {
    RoutineRecord* rec = slots_.Get(handle.slot_);
    assert(!rec || rec->state == RoutineRecord::State::Live);
    return rec;
}

bool RoutineRunner::WaitOver(RoutineRecord& rec, float dt, float unscaled_dt) {
    // Float countdowns drift by a few ulps over a run of equal deltas; the tolerance keeps a
    // 0.5 s wait at 0.1 s frames from slipping to a sixth frame.
    constexpr float kTolerance = 1e-5f;
    switch (rec.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame: return true;
        case WaitKind::Seconds: rec.wait_left -= dt; return rec.wait_left <= kTolerance;
        case WaitKind::SecondsRealtime: rec.wait_left -= unscaled_dt; return rec.wait_left <= kTolerance;
        case WaitKind::Until: try { return rec.until(rec.until_arg) == rec.until_expected;
            } catch (const std::exception& e) {
                ReportException(rec, e.what());
            } catch (...) {
                ReportException(rec, "unknown exception");
            }
            Kill(rec);
            return false;
        case WaitKind::Routine: return !rec.awaited.IsRunning();
    }
    return true;
}

void RoutineRunner::ResumeAll() {
    if (busy_ > 0) {
        assert(false && "ResumeAll called from inside a routine");
        return;
    }
    ++busy_;
    const int frame = ctx_.time.GetFrameCount();
    const float dt = ctx_.time.GetDeltaTime();
    const float unscaled_dt = ctx_.time.GetUnscaledDeltaTime();
    // Indexed over the records present at the start: routines may start others (appended) or
    // stop any (marked dead, removed below) while this loop runs.
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineRecord& rec = *records_[active_[i]];
        if (rec.state != RoutineRecord::State::Live || rec.running) continue;
        // The engine stops routines when their owner goes; this catches an owner freed
        // without that call, before its predicate or body can touch freed memory.
        if (rec.owner && !rec.owner_ref.Get()) {
            Kill(rec);
            continue;
        }
        if (rec.wait_frame == frame) continue;
        if (!WaitOver(rec, dt, unscaled_dt) || rec.state != RoutineRecord::State::Live) continue;
        Resume(rec);
    }
    --busy_;
    Compact();
}

void RoutineRunner::StopAllOwnedBy(const Component* owner) {
    if (!owner || live_ == 0) return;
    ++busy_;
    for (size_t i = 0; i < active_.size(); ++i) {
        RoutineRecord& rec = *records_[active_[i]];
        if (rec.state == RoutineRecord::State::Live && rec.owner == owner) Kill(rec);
    }
    --busy_;
}

void RoutineRunner::OnObjectDeactivated(SceneObject& object) {
    for (const auto& c : object.Components()) StopAllOwnedBy(c.get());
}

void RoutineRunner::StopAll() {
    ++busy_;
    // A frame's destructor may start a new routine; the index loop stops that one as well.
    for (size_t i = 0; i < active_.size(); ++i) Kill(*records_[active_[i]]);
    --busy_;
    Compact();
}

void RoutineRunner::Compact() {
    if (busy_ > 0 || dead_ == 0) return;
    size_t out = 0;
    for (uint32_t index : active_) {
        RoutineRecord& rec = *records_[index];
        if (rec.state == RoutineRecord::State::Dead) {
            assert(rec.frames.empty());
            rec.state = RoutineRecord::State::Free;
            rec.owner = nullptr;
            rec.owner_ref.Reset();
            rec.awaited = {};
            slots_.Free(index);
        } else {
            active_[out++] = index;
        }
    }
    active_.resize(out);
    dead_ = 0;
}

void RoutineRunner::ReportException(RoutineRecord& rec, const std::string& what) {
    Component* owner = rec.owner_ref.Get();
    std::string who = owner ? std::string(owner->TypeName()) : std::string("(no owner)");
    ctx_.log.Error("Routine of " + who + " stopped by an exception: " + what);
}

}  // namespace engine
