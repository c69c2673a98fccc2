// The interfaces through which the screens controller drives UI parts that are separate
// components: clip and counter animations, the question panel, the ad test window and the
// tap-and-drag indicator. The controller finds them on the objects its fields refer to, so a
// scene that lacks one simply gets nothing from that call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/Math.h"
#include "engine/scene/SceneObject.h"
#include "services/AdsTypes.h"

/// A clip animation on a UI object (the achievement caption's pop, the bonus icon's bounce).
class IClipAnimation {
public:
    /// Stops it where it is.
    virtual void Stop() = 0;
    /// Plays it from its start.
    virtual void Play() = 0;

protected:
    ~IClipAnimation() = default;
};

/// An animated counter on a text label: rolls the label's number from one value to another.
class ICounterTextAnimation {
public:
    /// the value the label shows or rolls towards
    virtual int32_t GetCounterTextVal() const = 0;
    virtual void SetCounterTextVal(int32_t val) = 0;
    /// Rolls the label from `from` to `to`, writing plain decimal digits.
    virtual void AnimateCounterText(int32_t from, int32_t to) = 0;

protected:
    ~ICounterTextAnimation() = default;
};

/// The modal question dialog. `result_delegate` hears the question's key and whether the
/// player accepted (OK) or not (cancel, close).
class IQuestionPanel {
public:
    using ResultDelegate = std::function<void(int32_t key, bool accepted)>;
    virtual void AskQuestion(const std::string& title, const std::string& question, bool show_ok, bool show_cancel,
                             bool show_close, int32_t key, ResultDelegate result_delegate) = 0;

protected:
    ~IQuestionPanel() = default;
};

/// The diagnostic window the ads manager opens in test mode instead of a real ad.
class IAdTestWindow {
public:
    virtual void SetAdType(EAdType ad_type) = 0;

protected:
    ~IAdTestWindow() = default;
};

/// The tutorial hint that shows a tap and a drag between two world points.
class ITapAndDragIndicator {
public:
    virtual void SetDragPositions(engine::Vec3 tap_world, engine::Vec3 drag_end_world) = 0;

protected:
    ~ITapAndDragIndicator() = default;
};

/// The first live component of `object` implementing `I`, or nullptr (also for no object).
template <class I>
engine::Component* FindComponentImplementing(const engine::SceneObject* object) {
    if (!object) return nullptr;
    for (const auto& c : object->Components())
        if (dynamic_cast<I*>(c.get()) && !c->IsDestroyPending()) return c.get();
    return nullptr;
}

/// The same, as the interface.
template <class I>
I* FindPartOn(const engine::SceneObject* object) {
    return dynamic_cast<I*>(FindComponentImplementing<I>(object));
}
