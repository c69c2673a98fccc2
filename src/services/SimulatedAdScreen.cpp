// The simulated ad screen: its widgets, built from code, and its countdown text.
#include "services/SimulatedAdScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "services/SimulatedAdsProvider.h"

namespace {

/// A child element of `parent` pinned at `anchor` (0..1 of the panel) with a size in canvas pixels.
engine::SceneObject& AddElement(engine::SceneObject& parent, std::string_view name, engine::Vec2 anchor,
                                engine::Vec2 size) {
    engine::SceneObject& object = parent.GetScene().CreateObject(std::string(name), &parent);
    auto& rect = object.AddComponent<engine::RectTransform>();
    // With both anchors on one point there is no span to stretch over, so the size delta set next
    // is the element's whole size.
    rect.SetAnchors(anchor, anchor);
    rect.SetSizeDelta(size);
    return object;
}

engine::Text& AddText(engine::SceneObject& object, std::string text, int32_t font_size) {
    auto& label = object.AddComponent<engine::Text>();
    label.text = std::move(text);
    label.font_size = font_size;
    label.color = engine::Color::White();
    label.alignment = engine::TextAlignment::MiddleCenter;
    return label;
}

}  // namespace

SimulatedAdScreen& SimulatedAdScreen::Build(engine::SceneObject& object, SimulatedAdsProvider& provider, EAdType type) {
    // The tap handlers capture this reference rather than `provider` itself: it reads null once
    // the provider is destroyed, and a tap then does nothing.
    engine::Ref<SimulatedAdsProvider> owner(&provider);

    auto& canvas = object.AddComponent<engine::Canvas>();
    canvas.sort_order = SortOrder;
    auto& rect = object.AddComponent<engine::RectTransform>();
    // Anchors on opposite corners with a zero size delta make the panel exactly as large as its
    // parent area.
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({0, 0});
    // The backdrop catches every tap, so nothing of the game underneath can be pressed.
    auto& backdrop = object.AddComponent<engine::Image>();
    backdrop.color = engine::Color{0.05f, 0.05f, 0.08f, 1.0f};
    auto& click_area = object.AddComponent<engine::Button>();
    click_area.on_click.AddListener([owner] {
        if (SimulatedAdsProvider* p = owner.Get()) p->ClickShowingAd();
    });

    const char* title = type == EAdType::RewardedVideo ? "Rewarded video (simulated)" : "Interstitial ad (simulated)";
    AddText(AddElement(object, TitleTextName, {0.5f, 0.6f}, {900, 120}), title, 56);

    auto& screen = object.AddComponent<SimulatedAdScreen>();
    screen.type_ = type;
    // The label starts empty; the provider calls SetCountdown right after Build to fill it.
    screen.countdown_ = &AddText(AddElement(object, CountdownTextName, {0.5f, 0.45f}, {900, 100}), "", 48);

    engine::SceneObject& close = AddElement(object, CloseButtonName, {0.92f, 0.95f}, {120, 120});
    close.AddComponent<engine::Image>().color = engine::Color{0.2f, 0.2f, 0.2f, 0.9f};
    auto& close_button = close.AddComponent<engine::Button>();
    // The button works from the first moment. Closing a rewarded video before its countdown ends
    // forfeits the reward, because the provider grants it only while the ad is still showing.
    // CloseShowingAd also destroys this panel, so nothing here may use it after the call.
    close_button.on_click.AddListener([owner] {
        if (SimulatedAdsProvider* p = owner.Get()) p->CloseShowingAd();
    });
    AddText(AddElement(close, "AdCloseLabel", {0.5f, 0.5f}, {120, 120}), "X", 64);
    screen.close_button_ = &close_button;
    return screen;
}

void SimulatedAdScreen::SetCountdown(float seconds_left) {
    engine::Text* text = countdown_.Get();
    if (!text) return;
    // Rounding up keeps 0 for the real end: 2.1 s left shows 3, 0.2 s shows 1, and a negative rest
    // is clamped to 0.
    const int32_t seconds = static_cast<int32_t>(std::ceil(std::max(0.0f, seconds_left)));
    // `shown_seconds_` starts at -1, which the clamped value can never equal, so the first call
    // always writes the text.
    if (seconds == shown_seconds_) return;
    shown_seconds_ = seconds;
    if (type_ == EAdType::RewardedVideo)
        text->text = seconds > 0 ? "Reward in " + std::to_string(seconds) : "Reward granted";
    else text->text = seconds > 0 ? "Ad ends in " + std::to_string(seconds) : "Ad over";
}

const std::string& SimulatedAdScreen::GetCountdownText() const {
    // The function returns a reference, so the fallback for a destroyed label needs a string that
    // outlives the call.
    static const std::string kNone;
    const engine::Text* text = countdown_.Get();
    return text ? text->text : kNone;
}
