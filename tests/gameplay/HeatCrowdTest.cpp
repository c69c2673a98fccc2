// The shipped blade's heat under a crowd: from the warning to the explosion a player has at least
// a second to break away, whatever the crowd; more zombies still heat it faster; and the HUD's
// gauge shows the heat, steel when cold, orange, then red.
#include <gtest/gtest.h>

#include "ArenaTestSupport.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "game/Program.h"
#include "gameplay/CHeatGauge.h"

using namespace arena_test;

namespace {

class HeatCrowd : public ArenaFixture {
protected:
    /// The blade's heat component of the shipped saw template.
    const CSawReddening* ShippedHeat() {
        engine::TypeRegistry registry;
        game::RegisterGameComponents(registry);
        engine::ContentLoader loader(SA_SOURCE_DIR "/content", registry);
        const engine::Status status = loader.LoadTemplateFile(engine, "templates/arena.json");
        EXPECT_TRUE(status.IsOk()) << status.Message();
        engine::SceneObject* saw = engine.TemplateScene().Find("Saw");
        return saw ? saw->GetComponentInChildren<CSawReddening>(true) : nullptr;
    }
    /// A saw heated and cooled as the shipped blade, with `crowd` undying zombies held on it.
    SawParts ShippedSawUnder(const CSawReddening& shipped, int crowd) {
        SawParts saw = MakeSaw(shipped.IncreaseSpeedPerSec, shipped.DecreaseSpeedPerSec);
        saw.heat->MaxIncreasePerSec = shipped.MaxIncreasePerSec;
        saw.heat->HotHeat = shipped.HotHeat;
        saw.heat->HotMaxIncreasePerSec = shipped.HotMaxIncreasePerSec;
        saw.heat->CoolDownCurve = shipped.CoolDownCurve;
        for (int i = 0; i < crowd; ++i) {
            engine::SceneObject& z = MakeZombie(Scene(), 1e9f, {50, 0, 50});
            z.SetActive(true);
            saw.blade->CurrentInteractedZombies.emplace_back(z.GetComponent<CZombieController>());
        }
        return saw;
    }
};

// The coolest blade a run has is the one it starts with (every cooling card improves on it), so
// these are the worst cases.
TEST_F(HeatCrowd, FromTheWarningToTheExplosionTakesAtLeastASecondWhateverTheCrowd) {
    const CSawReddening* shipped = ShippedHeat();
    ASSERT_NE(shipped, nullptr);
    for (int crowd : {1, 2, 3, 5, 10, 30, 100}) {
        SCOPED_TRACE("crowd of " + std::to_string(crowd));
        SawParts saw = ShippedSawUnder(*shipped, crowd);
        const double start = ctx.time.GetTime();
        double warned = -1.0;
        for (int i = 0; i < static_cast<int>(120.0f / kDt) && !saw.controller->GetIsDied(); ++i) {
            Frames(1);
            if (warned < 0.0 && saw.controller->ReddeningWarnShown) warned = ctx.time.GetTime();
        }
        ASSERT_TRUE(saw.controller->GetIsDied()) << "a held crowd explodes the blade";
        ASSERT_GE(warned, 0.0) << "the warning came before the explosion";
        const double exploded = ctx.time.GetTime();
        EXPECT_GE(exploded - warned, 1.0) << "warned at " << warned - start << " s, exploded at " << exploded - start;
        saw.controller->GetSceneObject().SetActive(false);
        for (const auto& z : saw.blade->CurrentInteractedZombies)
            if (z.Get()) z->GetSceneObject().SetActive(false);
    }
}

TEST_F(HeatCrowd, ACrowdHeatsTheBladeFasterThanOneZombieUpToTheBound) {
    const CSawReddening* shipped = ShippedHeat();
    ASSERT_NE(shipped, nullptr);
    ASSERT_GT(shipped->MaxIncreasePerSec, 0.0f) << "the shipped blade bounds a crowd's heat";
    EXPECT_FLOAT_EQ(shipped->HeatPerSec(0), 0.0f);
    EXPECT_FLOAT_EQ(shipped->HeatPerSec(1), shipped->IncreaseSpeedPerSec);
    float last = shipped->HeatPerSec(1);
    for (int n = 2; n <= 50; ++n) {
        const float h = shipped->HeatPerSec(n);
        EXPECT_GT(h, last - 1e-6f) << n << " zombies";
        EXPECT_LE(h, shipped->MaxIncreasePerSec) << n << " zombies";
        last = h;
    }
    EXPECT_GT(shipped->HeatPerSec(5), shipped->HeatPerSec(1) * 1.25f) << "a crowd is worse than one";
}

TEST_F(HeatCrowd, TheGaugeFillsWithTheHeatFromSteelThroughOrangeToRed) {
    engine::SceneObject& o = Scene().CreateObject("HeatFill");
    auto& fill = o.AddComponent<engine::Image>();
    fill.type = engine::ImageType::Filled;
    auto& gauge = Scene().CreateObject("HeatGauge").AddComponent<CHeatGauge>();
    gauge.FillImage = &fill;
    struct Case {
        float heat;
        float fill;
        engine::Color color;
    };
    const engine::Color steel = gauge.SteelColor, orange = gauge.OrangeColor, red = gauge.RedColor;
    const engine::Color between{(orange.r + red.r) / 2, (orange.g + red.g) / 2, (orange.b + red.b) / 2, 1};
    for (const Case& c : {Case{0.0f, 0.0f, steel}, Case{gauge.OrangeAtHeat, gauge.OrangeAtHeat, orange},
                          Case{(gauge.OrangeAtHeat + 1.0f) / 2, (gauge.OrangeAtHeat + 1.0f) / 2, between},
                          Case{1.0f, 1.0f, red}, Case{1.3f, 1.0f, red}, Case{-0.2f, 0.0f, steel}}) {
        SCOPED_TRACE("heat " + std::to_string(c.heat));
        gauge.Show(c.heat);
        EXPECT_NEAR(fill.GetFillAmount(), c.fill, 1e-5f);
        EXPECT_NEAR(fill.color.r, c.color.r, 1e-4f);
        EXPECT_NEAR(fill.color.g, c.color.g, 1e-4f);
        EXPECT_NEAR(fill.color.b, c.color.b, 1e-4f);
    }
    // Steel, orange and red are told apart at a glance.
    EXPECT_GT(steel.b - orange.b, 0.5f);
    EXPECT_GT(orange.g - red.g, 0.25f);

    // Running, it follows the saw.
    SawParts saw = MakeSaw(0.0f, 0.0f);
    gauge.Saw = saw.controller;
    saw.heat->CurrentLerpProgress = 0.6f;
    Frames(1);
    EXPECT_NEAR(fill.GetFillAmount(), 0.6f, 1e-3f);
}

}  // namespace
