// The texture swapper: an immediate swap, the fade out / swap / fade in, named properties, and
// the alpha pulse staying between its bounds.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/MeshRenderer.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Time.h"
#include "ui/CTextureSwap.h"

using namespace engine;

namespace {

// Runs the texture swapper on a single mesh renderer and reads the result back from that
// renderer's textures and colours. The fixture gives the old and the new state different colour
// channels, so a test can tell which of the two is showing. SetTexture either finishes within the
// call or starts a fade that advances with the engine's ticks, depending on LerpSpeed;
// StartSinAlpha drives only the alpha.
class TextureSwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        CTime::GetInstance().Zeroize();
        engine.CreateActiveScene("test");
        SceneObject& o = engine.ActiveScene().CreateObject("card");
        material = &o.AddComponent<MeshRenderer>();
        material->SetTexture("_MainTex", "card_idle");
        material->base_color = {0.2f, 0.4f, 0.6f, 1.0f};
        swap = &o.AddComponent<CTextureSwap>();
        swap->m_Material.Reset(material);
        swap->SwapTexture = "card_lit";
        swap->SwapColor = {1.0f, 0.8f, 0.2f, 1.0f};
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(0.02f);
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    MeshRenderer* material = nullptr;
    CTextureSwap* swap = nullptr;
};

TEST_F(TextureSwapTest, WithoutASpeedTheSwapIsImmediate) {
    // No frame runs between the call and the checks: with LerpSpeed left at its default the swap
    // is complete on return.
    swap->SetTexture();
    EXPECT_EQ(material->GetTexture("_MainTex"), "card_lit");
    EXPECT_FLOAT_EQ(material->base_color.g, 0.8f);

    // With UseName set, the texture and the colour go to the named properties instead of the main
    // texture and base colour. Blue 0.2 comes from SwapColor.
    swap->UseName = true;
    swap->TextureName = "_GlowTex";
    swap->ColorName = "_GlowColor";
    swap->SwapTexture = "glow";
    swap->SetTexture();
    EXPECT_EQ(material->GetTexture("_GlowTex"), "glow");
    EXPECT_FLOAT_EQ(material->GetColor("_GlowColor").b, 0.2f);
}

TEST_F(TextureSwapTest, CrossFadeGoesOutWithTheOldColourSwapsAndComesBackIn) {
    swap->LerpSpeed = 2.5f;  // each half takes 1 / (2 x 2.5) = 0.2 s
    swap->SetTexture();
    // 5 frames are 0.1 s, half of the fade out, so alpha has dropped to about 0.5 and the texture
    // must not have changed yet.
    Frames(5);
    EXPECT_EQ(material->GetTexture("_MainTex"), "card_idle") << "still fading out";
    EXPECT_LE(material->base_color.a, 0.5f);
    EXPECT_GT(material->base_color.a, 0.0f);
    EXPECT_FLOAT_EQ(material->base_color.r, 0.2f) << "the old colour's channels while fading out";
    // 11 frames make 0.22 s, just past the 0.2 s turning point where alpha is lowest and the
    // texture and channels change.
    Frames(6);
    EXPECT_EQ(material->GetTexture("_MainTex"), "card_lit");
    EXPECT_FLOAT_EQ(material->base_color.r, 1.0f);
    // 21 frames make 0.42 s, past the 0.4 s that both halves take together.
    Frames(10);
    EXPECT_FLOAT_EQ(material->base_color.a, 1.0f);
    EXPECT_FALSE(swap->IsSwapping());
}

TEST_F(TextureSwapTest, SinePulseStaysBetweenItsBoundsAndKeepsTheChannels) {
    swap->LerpSpeed = 6.0f;
    swap->Min = 0.25f;
    swap->Max = 0.75f;
    swap->StartSinAlpha();
    // Each limit starts on the wrong side of the pulse, so it must be moved by real samples.
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 200; ++i) {
        Frames(1);
        lo = std::min(lo, material->base_color.a);
        hi = std::max(hi, material->base_color.a);
    }
    // Checks both directions at once: the pulse reaches each bound and does not pass it by more
    // than 0.01.
    EXPECT_NEAR(lo, 0.25f, 0.01f);
    EXPECT_NEAR(hi, 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(material->base_color.g, 0.4f);
}

}  // namespace
