// IVirtualCamera: the level's virtual camera as the game manager drives it (follow and look-at
// targets, follow offset, lens clip planes).
#pragma once

#include "engine/math/Math.h"

namespace engine {
class Transform;
}

/// Implemented by the virtual-camera component of a level's camera rig (the object tagged
/// "CMCamera" and its children). The game manager finds it on the rig by this interface.
class IVirtualCamera {
public:
    /// the camera follows and looks at `target`; null clears both
    virtual void SetFollowAndLookAt(engine::Transform* target) = 0;
    /// the follow component's offset from its target, world units
    virtual engine::Vec3 GetFollowOffset() const = 0;
    virtual void SetFollowOffset(engine::Vec3 offset) = 0;
    /// lens clip planes, world units (near > 0, far > near)
    virtual void SetClipPlanes(float near_clip, float far_clip) = 0;

protected:
    ~IVirtualCamera() = default;
};
