// The stateful numeric tools of the math library.
#include "util/MathTools.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "framework/Log.h"
#include "util/CMath.h"

using engine::Vec3;

// ---- CVectorRotator ----------------------------------------------------------------------

void CVectorRotator::Start(Vec3 from, Vec3 to, float rotate_rate_deg_per_sec) {
    CurrentVector = from;
    TargetVector = to;
    RotationRateDegPerSec = rotate_rate_deg_per_sec;
}

Vec3 CVectorRotator::Update() {
    const Vec3 c = CurrentVector.Normalized();
    const Vec3 g = TargetVector.Normalized();
    // Compares directions only, ignoring length. A cosine of 0.98 is about 11.5 degrees; inside
    // that angle the vector stops turning and is not snapped to the target.
    if (engine::Dot(c, g) >= 0.98f) return CurrentVector;
    // Degrees per second become radians for this frame: 90 over 0.02 s is 1.8 degrees, about
    // 0.0314.
    const float step = CTime::GetInstance().GetDeltaTime() * RotationRateDegPerSec * engine::kPi / 180.0f;
    CurrentVector = util::RotateTowards(CurrentVector, TargetVector, step, step);
    return CurrentVector;
}

// Measures the distance between the full vectors, so length counts as well as direction: (1,0,0)
// and (2,0,0) are 1 apart.
bool CVectorRotator::GetIsReachedToTarget(float eps) const { return (CurrentVector - TargetVector).Length() <= eps; }

// ---- CRectangle --------------------------------------------------------------------------

bool CRectangle::IsIntersect(const CRectangle& rect_other) const {
    // Size.y is the extent along z. The comparison is strict, so rectangles that only touch don't
    // intersect: widths 2 and 2 with centres 2 apart give 2 < 2, false.
    return std::fabs(Center.x - rect_other.Center.x) < (Size.x + rect_other.Size.x) / 2.0f &&
           std::fabs(Center.z - rect_other.Center.z) < (Size.y + rect_other.Size.y) / 2.0f;
}

// ---- CProbabilityCalculator --------------------------------------------------------------

void CProbabilityCalculator::Init(const std::vector<std::pair<int32_t, float>>& prob_space) {
    ProbabilityPercentages.clear();
    ProbabilityPercentages.reserve(prob_space.size());
    for (const auto& [key, percent] : prob_space) {
        // A repeated key keeps its first position in the order but takes the last percentage
        // given.
        auto same = std::find_if(ProbabilityPercentages.begin(), ProbabilityPercentages.end(),
                                 [key = key](const auto& e) { return e.first == key; });
        if (same == ProbabilityPercentages.end())
            ProbabilityPercentages.push_back({key, CNumberProbably{percent, 0.0f, 0.0f}});
        else same->second.ProbPercent = percent;
    }

    float sum = 0.0f;
    for (auto& [key, entry] : ProbabilityPercentages) {
        // Lays the entries end to end: 30 and 70 become 0 to 30 and 30 to 100. A total above 100
        // is logged but kept, and the part past 100 lies outside what GetRandomKey draws.
        entry.PropSpaceStartPercent = sum;
        sum += entry.ProbPercent;
        entry.PropSpaceEndPercent = sum;
        if (sum > 100.0f) engine::Ctx().log.Error("PropSpaceEndPercent Overflow Error");
    }
}

int32_t CProbabilityCalculator::GetRandomKey() const { return GetKeyAt(engine::Ctx().random.Range(0.0f, 100.0f)); }

int32_t CProbabilityCalculator::GetKeyAt(float percent) const {
    // Both ends are inclusive, so a shared border goes to the earlier entry: 30 in the example of
    // 30 and 70 yields the first key.
    for (const auto& [key, entry] : ProbabilityPercentages)
        if (entry.PropSpaceStartPercent <= percent && percent <= entry.PropSpaceEndPercent) return key;
    // Reached when the percentages add up to less than `percent`, or when there are no entries.
    return -1;
}

const CProbabilityCalculator::CNumberProbably* CProbabilityCalculator::Find(int32_t key) const {
    for (const auto& [k, entry] : ProbabilityPercentages)
        if (k == key) return &entry;
    return nullptr;
}

// ---- CMovingAverageFilter ----------------------------------------------------------------

void CMovingAverageFilter::SetLength(int32_t ma_length) {
    MALength = ma_length;
    // A new length starts the average afresh; old samples are not carried over.
    Samples.clear();
    // One spare slot: AddSample appends before it drops, and must not allocate per frame.
    if (ma_length > 0) Samples.reserve(static_cast<size_t>(ma_length) + 1);
}

void CMovingAverageFilter::AddSample(Vec3 val) {
    Samples.push_back(val);
    // The signed cast keeps the comparison right for a negative length. With a length of zero or
    // less each sample is dropped as soon as it is added, and Compute gives the zero vector.
    if (static_cast<int64_t>(Samples.size()) > MALength) Samples.erase(Samples.begin());
}

Vec3 CMovingAverageFilter::Compute() const {
    if (Samples.empty()) return Vec3{};
    Vec3 sum;
    for (const Vec3& s : Samples) sum += s;
    // Divides by the samples held, not by MALength, so the average is right while filling: 2
    // samples of a length of 5 are divided by 2.
    return sum / static_cast<float>(Samples.size());
}

// ---- CSecondOrderSystem ------------------------------------------------------------------

CSecondOrderSystem::CSecondOrderSystem(float wn, float damping)
    : WnHz(wn), Damping(damping), Beta(std::sqrt(1.0f - damping * damping)), Teta(std::acos(damping)) {}

float CSecondOrderSystem::GetStepResponse(float input, float elp_time_sec) const {
    const float t = elp_time_sec;
    // Step response of an underdamped system, for damping from 0 up to but not including 1, where
    // Beta is above zero. At t = 0, sin(Teta) equals Beta, so the result is 0; with positive
    // damping it settles at `input`. WnHz is used as radians per second, with no 2 pi factor.
    return input * (1.0f - std::exp(-Damping * WnHz * t) * std::sin(Beta * WnHz * t + Teta) / Beta);
}

// ---- CPIDController ----------------------------------------------------------------------

void CPIDController::SetParams(float kp, float ki, float kd) {
    // Only the gains change; the accumulated error and the previous error carry on.
    Kp = kp;
    Ki = ki;
    Kd = kd;
}

float CPIDController::Compute(float err, float delta_t_sec) {
    float integral = 0.0f;
    float prev_err = 0.0f;
    float gate = 0.0f;
    // A one-shot request: this call runs with the zeroed locals, as a first call would, and clears
    // the flag.
    if (ImmediateReset) {
        ErrInteg = 0.0f;
        PrevErr = 0.0f;
        UpdateCount = 0;
        ImmediateReset = false;
    } else {
        integral = ErrInteg;
        prev_err = PrevErr;
        gate = UpdateCount > 0 ? 1.0f : 0.0f;
    }
    // The gate zeroes the derivative on the first call; skipping the division then also
    // keeps a first call with dt = 0 from producing 0 / 0.
    const float derivative = gate > 0.0f ? Kd * gate * (err - prev_err) / delta_t_sec : 0.0f;
    // `integral` holds the errors of earlier calls only. With Kp 1, Ki 0.5, Kd 0 and an error of 2
    // twice, the outputs are 2 and then 2 + 0.5 * 2 = 3.
    const float out = Kp * err + Ki * integral + derivative;
    // A plain sum not scaled by delta_t_sec, so the effect of Ki depends on how often Compute is
    // called.
    ErrInteg = integral + err;
    PrevErr = err;
    UpdateCount += 1;
    return out;
}

void CPIDController::Reset() {
    PrevErr = 0.0f;
    UpdateCount = 0;
    ErrInteg = 0.0f;
}

// ---- CClamp ------------------------------------------------------------------------------

void CClamp::AddLevel(int32_t level, float min_val, float max_val, float clamp_duration_sec) {
    // Each entry is allocated on its own, so CurrClampEntry stays valid when the vector grows.
    Entries.push_back(std::make_unique<CClampEntry>(min_val, max_val, clamp_duration_sec, level));
}

void CClamp::Update(float val) {
    LastValue = val;
    // The current entry is held until its period is over, even if `val` has left its range, which
    // keeps the level from flickering at a border.
    if (CurrClampEntry == nullptr || CurrClampEntry->Timer.Tock() >= CurrClampEntry->ClampPeriodSec) {
        // On a miss NormalizedValue keeps its last level, and the null CurrClampEntry makes the
        // next call search again.
        if (FindClampEntry(val) == nullptr) return;
        CurrClampEntry->Timer.Tick();
    }
    NormalizedValue = CurrClampEntry->Level;
}

CClampEntry* CClamp::FindClampEntry(float val) {
    CurrClampEntry = nullptr;
    for (const auto& entry : Entries) {
        // The range excludes MaxVal, so with 0 to 5 and 5 to 10 the value 5 falls in the second.
        // Where ranges overlap, the level added first wins.
        if (entry->MinVal <= val && val < entry->MaxVal) {
            CurrClampEntry = entry.get();
            return CurrClampEntry;
        }
    }
    engine::Ctx().log.Error("Clamp Entry Not Found");
    return nullptr;
}
