// RectTransform layout: anchors, pivot and size against the parent frame, the map to screen
// pixels, and the on-demand resolution up the hierarchy.
#include "engine/ui/RectTransform.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

Rect LayoutFrame::ToScreen(const Rect& r) const {
    Rect out{offset.x + scale.x * r.x, offset.y + scale.y * r.y, scale.x * r.width, scale.y * r.height};
    // Only a mirroring scale turns the rect round; a negative authored size stays empty.
    if (scale.x < 0) {
        out.x += out.width;
        out.width = -out.width;
    }
    if (scale.y < 0) {
        out.y += out.height;
        out.height = -out.height;
    }
    return out;
}

bool LayoutFrame::FromScreen(Vec2 screen, Vec2& out) const {
    if (scale.x == 0.0f || scale.y == 0.0f) return false;
    out = {(screen.x - offset.x) / scale.x, (screen.y - offset.y) / scale.y};
    return true;
}

LayoutFrame ScreenFrame() {
    const Screen& s = Ctx().screen;
    LayoutFrame f;
    f.rect = {0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
    return f;
}

void RectTransform::VisitFields(FieldVisitor& v) {
    v("anchor_min", anchor_min_);
    v("anchor_max", anchor_max_);
    v("pivot", pivot_);
    v("anchored_position", anchored_position_);
    v("size_delta", size_delta_);
    dirty_ = true;  // a loader may just have written the fields
}

namespace {

Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

/// where the anchor corners fall in the parent rect
void AnchorCorners(const Rect& parent, Vec2 anchor_min, Vec2 anchor_max, Vec2& lo, Vec2& hi) {
    lo = parent.Min() + Mul(anchor_min, parent.Size());
    hi = parent.Min() + Mul(anchor_max, parent.Size());
}

}  // namespace

const LayoutFrame& RectTransform::ResolveIn(const LayoutFrame& parent, bool fills_parent) const {
    const Vec3 s3 = GetTransform().GetLocalScale();
    const Vec2 scale{s3.x, s3.y};
    if (!dirty_ && fills_parent == key_fills_parent_ && scale == key_scale_ && parent == key_parent_) return frame_;
    dirty_ = false;
    key_fills_parent_ = fills_parent;
    key_scale_ = scale;
    key_parent_ = parent;
    if (fills_parent) {
        // A root canvas is the screen; its own placement and scale do not apply.
        frame_ = parent;
        return frame_;
    }
    Vec2 lo, hi;
    AnchorCorners(parent.rect, anchor_min_, anchor_max_, lo, hi);
    const Vec2 size = (hi - lo) + size_delta_;
    const Vec2 pivot_point = lo + Mul(hi - lo, pivot_) + anchored_position_;
    const Vec2 min = pivot_point - Mul(pivot_, size);
    frame_.rect = {min.x, min.y, size.x, size.y};
    // This element's scale shrinks it (and its children) towards its pivot:
    // screen(p) = parent(pivot + scale * (p - pivot)).
    frame_.scale = Mul(parent.scale, scale);
    frame_.offset = parent.ToScreen(pivot_point) - Mul(frame_.scale, pivot_point);
    return frame_;
}

LayoutFrame RectTransform::FrameForChildrenOf(const SceneObject* object) {
    for (const SceneObject* o = object; o; o = o->GetTransform().GetParent()) {
        if (const RectTransform* rt = o->GetComponent<RectTransform>()) return rt->Resolve();
        if (const Canvas* c = o->GetComponent<Canvas>(); c && c->IsRoot()) return c->RootFrame();
    }
    return ScreenFrame();
}

const LayoutFrame& RectTransform::Resolve() const {
    const SceneObject& self = GetSceneObject();
    if (const Canvas* c = self.GetComponent<Canvas>(); c && c->IsRoot()) return ResolveIn(c->RootFrame(), true);
    return ResolveIn(FrameForChildrenOf(self.GetTransform().GetParent()), false);
}

Rect RectTransform::GetScreenRect() const {
    const LayoutFrame& f = Resolve();
    return f.ToScreen(f.rect);
}

Vec2 RectTransform::GetScreenPosition() const {
    const LayoutFrame& f = Resolve();
    return f.ToScreen(f.rect.Min() + Mul(pivot_, f.rect.Size()));
}

void RectTransform::SetScreenPosition(Vec2 screen) {
    const SceneObject& self = GetSceneObject();
    if (const Canvas* c = self.GetComponent<Canvas>(); c && c->IsRoot()) return;  // fills the screen
    const LayoutFrame parent = FrameForChildrenOf(self.GetTransform().GetParent());
    Vec2 target;
    if (!parent.FromScreen(screen, target)) return;
    const LayoutFrame& f = ResolveIn(parent, false);
    // The pivot moves one canvas pixel per canvas pixel of anchored position.
    const Vec2 pivot_point = f.rect.Min() + Mul(pivot_, f.rect.Size());
    SetAnchoredPosition(anchored_position_ + (target - pivot_point));
}

void RectTransform::SetSize(Vec2 size) {
    const SceneObject& self = GetSceneObject();
    const LayoutFrame parent = FrameForChildrenOf(self.GetTransform().GetParent());
    Vec2 lo, hi;
    AnchorCorners(parent.rect, anchor_min_, anchor_max_, lo, hi);
    SetSizeDelta(size - (hi - lo));
}

}  // namespace engine
