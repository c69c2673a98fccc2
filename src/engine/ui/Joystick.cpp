// Joystick deflection from the live pointer (or the script override) and the handle's place.
#include "engine/ui/Joystick.h"

#include <algorithm>

#include "engine/context/Context.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Joystick::VisitFields(FieldVisitor& v) {
    v("handle_range", handle_range);
    v("dead_zone", dead_zone);
    v("mode", mode);
    v("handle", handle);
}

bool Joystick::IsDragging() const { return dragging_ && Ctx().input.GetPointer(); }

Vec2 Joystick::RangeOnScreen() const {
    // Canvas pixels scale with the canvas (and any Transform scale above the stick).
    const Vec2 scale = RectTransform::FrameForChildrenOf(&GetSceneObject()).scale;
    return {handle_range * scale.x, handle_range * scale.y};
}

Vec2 Joystick::Direction() const {
    const Input& in = Ctx().input;
    if (in.HasJoystickOverride()) {
        const Vec2 o = in.GetJoystickOverride();
        return {std::clamp(o.x, -1.0f, 1.0f), std::clamp(o.y, -1.0f, 1.0f)};
    }
    // Read from the pointer as it is now, so Update sees this frame's drag and a release
    // reads 0 at once, before the UI system has seen it.
    if (!IsDragging()) return {};
    const Vec2 range = RangeOnScreen();
    if (range.x == 0.0f || range.y == 0.0f) return {};
    const Vec2 d = in.GetPointerPosition() - centre_;
    Vec2 out{d.x / range.x, d.y / range.y};
    const float len = out.Length();
    if (len < dead_zone || len == 0.0f) return {};
    if (len > 1.0f) out = out / len;
    return out;
}

void Joystick::BeginDrag(Vec2 screen) {
    dragging_ = true;
    centre_ = screen;
    if (mode == JoystickMode::Fixed)
        if (const RectTransform* rt = GetSceneObject().GetComponent<RectTransform>())
            centre_ = rt->GetScreenRect().Center();
    UpdateHandle();
}

void Joystick::EndDrag() {
    dragging_ = false;
    if (RectTransform* h = handle.Get()) h->SetAnchoredPosition({});
}

void Joystick::UpdateHandle() {
    RectTransform* h = handle.Get();
    if (!h) return;
    if (!IsDragging()) {
        h->SetAnchoredPosition({});
        return;
    }
    const Vec2 d = Direction();
    const Vec2 range = RangeOnScreen();
    h->SetScreenPosition(centre_ + Vec2{d.x * range.x, d.y * range.y});
}

}  // namespace engine
