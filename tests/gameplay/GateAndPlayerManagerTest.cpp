// Runner-style levels: what a gate does to the runner's speed and how it looks, the player
// manager crossing gates, coins and the finish line through real trigger contacts, its Width
// and Earning upgrades, and the reward label's icon by money type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ArenaTestSupport.h"
#include "app/CGameManagerBase.h"
#include "app/CLevelProcessorBase.h"
#include "app/CMasterAppConfigurationManager.h"
#include "economy/CCoin.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CUpgradableObjectContainer.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "game/Program.h"
#include "gameplay/CGate.h"
#include "gameplay/CProductSpecificPlayerManager.h"
#include "gameplay/CProductSpecificRewardData.h"
#include "gameplay/CTrackRunner.h"
#include "ui/CGameplayUIBase.h"

namespace {

using arena_test::ArenaFixture;

// Builds gates by hand, parts included, and hands back pointers to what the tests look at. The
// player manager tests derive from it to place the same gates in the player's way.
class GateTest : public ArenaFixture {
protected:
    struct Parts {
        CGate* gate;
        engine::SceneObject* up;
        engine::SceneObject* down;
        engine::Text* label;
    };
    /// A gate with both looks shown and an authored caption, woken with the given settings.
    template <class G = CGate>
    Parts MakeGate(EParamType type, EMathOperator op, float operand, engine::Vec3 at = {}) {
        // The gate stays inactive until its references, operator and operand are set, because it
        // writes its caption and picks its look on waking. Activated earlier, it would do so from
        // default values.
        engine::SceneObject& obj = Inactive("Gate");
        obj.SetTag("Gate");
        obj.GetTransform().SetPosition(at);
        // G may be a derived gate, so the same set-up serves the plain gate and the game's own.
        // Parts keeps a CGate pointer, and a caller that needs the derived fields casts it back.
        auto& gate = obj.AddComponent<G>();
        engine::SceneObject& up = Scene().CreateObject("Up");
        up.GetTransform().SetParent(&obj, false);
        engine::SceneObject& down = Scene().CreateObject("Down");
        down.GetTransform().SetParent(&obj, false);
        auto& label = Scene().CreateObject("Caption").AddComponent<engine::Text>();
        label.GetTransform().SetParent(&obj, false);
        label.text = "authored";
        gate.UpgradeGate = &up;
        gate.DowngradeGate = &down;
        gate.TextValue = &label;
        gate.ParamType = type;
        gate.Operator = op;
        gate.Operand = operand;
        obj.AddComponent<engine::SphereCollider>().is_trigger = true;
        obj.SetActive(true);
        return {&gate, &up, &down, &label};
    }
};

// An Int gate cuts its operand towards zero before using it: 2.9 multiplies by 2, -2.9 adds -2,
// and 0.5 becomes 0 and is refused as a divisor. The current value is not cut, so 10 / 4 gives
// 2.5. The look follows the operator and not the sign, so adding -2 still shows the upgrade look.
TEST_F(GateTest, OperatorsAndOperandTypesGiveTheShownResultAndExactlyOneLook) {
    // A value outside the enumeration, as a bad cast or bad data could give. The gate must refuse
    // it, leave the authored caption alone and still show one look, the downgrade.
    const auto invalid = static_cast<EMathOperator>(7);
    struct Case {
        const char* name;
        EParamType type;
        EMathOperator op;
        float operand;
        float current;
        bool ok;
        float result;         // when ok
        const char* error;    // part of the message when refused
        const char* caption;  // the label after creation
        bool upgrade_look;
    };
    const Case cases[] = {
        {"float multiply", EParamType::Float, EMathOperator::Multiply, 2.5f, 10, true, 25, "", "X 2.5\n", true},
        {"int multiply truncates", EParamType::Int, EMathOperator::Multiply, 2.9f, 10, true, 20, "", "X 2\n", true},
        {"float addition", EParamType::Float, EMathOperator::Addition, 3, 10, true, 13, "", "+ 3\n", true},
        {"int negative operand toward zero", EParamType::Int, EMathOperator::Addition, -2.9f, 10, true, 8, "", "+ -2\n",
         true},
        {"int subtraction", EParamType::Int, EMathOperator::Substraction, 4.7f, 10, true, 6, "", "- 4\n", false},
        {"float division", EParamType::Float, EMathOperator::Division, 4, 10, true, 2.5f, "", "/ 4\n", false},
        {"int division keeps the fraction of the value", EParamType::Int, EMathOperator::Division, 4, 10, true, 2.5f,
         "", "/ 4\n", false},
        {"float division by zero", EParamType::Float, EMathOperator::Division, 0, 10, false, 0, "division by zero",
         "/ 0\n", false},
        {"int operand that truncates to zero", EParamType::Int, EMathOperator::Division, 0.5f, 10, false, 0,
         "division by zero", "/ 0\n", false},
        {"int operand beyond int32 saturates", EParamType::Int, EMathOperator::Multiply, 1e12f, 1, true, 2147483647.0f,
         "", "X 2147483647\n", true},
        {"operator outside the enumeration", EParamType::Float, invalid, 2, 10, false, 0, "is not a known operator",
         "authored", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts g = MakeGate(c.type, c.op, c.operand);
        // Captions end in a line break because the postfix has a line of its own even when it is
        // empty, whereas an empty prefix adds no line.
        EXPECT_EQ(g.label->text, c.caption);
        EXPECT_EQ(g.up->GetActiveSelf(), c.upgrade_look);
        EXPECT_NE(g.up->GetActiveSelf(), g.down->GetActiveSelf()) << "exactly one look shows";
        engine::Result<float> r = g.gate->ComputeParameterWhenGatePassed(c.current);
        // This has to be an assertion that stops the test, since the branch below reads the value
        // of r, which a refused result does not have.
        ASSERT_EQ(r.IsOk(), c.ok) << r.Message();
        if (c.ok) EXPECT_FLOAT_EQ(*r, c.result);
        else {
            EXPECT_NE(r.Message().find(c.error), std::string::npos) << r.Message();
            EXPECT_NE(r.Message().find("'Gate'"), std::string::npos) << "names the gate: " << r.Message();
        }
    }
}

TEST_F(GateTest, ThePrefixHasItsOwnLineOnlyWhenSetAndASecondCaptionFollowsAChangedOperator) {
    Parts g = MakeGate(EParamType::Float, EMathOperator::Multiply, 2);
    g.gate->PostFix = "SPEED";
    EXPECT_EQ(g.gate->CreateTextValue("X", "2"), "X 2\nSPEED");
    g.gate->Prefix = "RUN";
    EXPECT_EQ(g.gate->CreateTextValue("X", "2"), "RUN\nX 2\nSPEED");

    g.gate->Operator = EMathOperator::Substraction;
    // SetTextValue reads the fields again and renews both caption and look, so a gate changed
    // while playing can be brought up to date by one call. Going from multiply to subtraction
    // swaps the two looks.
    g.gate->SetTextValue();
    EXPECT_EQ(g.label->text, "RUN\n- 2\nSPEED");
    EXPECT_FALSE(g.up->GetActiveSelf());
    EXPECT_TRUE(g.down->GetActiveSelf());
}

/// A level processor that records who crossed the finish line.
class FinishRecorder : public CLevelProcessorBase {
    SA_COMPONENT(FinishRecorder)
public:
    void OnFinishLineCrossed(CPlayerManagerBase* player) override { crossed_by = player; }
    CPlayerManagerBase* crossed_by = nullptr;
};

// A player at the origin with both upgrades, a runner, a pool and a game manager. Gates and coins
// are also created at the origin, so they touch the player's trigger as soon as they are active
// and the frames advance.
class PlayerManagerTest : public GateTest {
protected:
    void SetUp() override {
        GateTest::SetUp();
        game = &Scene().CreateObject("GameManager").AddComponent<CGameManagerBase>();
        pool = &Inactive("Pool").AddComponent<CObjectPoolingSystem>();
        pool->GetSceneObject().SetActive(true);

        // The container and its two upgradables are put together under an inactive holder and
        // switched on at once, before the player exists. The player then finds both multipliers
        // when it wakes.
        engine::SceneObject& holder = Inactive("Upgradables");
        holder.AddComponent<CUpgradableObjectContainer>();
        width = &AddUpgradable(holder, EUpgradeItemType::Width, 2, 3, 1);
        earning = &AddUpgradable(holder, EUpgradeItemType::Earning, 1.5f, 3, 2);
        holder.SetActive(true);

        runner = &Scene().CreateObject("Track").AddComponent<CTrackRunner>();
        // The track stands still and keeps a known speed until a test sets one, so a changed speed
        // can be traced to a gate.
        runner->ForwardSpeedMeterPerSec = 0;
        engine::SceneObject& p = Inactive("Player");
        p.SetTag("MainPlayer");
        // Unequal sides show whether Width is applied to the initial scale on each axis: twice (1,
        // 2, 1) is (2, 4, 2).
        p.GetTransform().SetLocalScale({1, 2, 1});
        // The entity's type and kinds are filled in while the player is inactive. The kinds decide
        // which announced upgrades reach the player manager, so a missing kind would leave its
        // multiplier unchanged.
        auto& entity = p.AddComponent<CProductSpecificEntity>();
        entity.EntityType = EEntityType::MainPlayer;
        entity.UpgradeItemType = {EUpgradeItemType::Width, EUpgradeItemType::Earning};
        player = &p.AddComponent<CProductSpecificPlayerManager>();
        player->SplineRunner = runner;
        auto& trigger = p.AddComponent<engine::SphereCollider>();
        trigger.is_trigger = true;
        trigger.radius = 0.5f;
        p.SetActive(true);
        Frames(2);
    }

    // The object is parented under the inactive holder before the component is added, so the
    // fields below are set before the upgradable wakes. The minimum is the value at the starting
    // level and the maximum the value after SetToMax. The two upgradables are given different
    // keys.
    CUpgradableObjectBase& AddUpgradable(engine::SceneObject& holder, EUpgradeItemType kind, float min, float max,
                                         int32_t key) {
        engine::SceneObject& o = Scene().CreateObject("Upgradable");
        o.GetTransform().SetParent(&holder, false);
        auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
        u.UpgradeItemType = kind;
        u.PrivateKeyInd = key;
        u.MaxLevel = 2;
        u.IsPersistent = false;
        u.ResourceProcessingRates.MinVal = min;
        u.ResourceProcessingRates.MaxVal = max;
        return u;
    }

    /// A coin worth `value`, put where the player stands so that it is touched at the next step.
    engine::SceneObject& TouchCoin(int32_t value) {
        engine::SceneObject& coin = Inactive("Coin");
        // The tag is what the player manager sorts its contacts by, and the trigger collider is
        // what makes a contact. Both are in place before the coin is switched on, so the first
        // contact already finds a complete coin with its value.
        coin.SetTag("Coin");
        coin.AddComponent<CCoin>().CoinValue = value;
        coin.AddComponent<engine::SphereCollider>().is_trigger = true;
        coin.SetActive(true);
        Frames(2);
        return coin;
    }

    CGameManagerBase* game = nullptr;
    CUpgradableObjectBase* width = nullptr;
    CUpgradableObjectBase* earning = nullptr;
    CTrackRunner* runner = nullptr;
    CProductSpecificPlayerManager* player = nullptr;
};

// The multipliers change at once while the scale takes half a second to follow.
TEST_F(PlayerManagerTest, UpgradesSetTheMultipliersAndWidthScalesThePlayerOverHalfASecond) {
    EXPECT_FLOAT_EQ(player->EarningMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(player->WidthMultiplier, 2.0f);
    EXPECT_EQ(player->InitialScale, (engine::Vec3{1, 2, 1}));
    Seconds(0.5f);
    EXPECT_EQ(player->GetTransform().GetLocalScale(), (engine::Vec3{2, 4, 2}));

    // Upgrades announced on the bus reach the player through its entity's kinds.
    width->SetToMax();
    earning->SetToMax();
    EXPECT_FLOAT_EQ(player->WidthMultiplier, 3.0f);
    EXPECT_FLOAT_EQ(player->EarningMultiplier, 3.0f);
    // A few frames in, the scale must lie between the old and the new one, which shows that it
    // moves gradually. It ends at three times the initial scale, (3, 6, 3), and not at three times
    // the current one, which would be (6, 12, 6).
    Frames(5);
    const engine::Vec3 mid = player->GetTransform().GetLocalScale();
    EXPECT_NE(mid, (engine::Vec3{2, 4, 2}));
    EXPECT_NE(mid, (engine::Vec3{3, 6, 3}));
    Seconds(0.5f);
    EXPECT_EQ(player->GetTransform().GetLocalScale(), (engine::Vec3{3, 6, 3})) << "the initial scale times Width";
}

// The rows share one runner, so each speed builds on the row before: 10 doubled is 20, two refused
// gates leave 20, and 20 - 5 is 15. Moving or adding a row changes the speeds expected after it.
TEST_F(PlayerManagerTest, GatesChangeTheRunnersSpeedAndRefusedGatesLeaveIt) {
    runner->ForwardSpeedMeterPerSec = 10;
    struct Case {
        const char* name;
        EMathOperator op;
        float operand;
        int32_t gate_id;  // -1: a plain CGate
        float speed;      // after the crossing
        const char* error;
    };
    const Case cases[] = {
        {"multiply", EMathOperator::Multiply, 2, -1, 20, nullptr},
        {"division by zero", EMathOperator::Division, 0, -1, 20, "division by zero"},
        {"a game gate of another kind", EMathOperator::Addition, 5, 3, 20, "GateId 3 has no effect here"},
        {"a game speed gate", EMathOperator::Substraction, 5, 0, 15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row must see its own messages only, otherwise the division error of one row would
        // satisfy or break the checks of the next.
        log.Clear();
        Parts g = c.gate_id < 0 ? MakeGate(EParamType::Float, c.op, c.operand)
                                : MakeGate<CProductSpecificGate>(EParamType::Float, c.op, c.operand);
        // The id is set after the gate has woken but before any frame has run, so it is there when
        // the contact is handled. For a plain gate the cast gives null and the id is left out.
        if (auto* game_gate = dynamic_cast<CProductSpecificGate*>(g.gate)) game_gate->GateId = c.gate_id;
        Frames(2);
        EXPECT_FLOAT_EQ(runner->ForwardSpeedMeterPerSec, c.speed);
        if (c.error) EXPECT_TRUE(log.ContainsError(c.error));
        else EXPECT_FALSE(log.ContainsError("CProductSpecificPlayerManager"));
        // The next gate is made at the same spot, so the old one is switched off and a frame
        // passes to let its contact end.
        g.gate->GetSceneObject().SetActive(false);
        Frames(1);
    }

    // An object tagged "Gate" without a gate component, or a level without a runner, is refused.
    EXPECT_FALSE(player->ProcessGate(nullptr).IsOk());
    // No frame runs after this gate is made, so it is the direct call that reaches ProcessGate.
    // The refusal can then be read from the returned message instead of the log.
    player->SplineRunner = nullptr;
    Parts g = MakeGate(EParamType::Float, EMathOperator::Multiply, 2);
    EXPECT_NE(player->ProcessGate(g.gate).Message().find("no SplineRunner"), std::string::npos);
}

TEST_F(PlayerManagerTest, CoinsPayWholeCoinsScaledByEarningAndCarryTheFraction) {
    // Earning 1.5: 1.5 pays 1 (0.5 left), 2.0 pays 2, 1.5 pays 1 (0.5 left).
    const int32_t paid_after[] = {1, 3, 4};
    const float left_after[] = {0.5f, 0.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        engine::SceneObject& coin = TouchCoin(1);
        EXPECT_EQ(game->GetCoinCollected(), paid_after[i]);
        EXPECT_FLOAT_EQ(player->CoinValueF, left_after[i]);
        EXPECT_FALSE(coin.GetActiveSelf()) << "the coin leaves the track";
    }
    EXPECT_EQ(pool->DestroyedObjects.size(), 3u) << "parked in the pool, not re-pooled";
}

TEST_F(PlayerManagerTest, TheFinishLineReachesTheGameManagersLevelProcessor) {
    engine::SceneObject& finish = Inactive("Finish");
    finish.SetTag("Finish");
    finish.AddComponent<engine::SphereCollider>().is_trigger = true;
    player->OnFinishLineCrossed();  // no level processor yet: nothing happens
    auto& processor = Scene().CreateObject("Level").AddComponent<FinishRecorder>();
    game->LevelProcessor = &processor;
    // The finish object is switched on only after the processor is assigned, so the contact has
    // somewhere to go. The direct call above covers a crossing without a processor.
    finish.SetActive(true);
    Frames(2);
    EXPECT_EQ(processor.crossed_by, player);
}

// The track starts facing +z and a yaw of 90 degrees turns it to +x, so one second at 5 m/s ends
// at x = 5 with z unchanged. With the time scale at zero a further second of frames must add
// nothing.
TEST_F(PlayerManagerTest, TheRunnerCarriesItsObjectForwardInGameTime) {
    engine::Transform& track = runner->GetTransform();
    track.SetEulerAngles({0, 90, 0});  // facing +x
    runner->ForwardSpeedMeterPerSec = 5;
    Seconds(1.0f);
    EXPECT_NEAR(track.GetPosition().x, 5.0f, 1e-3f);
    EXPECT_NEAR(track.GetPosition().z, 0.0f, 1e-3f);
    ctx.time.SetTimeScale(0.0f);
    Seconds(1.0f);
    EXPECT_NEAR(track.GetPosition().x, 5.0f, 1e-3f) << "a paused game stands still";
}

class RewardDataTest : public ArenaFixture {};

// The label picks its icon and colour when it wakes, from the master configuration and the
// gameplay screens, so both are created first. When the configuration is off or the money type is
// unknown, the authored look must stay.
TEST_F(RewardDataTest, TheIconAndCaptionColourFollowTheEnabledMoneyType) {
    engine::SceneObject& master_obj = Inactive("Master");
    auto& master = master_obj.AddComponent<CMasterAppConfigurationManager>();
    master_obj.SetActive(true);
    engine::SceneObject& screens_obj = Inactive("Screens");
    auto& screens = screens_obj.AddComponent<CGameplayUIBase>();
    screens.CoinSprite = "coin";
    screens.CoinColor = {1, 1, 0, 1};
    screens.MoneySprite = "dollar";
    screens.MoneyColor = {0, 1, 0, 1};
    screens_obj.SetActive(true);

    struct Case {
        const char* name;
        bool enabled;
        EMoneyType type;
        const char* sprite;
        engine::Color color;
    };
    const engine::Color authored{0.5f, 0.5f, 0.5f, 1};
    const Case cases[] = {
        {"coin", true, EMoneyType::Coin, "coin", {1, 1, 0, 1}},
        {"dollar", true, EMoneyType::Dollar, "dollar", {0, 1, 0, 1}},
        {"configuration off", false, EMoneyType::Dollar, "authored", authored},
        {"unknown money type", true, static_cast<EMoneyType>(9), "authored", authored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master.MasterAppConfiguration.MasterAppConfigurationEnabled = c.enabled;
        master.MasterAppConfiguration.MoneyType = c.type;
        // Each row gets a new label, inactive until the settings and both references are in place.
        // Reusing one would let the icon of an earlier row pass for an untouched one.
        engine::SceneObject& label = Inactive("RewardText");
        auto& text = label.AddComponent<engine::Text>();
        text.color = authored;
        auto& image = Scene().CreateObject("Icon").AddComponent<engine::Image>();
        image.GetTransform().SetParent(&label, false);
        image.sprite = "authored";
        auto& data = label.AddComponent<CProductSpecificRewardData>();
        data.mText = &text;
        data.mImage = &image;
        label.SetActive(true);
        Frames(1);
        EXPECT_EQ(image.sprite, c.sprite);
        EXPECT_EQ(text.color, c.color);
    }
}

// Writes a small template file to a temporary folder and loads it through the real content loader,
// so the names used in the JSON are tested along with the gate.
class GateContentTest : public ArenaFixture {
protected:
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw if the folder cannot be removed, so the
        // base class's clean-up below still runs.
        std::filesystem::remove_all(dir, ec);
        ArenaFixture::TearDown();
    }
    /// a folder of this run only: suites of other checkouts may run at the same time
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("sa_gate_content_" + std::to_string(std::random_device{}()));
    /// Loads one template file holding a gate whose fields are `fields` (JSON text).
    engine::Status LoadGate(const std::string& fields) {
        std::filesystem::create_directories(dir / "templates");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the loader opens it. A second call in the same test overwrites
        // the file.
        std::ofstream(dir / "templates" / "gate.json")
            << R"({"objects": [{"name": "SpeedGate", "tag": "Gate", "children": [{"name": "Up"}, {"name": "Down"}],)"
            << R"( "components": [{"type": "CProductSpecificGate", "fields": )" << fields << "}]}]}";
        engine::TypeRegistry registry;
        game::RegisterGameComponents(registry);
        engine::ContentLoader loader(dir.string(), registry);
        return loader.LoadTemplateFile(engine, "templates/gate.json");
    }
};

TEST_F(GateContentTest, AGateIsAuthoredByNamesAndAnUnknownOperatorNamesTheField) {
    // The children Up and Down exist in the template so that the two references have something to
    // point at. Enumeration values are written by name in the file and must arrive as the matching
    // constants.
    const engine::Status ok =
        LoadGate(R"({"Operator": "Multiply", "ParamType": "Int", "Operand": 3, "GateId": 0,)"
                 R"( "UpgradeGate": {"ref": "SpeedGate/Up"}, "DowngradeGate": {"ref": "SpeedGate/Down"}})");
    ASSERT_TRUE(ok.IsOk()) << ok.Message();
    engine::SceneObject* obj = engine.TemplateScene().Find("SpeedGate");
    ASSERT_NE(obj, nullptr);
    auto* gate = obj->GetComponent<CProductSpecificGate>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->Operator, EMathOperator::Multiply);
    EXPECT_EQ(gate->ParamType, EParamType::Int);
    EXPECT_TRUE(gate->UpgradeGate);

    // An unknown name must make the load fail instead of falling back to a default operator, and
    // the message must name the field so that the author can find it in the file.
    const engine::Status bad = LoadGate(R"({"Operator": "Modulo"})");
    ASSERT_FALSE(bad.IsOk());
    EXPECT_NE(bad.Message().find("Operator"), std::string::npos) << bad.Message();
}

TEST_F(GateContentTest, TheShippedRewardTextsCarryTheRewardIconComponent) {
    engine::TypeRegistry registry;
    game::RegisterGameComponents(registry);
    engine::ContentLoader loader(SA_SOURCE_DIR "/content", registry);
    const engine::Status status = loader.LoadTemplateFile(engine, "templates/ui.json");
    ASSERT_TRUE(status.IsOk()) << status.Message();
    for (const char* name : {"RewardText", "RewardTextVeryImportant"}) {
        SCOPED_TRACE(name);
        engine::SceneObject* text = engine.TemplateScene().Find(name);
        ASSERT_NE(text, nullptr);
        auto* data = text->GetComponent<CProductSpecificRewardData>();
        ASSERT_NE(data, nullptr);
        // The text reference must point at the label's own Text component, as a reference to
        // another label would recolour the wrong one.
        EXPECT_EQ(data->mText.Get(), text->GetComponent<engine::Text>());
    }
    EXPECT_TRUE(engine.TemplateScene().Find("RewardText")->GetComponent<CProductSpecificRewardData>()->mImage);
}

}  // namespace
