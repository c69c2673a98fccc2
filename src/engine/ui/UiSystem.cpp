// The per-frame UI pass (layout, draw list, pointer routing) and pressing widgets by name.
#include "engine/ui/UiSystem.h"

#include <cmath>

#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Selectables.h"

namespace engine {

namespace {

/// a component that takes pointer events: a widget or a game pointer handler
bool IsReceiver(const Component& c) {
    return dynamic_cast<const Selectable*>(&c) || dynamic_cast<const Joystick*>(&c) ||
           dynamic_cast<const IPointerHandler*>(&c);
}

bool HasReceiver(const SceneObject& o) {
    for (const auto& c : o.Components())
        if (c->IsActiveAndEnabled() && IsReceiver(*c)) return true;
    return false;
}

/// Events bubble from the element hit up to the nearest object that takes them, so a tap on
/// a button's label or icon reaches the button.
SceneObject* ReceiverOf(SceneObject* hit) {
    for (SceneObject* o = hit; o; o = o->GetTransform().GetParent())
        if (HasReceiver(*o)) return o;
    return nullptr;
}

/// Calls `fn` on every live pointer handler of `o`. Indexed: a handler may add components.
template <class F>
bool ForEachHandler(SceneObject& o, F&& fn) {
    bool any = false;
    for (size_t i = 0; i < o.Components().size(); ++i) {
        Component* c = o.Components()[i].get();
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<IPointerHandler*>(c)) {
            fn(*h);
            any = true;
        }
    }
    return any;
}

}  // namespace

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
    canvases_.reserve(16);
    draw_list_.reserve(512);
    engine_.AddSystem(this);
}

UiSystem::~UiSystem() { engine_.RemoveSystem(this); }

// --- layout ---

void UiSystem::CollectRootCanvases() {
    canvases_.clear();
    for (Canvas* c : engine_.Canvases().Items())
        if (c->IsActiveAndEnabled() && c->IsRoot()) canvases_.push_back(c);
    // Insertion sort: stable (equal orders keep enable order) and, unlike std::stable_sort,
    // never takes a buffer from the heap.
    for (size_t i = 1; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        size_t j = i;
        for (; j > 0 && canvases_[j - 1]->sort_order > c->sort_order; --j) canvases_[j] = canvases_[j - 1];
        canvases_[j] = c;
    }
}

void UiSystem::Layout() {
    draw_list_.clear();
    CollectRootCanvases();
    for (Canvas* c : canvases_) LayOutSubtree(c->GetSceneObject(), c->RootFrame(), 1.0f, true, true, UiSpin{});
}

UiSpin UiSpin::Then(float degrees, Vec2 pivot) const {
    if (degrees == 0.0f) return *this;
    const float a = degrees * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // own(p) = R(p - pivot) + pivot; this(own(p)) = R_this R p + R_this (pivot - R pivot) + offset
    const Vec2 own_offset{pivot.x - (c * pivot.x - s * pivot.y), pivot.y - (s * pivot.x + c * pivot.y)};
    UiSpin out;
    out.cos = cos * c - sin * s;
    out.sin = sin * c + cos * s;
    const Vec2 moved = Apply(own_offset);
    out.offset = turned ? moved : own_offset;
    out.turned = true;
    return out;
}

namespace {

/// What the layout needs from one object's components, found in one pass. The UI types are
/// told apart by name (they are final), which is much cheaper than a dynamic_cast per type.
struct UiParts {
    RectTransform* rect = nullptr;
    const Canvas* canvas = nullptr;
    const CanvasGroup* group = nullptr;
    bool catches = false;
};

UiParts Inspect(const SceneObject& o) {
    UiParts p;
    for (const auto& owned : o.Components()) {
        Component* c = owned.get();
        if (c->IsDestroyPending()) continue;
        const std::string_view type = c->TypeName();
        if (type == RectTransform::kTypeName) {
            if (!p.rect) p.rect = static_cast<RectTransform*>(c);
        } else if (type == Canvas::kTypeName) {
            if (!p.canvas) p.canvas = static_cast<const Canvas*>(c);
        } else if (type == CanvasGroup::kTypeName) {
            if (!p.group) p.group = static_cast<const CanvasGroup*>(c);
        } else if (type == Text::kTypeName || !c->IsActiveAndEnabled()) {
            // text never catches; disabled components do nothing
        } else if (type == Image::kTypeName) {
            p.catches = p.catches || static_cast<const Image*>(c)->raycast_target;
        } else {
            p.catches = p.catches || IsReceiver(*c);
        }
    }
    return p;
}

}  // namespace

void UiSystem::LayOutSubtree(SceneObject& o, const LayoutFrame& parent, float alpha, bool blocks, bool fills_parent,
                             const UiSpin& parent_spin) {
    if (!o.GetActiveInHierarchy() || o.IsDestroyPending()) return;
    const UiParts parts = Inspect(o);
    if (!fills_parent && parts.canvas && !parts.canvas->GetEnabled()) return;
    if (parts.group) {
        const CanvasGroupState s = parts.group->Apply({alpha, true, blocks});
        alpha = s.alpha;
        blocks = s.blocks_raycasts;
    }
    LayoutFrame frame = parent;
    UiSpin spin = parent_spin;
    if (parts.rect) {
        frame = parts.rect->ResolveIn(parent, fills_parent);
        const Rect r = frame.ToScreen(frame.rect);
        // The Transform's turn about the screen's depth axis (the object of a root canvas is
        // the whole canvas and does not turn).
        if (!fills_parent) {
            const Quat q = o.GetTransform().GetLocalRotation();
            if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f) {
                const Vec3 x_axis = q * Vec3{1, 0, 0};
                const float degrees = std::atan2(x_axis.y, x_axis.x) * 180.0f / kPi;
                const Vec2 pv = parts.rect->GetPivot();
                spin = spin.Then(degrees, {r.x + pv.x * r.width, r.y + pv.y * r.height});
            }
        }
        draw_list_.push_back({&o, parts.rect, r, alpha, blocks && parts.catches, spin});
    }
    for (SceneObject* child : o.GetTransform().Children()) LayOutSubtree(*child, frame, alpha, blocks, false, spin);
}

SceneObject* UiSystem::HitInDrawList(Vec2 screen) const {
    // Back to front is draw order, so the first hit from the end is the topmost.
    for (size_t i = draw_list_.size(); i-- > 0;) {
        const UiDrawItem& item = draw_list_[i];
        // A turned element is hit where it is drawn: the point is turned back into its rect.
        if (item.raycast_target && item.screen_rect.Contains(item.spin.Unapply(screen))) return item.object;
    }
    return nullptr;
}

SceneObject* UiSystem::Raycast(Vec2 screen) {
    Layout();
    return HitInDrawList(screen);
}

SceneObject* UiSystem::PointerTargetAt(Vec2 screen) {
    Layout();
    return ReceiverOf(HitInDrawList(screen));
}

// --- the frame ---

void UiSystem::Render() {
    const Input& in = engine_.Context().input;
    dispatched_ = false;
    Layout();
    const Vec2 pos = in.GetPointerPosition();
    const bool down = in.GetUiPointerDown(), up = in.GetUiPointerUp(), held = in.GetUiPointer();
    auto relayout = [&] {
        if (dispatched_) Layout();
    };
    if (down && up) {
        // Both edges in one frame: still held means it was released, then pressed again;
        // otherwise a whole tap came in between two frames.
        if (held) {
            HandleUp(pos);
            relayout();
            HandleDown(pos);
        } else {
            HandleDown(pos);
            relayout();
            HandleUp(pos);
        }
    } else if (down) {
        HandleDown(pos);
    } else if (up || (!held && pressed_)) {
        HandleUp(pos);
    } else if (held) {
        HandleDrag(pos);
    }
    relayout();
}

void UiSystem::OnSceneUnloading(Scene& scene) {
    if (SceneObject* p = pressed_.Get(); p && &p->GetScene() == &scene) pressed_.Reset();
    if (SceneObject* h = hovered_.Get(); h && &h->GetScene() == &scene) hovered_.Reset();
}

PointerEvent UiSystem::Event(Vec2 pos) const { return {pos, press_position_, pos - last_position_}; }

void UiSystem::HandleDown(Vec2 pos) {
    // A press the system never saw end (it was not running then) lets go of its stick first.
    if (SceneObject* previous = pressed_.Get()) EndDrags(*previous);
    SceneObject* target = ReceiverOf(HitInDrawList(pos));
    pressed_ = target;
    press_position_ = pos;
    last_position_ = pos;
    SetHover(target, pos);
    if (!target) return;
    const PointerEvent ev = Event(pos);
    const bool group_ok = CanvasGroup::StateOf(*target).interactable;
    for (size_t i = 0; i < target->Components().size(); ++i) {
        Component* c = target->Components()[i].get();
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<Slider*>(c)) {
            if (s->IsInteractable()) {
                s->SetValueFromScreenPoint(pos);
                dispatched_ = true;
            }
        } else if (auto* j = dynamic_cast<Joystick*>(c); j && group_ok) {
            j->BeginDrag(pos);
        }
    }
    if (group_ok) dispatched_ |= ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerDown(ev); });
}

void UiSystem::HandleUp(Vec2 pos) {
    SceneObject* pressed = pressed_.Get();
    pressed_.Reset();
    if (pressed) {
        // Where the pointer came up is decided before any handler runs, as the player saw it.
        const bool same = ReceiverOf(HitInDrawList(pos)) == pressed;
        const PointerEvent ev = Event(pos);
        const bool group_ok = CanvasGroup::StateOf(*pressed).interactable;
        EndDrags(*pressed);
        if (group_ok) dispatched_ |= ForEachHandler(*pressed, [&](IPointerHandler& h) { h.OnPointerUp(ev); });
        if (same && pressed->GetActiveInHierarchy()) {
            // Each widget checks its own interactable state (a handler may just have changed it).
            for (size_t i = 0; i < pressed->Components().size(); ++i) {
                Component* c = pressed->Components()[i].get();
                if (auto* b = dynamic_cast<Button*>(c)) dispatched_ |= b->Click();
                else if (auto* t = dynamic_cast<Toggle*>(c)) dispatched_ |= t->Click();
            }
            if (CanvasGroup::StateOf(*pressed).interactable)
                dispatched_ |= ForEachHandler(*pressed, [&](IPointerHandler& h) { h.OnPointerClick(ev); });
        }
    }
    last_position_ = pos;
    SetHover(nullptr, pos);
}

void UiSystem::EndDrags(SceneObject& o) {
    for (size_t i = 0; i < o.Components().size(); ++i)
        if (auto* j = dynamic_cast<Joystick*>(o.Components()[i].get())) j->EndDrag();
}

void UiSystem::HandleDrag(Vec2 pos) {
    SetHover(ReceiverOf(HitInDrawList(pos)), pos);
    SceneObject* pressed = pressed_.Get();
    if (!pressed || !pressed->GetActiveInHierarchy()) return;
    const bool moved = pos != last_position_;
    const PointerEvent ev = Event(pos);
    const bool group_ok = CanvasGroup::StateOf(*pressed).interactable;
    for (size_t i = 0; i < pressed->Components().size(); ++i) {
        Component* c = pressed->Components()[i].get();
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<Slider*>(c)) {
            if (moved && s->IsInteractable()) {
                s->SetValueFromScreenPoint(pos);
                dispatched_ = true;
            }
        } else if (auto* j = dynamic_cast<Joystick*>(c)) {
            j->UpdateHandle();
        }
    }
    if (moved && group_ok) dispatched_ |= ForEachHandler(*pressed, [&](IPointerHandler& h) { h.OnDrag(ev); });
    last_position_ = pos;
}

void UiSystem::SetHover(SceneObject* target, Vec2 pos) {
    // A non-interactable target is never entered, so every exit follows an enter.
    if (target && !CanvasGroup::StateOf(*target).interactable) target = nullptr;
    SceneObject* old = hovered_.Get();
    if (old == target) return;
    hovered_ = target;
    const PointerEvent ev = Event(pos);
    if (old) dispatched_ |= ForEachHandler(*old, [&](IPointerHandler& h) { h.OnPointerExit(ev); });
    if (target) dispatched_ |= ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerEnter(ev); });
}

// --- pressing by name ---

namespace {

bool HasPressable(const SceneObject& o) {
    return o.GetComponent<Button>() || o.GetComponent<Toggle>() || o.GetComponent<IPointerHandler>();
}

/// Why `o` cannot be pressed, or empty when it can.
std::string WhyNotPressable(const SceneObject& o) {
    if (!o.GetActiveInHierarchy()) {
        for (const SceneObject* p = &o; p; p = p->GetTransform().GetParent())
            if (!p->GetActiveSelf())
                return p == &o ? "it is switched off"
                               : "it is inactive ('" + p->GetName() + "' above it is switched off)";
        return "it is inactive";
    }
    if (const Button* b = o.GetComponent<Button>()) {
        if (!b->GetEnabled()) return "its Button is disabled";
        if (!b->interactable) return "its Button is not interactable";
        if (const double left = b->ClickGuardLeft(); left > 0)
            return "its Button ignores taps for another " + FixedText(left, 2) + " s";
    } else if (const Toggle* t = o.GetComponent<Toggle>()) {
        if (!t->GetEnabled()) return "its Toggle is disabled";
        if (!t->interactable) return "its Toggle is not interactable";
    } else if (o.GetComponent<IPointerHandler>()) {
        bool any_enabled = false;
        for (const auto& c : o.Components())
            if (dynamic_cast<const IPointerHandler*>(c.get()) && c->GetEnabled()) any_enabled = true;
        if (!any_enabled) return "its pointer handler is disabled";
    } else {
        return "it has no Button, Toggle or pointer handler";
    }
    bool on_canvas = false;
    for (const SceneObject* p = &o; p; p = p->GetTransform().GetParent())
        if (const Canvas* c = p->GetComponent<Canvas>()) {
            if (!c->GetEnabled()) return "the Canvas on '" + p->GetName() + "' is disabled";
            on_canvas = true;
        }
    if (!on_canvas) return "it is not under a Canvas";
    for (const SceneObject* p = &o; p; p = p->GetTransform().GetParent()) {
        const CanvasGroup* g = p->GetComponent<CanvasGroup>();
        if (!g || !g->GetEnabled()) continue;
        if (!g->interactable)
            return "it is behind the CanvasGroup on '" + p->GetName() + "', which is not interactable";
        if (!g->blocks_raycasts)
            return "it is behind the CanvasGroup on '" + p->GetName() +
                   "', which lets taps through (blocks_raycasts off)";
    }
    return {};
}

}  // namespace

Status PressButtonByName(Engine& engine, std::string_view object_name) {
    // The refusal is about the object the caller most likely meant: a hidden button rather
    // than a visible label of the same name.
    SceneObject* chosen = nullptr;           // active, with something to press
    SceneObject* first_pressable = nullptr;  // with something to press
    SceneObject* first_active = nullptr;
    SceneObject* first_named = nullptr;
    for (Scene* scene : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& o : scene->Objects()) {
            if (o->GetName() != object_name || o->IsDestroyPending()) continue;
            const bool active = o->GetActiveInHierarchy(), pressable = HasPressable(*o);
            if (!first_named) first_named = o.get();
            if (active && !first_active) first_active = o.get();
            if (pressable && !first_pressable) first_pressable = o.get();
            if (active && pressable && !chosen) chosen = o.get();
        }
    SceneObject* target = chosen            ? chosen
                          : first_pressable ? first_pressable
                          : first_active    ? first_active
                                            : first_named;
    std::string why = target ? WhyNotPressable(*target) : "there is no object of that name in the running scenes";
    if (!why.empty()) {
        return Status::Error("Cannot press '" + std::string(object_name) + "': " + why);
    }
    // What a tap on it does: widgets act, pointer handlers see a whole tap at its centre.
    Vec2 centre{};
    if (const RectTransform* rt = target->GetComponent<RectTransform>()) centre = rt->GetScreenRect().Center();
    const PointerEvent ev{centre, centre, {}};
    if (Button* b = target->GetComponent<Button>()) b->Click();
    if (Toggle* t = target->GetComponent<Toggle>()) t->Click();
    ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerDown(ev); });
    ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(ev); });
    ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerClick(ev); });
    return Status::Ok();
}

}  // namespace engine
