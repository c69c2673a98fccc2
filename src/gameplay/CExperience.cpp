// CExperience: the levelling rule.
#include "gameplay/CExperience.h"

#include <algorithm>
#include <limits>

#include "util/CMath.h"

void CExperience::VisitFields(engine::FieldVisitor& v) {
    v("CurrentLevel", CurrentLevel);
    v("CurrentMaxExperince", CurrentMaxExperince);
    v("CurrentExperience", CurrentExperience);
}

bool CExperience::AddExperience(int32_t added_amount) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (added_amount < 0) return false;
    // In 64 bits: a long run's bar and a big pickup must not wrap around to a negative total.
    const int64_t total = static_cast<int64_t>(CurrentExperience) + added_amount;
    if (total < CurrentMaxExperince) {
        CurrentExperience = static_cast<int32_t>(total);
        return false;
    }
    const int32_t old_max = CurrentMaxExperince;
    CurrentLevel += 1;
    CurrentExperience = static_cast<int32_t>(std::clamp<int64_t>(total - old_max, 0, old_max));
    const float growth =
        GrowthStart - CMath::Remap(static_cast<float>(CurrentLevel), 1.0f, GrowthFallLevel, 0.0f, GrowthFall);
    const float next = growth * static_cast<float>(old_max);
    // The bar grows 10 % a level for ever; past the int32 range it stays at the maximum.
    CurrentMaxExperince = next >= static_cast<float>(kMax) ? static_cast<int32_t>(kMax) : static_cast<int32_t>(next);
    return true;
}

int32_t CExperience::GetCurrentExperiencePercent() const {
    if (CurrentMaxExperince <= 0) return 0;
    return static_cast<int32_t>(static_cast<float>(CurrentExperience) / static_cast<float>(CurrentMaxExperince) *
                                100.0f);
}
