// Animator: parameters by name and hash, transitions on bools / triggers / numbers, cross-fades,
// the pose offset on the pose root, and errors on unknown names.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Drives an Animator by hand through fixed time steps and checks the state, pose and logged errors
// that result. SetUp builds a zombie with a body child as pose root and fills in the parameters,
// states and transitions while Awake is held back; a test then calls Wake before it steps, except
// the copy test, which needs its source unwoken. Step advances the animator directly, so no engine
// tick is involved and times follow from frame counts. The context is declared before the engine
// built on it, so the engine is destroyed first.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        engine.CreateActiveScene("test");
        // Without this scope the Animator could wake inside AddComponent, before its lists below
        // are filled. The scope's end does not wake it either: Wake does that.
        Engine::DeferAwakeScope defer(engine);
        SceneObject& zombie = engine.ActiveScene().CreateObject("zombie");
        body = &engine.ActiveScene().CreateObject("body");
        body->GetTransform().SetParent(&zombie, false);
        body->GetTransform().SetLocalPosition({0, 1, 0});
        anim = &zombie.AddComponent<Animator>();
        anim->pose_root.Reset(body);
        anim->parameters = {{"Speed", AnimatorParamType::Float, 0},
                            {"IsDead", AnimatorParamType::Bool, 0},
                            {"Hit", AnimatorParamType::Trigger, 0},
                            {"Variant", AnimatorParamType::Int, 2}};
        // The third value is the cycle length in seconds and the sixth names a parameter that
        // scales the playing speed; Walk covers 0.8 s and is paced by Speed.
        anim->states = {{"Idle", AnimPose::Idle, 1.0f, true, 1.0f, "", 1.0f},
                        {"Walk", AnimPose::Walk, 0.8f, true, 1.0f, "Speed", 1.0f},
                        {"Flinch", AnimPose::Flinch, 0.3f, false, 1.0f, "", 1.0f},
                        {"Death", AnimPose::Death, 1.0f, false, 1.0f, "", 1.0f}};
        // An empty source name matches any state, and an empty parameter with None leaves the exit
        // time as the one gate. So Flinch returns to Walk after one full cycle (1.0), while Idle
        // leaves for Walk once Speed is above 0.1.
        anim->transitions = {{"Idle", "Walk", "Speed", AnimCondition::Greater, 0.1f, 0.2f, 0.0f},
                             {"", "Death", "IsDead", AnimCondition::If, 0, 0.1f, 0.0f},
                             {"Walk", "Flinch", "Hit", AnimCondition::If, 0, 0.05f, 0.0f},
                             {"Flinch", "Walk", "", AnimCondition::None, 0, 0.1f, 1.0f}};
        root = &zombie;
    }
    void Wake() { engine.WakeSubtree(*root); }
    size_t Errors() const {
        size_t n = 0;
        for (const auto& e : sink.Entries()) n += e.channel == LogChannel::Error;
        return n;
    }
    void Step(int frames, float dt = 0.02f) {
        for (int i = 0; i < frames; ++i) anim->Step(dt);
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    SceneObject* root = nullptr;
    SceneObject* body = nullptr;
    Animator* anim = nullptr;
};

TEST_F(AnimatorTest, ParametersAnswerByNameAndHashWithTheirDefaults) {
    Wake();
    EXPECT_EQ(anim->GetInteger(Animator::StringToHash("Variant")), 2);
    anim->SetFloat("Speed", 3.5f);
    EXPECT_FLOAT_EQ(anim->GetFloat(Animator::StringToHash("Speed")), 3.5f);
    anim->SetBool(Animator::StringToHash("IsDead"), true);
    EXPECT_TRUE(anim->GetBool(Animator::StringToHash("IsDead")));
    EXPECT_NE(Animator::StringToHash("Speed"), Animator::StringToHash("speed"));

    anim->SetFloat("NoSuch", 1.0f);
    anim->SetBool("Speed", true);  // wrong type
    // One error comes from the unknown name and one from setting a Float parameter as a Bool.
    EXPECT_EQ(Errors(), 2u);
    EXPECT_FLOAT_EQ(anim->GetFloat(Animator::StringToHash("Speed")), 3.5f) << "a wrong-type set changes nothing";
}

TEST_F(AnimatorTest, TransitionsFollowParametersAndTriggersAreConsumed) {
    Wake();
    EXPECT_EQ(anim->CurrentStateName(), "Idle");
    // Speed is still at its default 0, not above the 0.1 threshold, so a step leaves Idle in
    // place.
    Step(1);
    EXPECT_EQ(anim->CurrentStateName(), "Idle");
    anim->SetFloat("Speed", 1.0f);
    Step(1);
    EXPECT_EQ(anim->CurrentStateName(), "Walk");
    EXPECT_TRUE(anim->IsInTransition());
    Step(15);
    EXPECT_FALSE(anim->IsInTransition()) << "the 0.2 s cross-fade is over";

    // Hit has a transition out of Walk alone, so the animator has to be in Walk before the trigger
    // is set.
    anim->SetTrigger("Hit");
    Step(1);
    EXPECT_EQ(anim->CurrentStateName(), "Flinch");
    EXPECT_FALSE(anim->GetBool(Animator::StringToHash("Hit"))) << "the trigger was used up";
    Step(20);  // 0.4 s > the flinch's 0.3 s cycle: exit time reached
    EXPECT_EQ(anim->CurrentStateName(), "Walk");

    anim->SetBool("IsDead", true);
    Step(1);
    EXPECT_EQ(anim->CurrentStateName(), "Death") << "an any-state transition fires from anywhere";
    // IsDead stays true for these 2 s, so the any-state condition keeps holding while Death is
    // already current.
    Step(100);
    EXPECT_EQ(anim->CurrentStateName(), "Death") << "never re-enters itself";
}

TEST_F(AnimatorTest, PoseMovesThePoseRootAndDisableRestoresIt) {
    Wake();
    ASSERT_TRUE(anim->Play(Animator::StringToHash("Death")).IsOk());
    // Death does not loop, so after 1.2 s the pose rests at its end: the body is tipped by 90
    // degrees and lies lower than its start height of 1.
    Step(60);  // past the one-second fall
    EXPECT_NEAR(anim->CurrentPose().euler.x, 90.0f, 1e-3f);
    EXPECT_LT(body->GetTransform().GetLocalPosition().y, 1.0f);
    anim->SetEnabled(false);
    EXPECT_EQ(body->GetTransform().GetLocalPosition(), (Vec3{0, 1, 0}));
    EXPECT_EQ(body->GetTransform().GetLocalRotation(), Quat::Identity());
}

TEST_F(AnimatorTest, WalkCycleFollowsItsSpeedParameter) {
    Wake();
    ASSERT_TRUE(anim->Play(Animator::StringToHash("Walk")).IsOk());
    anim->SetFloat("Speed", 2.0f);
    // Ten steps give 0.2 s; doubled by Speed and divided by the 0.8 s cycle that is 0.5, still
    // inside the first cycle, so no wrap enters the result.
    Step(10);
    EXPECT_NEAR(anim->CurrentNormalizedTime(), 0.2f * 2.0f / 0.8f, 1e-4f);
}

TEST_F(AnimatorTest, CrossFadesCheckStateAndLayer) {
    Wake();
    EXPECT_FALSE(anim->CrossFade("Nowhere", 0.5f).IsOk());
    EXPECT_FALSE(anim->CrossFadeInFixedTime(Animator::StringToHash("Walk"), 0.1f, 3).IsOk());
    EXPECT_EQ(anim->CurrentStateName(), "Idle");
    // Arguments after the state are fade length 0.5, layer 0 and start offset 0.25. The fade
    // length counts in cycles of Walk here, unlike the fixed-time variant: 0.5 x 0.8 s = 0.4 s.
    ASSERT_TRUE(anim->CrossFade(Animator::StringToHash("Walk"), 0.5f, 0, 0.25f).IsOk());
    EXPECT_EQ(anim->CurrentStateName(), "Walk");
    EXPECT_NEAR(anim->CurrentNormalizedTime(), 0.25f, 1e-5f);
    EXPECT_TRUE(anim->IsInTransition());
    Step(20);  // 0.4 s = half the 0.8 s cycle
    EXPECT_FALSE(anim->IsInTransition());
}

TEST_F(AnimatorTest, CopiesShareOneGraphPlayAsTheSourceAndTakeTheSourcesLaterEdits) {
    // The source stays unwoken, as a pool template does.
    Animator* copies[2] = {};
    // The loop variable is a reference to the pointer, so the assignment below fills the array
    // itself.
    for (Animator*& c : copies) {
        SceneObject& copy = engine.Instantiate(*root);
        c = copy.GetComponent<Animator>();
        ASSERT_NE(c, nullptr);
    }
    EXPECT_TRUE(copies[0]->states.empty()) << "a copy holds no lists of its own";
    EXPECT_EQ(copies[0]->SharedGraph(), copies[1]->SharedGraph()) << "one graph for both";
    EXPECT_EQ(copies[0]->States(), anim->states);
    EXPECT_EQ(copies[0]->Transitions(), anim->transitions);
    // A copy plays as the source would: Idle, Walk on speed, Flinch on the hit and back.
    Animator& c = *copies[0];
    EXPECT_EQ(c.CurrentStateName(), "Idle");
    EXPECT_EQ(c.GetInteger(Animator::StringToHash("Variant")), 2) << "the shared parameters' defaults";
    c.SetFloat("Speed", 1.0f);
    c.Step(0.02f);
    EXPECT_EQ(c.CurrentStateName(), "Walk");
    c.SetTrigger("Hit");
    c.Step(0.02f);
    EXPECT_EQ(c.CurrentStateName(), "Flinch");
    for (int i = 0; i < 20; ++i) c.Step(0.02f);
    EXPECT_EQ(c.CurrentStateName(), "Walk");
    EXPECT_EQ(copies[1]->CurrentStateName(), "Idle") << "the values are each copy's own";
    EXPECT_EQ(Errors(), 0u);

    // A list set on a copy replaces the shared one for that copy only.
    SceneObject& third = engine.Instantiate(*root);
    Animator& own = *third.GetComponent<Animator>();
    own.states = {{"Idle", AnimPose::Idle, 2.0f, true, 1.0f, "", 1.0f}};
    EXPECT_EQ(own.States().size(), 1u);
    EXPECT_EQ(copies[1]->States().size(), 4u);
    // An edit of the source after its first copies (in place, too) reaches the copies made after it.
    anim->states[0].length = 3.0f;
    SceneObject& later = engine.Instantiate(*root);
    EXPECT_FLOAT_EQ(later.GetComponent<Animator>()->States()[0].length, 3.0f);
    EXPECT_FLOAT_EQ(copies[0]->States()[0].length, 1.0f) << "earlier copies keep the graph they were made with";
    // A copy of a copy shares the same graph.
    SceneObject& grand = engine.Instantiate(later);
    EXPECT_EQ(grand.GetComponent<Animator>()->SharedGraph(), later.GetComponent<Animator>()->SharedGraph());
}

}  // namespace
