// Canvas scaling and its place in the engine's canvas list; CanvasGroup combination down the
// hierarchy.
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {

Canvas::~Canvas() {
    // Normally OnDisable has unlisted it; this covers a canvas freed while still enabled.
    if (IsActiveAndEnabled()) GetEngine().Canvases().Remove(this);
}

void Canvas::VisitFields(FieldVisitor& v) {
    v("reference_resolution", reference_resolution);
    v("match_width_or_height", match_width_or_height);
    v("scale_mode", scale_mode);
    v("sort_order", sort_order);
}

void Canvas::OnEnable() { GetEngine().Canvases().Add(this); }

void Canvas::OnDisable() { GetEngine().Canvases().Remove(this); }

float Canvas::ScaleFactor() const { return ScaleFactor(GetEngine().Context().screen); }

float Canvas::ScaleFactor(const Screen& s) const {
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    const float rw = reference_resolution.x, rh = reference_resolution.y;
    // Keeps the divisions and logarithms below defined; the fallback of 1 also keeps RootFrame
    // from dividing by zero.
    if (w <= 0 || h <= 0 || rw <= 0 || rh <= 0) return 1.0f;
    // A 1920x1080 screen with a 1080x1920 reference gives min(1.78, 0.5625) = 0.5625, a canvas
    // about 3413x1920.
    if (scale_mode == CanvasScaleMode::Expand) return std::min(w / rw, h / rh);
    // Blending in log space keeps the scale between the two ratios symmetric: half way
    // between 0.5 and 2 is 1, not 1.25.
    const float t = Clamp01(match_width_or_height);
    const float log_w = std::log2(w / rw), log_h = std::log2(h / rh);
    return std::exp2(log_w + (log_h - log_w) * t);
}

LayoutFrame Canvas::RootFrame() const {
    const Screen& s = GetEngine().Context().screen;
    const float k = ScaleFactor();
    LayoutFrame f;
    // Dividing by the scale makes rect times scale cover the screen again: 540 pixels at 0.5 are
    // 1080 canvas pixels.
    f.rect = {0, 0, static_cast<float>(s.width) / k, static_cast<float>(s.height) / k};
    f.scale = {k, k};
    return f;
}

bool Canvas::IsRoot() const {
    // Starts at the parent, so the object's own Canvas does not count. No enabled test is made
    // here.
    for (const SceneObject* o = GetSceneObject().GetTransform().GetParent(); o; o = o->GetTransform().GetParent())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

void CanvasGroup::VisitFields(FieldVisitor& v) {
    v("alpha", alpha);
    v("interactable", interactable);
    v("blocks_raycasts", blocks_raycasts);
}

// Works on a by-value copy, so calls can be chained; a flag already false stays false.
CanvasGroupState CanvasGroup::Apply(CanvasGroupState outer) const {
    if (!GetEnabled()) return outer;
    // Clamping first means a group can only lower the alpha: 0.5 inside 0.5 gives 0.25.
    outer.alpha *= Clamp01(alpha);
    outer.interactable = outer.interactable && interactable;
    outer.blocks_raycasts = outer.blocks_raycasts && blocks_raycasts;
    return outer;
}

// Folds from the object up to the root. The order does not matter because products and ANDs
// commute; a field where the inner group overrides the outer would need the walk reversed.
CanvasGroupState CanvasGroup::StateOf(const SceneObject& object) {
    CanvasGroupState state;
    for (const SceneObject* o = &object; o; o = o->GetTransform().GetParent())
        if (const CanvasGroup* g = o->GetComponent<CanvasGroup>()) state = g->Apply(state);
    return state;
}

}  // namespace engine
