// Button clicks, toggle states and groups, slider values.
#include "engine/ui/Selectables.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// --- Selectable ---

void Selectable::VisitFields(FieldVisitor& v) { v("interactable", interactable); }

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::StateOf(GetSceneObject()).interactable;
}

// --- Button ---

bool Button::Click() {
    // The guard runs on unscaled time, so slowing or pausing game time does not lengthen it. A
    // refused click runs no listener and plays no sound.
    if (!IsInteractable() || ClickGuardLeft() > 0) return false;
    // Taken before the listeners: one of them may take the button away.
    EngineContext& ctx = GetEngine().Context();
    on_click.Invoke();
    ctx.audio.PlayWidgetSound();
    return true;
}

// Negative durations count as 0. The end time is overwritten, not extended: at time 10, a guard of
// 2 s ends at 12, and a call with 0 at 10.5 moves the end to 10.5, so clicks are taken again.
void Button::IgnoreClicksFor(double seconds) {
    guard_until_ = GetEngine().Context().time.GetUnscaledTime() + std::max(0.0, seconds);
}

double Button::ClickGuardLeft() const {
    return std::max(0.0, guard_until_ - GetEngine().Context().time.GetUnscaledTime());
}

// --- ToggleGroup ---

void ToggleGroup::VisitFields(FieldVisitor& v) { v("allow_switch_off", allow_switch_off); }

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

Toggle* ToggleGroup::ActiveToggle() const {
    for (const Ref<Toggle>& r : toggles_)
        if (Toggle* t = r.Get(); t && t->IsOn()) return t;
    return nullptr;
}

void ToggleGroup::Join(Toggle& t) {
    // Both OnEnable and SetGroup can join a toggle, so a repeat is ignored and each toggle is
    // listed once.
    for (const Ref<Toggle>& r : toggles_)
        if (r.Get() == &t) return;
    toggles_.emplace_back(&t);
}

void ToggleGroup::Leave(Toggle& t) {
    // References whose toggle no longer exists are swept out on the same pass.
    std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return r.Get() == &t || !r; });
}

void ToggleGroup::TurnOffOthers(Toggle& on, bool notify) {
    // Indexed: the listeners of a toggle turned off may move toggles in or out of the group.
    for (size_t i = 0; i < toggles_.size(); ++i) {
        Toggle* t = toggles_[i].Get();
        // Set(false) never calls back into the group, so this cannot recurse.
        if (t && t != &on && t->IsOn()) t->Set(false, notify);
    }
}

// --- Toggle ---

void Toggle::VisitFields(FieldVisitor& v) {
    Selectable::VisitFields(v);
    v("is_on", is_on_);
    v("group", group_);
}

void Toggle::OnEnable() {
    if (ToggleGroup* g = group_.Get()) g->Join(*this);
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = group_.Get()) g->Leave(*this);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (group == group_.Get()) return;
    // Leave the old group while group_ still points to it. A disabled toggle is no member, so it
    // only stores the new group and joins in OnEnable.
    if (ToggleGroup* old = group_.Get(); old && IsActiveAndEnabled()) old->Leave(*this);
    group_ = group;
    if (group && IsActiveAndEnabled()) {
        group->Join(*this);
        // A toggle that arrives already on wins over the one that was on. Its own listeners stay
        // silent, since its state did not change.
        if (is_on_ && group->IsActiveAndEnabled()) group->TurnOffOthers(*this, true);
    }
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
    if (on == is_on_) return;
    // Stored before the others are turned off, so their listeners already see this toggle on, and
    // a nested call with the same state returns at once.
    is_on_ = on;
    // The others go off (their listeners first), then this one reports.
    if (on && IsActiveAndEnabled())
        if (ToggleGroup* g = group_.Get(); g && g->IsActiveAndEnabled()) g->TurnOffOthers(*this, notify);
    if (notify) on_value_changed.Invoke(on);
}

bool Toggle::Click() {
    if (!IsInteractable()) return false;
    // The tap counts as taken although nothing changes: no listener runs and no sound plays.
    if (is_on_)
        if (ToggleGroup* g = group_.Get(); g && g->IsActiveAndEnabled() && !g->allow_switch_off) return true;
    EngineContext& ctx = GetEngine().Context();
    SetIsOn(!is_on_);
    ctx.audio.PlayWidgetSound();
    return true;
}

// --- Slider ---

void Slider::VisitFields(FieldVisitor& v) {
    Selectable::VisitFields(v);
    v("min_value", min_value_);
    v("max_value", max_value_);
    v("whole_numbers", whole_numbers_);
    v("value", value_);
    v("fill_rect", fill_rect_);
    // Must follow the visits above, because the limits and the rounding flag decide the result.
    // Listeners do not run here.
    value_ = Constrain(value_);
}

void Slider::OnEnable() { UpdateFill(); }

// Bounds may be given in reverse; they are sorted because std::clamp needs lo <= hi. Rounding
// comes first so the result stays in range: with 0..2.5 in whole numbers, 2.5 rounds to 3 and is
// clamped back to 2.5.
float Slider::Constrain(float v) const {
    const float lo = std::min(min_value_, max_value_), hi = std::max(min_value_, max_value_);
    if (whole_numbers_) v = std::round(v);
    return std::clamp(v, lo, hi);
}

void Slider::Set(float value, bool notify) {
    const float v = Constrain(value);
    // Compared after constraining, so dragging from 3.2 to 3.4 in whole numbers stays at 3 and
    // fires nothing.
    if (v == value_) return;
    value_ = v;
    UpdateFill();
    if (notify) on_value_changed.Invoke(value_);
}

float Slider::GetNormalizedValue() const {
    if (max_value_ == min_value_) return 0.0f;
    // Reversed bounds work too: min 10, max 0 and value 8 give -2 / -10 = 0.2.
    return Clamp01((value_ - min_value_) / (max_value_ - min_value_));
}

void Slider::SetNormalizedValue(float t) { SetValue(Lerp(min_value_, max_value_, t)); }

void Slider::SetMinValue(float v) {
    min_value_ = v;
    SetValue(value_);
    // Needed even when the value stays put: 5 in 0..10 fills half, but after the maximum becomes
    // 20 it fills a quarter.
    UpdateFill();
}

void Slider::SetMaxValue(float v) {
    max_value_ = v;
    SetValue(value_);
    UpdateFill();
}

void Slider::SetWholeNumbers(bool whole) {
    whole_numbers_ = whole;
    SetValue(value_);
}

void Slider::SetFillRect(RectTransform* fill) {
    fill_rect_ = fill;
    UpdateFill();
}

void Slider::UpdateFill() {
    RectTransform* fill = fill_rect_.Get();
    if (!fill) return;
    const float t = GetNormalizedValue();
    // Only the horizontal anchors are driven; the vertical ones keep their authored values.
    fill->SetAnchors({0.0f, fill->GetAnchorMin().y}, {t, fill->GetAnchorMax().y});
}

void Slider::SetValueFromScreenPoint(Vec2 screen) {
    const RectTransform* rt = GetSceneObject().GetComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->GetScreenRect();
    if (r.width <= 0) return;
    // Points beyond the ends are clamped by Constrain: in a rect at x 100, 200 wide, a point at
    // 350 gives 1.25 and ends at the maximum.
    SetNormalizedValue((screen.x - r.x) / r.width);
}

}  // namespace engine
