// CExperience: the saw's experience and level. Each full bar is one level; each level's bar is
// longer than the last (about 1.38 times at level 2, falling to 1.1 times from level 20 on).
#pragma once

#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class CExperience : public engine::Component {
    SA_COMPONENT(CExperience)
public:
    /// growth of the bar at a level-up: GrowthStart - Remap(new level, 1, 20, 0, GrowthFall)
    static constexpr float GrowthStart = 1.4f;
    static constexpr float GrowthFall = 0.3f;
    static constexpr float GrowthFallLevel = 20.0f;

    /// >= 1
    int32_t CurrentLevel = 1;
    /// experience that finishes the current level, > 0 (saturates at the int32 maximum)
    int32_t CurrentMaxExperince = 100;
    /// experience gathered in the current level, 0 .. CurrentMaxExperince
    int32_t CurrentExperience = 0;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Adds `added_amount` (negative amounts are ignored). At most one level per call: the
    /// excess over the bar carries over up to one old bar, the rest is lost. True when the
    /// level rose.
    bool AddExperience(int32_t added_amount);
    int32_t GetCurrentLevel() const { return CurrentLevel; }
    /// CurrentExperience / CurrentMaxExperince x 100, truncated (0..100)
    int32_t GetCurrentExperiencePercent() const;
};
