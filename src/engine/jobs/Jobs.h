// Jobs: a few worker threads and a deterministic parallel-for over them. A range is cut into
// chunks whose bounds depend on the range and the chunk size only, never on how many workers
// there are, so a body that writes only its own indices gives the same bits with 0 or N workers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/Status.h"

namespace engine {

/// The most workers a Jobs runs (a typo, most likely, past that).
inline constexpr int kMaxWorkers = 64;

/// A worker count written as text (the command line, SA_WORKERS): "0".."64", or what is wrong.
Result<int> ParseWorkerCount(std::string_view text, std::string_view what);
/// The count the SA_WORKERS environment variable asks for; nothing when it is unset or empty.
Result<std::optional<int>> WorkersFromEnvironment();
/// The game's count when nothing asks for one: the hardware threads less the main one, at most 3.
int DefaultGameWorkers();

/// How a parallel-for cuts its range: `chunk` indices a chunk; a range shorter than
/// `serial_below` runs on the calling thread alone (the wake-up would cost more than it saves).
struct ParallelGrain {
    int chunk = 256;
    int serial_below = 1024;
};

struct JobStats {
    uint64_t parallel_runs = 0;  ///< parallel-fors spread over the workers
    uint64_t serial_runs = 0;    ///< parallel-fors run on the calling thread alone
};

/// The engine's workers (EngineContext::jobs). With 0 workers nothing is started and every
/// parallel-for is a plain loop over the same chunks; threads start at the first parallel-for.
/// Workers spin for a millisecond after a job (a frame's parallel loops come a few hundred
/// microseconds apart: waking from sleep for each cost a third of the gain), then sleep.
/// The browser build has no threads: it always runs with 0.
class Jobs {
public:
    /// Workers from SA_WORKERS (0 when unset; an unusable value is reported on stderr and
    /// taken as 0, so a test run with a typo still runs, serially).
    Jobs();
    explicit Jobs(int workers);
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    /// Stops the current workers (between frames: never during a parallel-for) and takes the
    /// count (clamped to 0..kMaxWorkers; 0 where threads are not available).
    void SetWorkers(int workers);
    int Workers() const { return workers_; }
    /// Microseconds a worker spins for the next job before it sleeps.
    void SetSpinMicros(int micros) { spin_micros_ = micros < 0 ? 0 : micros; }
    const JobStats& Stats() const { return stats_; }

    /// Calls body(begin, end) once for each chunk [k * chunk, min(count, (k + 1) * chunk)) of
    /// [0, count), on the caller and the workers, and returns when all are done. Chunks run in
    /// any order and at once: the body writes only what its own indices own. Allocates nothing.
    /// Not re-entrant: a body does not start another parallel-for.
    template <class Body>
    void ParallelFor(int count, ParallelGrain grain, Body&& body) {
        if (count <= 0) return;
        const int chunk = grain.chunk > 0 ? grain.chunk : 1;
        auto* ctx = &body;
        const ChunkFn fn = [](void* c, int begin, int end) { (*static_cast<decltype(ctx)>(c))(begin, end); };
        if (workers_ == 0 || count < grain.serial_below || count <= chunk) {
            ++stats_.serial_runs;
            for (int begin = 0; begin < count; begin += chunk) fn(ctx, begin, begin + std::min(chunk, count - begin));
            return;
        }
        ++stats_.parallel_runs;
        Run(count, chunk, fn, ctx);
    }

private:
    using ChunkFn = void (*)(void*, int, int);
    void Run(int count, int chunk, ChunkFn fn, void* ctx);

    struct Pool;
    std::unique_ptr<Pool> pool_;
    int workers_ = 0;
    int spin_micros_ = 1000;
    JobStats stats_;
};

}  // namespace engine
