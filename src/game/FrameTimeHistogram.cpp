// The bins of FrameTimeHistogram: their edges, a time's bin, and the percentile's walk.
#include "game/FrameTimeHistogram.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr size_t kLogBins = static_cast<size_t>(FrameTimeHistogram::kBinsPerDecade * FrameTimeHistogram::kDecades);

/// edge j = 1 us * 10^(j / 64), j = 0..kLogBins: log-spaced bin i (1-based) is [edge i-1, edge i).
const std::array<double, kLogBins + 1>& Edges() {
    static const std::array<double, kLogBins + 1> edges = [] {
        std::array<double, kLogBins + 1> e{};
        for (size_t j = 0; j <= kLogBins; ++j)
            e[j] = FrameTimeHistogram::kLowestMs *
                   std::pow(10.0, static_cast<double>(j) / FrameTimeHistogram::kBinsPerDecade);
        return e;
    }();
    return edges;
}

}  // namespace

size_t FrameTimeHistogram::BinOf(double ms) {
    const auto& edges = Edges();
    if (!(ms >= edges.front())) return 0;  // below the range (NaN too)
    if (ms >= edges.back()) return kLogBins + 1;
    // The logarithm picks the bin; the edges themselves settle a time that rounding put beside it.
    auto j = static_cast<size_t>(
        std::clamp(std::floor(std::log10(ms / kLowestMs) * kBinsPerDecade), 0.0, static_cast<double>(kLogBins - 1)));
    while (j > 0 && ms < edges[j]) --j;
    while (j + 1 < kLogBins && ms >= edges[j + 1]) ++j;
    return j + 1;
}

double FrameTimeHistogram::LowerEdge(size_t bin) { return bin == 0 ? 0.0 : Edges()[bin - 1]; }

void FrameTimeHistogram::Add(double ms) {
    ++counts_[BinOf(ms)];
    ++count_;
    sum_ += ms;
    max_ = count_ == 1 ? ms : std::max(max_, ms);
}

double FrameTimeHistogram::P99() const {
    if (count_ == 0) return 0.0;
    const uint64_t rank = std::min(count_ - 1, count_ * 99 / 100);
    uint64_t below = 0;
    size_t bin = 0;
    for (; bin < counts_.size(); ++bin) {
        below += counts_[bin];
        if (below > rank) break;
    }
    // The bin above the range has no upper edge: the largest time is its bound.
    if (bin > kLogBins) return max_;
    return std::min(Edges()[bin], max_);
}

double FrameTimeHistogram::BinWidthAt(double ms) const {
    const size_t bin = BinOf(ms);
    if (bin > kLogBins) return std::max(max_ - Edges().back(), 0.0);
    return Edges()[bin] - LowerEdge(bin);
}

}  // namespace game
