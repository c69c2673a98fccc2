// The level-end row: platform values and labels, their placement by size along the row's
// direction, activation, and the player's entry on the bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CLevelEndPlatformCreatorBase.h"
#include "app/CLevelEndPlatformSectionBase.h"
#include "app/CLevelEndSectionObserverArgs.h"
#include "engine/context/Context.h"
#include "engine/render/MeshBounds.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"

namespace {

using engine::Vec3;

// Gathers the platform named by each notification it receives. Arguments of another type fail the
// cast and are skipped, so the list holds platform entries only, in the order they arrive.
class EntryProbe : public IObserver {
public:
    std::vector<CLevelEndPlatformSectionBase*> entered;
    void UpdateObserver(CObserverArgs* obj) override {
        if (auto* a = dynamic_cast<CLevelEndSectionObserverArgs*>(obj))
            entered.push_back(a->LevelEndPlatformSection.Get());
    }
};

class LevelEndPlatformTest : public ::testing::Test {
protected:
    // The subject creator's static state is cleared before a new bus object enters the new scene,
    // so nothing from a previous test carries over. Both static hooks are then pointed at this
    // fixture, which records material changes and particle starts as text instead of rendering
    // them.
    void SetUp() override {
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("track");
        engine.ActiveScene().CreateObject("bus").AddComponent<CSubjectCreator>();
        CLevelEndPlatformSectionBase::SetMaterial = [this](engine::SceneObject& o, const std::string& m) {
            shown.push_back(o.GetName() + " = " + m);
        };
        CLevelEndPlatformSectionBase::PlayParticles = [this](engine::SceneObject& o) {
            shown.push_back(o.GetName() + " plays");
        };
    }
    void TearDown() override {
        // The hooks are static but capture this fixture. Left in place, they would outlive it and
        // a later call would write into a destroyed list.
        CLevelEndPlatformSectionBase::SetMaterial = nullptr;
        CLevelEndPlatformSectionBase::PlayParticles = nullptr;
    }

    /// A creator at `at` with platforms of the given depths (z size), made inactive so the row
    /// is laid out when the test switches it on and the first frame starts it.
    CLevelEndPlatformCreatorBase& MakeRow(Vec3 at, const std::vector<float>& depths) {
        engine::SceneObject& root = engine.ActiveScene().CreateObject("row");
        root.SetActive(false);
        root.GetTransform().SetPosition(at);
        auto& creator = root.AddComponent<CLevelEndPlatformCreatorBase>();
        for (size_t i = 0; i < depths.size(); ++i) {
            engine::SceneObject& p = engine.ActiveScene().CreateObject("p" + std::to_string(i), &root);
            // Only z follows the given depth; x is 2 for each platform. A row aligned along x is
            // therefore spaced by that fixed width, whatever depths were passed.
            p.AddComponent<engine::MeshBounds>().size = {2, 1, depths[i]};
            auto& section = p.AddComponent<CLevelEndPlatformSectionBase>();
            section.LevelCountText =
                &engine.ActiveScene().CreateObject("label" + std::to_string(i), &p).AddComponent<engine::Text>();
            sections.push_back(&section);
        }
        return creator;
    }

    // Holds the calls of both hooks in one list, so a test can check their order relative to each
    // other.
    std::vector<std::string> shown;
    std::vector<CLevelEndPlatformSectionBase*> sections;
    // Members are destroyed in reverse order, so the engine goes first, then the scope, and the
    // context they both refer to goes last.
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
};

TEST_F(LevelEndPlatformTest, FourPlatformsStepTheirValueAndLineUpBySize) {
    // Traced with these depths, the centres are 0, then 0 + 2 + 1 = 3, then 3 + 1 + 2 = 6, then 6
    // + 2 + 1 = 9.
    auto& creator = MakeRow({5, 0, 0}, {4, 2, 4, 2});
    creator.BeginningEndSectionValue = 1.0f;
    creator.AlignDirection = {0, 0, 2};  // only its direction counts
    creator.GetSceneObject().SetActive(true);
    engine.Tick(0.02f);

    std::vector<std::string> texts;
    std::vector<float> z;
    for (const auto* s : sections) {
        texts.push_back(s->DisplayedText);
        z.push_back(s->GetTransform().GetPosition().z);
        // The direction has no x part, so each platform keeps the creator's own x.
        EXPECT_FLOAT_EQ(s->GetTransform().GetPosition().x, 5.0f);
    }
    // The test sets only the starting value; the step of 0.2 is the component's default.
    EXPECT_EQ(texts, (std::vector<std::string>{"1.0", "1.2", "1.4", "1.6"}));
    // Each centre sits half the previous platform plus half its own beyond the previous one.
    EXPECT_EQ(z, (std::vector<float>{0, 3, 6, 9}));
    EXPECT_EQ(sections[3]->LevelCountText->text, "1.6");
}

// AlignDirection keeps its default here, so the differing depths must not move either platform off
// the creator's position.
TEST_F(LevelEndPlatformTest, RowWithoutDirectionStacksOnTheCreator) {
    auto& creator = MakeRow({1, 2, 3}, {4, 2});
    creator.GetSceneObject().SetActive(true);
    engine.Tick(0.02f);
    for (const auto* s : sections) EXPECT_EQ(s->GetTransform().GetPosition(), (Vec3{1, 2, 3}));
}

TEST_F(LevelEndPlatformTest, LabelFormatsAndKeepsAnOverriddenMultiplier) {
    struct Case {
        bool override_multiplier;
        float decimals;
        const char* text;
    };
    const Case cases[] = {
        {false, 1, "x1.5!"},
        {false, 2, "x1.50!"},
        {false, 0, "x2!"},
        {true, 1, "x7.0!"},
    };
    // The row stays inactive and no frame runs, so the creator never lays it out and only the
    // direct SetEndSection calls below decide the text.
    auto& creator = MakeRow({}, {1});
    (void)creator;
    CLevelEndPlatformSectionBase& s = *sections[0];
    s.Prefix = "x";
    s.Postfix = "!";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.OverrideMultiplier = c.override_multiplier;
        // Set again for each case, so nothing a previous call left here carries over. Without the
        // override the passed 1.5 must win; with it, 7.0 must survive.
        s.Multiplier = 7.0f;
        s.DecimalCount = c.decimals;
        s.SetEndSection(1.5f);
        EXPECT_EQ(s.DisplayedText, c.text);
    }
}

TEST_F(LevelEndPlatformTest, ActivationLightsThePlatformAndPlaysItsEffects) {
    MakeRow({}, {1});
    CLevelEndPlatformSectionBase& s = *sections[0];
    s.PassiveMaterial = "grey";
    s.ActiveMaterial = "gold";
    s.Platform = &s.GetSceneObject();
    s.ParticleSystems = {&engine.ActiveScene().CreateObject("sparks"), &engine.ActiveScene().CreateObject("confetti")};
    // Drops anything recorded during setup, so the final comparison sees only the calls made by
    // SetEndSection and Activate.
    shown.clear();
    s.SetEndSection(1.0f);
    EXPECT_EQ(s.DisplayedMaterial, "grey");
    s.Activate();
    EXPECT_EQ(s.DisplayedMaterial, "gold");
    EXPECT_EQ(shown, (std::vector<std::string>{"p0 = grey", "p0 = gold", "sparks plays", "confetti plays"}));
}

TEST_F(LevelEndPlatformTest, OnlyThePlayerEnteringIsAnnounced) {
    EntryProbe probe;
    CSOA::Subscribe(CGameSubjects::LevenEndPlatformSectionEnter, &probe, false);
    MakeRow({}, {1});
    engine::SceneObject& player = engine.ActiveScene().CreateObject("player");
    player.SetTag("Player");
    engine::SceneObject& other = engine.ActiveScene().CreateObject("zombie");
    // The tag contains the word "Player" but is not equal to it, so a match on part of the tag
    // would fail this test.
    other.SetTag("MainPlayer");
    sections[0]->OnTriggerContact(other);
    EXPECT_TRUE(probe.entered.empty());
    sections[0]->OnTriggerContact(player);
    EXPECT_EQ(probe.entered, std::vector<CLevelEndPlatformSectionBase*>{sections[0]});
}

TEST_F(LevelEndPlatformTest, EditModeSwitchLaysTheRowOutAgainOnce) {
    auto& creator = MakeRow({}, {2, 2});
    creator.AlignDirection = {1, 0, 0};
    creator.GetSceneObject().SetActive(true);
    engine.Tick(0.02f);
    creator.BeginningEndSectionValue = 3.0f;
    // The next frame lays the row out and clears the flag, so one switch gives one layout. The
    // second platform reads 3.0 + 0.2 = 3.2 and sits at 1 + 1 = 2 from the creator; positions
    // start afresh instead of adding to the earlier layout.
    creator.SetPlatformInEditmode = true;
    engine.Tick(0.02f);
    EXPECT_FALSE(creator.SetPlatformInEditmode);
    EXPECT_EQ(sections[1]->DisplayedText, "3.2");
    EXPECT_FLOAT_EQ(sections[1]->GetTransform().GetPosition().x, 2.0f);
}

}  // namespace
