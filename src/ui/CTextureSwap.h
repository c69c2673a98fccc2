// CTextureSwap: swaps a material's texture and colour, at once or with a fade out and back in,
// and can pulse the colour's alpha forever (a glowing card, a blinking marker).
#pragma once

#include <string>

#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

namespace engine {
class MeshRenderer;
}

class CTextureSwap : public engine::Component {
    SA_COMPONENT(CTextureSwap)
public:
    /// the material: a renderer's named properties
    engine::Ref<engine::MeshRenderer> m_Material;
    /// use TextureName / ColorName instead of the main texture ("_MainTex") and colour ("_Color")
    bool UseName = false;
    std::string TextureName;
    std::string ColorName;
    std::string SwapTexture;
    engine::Color SwapColor{1, 1, 1, 1};
    /// per second; <= 0 swaps at once
    float LerpSpeed = -1.0f;
    float Min = 0.0f;
    float Max = 1.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Update() override;

    void SetTexture();
    /// from now on every frame: alpha := Min + (Max - Min) x (sin((now - start) x LerpSpeed) + 1) / 2
    void StartSinAlpha();
    bool IsSwapping() const { return swap_.IsRunning(); }

private:
    engine::Routine CrossFade();
    const std::string& TextureProperty() const;
    const std::string& ColorProperty() const;
    engine::Color CurrentColor() const;
    void SetColor(engine::Color c);

    engine::RoutineHandle swap_;
    bool pulsing_ = false;
    double pulse_start_ = 0.0;
    engine::Color pulse_color_{1, 1, 1, 1};
};
