// RectTransform: the layout rectangle of a UI element, placed by anchors, pivot, position and
// size relative to its parent's rectangle (or the canvas), and mapped to screen pixels.
//
// Units: "canvas pixels" are the canvas's reference pixels (a 1080x1920 reference on a 540x960
// screen makes one canvas pixel half a screen pixel). Screen pixels have their origin at the
// bottom left, as Input::GetPointerPosition. y grows upwards in both.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class SceneObject;

/// An axis-aligned rectangle: its lower-left corner and its size (a negative size is empty).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Max() const { return {x + width, y + height}; }
    constexpr Vec2 Size() const { return {width, height}; }
    constexpr Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Min edges inside, max edges outside, so rects that tile a row never both contain a point.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

/// A resolved element: its rectangle in canvas pixels, and the map from canvas pixels to screen
/// pixels (screen = offset + scale * canvas), which carries the canvas scale factor and the
/// Transform scales of the element and its UI ancestors.
struct LayoutFrame {
    Rect rect;
    Vec2 offset{};
    Vec2 scale{1, 1};

    Vec2 ToScreen(Vec2 p) const { return {offset.x + scale.x * p.x, offset.y + scale.y * p.y}; }
    /// mirrored axes (negative scale) are put back the right way round
    Rect ToScreen(const Rect& r) const;
    /// Canvas pixels of a screen point; false when an axis has zero scale.
    bool FromScreen(Vec2 screen, Vec2& out) const;
    bool operator==(const LayoutFrame&) const = default;
};

class RectTransform final : public Component {
    SA_COMPONENT(RectTransform)
public:
    RectTransform() = default;
    RectTransform(const RectTransform&) = default;

    void VisitFields(FieldVisitor& v) override;

    // --- authored placement ---
    /// Corners of the anchor box, each axis 0..1 of the parent rect: (0,0)-(1,1) stretches over
    /// the parent, equal min and max pin the element to one point of it. Default the centre.
    Vec2 GetAnchorMin() const { return anchor_min_; }
    Vec2 GetAnchorMax() const { return anchor_max_; }
    void SetAnchorMin(Vec2 a) {
        anchor_min_ = a;
        dirty_ = true;
    }
    void SetAnchorMax(Vec2 a) {
        anchor_max_ = a;
        dirty_ = true;
    }
    void SetAnchors(Vec2 min, Vec2 max) {
        anchor_min_ = min;
        anchor_max_ = max;
        dirty_ = true;
    }
    /// The point of the element (0..1 of its own rect) that sits at the anchored position and
    /// that its Transform scale shrinks towards. Default the centre.
    Vec2 GetPivot() const { return pivot_; }
    void SetPivot(Vec2 p) {
        pivot_ = p;
        dirty_ = true;
    }
    /// Canvas pixels from the anchor box's pivot point to the element's pivot.
    Vec2 GetAnchoredPosition() const { return anchored_position_; }
    void SetAnchoredPosition(Vec2 p) {
        anchored_position_ = p;
        dirty_ = true;
    }
    /// Canvas pixels added to the anchor box's size: the full size for pinned anchors, a
    /// margin (negative: inset) for stretched ones. Default 100x100.
    Vec2 GetSizeDelta() const { return size_delta_; }
    void SetSizeDelta(Vec2 s) {
        size_delta_ = s;
        dirty_ = true;
    }
    /// Sets the size delta so the rect gets this size (canvas pixels) under the current anchors.
    void SetSize(Vec2 size);

    // --- resolved (computed on demand from the parent chain, cached) ---
    /// the rectangle in canvas pixels, without Transform scales
    Rect GetRect() const { return Resolve().rect; }
    Vec2 GetSize() const { return GetRect().Size(); }
    /// the rectangle in screen pixels, as hit-testing sees it
    Rect GetScreenRect() const;
    bool ContainsScreenPoint(Vec2 screen) const { return GetScreenRect().Contains(screen); }
    /// screen pixels per canvas pixel for this element (canvas scale times Transform scales)
    Vec2 GetScreenScale() const { return Resolve().scale; }
    /// where the pivot is on the screen
    Vec2 GetScreenPosition() const;
    /// Moves the element (through its anchored position) so its pivot lands on a screen point:
    /// floating texts and flying coins follow world points this way. Ignored while a parent
    /// has a zero scale (there is no canvas point to go to).
    void SetScreenPosition(Vec2 screen);

    /// The frame of this element given its parent's frame; `fills_parent` for the object of a
    /// root canvas, whose rect is the canvas itself. Recomputed only when the parent frame,
    /// the placement or the Transform scale changed since the last call. The UI system lays
    /// out top-down with this.
    const LayoutFrame& ResolveIn(const LayoutFrame& parent, bool fills_parent) const;
    /// This element's frame, its parents resolved first (a walk up the hierarchy).
    const LayoutFrame& Resolve() const;

    /// The frame children of `object` are laid out in: the nearest RectTransform on it or
    /// above, else the root canvas's frame, else the whole screen at scale 1.
    static LayoutFrame FrameForChildrenOf(const SceneObject* object);

private:
    Vec2 anchor_min_{0.5f, 0.5f};
    Vec2 anchor_max_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchored_position_{};
    Vec2 size_delta_{100, 100};

    // The cache is a pure function of these keys, so copies and re-parenting stay correct.
    mutable bool dirty_ = true;
    mutable bool key_fills_parent_ = false;
    mutable LayoutFrame key_parent_;
    mutable Vec2 key_scale_{1, 1};
    mutable LayoutFrame frame_;
};

/// The frame of the whole screen (Ctx().screen) at one canvas pixel per screen pixel.
LayoutFrame ScreenFrame();

}  // namespace engine
