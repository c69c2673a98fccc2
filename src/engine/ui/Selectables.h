// The widgets that react to the pointer: Button, Toggle (with ToggleGroup) and Slider, on the
// common Selectable base that holds the interactable switch.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class RectTransform;
class Toggle;

/// A widget the pointer can operate. It does so only while it is interactable: its own flag,
/// its component enabled on an active object, and every CanvasGroup above it interactable.
class Selectable : public Component {
public:
    bool interactable = true;

    void VisitFields(FieldVisitor& v) override;
    bool IsInteractable() const;
};

class Button final : public Selectable {
    SA_COMPONENT(Button)
public:
    UiEvent<> on_click;

    /// Runs the click listeners if the button is interactable and not guarded; returns whether
    /// it did.
    bool Click();
    /// Refuses clicks (pointer taps and presses by name) for `seconds` of unscaled time from
    /// now, so a button that appears under a finger does not take the tap meant for what was
    /// there before. A later call replaces the guard; 0 lifts it.
    void IgnoreClicksFor(double seconds);
    /// unscaled seconds left before clicks are taken again; 0 when they are
    double ClickGuardLeft() const;

private:
    double guard_until_ = 0;  // unscaled time
};

/// Keeps at most one of its toggles on (exactly one when switching off is not allowed and
/// one is on). Toggles join it while they are enabled.
class ToggleGroup final : public Component {
    SA_COMPONENT(ToggleGroup)
public:
    /// a tap may turn the group's on toggle off, leaving none on
    bool allow_switch_off = false;

    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other) : Component(other), allow_switch_off(other.allow_switch_off) {}

    void VisitFields(FieldVisitor& v) override;
    bool AnyTogglesOn() const;
    /// the first member toggle that is on, or nullptr
    Toggle* ActiveToggle() const;

private:
    friend class Toggle;
    void Join(Toggle& t);
    void Leave(Toggle& t);
    /// Turns every other member off because `on` was turned on.
    void TurnOffOthers(Toggle& on, bool notify);

    std::vector<Ref<Toggle>> toggles_;
};

class Toggle final : public Selectable {
    SA_COMPONENT(Toggle)
public:
    UiEvent<bool> on_value_changed;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    bool IsOn() const { return is_on_; }
    /// Changes the state and runs the listeners if it changed; turning on turns the rest of
    /// its group off.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* GetGroup() const { return group_.Get(); }
    void SetGroup(ToggleGroup* group);

    /// A tap: flips the toggle if it is interactable, except that the on toggle of a group
    /// that does not allow switching off stays on. Returns whether the tap was taken.
    bool Click();

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);

    bool is_on_ = false;
    Ref<ToggleGroup> group_;
};

/// A horizontal slider from min (left edge) to max (right edge).
class Slider final : public Selectable {
    SA_COMPONENT(Slider)
public:
    UiEvent<float> on_value_changed;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;

    float GetValue() const { return value_; }
    /// Clamps to [min, max] (rounds when whole numbers), then runs the listeners if it changed.
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    /// 0..1 between min and max; 0 when min equals max
    float GetNormalizedValue() const;
    void SetNormalizedValue(float t);
    float GetMinValue() const { return min_value_; }
    float GetMaxValue() const { return max_value_; }
    /// Changing a bound re-clamps the value (listeners run if it moved).
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool GetWholeNumbers() const { return whole_numbers_; }
    void SetWholeNumbers(bool whole);
    /// optional: a rect whose right anchor follows the normalized value (a progress fill)
    RectTransform* GetFillRect() const { return fill_rect_.Get(); }
    void SetFillRect(RectTransform* fill);

    /// Sets the value (with listeners) from where a screen point falls across the slider's
    /// own rect, clamped to its ends. Nothing happens without a rect of positive width.
    void SetValueFromScreenPoint(Vec2 screen);

private:
    float Constrain(float v) const;
    void Set(float value, bool notify);
    void UpdateFill();

    float min_value_ = 0.0f;
    float max_value_ = 1.0f;
    bool whole_numbers_ = false;
    float value_ = 0.0f;
    Ref<RectTransform> fill_rect_;
};

}  // namespace engine
