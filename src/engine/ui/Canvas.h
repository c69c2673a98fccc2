// Canvas (a screen-space overlay that scales a reference resolution to the screen) and
// CanvasGroup (alpha and input switches shared by a whole subtree).
#pragma once

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Engine;
struct Screen;

/// How a canvas fits its reference resolution to the screen.
enum class CanvasScaleMode {
    /// blend the width and height ratios by `match_width_or_height`
    MatchWidthOrHeight,
    /// the smaller ratio: the whole reference rect is always on the screen and the canvas grows
    /// along the longer axis, so a layout that fits the reference fits every window shape
    Expand,
};

/// The root of a UI tree drawn over the whole screen. Its subtree is laid out in canvas pixels
/// of `reference_resolution`, scaled to the screen. A Canvas below another Canvas does not
/// start a new tree: it is laid out and ordered as part of the outer one (its sort order is
/// unused), but switching it off still hides its subtree.
class Canvas final : public Component {
    SA_COMPONENT(Canvas)
public:
    /// canvas pixels the layout is authored for; 1080x1920 (portrait phone)
    Vec2 reference_resolution{1080, 1920};
    /// 0 scales by the width ratio, 1 by the height ratio, between blends them (geometric mean
    /// at 0.5); clamped to 0..1
    float match_width_or_height = 0.0f;
    CanvasScaleMode scale_mode = CanvasScaleMode::MatchWidthOrHeight;
    /// canvases with a higher order are drawn later, on top, and hit first; equal orders go
    /// by enable order
    int32_t sort_order = 0;

    Canvas() = default;
    Canvas(const Canvas&) = default;
    ~Canvas() override;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    /// Screen pixels per canvas pixel for its engine's screen; 1 when either size is not positive.
    float ScaleFactor() const;
    /// The same for a given screen (the canvas need not be on an object).
    float ScaleFactor(const Screen& screen) const;
    /// The canvas rect (origin at the screen's bottom left, the screen's size in canvas
    /// pixels) and its map to the screen.
    LayoutFrame RootFrame() const;
    /// no Canvas on any ancestor of the object
    bool IsRoot() const;
};

/// Alpha and input switches combined down a hierarchy: alphas multiply, flags AND.
struct CanvasGroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocks_raycasts = true;
};

/// Fades and switches input for its object and everything below it. A disabled CanvasGroup
/// component has no effect.
class CanvasGroup final : public Component {
    SA_COMPONENT(CanvasGroup)
public:
    /// 0..1 (read clamped); 0 hides the subtree but does not by itself stop input
    float alpha = 1.0f;
    /// off: buttons, toggles, sliders, joysticks and pointer handlers below ignore the
    /// pointer, though their rects still catch it (taps do not fall through)
    bool interactable = true;
    /// off: nothing below catches the pointer; taps fall through to what lies behind
    bool blocks_raycasts = true;

    void VisitFields(FieldVisitor& v) override;

    /// `outer` with this group applied (when the component is enabled).
    CanvasGroupState Apply(CanvasGroupState outer) const;
    /// The combined state of every enabled CanvasGroup on `object` and its ancestors.
    static CanvasGroupState StateOf(const SceneObject& object);
};

}  // namespace engine

SA_ENUM_NAMES(engine::CanvasScaleMode, {engine::CanvasScaleMode::MatchWidthOrHeight, "MatchWidthOrHeight"},
              {engine::CanvasScaleMode::Expand, "Expand"});
