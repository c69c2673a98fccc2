// The job system's parallel-for: every index once, chunks cut the same whatever the worker
// count, serial below its threshold, many jobs in a row (workers waking late for an old one),
// and the worker counts read from text and the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "engine/jobs/Jobs.h"

namespace {

using engine::Jobs;
using engine::ParallelGrain;

// Chunk bounds recorded by chunk index: they must not depend on who ran them.
std::vector<std::pair<int, int>> ChunkBounds(Jobs& jobs, int count, ParallelGrain grain) {
    std::vector<std::pair<int, int>> bounds(static_cast<size_t>((count + grain.chunk - 1) / grain.chunk), {-1, -1});
    jobs.ParallelFor(count, grain, [&](int begin, int end) {
        bounds[static_cast<size_t>(begin / grain.chunk)] = {begin, end};
    });
    return bounds;
}

TEST(Jobs, EveryIndexOnceInTheSameChunksWithAnyWorkerCount) {
    struct Case {
        int count, chunk, serial_below;
    };
    const Case cases[] = {{1, 64, 0},   {63, 64, 0},      {64, 64, 0},       {65, 64, 0},
                          {1000, 7, 0}, {100000, 256, 0}, {5000, 100, 10000}};
    for (int workers : {0, 1, 3}) {
        Jobs jobs(workers);
        jobs.SetSpinMicros(workers == 3 ? 0 : 200);  // sleeping workers must be woken too
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << c.count << " by " << c.chunk);
            std::vector<std::atomic<int>> hits(static_cast<size_t>(c.count));
            jobs.ParallelFor(c.count, {c.chunk, c.serial_below}, [&](int begin, int end) {
                ASSERT_LE(end - begin, c.chunk);
                for (int i = begin; i < end; ++i) hits[static_cast<size_t>(i)].fetch_add(1);
            });
            for (int i = 0; i < c.count; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "index " << i;
            Jobs serial(0);
            EXPECT_EQ(ChunkBounds(jobs, c.count, {c.chunk, c.serial_below}),
                      ChunkBounds(serial, c.count, {c.chunk, c.serial_below}));
        }
    }
}

TEST(Jobs, RunsOnTheWorkersAboveTheThresholdAndAloneBelowIt) {
    Jobs jobs(2);
    if (jobs.Workers() == 0) GTEST_SKIP() << "no threads in this build";
    std::atomic<int> calls{0};
    auto body = [&](int, int) { calls.fetch_add(1); };
    jobs.ParallelFor(500, {100, 1000}, body);
    EXPECT_EQ(jobs.Stats().serial_runs, 1u);
    EXPECT_EQ(jobs.Stats().parallel_runs, 0u);
    jobs.ParallelFor(5000, {100, 1000}, body);
    EXPECT_EQ(jobs.Stats().parallel_runs, 1u);
    EXPECT_EQ(calls.load(), 5 + 50);
    jobs.ParallelFor(0, {100, 0}, body);
    EXPECT_EQ(calls.load(), 55);
}

// Thousands of short jobs back to back: a worker still finishing (or just waking for) one job
// must never take a chunk of the next, nor miss one. The sum per job tells.
TEST(Jobs, ManyShortJobsInARowEachSumExactly) {
    for (int spin : {0, 50}) {
        Jobs jobs(3);
        jobs.SetSpinMicros(spin);
        std::vector<int64_t> out(64);
        for (int job = 0; job < 3000; ++job) {
            const int count = 64 + job % 37;
            out.assign(static_cast<size_t>(count), 0);
            jobs.ParallelFor(count, {4, 0}, [&](int begin, int end) {
                for (int i = begin; i < end; ++i) out[static_cast<size_t>(i)] = static_cast<int64_t>(i) * job;
            });
            int64_t sum = 0;
            for (int64_t v : out) sum += v;
            ASSERT_EQ(sum, static_cast<int64_t>(count) * (count - 1) / 2 * job) << "job " << job << " spin " << spin;
        }
    }
}

TEST(Jobs, WorkerCountsFromTextAndTheEnvironment) {
    struct Case {
        const char* text;
        int want;  // -1: an error naming the text
    };
    const Case cases[] = {{"0", 0},   {"2", 2},   {"64", 64}, {"65", -1},  {"", -1},
                          {"-1", -1}, {"2x", -1}, {" 2", -1}, {"1000", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine::Result<int> n = engine::ParseWorkerCount(c.text, "--workers");
        if (c.want < 0) {
            ASSERT_FALSE(n);
            EXPECT_NE(n.Message().find("--workers: '" + std::string(c.text) + "'"), std::string::npos) << n.Message();
        } else {
            ASSERT_TRUE(n) << n.Message();
            EXPECT_EQ(n.Value(), c.want);
        }
    }
    const char* old = std::getenv("SA_WORKERS");
    const std::string saved = old ? old : "";
    setenv("SA_WORKERS", "3", 1);
    EXPECT_EQ(Jobs().Workers(), 3);
    setenv("SA_WORKERS", "three", 1);
    EXPECT_FALSE(engine::WorkersFromEnvironment());
    EXPECT_EQ(Jobs().Workers(), 0);
    unsetenv("SA_WORKERS");
    EXPECT_EQ(Jobs().Workers(), 0);
    if (old) setenv("SA_WORKERS", saved.c_str(), 1);
    EXPECT_LE(engine::DefaultGameWorkers(), 3);
}

}  // namespace
