// The workers behind Jobs::ParallelFor. One job at a time: its chunks are handed out by a single
// atomic word holding the job's generation (high half) and the next chunk (low half), so a
// worker that wakes late for a finished job can never take a chunk of the next one.
#include "engine/jobs/Jobs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SA_JOBS_NO_THREADS 1
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

Result<int> ParseWorkerCount(std::string_view text, std::string_view what) {
    auto fail = [&] {
        return Result<int>::Error(std::string(what) + ": '" + std::string(text) + "' is not a worker count (0.." +
                                  std::to_string(kMaxWorkers) + ")");
    };
    if (text.empty() || text.size() > 3) return fail();
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fail();
        n = n * 10 + (c - '0');
    }
    if (n > kMaxWorkers) return fail();
    return n;
}

Result<std::optional<int>> WorkersFromEnvironment() {
    const char* v = std::getenv("SA_WORKERS");
    if (!v || !*v) return std::optional<int>{};
    Result<int> n = ParseWorkerCount(v, "SA_WORKERS");
    if (!n) return Result<std::optional<int>>::Error(n.Message());
    return std::optional<int>{n.Value()};
}

int DefaultGameWorkers() {
#if defined(SA_JOBS_NO_THREADS)
    return 0;
#else
    const int hw = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(hw - 1, 0, 3);
#endif
}

#if defined(SA_JOBS_NO_THREADS)

struct Jobs::Pool {};

void Jobs::SetWorkers(int) { workers_ = 0; }

void Jobs::Run(int count, int chunk, ChunkFn fn, void* ctx) {
    for (int begin = 0; begin < count; begin += chunk) fn(ctx, begin, begin + std::min(chunk, count - begin));
}

Jobs::~Jobs() = default;

#else

namespace {

inline void CpuRelax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

constexpr uint64_t kIndexMask = 0xffffffffull;
/// the low half while a job's fields are being written: no chunk can be taken
constexpr uint64_t kNotReady = kIndexMask;

}  // namespace

struct Jobs::Pool {
    // The current job. Written by the caller only while no chunk of it can be taken (the state
    // word says kNotReady); read by workers after they see its generation ready.
    std::atomic<ChunkFn> fn{nullptr};
    std::atomic<void*> ctx{nullptr};
    std::atomic<int> count{0}, chunk{1}, chunks{0};
    std::atomic<uint64_t> state{0};  // generation << 32 | next chunk
    std::atomic<int> done{0};        // chunks finished of the current job
    std::atomic<int> sleepers{0};
    std::atomic<bool> stop{false};
    std::atomic<int> spin_micros{1000};
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::thread> threads;

    static uint32_t Generation(uint64_t s) { return static_cast<uint32_t>(s >> 32); }

    /// Takes and runs chunks of generation `gen` until none is left or the job is a newer one.
    void Work(uint32_t gen) {
        for (;;) {
            uint64_t s = state.load(std::memory_order_acquire);
            if (Generation(s) != gen) return;
            const uint64_t index = s & kIndexMask;
            if (index == kNotReady) {  // the caller is writing the job: it is ready in a moment
                CpuRelax();
                continue;
            }
            const int n = chunks.load(std::memory_order_relaxed);
            if (index >= static_cast<uint64_t>(n)) return;
            ChunkFn f = fn.load(std::memory_order_relaxed);
            void* c = ctx.load(std::memory_order_relaxed);
            const int size = chunk.load(std::memory_order_relaxed), total = count.load(std::memory_order_relaxed);
            if (!state.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) continue;
            const int begin = static_cast<int>(index) * size;
            f(c, begin, begin + std::min(size, total - begin));
            done.fetch_add(1, std::memory_order_release);
        }
    }

    void WorkerLoop() {
        uint32_t seen = Generation(state.load(std::memory_order_acquire));
        for (;;) {
            // Spin a little for the next job: a frame runs several parallel-fors in a row.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::microseconds(spin_micros.load(std::memory_order_relaxed));
            uint32_t gen = seen;
            for (int i = 0;; ++i) {
                if (stop.load(std::memory_order_acquire)) return;
                gen = Generation(state.load(std::memory_order_acquire));
                if (gen != seen) break;
                CpuRelax();
                if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) break;
            }
            if (gen == seen) {
                std::unique_lock<std::mutex> lock(mutex);
                sleepers.fetch_add(1, std::memory_order_seq_cst);
                wake.wait(lock, [&] {
                    return stop.load(std::memory_order_seq_cst) ||
                           Generation(state.load(std::memory_order_seq_cst)) != seen;
                });
                sleepers.fetch_sub(1, std::memory_order_seq_cst);
                if (stop.load()) return;
                gen = Generation(state.load(std::memory_order_acquire));
            }
            seen = gen;
            Work(gen);
        }
    }

    void Start(int workers) {
        threads.reserve(static_cast<size_t>(workers));
        for (int i = 0; i < workers; ++i) threads.emplace_back([this] { WorkerLoop(); });
    }

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop.store(true, std::memory_order_seq_cst);
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

void Jobs::SetWorkers(int workers) {
    pool_.reset();
    workers_ = std::clamp(workers, 0, kMaxWorkers);
}

void Jobs::Run(int count, int chunk, ChunkFn fn, void* ctx) {
    if (!pool_) {
        pool_ = std::make_unique<Pool>();
        pool_->spin_micros.store(spin_micros_);
        pool_->Start(workers_);
    }
    Pool& p = *pool_;
    p.spin_micros.store(spin_micros_, std::memory_order_relaxed);
    const int chunks = (count + chunk - 1) / chunk;
    // Close the last job's chunks under a new generation before its fields change.
    const uint32_t gen = Pool::Generation(p.state.load(std::memory_order_relaxed)) + 1;
    p.state.store(static_cast<uint64_t>(gen) << 32 | kNotReady, std::memory_order_seq_cst);
    p.fn.store(fn, std::memory_order_relaxed);
    p.ctx.store(ctx, std::memory_order_relaxed);
    p.count.store(count, std::memory_order_relaxed);
    p.chunk.store(chunk, std::memory_order_relaxed);
    p.chunks.store(chunks, std::memory_order_relaxed);
    p.done.store(0, std::memory_order_relaxed);
    p.state.store(static_cast<uint64_t>(gen) << 32, std::memory_order_seq_cst);
    if (p.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard<std::mutex> lock(p.mutex); }
        p.wake.notify_all();
    }
    p.Work(gen);
    while (p.done.load(std::memory_order_acquire) < chunks) CpuRelax();
}

Jobs::~Jobs() = default;

#endif

Jobs::Jobs() {
    Result<std::optional<int>> env = WorkersFromEnvironment();
    if (!env) std::fprintf(stderr, "%s; running with 0 workers\n", env.Message().c_str());
    else if (env.Value()) SetWorkers(*env.Value());
}

Jobs::Jobs(int workers) { SetWorkers(workers); }

}  // namespace engine
