// CGateBase: a gate on a track that the player crosses; the player manager hands it to
// OnGateCrossed. The framework gives it no behaviour of its own.
#pragma once

#include "engine/scene/Component.h"

class CGateBase : public engine::Component {
    SA_COMPONENT(CGateBase)
};
