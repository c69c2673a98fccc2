// Frame times of an autoplayed series in a fixed number of bins: the summary's mean and 99th
// percentile without keeping one number per frame, however long the series runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace game {

/// Counts of frame times (ms) in log-spaced bins from 1 us to 1 s, 64 bins a decade (each about
/// 3.7 % wide), with one bin below and one above. The mean is exact (the sum is kept); the 99th
/// percentile is the upper edge of the bin that holds it, never above the largest time added, so
/// it is at most one bin's width above the true value and never below it. Fixed size: adding a
/// frame allocates nothing.
class FrameTimeHistogram {
public:
    static constexpr int kBinsPerDecade = 64;
    static constexpr int kDecades = 6;
    /// the lower edge of the first log-spaced bin, ms (1 us); the last ends at 1 s
    static constexpr double kLowestMs = 1e-3;
    /// the log-spaced bins, and one each for times below and above their range
    static constexpr int kBins = kBinsPerDecade * kDecades + 2;

    void Add(double ms);
    void Clear() { *this = FrameTimeHistogram(); }

    uint64_t Count() const { return count_; }
    /// the mean of the times added; 0 with none
    double Mean() const { return count_ == 0 ? 0.0 : sum_ / static_cast<double>(count_); }
    /// the time below which 99 % of the frames fall (the frame at rank min(n - 1, n * 99 / 100) in
    /// ascending order), to within the width of its bin; 0 with none
    double P99() const;
    /// the width of the bin that holds `ms` (its upper edge less its lower; the largest time
    /// added for the bin above the range)
    double BinWidthAt(double ms) const;

private:
    static size_t BinOf(double ms);
    /// the lower edge of bin `bin` (0 for the bin below the range)
    static double LowerEdge(size_t bin);

    std::array<uint64_t, kBins> counts_{};
    uint64_t count_ = 0;
    double sum_ = 0.0;
    double max_ = 0.0;
};

}  // namespace game
