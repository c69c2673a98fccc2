// UiSystem: lays out the canvases every frame and routes the primary pointer to the widgets;
// PressButtonByName: presses a widget by its object's name (scripts, tests, people).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Ref.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;

/// One element in draw order (back to front), as the last layout left it. The pointers are
/// valid until the hierarchy next changes; the list is rebuilt by every Layout().
/// A turn of the screen plane: p -> R(p - pivot) + pivot, composed down the tree. The element's
/// layout stays axis-aligned (`screen_rect`); what is drawn and hit is that rect turned.
struct UiSpin {
    float cos = 1.0f, sin = 0.0f;  ///< the rotation, counter-clockwise on the screen (y up)
    Vec2 offset{};                 ///< applied after the rotation
    bool turned = false;           ///< false: the identity (nothing to apply)

    Vec2 Apply(Vec2 p) const {
        if (!turned) return p;
        return {cos * p.x - sin * p.y + offset.x, sin * p.x + cos * p.y + offset.y};
    }
    Vec2 Unapply(Vec2 p) const {
        if (!turned) return p;
        const Vec2 q{p.x - offset.x, p.y - offset.y};
        return {cos * q.x + sin * q.y, -sin * q.x + cos * q.y};
    }
    /// this spin after a turn of `degrees` about `pivot` (screen pixels, before this spin)
    UiSpin Then(float degrees, Vec2 pivot) const;
};

struct UiDrawItem {
    SceneObject* object;
    RectTransform* rect;
    Rect screen_rect;  ///< screen pixels, before `spin`
    float alpha;       ///< product of the CanvasGroup alphas above, 0..1
    /// catches the pointer: an enabled raycast-target Image, or a widget or pointer handler,
    /// and no CanvasGroup above with blocks_raycasts off
    bool raycast_target;
    /// the turn of the element's Transform (about its pivot) and of those above it
    UiSpin spin{};
};

/// Registers itself with the engine on construction and removes itself on destruction; the
/// engine must outlive it. Work happens in the Render stage, after every script's Update and
/// LateUpdate, so:
/// - the pointer is tested against the rects the scripts left this frame, which is what the
///   renderer (later in the same stage) draws;
/// - click listeners run once per frame at a fixed point, like input arriving between frames:
///   what they change shows up in the next frame's Update, and what they destroy or load is
///   applied at the end of this frame;
/// - the layout is redone after listeners ran, so drawing sees their changes.
/// Joystick and Slider values read in Update come from the live pointer, so they are current.
class UiSystem final : public IEngineSystem {
public:
    explicit UiSystem(Engine& engine);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    void Render() override;
    void OnSceneUnloading(Scene& scene) override;

    /// Resolves every enabled root canvas of this engine (recomputing only the rects whose
    /// inputs changed) and rebuilds the draw list.
    void Layout();
    const std::vector<UiDrawItem>& DrawList() const { return draw_list_; }

    /// The topmost object catching the pointer at a screen point (fresh layout), or nullptr.
    SceneObject* Raycast(Vec2 screen);
    /// The object a tap there would go to: the raycast hit, or its nearest ancestor with a
    /// widget or pointer handler; nullptr when neither.
    SceneObject* PointerTargetAt(Vec2 screen);

private:
    SceneObject* HitInDrawList(Vec2 screen) const;
    void CollectRootCanvases();
    void LayOutSubtree(SceneObject& object, const LayoutFrame& parent, float alpha, bool blocks, bool fills_parent,
                       const UiSpin& spin);

    void HandleDown(Vec2 pos);
    void HandleUp(Vec2 pos);
    void HandleDrag(Vec2 pos);
    static void EndDrags(SceneObject& object);
    void SetHover(SceneObject* target, Vec2 pos);
    PointerEvent Event(Vec2 pos) const;

    Engine& engine_;
    std::vector<Canvas*> canvases_;  // root canvases of this engine, by sort order
    std::vector<UiDrawItem> draw_list_;
    Ref<SceneObject> pressed_;  // the target the held pointer went down on
    Ref<SceneObject> hovered_;
    Vec2 press_position_{};
    Vec2 last_position_{};
    bool dispatched_ = false;  // some handler ran this frame: the layout may be stale
};

/// Presses the widget on the object named `object_name` as a tap on it would: a Button is
/// clicked, a Toggle is flipped, pointer handlers get down, up and click at the rect's centre.
/// Searches the running scenes (the active one, then the persistent one) and takes the first
/// object active in the hierarchy that has one of these (when there is none, the refusal is
/// about the first that has one, else the first of that name). Fails with a message (nothing is logged: the caller
/// reports it) when no object has that name, it is inactive, it has nothing to press, the widget is disabled or not
/// interactable, it is not under an enabled Canvas, or a CanvasGroup above it is not interactable or lets taps through.
/// It does not check whether other UI covers the object.
/// Ok when pressed; the error message names the object and why it was not.
[[nodiscard]] Status PressButtonByName(Engine& engine, std::string_view object_name);

}  // namespace engine
