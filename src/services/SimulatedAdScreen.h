// SimulatedAdScreen: the in-game ad screen of the simulated ad provider, a full-screen UI panel
// with a countdown and a close button, built from code when an ad goes on screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "services/AdsTypes.h"

class SimulatedAdsProvider;

/// Sits on the root object of the panel; the provider creates the panel under its own object
/// (so it survives scene loads), drives the countdown and destroys the panel when the ad ends.
/// The panel covers the screen and catches every tap: a tap on the close button closes the ad,
/// a tap anywhere else counts as a click on the ad.
class SimulatedAdScreen : public engine::Component {
    SA_COMPONENT(SimulatedAdScreen)
public:
    /// object names of the panel's parts, for scripts and tests that press them
    static constexpr std::string_view CloseButtonName = "AdCloseButton";
    static constexpr std::string_view CountdownTextName = "AdCountdownText";
    static constexpr std::string_view TitleTextName = "AdTitleText";
    /// drawn over every game canvas
    static constexpr int32_t SortOrder = 1000;

    /// Builds the panel on `object` (a fresh, empty object) for an ad of `type` and returns
    /// its screen component.
    static SimulatedAdScreen& Build(engine::SceneObject& object, SimulatedAdsProvider& provider, EAdType type);

    /// Shows the seconds left, rounded up ("Reward in 12", "Ad ends in 3"); the text changes
    /// only when the whole second does, so the countdown costs nothing in most frames.
    void SetCountdown(float seconds_left);
    /// what the countdown text shows now
    const std::string& GetCountdownText() const;
    EAdType GetAdType() const { return type_; }
    engine::Button* GetCloseButton() const { return close_button_.Get(); }

private:
    engine::Ref<engine::Text> countdown_;
    engine::Ref<engine::Button> close_button_;
    EAdType type_ = EAdType::Intersitial;
    int32_t shown_seconds_ = -1;
};
