// What is drawn follows the gameplay: the blade's mesh takes the heat colours the reddening
// computes, under the reddening's own property names, in the frame they are computed; a cut zombie
// glows and fades back once the cutting stops.
#include <gtest/gtest.h>

#include "ArenaTestSupport.h"
#include "engine/render/MeshRenderer.h"
#include "gameplay/MaterialBindings.h"

namespace {

class MaterialBindings : public arena_test::ArenaFixture {};

TEST_F(MaterialBindings, TheBladeMeshTakesTheHeatColoursOfTheSameFrame) {
    SawParts saw = MakeSaw(0.0f, 0.0f);
    saw.heat->BaseMinColor = {0.78f, 0.8f, 0.83f, 1};
    saw.heat->BaseMaxColor = {0.75f, 0.22f, 0.05f, 1};
    saw.heat->EmissionMaxColor = {1.0f, 0.18f, 0.1f, 1};
    saw.heat->ReddeningColorCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    engine::SceneObject& model = Scene().CreateObject("Model");
    model.GetTransform().SetParent(&saw.blade->GetSceneObject(), false);
    auto& mesh = model.AddComponent<engine::MeshRenderer>();
    mesh.mesh = engine::MeshKind::Blade;
    auto& binding = saw.blade->GetSceneObject().AddComponent<CSawHeatMaterial>();
    binding.Renderer = &mesh;
    Frames(1);
    EXPECT_EQ(mesh.base_color, saw.heat->BaseMinColor) << "cold: steel";
    EXPECT_EQ(mesh.emission_color, saw.heat->EmissionMinColor);

    // (0.99: at 1 the saw would explode and hide the blade)
    for (float progress : {0.5f, 0.99f, 0.0f}) {
        saw.heat->CurrentLerpProgress = progress;
        Frames(1);
        EXPECT_EQ(mesh.base_color, saw.heat->CurrentBaseColor) << progress;
        EXPECT_EQ(mesh.emission_color, saw.heat->CurrentEmissionColor) << progress;
        if (progress > 0.9f) {
            EXPECT_GT(mesh.emission_color.r, 0.95f) << "near full heat: the hot emission";
        }
    }

    // A material whose shader names its colours otherwise gets them under those names; the
    // renderer's own colours are left as they were.
    saw.heat->EmissionColorPropertyName = "_GlowColor";
    saw.heat->CurrentLerpProgress = 0.5f;
    Frames(1);
    EXPECT_EQ(mesh.GetColor("_GlowColor"), saw.heat->CurrentEmissionColor);
    EXPECT_EQ(mesh.emission_color, engine::Color::Black());
}

TEST_F(MaterialBindings, ACutZombieGlowsAndFadesBackAfterTheLastHit) {
    engine::SceneObject& z = MakeZombie(Scene(), 1e9f);
    auto& body = z.AddComponent<engine::MeshRenderer>();
    body.mesh = engine::MeshKind::Zombie;
    auto& tint = z.AddComponent<CZombieHitTint>();
    tint.Renderer = &body;
    tint.FadeSec = 0.2f;
    z.SetActive(true);
    Frames(2);
    EXPECT_EQ(body.emission_color, engine::Color::Black()) << "never hit: no glow";

    CZombieController* zombie = z.GetComponent<CZombieController>();
    for (int i = 0; i < 10; ++i) {
        zombie->GiveDamage(1.0f, nullptr);
        Frames(1);
        EXPECT_GT(body.emission_color.r, tint.HitColor.r * 0.8f) << "glows while it is being cut";
    }
    Seconds(0.1f);
    EXPECT_GT(body.emission_color.r, 0.0f);
    EXPECT_LT(body.emission_color.r, tint.HitColor.r * 0.7f) << "fading";
    Seconds(0.2f);
    EXPECT_EQ(body.emission_color, engine::Color::Black());
}

}  // namespace
