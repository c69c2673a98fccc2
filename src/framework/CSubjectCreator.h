// The scene component that creates the bus's subjects once per run, in the first scene.
#pragma once

#include <cstdint>

#include "engine/scene/Component.h"

/// Put one in every scene that can be the first one loaded. The first to be created zeroes the
/// game clock, makes subjects for keys 1 .. LastSubjectKey and survives scene loads; later
/// ones do nothing, so the bus and its persistent subscriptions carry across scenes.
class CSubjectCreator : public engine::Component {
    SA_COMPONENT(CSubjectCreator)
public:
    /// the highest key backed by a subject; keys above it (and 0 or below) have none
    static constexpr int32_t LastSubjectKey = 256;

    /// the creator that made the subjects, or null before that (and after it is destroyed)
    static inline CSubjectCreator* Instance = nullptr;

    void Awake() override;
    void OnDestroy() override;

    /// Tests only: forgets the creator and drops every subject, so the next creator starts
    /// the bus afresh.
    static void ResetForTests();
};
