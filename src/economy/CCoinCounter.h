// CCoinCounter: how many coin objects one creator has out in the level.
#pragma once

#include <cstdint>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

struct CCoinCounter {
    engine::Ref<engine::SceneObject> Creator;
    /// coin objects out, >= 0 in normal use
    int32_t Count = 0;
};
