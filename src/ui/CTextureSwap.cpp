// CTextureSwap: the swap, its cross-fade and the alpha pulse.
#include "ui/CTextureSwap.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneObject.h"

namespace {
// Writes a texture and a colour to a renderer's named properties, in one step or through a
// routine, with LerpSpeed deciding which. The pulse runs apart from that in Update, yet it writes
// the same colour property and takes its angular speed from the same LerpSpeed.
const std::string kMainTexture = "_MainTex";
const std::string kMainColor = "_Color";
}  // namespace

void CTextureSwap::VisitFields(engine::FieldVisitor& v) {
    v("m_Material", m_Material);
    v("UseName", UseName);
    v("TextureName", TextureName);
    v("ColorName", ColorName);
    v("SwapTexture", SwapTexture);
    v("SwapColor", SwapColor);
    v("LerpSpeed", LerpSpeed);
    v("Min", Min);
    v("Max", Max);
}

const std::string& CTextureSwap::TextureProperty() const { return UseName ? TextureName : kMainTexture; }
const std::string& CTextureSwap::ColorProperty() const { return UseName ? ColorName : kMainColor; }

engine::Color CTextureSwap::CurrentColor() const {
    // White stands in when no renderer is set, so callers need no check.
    return m_Material ? m_Material->GetColor(ColorProperty()) : engine::Color::White();
}

void CTextureSwap::SetColor(engine::Color c) {
    if (m_Material) m_Material->SetColor(ColorProperty(), c);
}

void CTextureSwap::SetTexture() {
    if (!m_Material) return;
    if (LerpSpeed <= 0.0f) {
        m_Material->SetTexture(TextureProperty(), SwapTexture);
        SetColor(SwapColor);
        return;
    }
    // Two fades at once would both write the colour, so the old one goes first.
    engine::StopRoutine(swap_);
    swap_ = engine::StartRoutine(*this, CrossFade());
}

engine::Routine CTextureSwap::CrossFade() {
    // fade the current picture out with its own colour, swap, fade the new one in
    engine::Color c = CurrentColor();
    for (float a = 0.0f; a < 1.0f;) {
        // The factor 2 gives each half 0.5 / LerpSpeed seconds: at LerpSpeed 2, 0.25 s out and
        // 0.25 s in.
        a = std::min(1.0f, a + 2.0f * LerpSpeed * engine::Ctx().time.GetDeltaTime());
        SetColor({c.r, c.g, c.b, 1.0f - a});
        co_await engine::NextFrame();
    }
    if (m_Material) m_Material->SetTexture(TextureProperty(), SwapTexture);
    c = SwapColor;
    for (float a = 0.0f; a < 1.0f;) {
        a = std::min(1.0f, a + 2.0f * LerpSpeed * engine::Ctx().time.GetDeltaTime());
        SetColor({c.r, c.g, c.b, a});
        co_await engine::NextFrame();
    }
}

void CTextureSwap::StartSinAlpha() {
    pulsing_ = true;
    pulse_start_ = engine::Ctx().time.GetTime();
    // Sampled once: Update writes this red, green and blue every frame, over any later colour
    // change.
    pulse_color_ = CurrentColor();
}

void CTextureSwap::Update() {
    if (!pulsing_) return;
    const double t = engine::Ctx().time.GetTime() - pulse_start_;
    const float s = static_cast<float>(std::sin(t * LerpSpeed));
    // Maps the sine's -1..1 onto Min..Max. The pulse starts midway: Min 0.2 and Max 1 give 0.6 at
    // s = 0.
    SetColor({pulse_color_.r, pulse_color_.g, pulse_color_.b, Min + (Max - Min) * (s + 1.0f) * 0.5f});
}
