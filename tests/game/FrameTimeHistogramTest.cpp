// The autoplay summary's frame-time histogram: its 99th percentile against the sorted times of
// known distributions (never below the true value, less than one bin's width above it), its
// exact mean, and a heap that does not grow however many frames it counts.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// the sanitizer runtime's count of the bytes its allocator has handed out and not taken back
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/FrameTimeHistogram.h"

namespace {

/// Bytes of heap in use (the sanitizer's allocator keeps its own count).
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

/// The time at the summary's rank, min(n - 1, n * 99 / 100), of the sorted times.
double ExactP99(std::vector<double> ms) {
    const size_t k = std::min(ms.size() - 1, ms.size() * 99 / 100);
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(k), ms.end());
    return ms[k];
}

TEST(FrameTimeHistogram, P99IsWithinOneBinOfTheSortedTimesAndTheMeanIsExact) {
    struct Case {
        const char* name;
        int frames;
        std::function<double(std::mt19937_64&)> draw;
    };
    const Case cases[] = {
        {"uniform 0.05..5 ms", 100'000,
         [](std::mt19937_64& r) { return std::uniform_real_distribution<double>(0.05, 5.0)(r); }},
        {"log-normal around 0.2 ms", 200'000,
         [](std::mt19937_64& r) { return std::lognormal_distribution<double>(std::log(0.2), 0.5)(r); }},
        // 98 % quick frames and 2 % stalls: the percentile lands among the stalls
        {"quick frames with 2 % stalls at 30..40 ms", 50'000,
         [](std::mt19937_64& r) {
             return std::bernoulli_distribution(0.02)(r) ? std::uniform_real_distribution<double>(30.0, 40.0)(r)
                                                         : std::uniform_real_distribution<double>(0.1, 0.12)(r);
         }},
        {"one time repeated", 1'000, [](std::mt19937_64&) { return 0.137; }},
        {"a single frame", 1, [](std::mt19937_64&) { return 2.5; }},
        // outside the log-spaced range: the bins below 1 us and above 1 s
        {"below a microsecond", 10'000,
         [](std::mt19937_64& r) { return std::uniform_real_distribution<double>(1e-5, 9e-4)(r); }},
        {"stalls beyond a second", 1'000,
         [](std::mt19937_64& r) {
             return std::bernoulli_distribution(0.05)(r) ? std::uniform_real_distribution<double>(1500.0, 4000.0)(r)
                                                         : 0.5;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(42);
        std::vector<double> times;
        game::FrameTimeHistogram histogram;
        double sum = 0.0;
        for (int i = 0; i < c.frames; ++i) {
            const double ms = c.draw(random);
            times.push_back(ms);
            histogram.Add(ms);
            sum += ms;
        }
        EXPECT_EQ(histogram.Count(), static_cast<uint64_t>(c.frames));
        EXPECT_EQ(histogram.Mean(), sum / c.frames);
        const double exact = ExactP99(times);
        const double p99 = histogram.P99();
        EXPECT_GE(p99, exact);
        EXPECT_LE(p99 - exact, histogram.BinWidthAt(exact)) << "p99 " << p99 << ", sorted " << exact;
        EXPECT_LE(p99, *std::max_element(times.begin(), times.end()));
    }
}

TEST(FrameTimeHistogram, BinsAreAFewPercentWideAcrossTheRangeAndClearEmptiesThem) {
    game::FrameTimeHistogram histogram;
    for (double ms : {1e-3, 0.01, 0.3, 16.7, 999.0}) {
        SCOPED_TRACE(std::to_string(ms));
        EXPECT_GT(histogram.BinWidthAt(ms), 0.0);
        EXPECT_LE(histogram.BinWidthAt(ms), ms * 0.04);
    }
    histogram.Add(5.0);
    histogram.Clear();
    EXPECT_EQ(histogram.Count(), 0u);
    EXPECT_EQ(histogram.Mean(), 0.0);
    EXPECT_EQ(histogram.P99(), 0.0);
}

TEST(FrameTimeHistogram, TheHeapDoesNotGrowWithTheFramesCounted) {
    game::FrameTimeHistogram histogram;
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> draw(std::log(0.3), 0.8);
    histogram.Add(draw(random));  // the bin edges are computed once, on first use
    const size_t before = HeapInUse();
    // Five million frames: a day and more of play at 60 frames a second in a --runs series,
    // 40 MB as one double a frame.
    for (int i = 0; i < 5'000'000; ++i) histogram.Add(draw(random));
    const size_t after = HeapInUse();
    EXPECT_EQ(after, before);
    EXPECT_EQ(histogram.Count(), 5'000'001u);
    EXPECT_GT(histogram.P99(), histogram.Mean());
}

}  // namespace
