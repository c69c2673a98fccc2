// Routines: C++20 coroutines that run over several frames on behalf of a component, the waits
// they await, and the runner that resumes them once per frame after the Update stage.
//
//     engine::Routine CDoor::Open() {
//         co_await engine::WaitSeconds(0.5f);          // scaled game time
//         co_await Slide();                            // a nested routine, run to its end
//         co_await engine::WaitUntil([this] { return closed_; });
//     }
//     handle_ = engine::StartRoutine(*this, Open());  // runs up to its first wait at once
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "engine/routine/Coroutine.h"

#include "engine/core/SlotPool.h"
#include "engine/scene/EngineSystem.h"

namespace engine {

struct EngineContext;
class Component;
class RoutineRunner;
class RoutineHandle;
struct RoutinePromise;

namespace detail {
struct RoutineRecord;
enum class WaitKind : uint8_t { None, NextFrame, Seconds, SecondsRealtime, Until, Routine };
using RoutineFrame = coro::coroutine_handle<RoutinePromise>;
// Bookkeeping the awaiters hand to the runner; defined with the runner.
void BeginWait(RoutinePromise& promise, WaitKind kind, float seconds);
void BeginWaitUntil(RoutinePromise& promise, bool (*test)(void*), void* arg, bool expected);
void BeginWaitRoutine(RoutinePromise& promise, const RoutineHandle& awaited);
coro::coroutine_handle<> EnterChild(RoutineFrame parent, RoutineFrame child);
coro::coroutine_handle<> LeaveFrame(RoutineFrame finished) noexcept;
}  // namespace detail

/// Weak handle to a started routine: a slot of its runner's pool. Copyable; stopping or
/// finishing the routine leaves every copy inert (IsRunning false, Stop a no-op), also after
/// the runner is gone. Awaiting it waits until the routine has ended.
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool IsRunning() const { return slot_.Get() != nullptr; }
    /// Same as StopRoutine(*this).
    void Stop() const;
    bool operator==(const RoutineHandle&) const = default;

    struct Awaiter {
        SlotHandle awaited;
        bool await_ready() const noexcept { return awaited.Get() == nullptr; }
        void await_suspend(detail::RoutineFrame h) const {
            detail::BeginWaitRoutine(h.promise(), RoutineHandle(awaited));
        }
        void await_resume() const noexcept {}
    };
    /// Resumes the awaiting routine in the first runner pass after this one has ended.
    Awaiter operator co_await() const noexcept { return {slot_}; }

private:
    friend class RoutineRunner;
    explicit RoutineHandle(SlotHandle slot) : slot_(std::move(slot)) {}
    SlotHandle slot_;
};

/// The coroutine return type. A Routine is inert until started on a runner or awaited by a
/// running routine; dropping an unstarted Routine frees its frame without running it.
class [[nodiscard]] Routine {
public:
    using promise_type = RoutinePromise;

    Routine() = default;
    Routine(Routine&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    /// false once moved from, started or awaited
    bool IsValid() const { return static_cast<bool>(frame_); }

    /// `co_await sub()`: runs the nested routine at once, inside the awaiting one (same owner,
    /// same handle), and continues the awaiting routine in the frame the nested one ends.
    struct Awaiter {
        detail::RoutineFrame child;
        Awaiter(Awaiter&& o) noexcept : child(std::exchange(o.child, {})) {}
        explicit Awaiter(detail::RoutineFrame c) : child(c) {}
        ~Awaiter() {
            if (child) child.destroy();
        }
        bool await_ready() const noexcept { return !child; }
        coro::coroutine_handle<> await_suspend(detail::RoutineFrame parent) {
            return detail::EnterChild(parent, std::exchange(child, {}));
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && noexcept { return Awaiter{std::exchange(frame_, {})}; }

private:
    friend struct RoutinePromise;
    friend class RoutineRunner;
    explicit Routine(detail::RoutineFrame frame) : frame_(frame) {}
    detail::RoutineFrame Release() { return std::exchange(frame_, {}); }
    void Reset() {
        if (frame_) frame_.destroy();
        frame_ = {};
    }
    detail::RoutineFrame frame_;
};

/// Where coroutine frames come from: frames up to RoutineFramePoolMaxBytes are kept on free lists
/// by size (64-byte steps) when they end and handed to the next routine of that size, so steady
/// play starts routines without touching the heap. Per thread; the memory is kept until exit.
inline constexpr std::size_t RoutineFramePoolMaxBytes = 2048;
struct RoutineFramePoolStats {
    long from_heap = 0;  ///< frames the heap gave (first use of a size, or larger than the limit)
    long reused = 0;     ///< frames taken from a free list
};
/// This thread's counts so far.
RoutineFramePoolStats GetRoutineFramePoolStats();

struct RoutinePromise {
    detail::RoutineRecord* record = nullptr;  // set when started or awaited

    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;

    Routine get_return_object() noexcept { return Routine{detail::RoutineFrame::from_promise(*this)}; }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        coro::coroutine_handle<> await_suspend(detail::RoutineFrame h) const noexcept { return detail::LeaveFrame(h); }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    /// Logs the error with the owner's type name and stops the whole routine.
    void unhandled_exception() noexcept;
};

// --- waits -------------------------------------------------------------------------------

/// Resumes in the next frame's runner pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineFrame h) const { detail::BeginWait(h.promise(), detail::WaitKind::NextFrame, 0); }
    void await_resume() const noexcept {}
};

/// Waits `seconds` of scaled game time, counted from the next frame; stands still while the
/// time scale is 0. Always suspends for at least one frame (0 or less acts as NextFrame).
struct WaitSeconds {
    explicit WaitSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineFrame h) const {
        detail::BeginWait(h.promise(), detail::WaitKind::Seconds, seconds);
    }
    void await_resume() const noexcept {}
};

/// Waits `seconds` of unscaled time (menus while the game is paused). Same rules as WaitSeconds.
struct WaitSecondsRealtime {
    explicit WaitSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineFrame h) const {
        detail::BeginWait(h.promise(), detail::WaitKind::SecondsRealtime, seconds);
    }
    void await_resume() const noexcept {}
};

/// Waits until `predicate()` is true: tested at once (true: no suspension), then once per
/// runner pass from the next frame. The predicate lives in the routine's frame, so waiting
/// allocates nothing. A predicate that throws stops the routine like a throwing routine.
template <class F>
class WaitUntil {
public:
    explicit WaitUntil(F predicate) : predicate_(std::move(predicate)) {}
    bool await_ready() { return static_cast<bool>(predicate_()); }
    void await_suspend(detail::RoutineFrame h) { detail::BeginWaitUntil(h.promise(), &Test, &predicate_, true); }
    void await_resume() const noexcept {}

private:
    static bool Test(void* p) { return static_cast<bool>((*static_cast<F*>(p))()); }
    F predicate_;
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;

/// Waits while `predicate()` is true; the mirror of WaitUntil.
template <class F>
class WaitWhile {
public:
    explicit WaitWhile(F predicate) : predicate_(std::move(predicate)) {}
    bool await_ready() { return !static_cast<bool>(predicate_()); }
    void await_suspend(detail::RoutineFrame h) { detail::BeginWaitUntil(h.promise(), &Test, &predicate_, false); }
    void await_resume() const noexcept {}

private:
    static bool Test(void* p) { return static_cast<bool>((*static_cast<F*>(p))()); }
    F predicate_;
};
template <class F>
WaitWhile(F) -> WaitWhile<F>;

// --- the runner ----------------------------------------------------------------------------

/// Owns every started routine. Records are pooled, so starting costs the coroutine frame only
/// and a steady frame allocates nothing. Starting and stopping is safe at any time, including
/// from inside a routine while the runner is resuming.
class RoutineRunner final : public IEngineSystem {
public:
    explicit RoutineRunner(EngineContext& ctx);
    ~RoutineRunner() override;
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    /// Starts `routine` for `owner` and runs it up to its first suspension. Refused (error line,
    /// inert handle) when the owner's object is inactive, as the engine would stop it at once.
    RoutineHandle Start(Component& owner, Routine routine);
    /// A routine with no owner: it ends by itself, by handle, or at StopAll.
    RoutineHandle Start(Routine routine);
    void Stop(const RoutineHandle& handle);
    bool IsRunning(const RoutineHandle& handle) const;

    /// Resumes every routine whose wait is over. Routines started during the pass first run
    /// in the next one; waits begun in a frame count from the next frame.
    void ResumeAll();
    /// Stops the owner's routines (its object was deactivated, or it is being destroyed).
    void StopAllOwnedBy(const Component* owner);
    void StopAll();
    /// routines started and not yet ended or stopped
    size_t ActiveCount() const { return live_; }
    /// records ever allocated (diagnostics: stays flat when routines come and go)
    size_t PoolSize() const { return slots_.Capacity(); }

    const EngineContext& Context() const { return ctx_; }

    // As an engine system: resumed after Update; a retired component's routines, and those of
    // an object's components when it goes inactive, stop; all stop as the engine goes.
    void PostUpdate(float) override { ResumeAll(); }
    void OnComponentRetired(Component& c) override { StopAllOwnedBy(&c); }
    void OnObjectDeactivated(SceneObject& object) override;
    void OnEngineDestroying() override { StopAll(); }

private:
    friend struct RoutinePromise;
    RoutineHandle Launch(Component* owner, Routine routine);
    void Resume(detail::RoutineRecord& rec);
    bool WaitOver(detail::RoutineRecord& rec, float dt, float unscaled_dt);
    void Kill(detail::RoutineRecord& rec);
    void Compact();
    void ReportException(detail::RoutineRecord& rec, const std::string& what);
    detail::RoutineRecord* Find(const RoutineHandle& handle) const;

    EngineContext& ctx_;
    SlotPool<detail::RoutineRecord> slots_;  // handles resolve here: a record while it runs
    // Indexed by slot and kept across uses (stable addresses for the promises); [0] is unused.
    std::vector<std::unique_ptr<detail::RoutineRecord>> records_;
    std::vector<uint32_t> active_;  // started order; stopped records leave at compaction
    size_t live_ = 0;
    size_t dead_ = 0;  // stopped but still listed in active_
    int busy_ = 0;     // >0 while a pass or a stop loop is walking active_
};

/// Starts a routine on `owner` through its engine's runner (see RoutineRunner::Start).
RoutineHandle StartRoutine(Component& owner, Routine routine);
/// Stops a routine by handle; a finished or stopped routine's handle is a no-op.
void StopRoutine(const RoutineHandle& handle);
/// Stops every routine `owner` started.
void StopAllRoutines(const Component& owner);

}  // namespace engine
