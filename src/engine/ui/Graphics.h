// Text and Image: what a UI element shows. Headless for now: they hold what a renderer will
// need; Image also decides whether its rect catches the pointer.
#pragma once

#include <string>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

namespace engine {

/// Where text sits in its rect.
enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// A text label. Text never catches the pointer: taps on it reach the element below or the
/// button it belongs to.
class Text final : public Component {
    SA_COMPONENT(Text)
public:
    std::string text;
    /// canvas pixels; 14 typical for body text, 60+ for titles on a 1080x1920 canvas
    int32_t font_size = 14;
    Color color = Color::Black();
    TextAlignment alignment = TextAlignment::UpperLeft;
    /// A stroke round every glyph, `outline_width` canvas pixels wide; a transparent colour
    /// draws none. Labels over the arena keep their contrast against whatever passes behind
    /// them (a bright zombie, the hot blade) because their edge is always this colour.
    Color outline_color = Color::Clear();
    float outline_width = 0.0f;

    void VisitFields(FieldVisitor& v) override;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
/// how a Filled image grows with its fill amount
enum class ImageFillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
/// the side or edge a fill starts from (Left/Right for horizontal fills, Bottom/Top for
/// vertical ones, the starting edge for radial ones)
enum class ImageFillOrigin { Left, Right, Bottom, Top };

/// A sprite or a plain coloured rect.
class Image final : public Component {
    SA_COMPONENT(Image)
public:
    Color color = Color::White();
    /// sprite name as the content names it; empty draws a plain rect of `color`
    std::string sprite;
    ImageType type = ImageType::Simple;
    ImageFillMethod fill_method = ImageFillMethod::Horizontal;
    ImageFillOrigin fill_origin = ImageFillOrigin::Left;
    /// the rect catches the pointer (and hides what lies behind it from taps)
    bool raycast_target = true;
    /// A border of the image's own shape, `outline_width` canvas pixels outside its rect; a
    /// transparent colour draws none. A dark plate over the dark arena stays visible by it.
    Color outline_color = Color::Clear();
    float outline_width = 0.0f;

    void VisitFields(FieldVisitor& v) override;

    /// 0..1, the shown part of a Filled image (health bars, cooldown dials)
    float GetFillAmount() const { return fill_amount_; }
    void SetFillAmount(float amount) { fill_amount_ = Clamp01(amount); }

private:
    float fill_amount_ = 1.0f;
};

}  // namespace engine

SA_ENUM_NAMES(engine::TextAlignment, {engine::TextAlignment::UpperLeft, "UpperLeft"},
              {engine::TextAlignment::UpperCenter, "UpperCenter"}, {engine::TextAlignment::UpperRight, "UpperRight"},
              {engine::TextAlignment::MiddleLeft, "MiddleLeft"}, {engine::TextAlignment::MiddleCenter, "MiddleCenter"},
              {engine::TextAlignment::MiddleRight, "MiddleRight"}, {engine::TextAlignment::LowerLeft, "LowerLeft"},
              {engine::TextAlignment::LowerCenter, "LowerCenter"}, {engine::TextAlignment::LowerRight, "LowerRight"});
SA_ENUM_NAMES(engine::ImageType, {engine::ImageType::Simple, "Simple"}, {engine::ImageType::Sliced, "Sliced"},
              {engine::ImageType::Tiled, "Tiled"}, {engine::ImageType::Filled, "Filled"});
SA_ENUM_NAMES(engine::ImageFillMethod, {engine::ImageFillMethod::Horizontal, "Horizontal"},
              {engine::ImageFillMethod::Vertical, "Vertical"}, {engine::ImageFillMethod::Radial90, "Radial90"},
              {engine::ImageFillMethod::Radial180, "Radial180"}, {engine::ImageFillMethod::Radial360, "Radial360"});
SA_ENUM_NAMES(engine::ImageFillOrigin, {engine::ImageFillOrigin::Left, "Left"},
              {engine::ImageFillOrigin::Right, "Right"}, {engine::ImageFillOrigin::Bottom, "Bottom"},
              {engine::ImageFillOrigin::Top, "Top"});
