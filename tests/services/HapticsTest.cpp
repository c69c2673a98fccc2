// Tests of the vibration manager (the player's switch, repeats, slots) and of the log-line
// haptics implementor (every pattern, and a value outside the enumeration).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/ContentLoader.h"
#include "engine/files/Files.h"
#include "engine/routine/Routine.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "services/CHapticLibraryImplementor.h"
#include "services/CVibrationManager.h"

namespace {

// Frame length in seconds. The tests turn intervals into frames with it: 0.1 s is 5 frames.
constexpr float kDt = 0.02f;

/// Records each pattern with the frame it was played in.
class RecordingHaptics : public engine::Component, public IVibrationImplementor {
    SA_COMPONENT(RecordingHaptics)
public:
    struct Pulse {
        EHapticTypes type;
        int frame;
    };
    // The frame is read from the current context's clock, the same one that Frame() reads, so a
    // test can compare the two directly.
    void Haptic(EHapticTypes type) override { pulses.push_back({type, engine::Ctx().time.GetFrameCount()}); }
    std::vector<Pulse> pulses;
};

/// Sits first on the implementor's object, as a content reference to the object would find it.
class Unrelated : public engine::Component {
    SA_COMPONENT(Unrelated)
};

class HapticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.CreateActiveScene("s");
        engine::SceneObject& h = engine.ActiveScene().CreateObject("haptics");
        unrelated = &h.AddComponent<Unrelated>();
        haptics = &h.AddComponent<RecordingHaptics>();
        engine::SceneObject& o = engine.ActiveScene().CreateObject("vibration");
        // Inactive until the reference below is set, so that creation already finds it in place.
        o.SetActive(false);
        manager = &o.AddComponent<CVibrationManager>();
        // The reference names a component that is no implementor. The manager has to search that
        // component's object to reach RecordingHaptics, which was added second.
        manager->VibrationImplemtorComponent.Reset(unrelated);
        o.SetActive(true);
        engine.Tick(kDt);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    int Frame() const { return ctx.time.GetFrameCount(); }

    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    Unrelated* unrelated = nullptr;
    RecordingHaptics* haptics = nullptr;
    CVibrationManager* manager = nullptr;
};

TEST_F(HapticsTest, ImplementorIsFoundOnTheReferencedObjectAndEveryPatternPasses) {
    EXPECT_EQ(CVibrationManager::Instance, manager);
    EXPECT_EQ(manager->GetVibrationImplementor(), haptics);
    manager->Haptic(EHapticTypes::None);
    manager->Haptic(EHapticTypes::HeavyImpact);
    ASSERT_EQ(haptics->pulses.size(), 2u);
    EXPECT_EQ(haptics->pulses[0].type, EHapticTypes::None) << "None is a pattern like any other";
    EXPECT_EQ(haptics->pulses[1].type, EHapticTypes::HeavyImpact);
}

TEST_F(HapticsTest, VibrationOffDropsEveryRequestAndKeepsTheSlotNumber) {
    manager->VibrationOff = true;
    manager->Haptic(EHapticTypes::Success);
    manager->HapticRepeat(EHapticTypes::Success, 3, 0.1f);
    // Tried with no slot (0) and with a number that was never handed out (4). Both come back
    // unchanged, as the return value and in the variable.
    for (int given : {0, 4}) {
        int slot = given;
        EXPECT_EQ(manager->HapticRepeatSloted(EHapticTypes::Warning, 3, 0.1f, slot), given);
        EXPECT_EQ(slot, given);
    }
    // 30 frames are 0.6 s, twice the 0.3 s that three pulses would take, so a late pulse would
    // show up too.
    Frames(30);
    EXPECT_TRUE(haptics->pulses.empty());
    // A dropped request uses up no slot number: the counter still stands at 0 and the next real
    // repeat would get 1.
    EXPECT_EQ(manager->SlotInd, 0);
    EXPECT_TRUE(manager->SlotedHapticContainer.empty());
}

TEST_F(HapticsTest, RepeatPlaysAtTheIntervalAndEndsAfterTheLastWait) {
    // The first pulse is played inside the call itself, so the frame before the call is the base
    // for all expected frames.
    const int start = Frame();
    manager->HapticRepeat(EHapticTypes::Success, 3, 0.1f);
    manager->VibrationOff = true;    // read only at the start: the repeat goes on
    const int frames_per_pulse = 5;  // 0.1 s at 0.02 s per frame
    // 14 frames: the pulses fell at 0, 5 and 10, and the wait after the third runs until frame 15.
    // The routine is therefore still active here and gone one frame later.
    Frames(3 * frames_per_pulse - 1);
    EXPECT_EQ(engine.Get<engine::RoutineRunner>().ActiveCount(), 1u) << "still waiting after the last pulse";
    Frames(1);
    EXPECT_EQ(engine.Get<engine::RoutineRunner>().ActiveCount(), 0u) << "ends 0.3 s after the start";
    ASSERT_EQ(haptics->pulses.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(haptics->pulses[i].type, EHapticTypes::Success);
        EXPECT_EQ(haptics->pulses[i].frame, start + i * frames_per_pulse);
    }
}

TEST_F(HapticsTest, RepeatCountOfZeroOrLessPlaysNothing) {
    for (int count : {0, -2}) {
        manager->HapticRepeat(EHapticTypes::Success, count, 0.1f);
        // Reset for each count, so that every call asks for a new slot and does not pass on the
        // number from the round before.
        int slot = 0;
        manager->HapticRepeatSloted(EHapticTypes::Success, count, 0.1f, slot);
        // The call has finished the repeat by the time it returns, so the entry must be gone
        // already, without a frame in between.
        EXPECT_FALSE(manager->SlotedHapticContainer.contains(slot)) << "a repeat that ends at once frees its slot";
    }
    Frames(10);
    EXPECT_TRUE(haptics->pulses.empty());
}

TEST_F(HapticsTest, SlotsAreNotStackedAndNeverReused) {
    int first = 0, second = 0;
    // A slot variable of 0 asks for a new slot. The number is returned and also written back,
    // which is how the caller can name the running repeat later.
    EXPECT_EQ(manager->HapticRepeatSloted(EHapticTypes::LightImpact, 2, 0.1f, first), 1);
    EXPECT_EQ(manager->HapticRepeatSloted(EHapticTypes::LightImpact, 2, 0.1f, second), 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(haptics->pulses.size(), 2u);
    // Read before more frames pass, because the entry this refers to is removed when its repeat
    // ends.
    const CVibrationManager::CSlotedHapticRepeat& slot = manager->SlotedHapticContainer.at(1);
    EXPECT_EQ(slot.RepeatCount, 2);
    EXPECT_EQ(slot.Owner.Get(), manager);

    // 3 frames are 0.06 s, less than the first interval, so neither repeat has played its second
    // pulse. A size of 2 after the next call means that call added none.
    Frames(3);
    EXPECT_EQ(manager->HapticRepeatSloted(EHapticTypes::LightImpact, 2, 0.1f, first), 1) << "slot 1 still plays";
    EXPECT_EQ(haptics->pulses.size(), 2u);

    Frames(10);  // both repeats ended (0.2 s)
    EXPECT_TRUE(manager->SlotedHapticContainer.empty());
    // The variable still holds 1, but that slot has been freed. The call starts a new repeat under
    // the next number, 3, and overwrites the variable.
    EXPECT_EQ(manager->HapticRepeatSloted(EHapticTypes::LightImpact, 2, 0.1f, first), 3);
    EXPECT_EQ(first, 3);
}

TEST_F(HapticsTest, StoppedRepeatFreesItsSlot) {
    int slot = 0;
    manager->HapticRepeatSloted(EHapticTypes::Selection, 5, 0.1f, slot);
    // Stopping a routine from outside has to free the slot as well as running to the end does. An
    // entry left behind would make the request below look like one still playing.
    manager->GetSceneObject().SetActive(false);  // stops the manager's routines
    EXPECT_TRUE(manager->SlotedHapticContainer.empty());
    manager->GetSceneObject().SetActive(true);
    // The variable holds 1 from the stopped repeat, and the new one gets 2: numbers go on counting
    // across deactivation.
    EXPECT_EQ(manager->HapticRepeatSloted(EHapticTypes::Selection, 5, 0.1f, slot), 2);
}

TEST_F(HapticsTest, NoImplementorMeansRequestsDoNothing) {
    engine::SceneObject& o = engine.ActiveScene().CreateObject("bare");
    auto& bare = o.AddComponent<CVibrationManager>();
    EXPECT_EQ(CVibrationManager::Instance, &bare) << "the last manager created";
    bare.Haptic(EHapticTypes::Success);
    bare.HapticRepeat(EHapticTypes::Success, 2, 0.1f);
    // The fixture's own manager still has its implementor. No pulses there shows that the bare
    // manager does not borrow it.
    Frames(10);
    EXPECT_TRUE(haptics->pulses.empty());

    engine.Destroy(&o);
    Frames(1);
    // The pointer is cleared and does not go back to the fixture's manager, which still exists.
    EXPECT_EQ(CVibrationManager::Instance, nullptr);
}

TEST_F(HapticsTest, ImplementorGoneMidRepeatIsHarmless) {
    manager->HapticRepeat(EHapticTypes::Success, 4, 0.1f);
    // The first pulse has been played by now and three are to come. The haptics member dangles
    // once the object is gone, so the checks below ask only the manager.
    engine.Destroy(&haptics->GetSceneObject());
    // 25 frames outlast the whole repeat, 4 pulses of 5 frames each, so every remaining pulse
    // meets the missing implementor.
    Frames(25);
    EXPECT_EQ(manager->GetVibrationImplementor(), nullptr);
}

TEST_F(HapticsTest, LibraryImplementorLogsEachPatternAndRefusesOthers) {
    auto& lib = engine.ActiveScene().CreateObject("lib").AddComponent<CHapticLibraryImplementor>();
    // The order must match the enumerators' values from 0 to 9, because the loop casts the index
    // to the pattern.
    const char* names[] = {"Selection",    "Success",     "Warning",     "Failure",    "LightImpact",
                           "MediumImpact", "HeavyImpact", "RigidImpact", "SoftImpact", "None"};
    for (int i = 0; i < 10; ++i) {
        log.Clear();
        lib.Haptic(static_cast<EHapticTypes>(i));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].channel, engine::LogChannel::Info);
        EXPECT_EQ(log.Entries()[0].message, std::string("Haptic: ") + names[i]);
    }
    // -1 and 10 are the values just outside the range on either side, and 42 lies far from it.
    for (int bad : {-1, 10, 42}) {
        log.Clear();
        lib.Haptic(static_cast<EHapticTypes>(bad));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].channel, engine::LogChannel::Error);
        EXPECT_EQ(log.Entries()[0].message, "Haptic: pattern " + std::to_string(bad) + " is not supported");
    }
}

TEST_F(HapticsTest, OutOfRangePatternThroughTheManagerIsRefusedNotFatal) {
    engine::SceneObject& h = engine.ActiveScene().CreateObject("lib");
    auto& lib = h.AddComponent<CHapticLibraryImplementor>();
    engine::SceneObject& o = engine.ActiveScene().CreateObject("vib2");
    o.SetActive(false);
    auto& m = o.AddComponent<CVibrationManager>();
    m.VibrationImplemtorComponent.Reset(&lib);
    o.SetActive(true);
    m.HapticRepeat(static_cast<EHapticTypes>(77), 2, 0.05f);
    // 5 frames are 0.1 s, enough for the second pulse at 0.05 s. Two log lines show that a refused
    // pattern does not end the repeat.
    Frames(5);
    EXPECT_EQ(log.Count("Haptic: pattern 77 is not supported"), 2);
}

TEST_F(HapticsTest, AuthoredInContentTheManagerUsesTheLibraryImplementor) {
    const std::string dir = ::testing::TempDir() + "sa_haptics_content";
    ASSERT_TRUE(engine::WriteFileAtomic(dir + "/s.json", R"({"objects": [
        {"name": "Haptics", "components": [{"type": "CHapticLibraryImplementor"}]},
        {"name": "Vibration", "components": [{"type": "CVibrationManager", "fields": {
            "VibrationImplemtorComponent": {"ref": "Haptics"}, "VibrationOff": false}}]}]})"));
    // The loader builds components from their type names in the file, so both types are registered
    // before the scene is loaded.
    engine::TypeRegistry registry;
    registry.Register<CHapticLibraryImplementor>();
    registry.Register<CVibrationManager>();
    engine::ContentLoader loader(dir, registry);
    ASSERT_TRUE(loader.LoadSceneFile(engine, engine.CreateActiveScene("authored"), "s.json"));
    Frames(1);
    ASSERT_NE(CVibrationManager::Instance, nullptr);
    log.Clear();
    // The fixture's manager plays into RecordingHaptics, which logs nothing. The log line below
    // can only come from the manager loaded from content.
    CVibrationManager::Instance->Haptic(EHapticTypes::SoftImpact);
    EXPECT_TRUE(log.Contains("Haptic: SoftImpact"));
}

}  // namespace
