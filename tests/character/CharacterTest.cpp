// Animator parameter binding by caller id, the controller's cross-fade checks, and the camera
// shaker's linear fade over game time.
#include <gtest/gtest.h>

#include <memory>

#include "character/CAnimatorParamContainer.h"
#include "character/CCameraShaker.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Time.h"

using namespace engine;

// Builds small scenes on a real StandardEngine and checks components through their public calls.
// Objects are put together while waking is deferred, then handed to WakeSubtree, so a component
// finds its fields filled when it wakes. CharacterTest supplies the engine and a wired character;
// CameraShakerTest extends it with a camera rig and a noise child, and moves time forward with
// engine.Tick. Calls on the controller go through the parameter container to the animator, which
// is where the tests read the results.
enum class ETestParams { Speed = 0, Dead = 1, Hit = 2, Kind = 3 };
SA_ENUM_NAMES(ETestParams, {ETestParams::Speed, "Speed"}, {ETestParams::Dead, "Dead"}, {ETestParams::Hit, "Hit"},
              {ETestParams::Kind, "Kind"});

namespace {

class CharacterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        // The ceiling of 10 s lies far above the 0.125 s and 0.25 s steps used below, so a tick's
        // delta is not cut down and fade values can be worked out by hand.
        ctx.time.SetMaximumDeltaTime(10.0f);
        // CTime is a singleton that outlives a test, so its state is cleared before the scene is
        // made.
        CTime::GetInstance().Zeroize();
        engine.CreateActiveScene("test");
    }
    /// a zombie-like object: animator, container bound to `entries`, controller
    SceneObject& MakeCharacter(std::vector<CAnimatorParamEntry> entries) {
        // Holds back waking until the function returns. Without it the container could wake before
        // mAnimator and Entries are set below.
        Engine::DeferAwakeScope defer(engine);
        SceneObject& o = engine.ActiveScene().CreateObject("zombie");
        Animator& a = o.AddComponent<Animator>();
        a.parameters = {{"Speed", AnimatorParamType::Float, 0},
                        {"Dead", AnimatorParamType::Bool, 0},
                        {"Hit", AnimatorParamType::Trigger, 0},
                        {"Kind", AnimatorParamType::Int, 0}};
        a.states = {{"Walk", AnimPose::Walk, 1.0f, true, 1.0f, "", 1.0f},
                    {"Death", AnimPose::Death, 1.0f, false, 1.0f, "", 1.0f}};
        auto& c = o.AddComponent<CAnimatorParamContainer>();
        c.mAnimator.Reset(&a);
        c.Entries = std::move(entries);
        auto& ctl = o.AddComponent<CAnimatorControllerBase>();
        ctl.mAnimator.Reset(&a);
        // Borrowed pointers: the scene owns the components. A second call in the same test would
        // redirect them to the newer object.
        animator = &a;
        container = &c;
        controller = &ctl;
        return o;
    }
    std::vector<CAnimatorParamEntry> StandardEntries() {
        // The first number after a name is the caller id and matches ETestParams. The hash is left
        // for the container to fill when the object wakes.
        return {{"Speed", 0, 0, 1}, {"Dead", 1, 0, 4}, {"Hit", 2, 0, 9}, {"Kind", 3, 0, 3}};
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    Animator* animator = nullptr;
    CAnimatorParamContainer* container = nullptr;
    CAnimatorControllerBase* controller = nullptr;
};

TEST_F(CharacterTest, CallerIdsDriveTheNamedParameters) {
    engine.WakeSubtree(MakeCharacter(StandardEntries()));
    EXPECT_EQ(container->Entries[0].HashId, Animator::StringToHash("Speed")) << "hashes are filled at creation";
    // The type of the second argument has to suit the parameter: 2.5f for the Float, true for the
    // Bool, and 7 rather than 7.0f for the Int.
    controller->SetParamValue(static_cast<int>(ETestParams::Speed), 2.5f);
    controller->SetParamValue(static_cast<int>(ETestParams::Dead), true);
    controller->SetParamValue(static_cast<int>(ETestParams::Kind), 7);
    EXPECT_FLOAT_EQ(animator->GetFloat(Animator::StringToHash("Speed")), 2.5f);
    bool found = false;
    // The return value is the parameter and found is an out flag. It starts false, so a true
    // afterwards proves the lookup set it.
    EXPECT_TRUE(controller->GetParamValue(1, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(container->GetIntParam(3, found), 7);
    controller->SetTrigger(2);
    // A trigger reads as a bool while it is pending. No tick runs between setting and reading, so
    // nothing has consumed it.
    EXPECT_TRUE(animator->GetBool(Animator::StringToHash("Hit")));
    controller->ResetTrigger(2);
    EXPECT_FALSE(animator->GetBool(Animator::StringToHash("Hit")));
}

TEST_F(CharacterTest, UnknownIdsChangeNothingAndAnswerTheirDefaults) {
    engine.WakeSubtree(MakeCharacter(StandardEntries()));
    // Drops whatever was logged while the character was built, so the empty check below covers
    // just the two calls with id 42.
    sink.Clear();
    controller->SetParamValue(42, 1.0f);
    controller->SetTrigger(42);
    EXPECT_TRUE(sink.Entries().empty());
    // Preset to true before each lookup, so a false afterwards shows that the getter wrote it. The
    // flag is needed because 0.0f and false are also valid parameter values.
    bool found = true;
    EXPECT_EQ(container->GetIntParam(42, found), -1);
    EXPECT_FALSE(found);
    found = true;
    EXPECT_FLOAT_EQ(container->GetFloatParam(42, found), 0.0f);
    EXPECT_FALSE(found);
    found = true;
    EXPECT_FALSE(container->GetBoolParam(42, found));
    EXPECT_FALSE(found);
}

TEST_F(CharacterTest, RepeatedCallerIdIsAnErrorAndLeavesLaterEntriesUnbound) {
    // "Dead" reuses id 0. Binding stops at that entry, so "Kind" stays unbound although its own id
    // 3 is unique.
    engine.WakeSubtree(MakeCharacter({{"Speed", 0, 0, 1}, {"Dead", 0, 0, 4}, {"Kind", 3, 0, 3}}));
    EXPECT_TRUE(sink.ContainsError("duplicate caller id 0"));
    bool found = true;
    container->GetIntParam(3, found);
    EXPECT_FALSE(found) << "entries after the repeated one stay unbound";
    container->GetFloatParam(0, found);
    EXPECT_TRUE(found) << "the first binding of the id holds";
}

TEST_F(CharacterTest, EditModeRebuildsEntriesFromTheEnumeration) {
    // Set before the object wakes, because the container rebuilds its entries from the enumeration
    // in edit mode.
    ctx.is_playing = false;
    CAnimatorParamContainer::RegisterEnum<ETestParams>("ETestParams");
    // Held by pointer so that reset() can end the deferral in mid-test, once ReferenceEnumName is
    // set.
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& o = engine.ActiveScene().CreateObject("tool");
    auto& c = o.AddComponent<CAnimatorParamContainer>();
    c.ReferenceEnumName = "ETestParams";
    defer.reset();
    engine.WakeSubtree(o);
    ASSERT_EQ(c.Entries.size(), 4u);
    EXPECT_EQ(c.Entries[2].Name, "Hit");
    EXPECT_EQ(c.Entries[2].CallerId, 2);
    EXPECT_FALSE(c.UpdateEnumFields);
}

TEST_F(CharacterTest, NormalizedCrossFadeChecksTheTransitionFirst) {
    engine.WakeSubtree(MakeCharacter(StandardEntries()));
    // The first row breaks both limits and expects the transition message, which fixes the order
    // of the checks. The last two rows show that 0 and 1 themselves are accepted.
    struct Case {
        float transition, offset;
        const char* error;
    } cases[] = {
        {1.5f, 2.0f, "transitionDurationInNormalizedTime is not normalized"},
        {-0.1f, 0.0f, "transitionDurationInNormalizedTime is not normalized"},
        {0.5f, 1.01f, "timeOffsetInNormalizedTime is not normalized"},
        {1.0f, 0.0f, ""},
        {0.0f, 1.0f, ""},
    };
    for (const Case& c : cases) {
        Status s = controller->CrossFadeInNormalizedTimeInto("Death", c.transition, 0, c.offset);
        EXPECT_EQ(s.Message(), c.error) << c.transition << " " << c.offset;
    }
    // The accepted calls switch the current state name at once, without a tick.
    EXPECT_EQ(animator->CurrentStateName(), "Death");
    EXPECT_TRUE(controller->CrossFadeInFixedTimeIntoInto("Walk", 3.0f, 0, 7.0f).IsOk()) << "seconds are unchecked";
}

class CameraShakerTest : public CharacterTest {
protected:
    void SetUp() override {
        // The base goes first: it creates the scene that the rig is placed in.
        CharacterTest::SetUp();
        auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
        SceneObject& rig = engine.ActiveScene().CreateObject("CM vcam");
        rig.AddComponent<VirtualCamera>();
        SceneObject& n = engine.ActiveScene().CreateObject("noise");
        // The shaker is given no reference to the noise, so the noise has to be in the rig's
        // hierarchy before the rig wakes.
        n.GetTransform().SetParent(&rig, false);
        noise = &n.AddComponent<CameraNoise>();
        shaker = &rig.AddComponent<CCameraShaker>();
        defer.reset();
        engine.WakeSubtree(rig);
        // Starts the noise switched off, so a test that finds it enabled knows Shake did it.
        noise->SetEnabled(false);
    }
    CameraNoise* noise = nullptr;
    CCameraShaker* shaker = nullptr;
};

TEST_F(CameraShakerTest, KickFadesLinearlyAndSwitchesOffAfterItsDuration) {
    EXPECT_FALSE(shaker->GetEnabled()) << "idle until a shake";
    shaker->Shake(10.0f, 15.0f, 0.5f);
    EXPECT_TRUE(noise->GetEnabled());
    // Steps of 0.125 s are exact in binary, so their sums reach 0.25 and 0.5 without rounding.
    // Halfway through 0.5 s the gains are 10 * 0.5 = 5 and 15 * 0.5 = 7.5.
    engine.Tick(0.125f);
    engine.Tick(0.125f);
    EXPECT_FLOAT_EQ(noise->amplitude_gain, 5.0f);
    EXPECT_FLOAT_EQ(noise->frequency_gain, 7.5f);
    engine.Tick(0.125f);
    engine.Tick(0.125f);
    EXPECT_FLOAT_EQ(noise->amplitude_gain, 0.0f);
    // At exactly 0.5 s the gain is already 0 but the noise is still on; switching off takes one
    // more frame.
    EXPECT_TRUE(noise->GetEnabled());
    engine.Tick(0.125f);
    EXPECT_FALSE(noise->GetEnabled()) << "the frame after the duration switches the noise off";
    EXPECT_FALSE(shaker->GetEnabled());
}

TEST_F(CameraShakerTest, PauseHoldsTheShakeAndANewShakeRestartsTheFade) {
    shaker->Shake(10.0f, 15.0f, 0.5f);
    engine.Tick(0.125f);
    engine.Tick(0.125f);
    ctx.time.SetTimeScale(0.0f);
    // Twenty ticks make 2.5 s of unscaled time, five times the shake's duration, so a fade that
    // ignored the time scale would have ended here.
    for (int i = 0; i < 20; ++i) engine.Tick(0.125f);
    EXPECT_FLOAT_EQ(noise->amplitude_gain, 5.0f) << "no game time passes while paused";
    EXPECT_TRUE(noise->GetEnabled());
    ctx.time.SetTimeScale(1.0f);
    shaker->Shake(4.0f, 10.0f, 1.0f);
    // A quarter of the new 1 s fade has passed: 4 * 0.75 = 3 and 10 * 0.75 = 7.5. Had the 0.25 s
    // of the first shake been kept, the amplitude would be 2.
    engine.Tick(0.25f);
    EXPECT_FLOAT_EQ(noise->amplitude_gain, 3.0f);
    EXPECT_FLOAT_EQ(noise->frequency_gain, 7.5f);
}

TEST_F(CameraShakerTest, VirtualCameraBindingDrivesTheRig) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& rig = engine.ActiveScene().CreateObject("rig2");
    auto& vc = rig.AddComponent<VirtualCamera>();
    auto& binding = rig.AddComponent<CVirtualCamera>();
    defer.reset();
    engine.WakeSubtree(rig);
    // Calls go through the interface while results are read from the VirtualCamera on the same
    // object, which shows that the binding found it unaided.
    IVirtualCamera& iface = binding;
    SceneObject& saw = engine.ActiveScene().CreateObject("saw");
    iface.SetFollowAndLookAt(&saw.GetTransform());
    EXPECT_EQ(vc.follow.Get(), &saw);
    EXPECT_EQ(vc.look_at.Get(), &saw);
    iface.SetFollowOffset({1, 2, 3});
    EXPECT_EQ(iface.GetFollowOffset(), (Vec3{1, 2, 3}));
    iface.SetClipPlanes(1.0f, 50.0f);
    EXPECT_FLOAT_EQ(vc.far_clip, 50.0f);
    // Null is a valid target and clears the follow reference.
    iface.SetFollowAndLookAt(nullptr);
    EXPECT_EQ(vc.follow.Get(), nullptr);
}

}  // namespace
