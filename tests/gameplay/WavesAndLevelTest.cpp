// The wave programme (schedule, scaling, the repeat of the last three waves, the ring) and the
// arena level processor (first touch, kills, the level-up and settings pauses, the record).
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "ArenaTestSupport.h"
#include "framework/CPrefKeyManager.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CZombieContainer.h"

using namespace arena_test;

namespace {

// MakeLevel has to run before Start or any use of the pointers below, which are null until then.
// The scenes own what they point to.
class WavesTest : public ArenaFixture {
protected:
    // The pool and its table are made first, then the level is assembled while it is switched off.
    // Activating it is the last step, so the processor and the container wake with the target and
    // the waves already in place.
    void MakeLevel(std::vector<CEnemyWave> waves) {
        zombie_template = &MakeZombie(engine.TemplateScene(), 100.0f);
        MakePoolAndTable(zombie_template);
        target = &Scene().CreateObject("Saw");
        engine::SceneObject& level = Inactive("Level");
        lp = &level.AddComponent<CProductSpecificLevelProcessor>();
        engine::SceneObject& holder = Scene().CreateObject("ZombieContainer");
        // Parented to the inactive level before the container is added; on an active holder the
        // container would wake with no target and no waves.
        holder.GetTransform().SetParent(&level, false);
        zc = &holder.AddComponent<CZombieContainer>();
        zc->Target = target;
        zc->EnemyWaves = std::move(waves);
        level.SetActive(true);
    }
    // Takes authored values. The count is multiplied by CountFactor and both waits by TimeFactor
    // for the time played, so a test that starts late sees other numbers than it passed in.
    static CEnemyWave Wave(int count, float between, float post) {
        CEnemyWave w;
        w.EnemyCount = count;
        w.WaitDurationBetweenSpawns = between;
        w.PostWaitDuration = post;
        return w;
    }
    /// Starts the programme as the first touch does, as if `played` seconds had passed already.
    void Start(float played) {
        // Moves the start of the game back instead of running the clock: with played at 700, the
        // programme behaves as it would 700 seconds into a game.
        lp->RefGameStartTime = ctx.time.GetTime() - played;
        zc->StartCreatingEnemies();
    }

    engine::SceneObject* zombie_template = nullptr;
    engine::SceneObject* target = nullptr;
    CProductSpecificLevelProcessor* lp = nullptr;
    CZombieContainer* zc = nullptr;
};

TEST_F(WavesTest, ScaleFactorsGrowWithTimeAndClampAtTenMinutes) {
    struct Case {
        float t, count, time;
    };
    // Both factors run in a straight line from 1 s to 600 s and are held outside that range. At
    // 300.5 s, halfway, the count factor is 1 + 5 * 0.5 = 3.5 and the time factor 1 - 0.9 * 0.5 =
    // 0.55.
    for (Case c : {Case{0.0f, 1.0f, 1.0f}, Case{1.0f, 1.0f, 1.0f}, Case{300.5f, 3.5f, 0.55f}, Case{600.0f, 6.0f, 0.1f},
                   Case{5000.0f, 6.0f, 0.1f}}) {
        EXPECT_NEAR(CZombieContainer::CountFactor(c.t), c.count, 1e-4f) << c.t;
        EXPECT_NEAR(CZombieContainer::TimeFactor(c.t), c.time, 1e-4f) << c.t;
    }
    EXPECT_EQ(static_cast<int>(CZombieContainer::CountFactor(300.5f) * 3), 10) << "3 x 3.5 truncated";
}

TEST_F(WavesTest, BearingsSpreadEvenlyAndPastThreeHundredSixtyAllShareZero) {
    // Three waves because the programme needs at least that many; their contents play no part
    // here.
    MakeLevel({Wave(1, 0, 0), Wave(1, 0, 0), Wave(1, 0, 0)});
    zc->CreateAnglesInCircle(7);
    ASSERT_EQ(zc->AnglesInCircle.size(), 7u);
    // The step is a whole number of degrees: 360 / 7 gives 51, and the seventh bearing is 6 * 51 =
    // 306. With 420 zombies the same division gives 0, which puts them all on one bearing.
    EXPECT_EQ(zc->AnglesInCircle.back(), 306.0f);
    zc->AnglesInCircle.clear();
    zc->CreateAnglesInCircle(420);
    for (float a : zc->AnglesInCircle) ASSERT_EQ(a, 0.0f);
    target->GetTransform().SetPosition({1, 0, 2});
    const engine::Vec3 p = zc->GetPosition(90.0f, 30.0f);
    EXPECT_NEAR(p.x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.z, 2.0f - 30.0f, 1e-4f) << "+90 degrees turns +x towards -z";
}

TEST_F(WavesTest, AWaveOfTenSpawnsEveryHalfSecondThenWaitsAndLateWavesAreSixTimesAsBigTenTimesAsFast) {
    struct Case {
        float played;
        int first_wave;  // zombies of the first wave
        float between;   // seconds between its spawns
        float post;      // extra seconds after its last spawn's wait
    };
    // The second case lies past the ten-minute clamp: 10 * 6 = 60 zombies, 0.5 * 0.1 = 0.05 s
    // between them and 4 * 0.1 = 0.4 s after the last.
    for (Case c : {Case{1.0f, 10, 0.5f, 4.0f}, Case{700.0f, 60, 0.05f, 0.4f}}) {
        SCOPED_TRACE(c.played);
        // Each case gets a fresh engine and scene. Calling TearDown before SetUp keeps the pairs
        // balanced with the ones the framework makes around the test body.
        TearDown();
        SetUp();
        MakeLevel({Wave(10, 0.5f, 4.0f), Wave(1, 100.0f, 100.0f), Wave(1, 100.0f, 100.0f)});
        Frames(1);
        Start(c.played);
        std::vector<double> spawned_at(1, ctx.time.GetTime());  // the first zombie at once
        EXPECT_EQ(zc->TotalSpawned, 1);
        // Runs until the first zombie of the next wave appears, as its time is needed for the
        // pause between waves. The limit of 1000 frames ends the loop if spawning stalls.
        for (int i = 0; i < 1000 && zc->TotalSpawned <= c.first_wave; ++i) {
            const int before = zc->TotalSpawned;
            engine.Tick(kDt);
            // A tick that spawns several zombies records its time once for each, so indices in
            // spawned_at match the order of spawning.
            for (int k = before; k < zc->TotalSpawned; ++k) spawned_at.push_back(ctx.time.GetTime());
        }
        ASSERT_EQ(spawned_at.size(), static_cast<size_t>(c.first_wave + 1)) << "the wave, then the next wave's first";
        // A wait ends on the first frame at or after its time.
        for (int i = 1; i < c.first_wave; ++i) {
            const double gap = spawned_at[i] - spawned_at[i - 1];
            EXPECT_GE(gap, c.between - 1e-4) << i;
            EXPECT_LE(gap, c.between + kDt + 1e-4) << i;
        }
        const double to_next = spawned_at[c.first_wave] - spawned_at[c.first_wave - 1];
        EXPECT_GE(to_next, c.between + c.post - 1e-4);
        // Two waits follow each other here, and each may overrun by up to one frame, hence 2 * kDt
        // where a single gap allows one.
        EXPECT_LE(to_next, c.between + c.post + 2 * kDt + 1e-4);
        for (const auto& z : zc->Zombies) {
            const float d = engine::Distance(z->GetTransform().GetPosition(), target->GetTransform().GetPosition());
            // The ring reaches from 30 to 33 units around the target; the extra 0.01 on both sides
            // absorbs rounding.
            EXPECT_GE(d, 29.99f);
            EXPECT_LE(d, 33.01f);
        }
    }
}

TEST_F(WavesTest, AfterTheLastWaveTheLastThreeRepeatAndStopEndsSpawning) {
    // Counts 1..5, no wait between spawns, a second after each wave.
    MakeLevel({Wave(1, 0, 1), Wave(2, 0, 1), Wave(3, 0, 1), Wave(4, 0, 1), Wave(5, 0, 1)});
    Frames(1);
    Start(0.0f);
    // Running totals: the waves add 1, 2, 3, 4, 5, then 3, 4, 5 again and 3 once more, so 15 is
    // followed by 18, 22, 27 and 30.
    const int expected[] = {1, 3, 6, 10, 15, 18, 22, 27, 30};
    for (int i = 0; i < 9; ++i) {
        // Each later check comes one post-wait plus five frames on, five being the length of the
        // largest wave. The first check falls in the middle of a pause, so the following ones do
        // not land on the edge of a wave.
        Seconds(i == 0 ? 0.5f : 1.0f + 5 * kDt);
        // Each spawn takes a frame: a wave of n ends n frames after it starts.
        EXPECT_EQ(zc->TotalSpawned, expected[i]) << "after wave " << i;
    }
    // The repeat starts at the third wave from the end: 5 - 3 = 2, counted from 0.
    EXPECT_EQ(zc->BeginningIndexOfWave, 2);
    zc->StopCreatingEnemies();
    const int spawned = zc->TotalSpawned;
    Seconds(10.0f);
    EXPECT_EQ(zc->TotalSpawned, spawned);
}

TEST_F(WavesTest, AHordeWavePlacesSeveralAStepAndHoldsBackAtTheLiveCapUntilKillsMakeRoom) {
    // 23 zombies, 5 a step, a second between steps: steps of 5, 5, 5, 5, 3; then the cap.
    struct Case {
        int32_t cap;
        int spawned_after_two_steps, spawned_at_end;
    };
    // A cap of 0 means no limit. With a cap of 12 the steps place 5, 5 and then only 2, so both
    // cases stand at 10 after two steps and part after that.
    for (Case c : {Case{0, 10, 23}, Case{12, 10, 12}}) {
        SCOPED_TRACE(c.cap);
        TearDown();
        SetUp();
        CEnemyWave horde = Wave(23, 1.0f, 100.0f);
        horde.SpawnsPerStep = 5;
        MakeLevel({horde, Wave(1, 100.0f, 100.0f), Wave(1, 100.0f, 100.0f)});
        zc->LiveZombieCap = c.cap;
        Frames(1);
        Start(0.0f);
        EXPECT_EQ(zc->TotalSpawned, 5) << "the first step at once";
        Seconds(1.0f + kDt);
        EXPECT_EQ(zc->TotalSpawned, c.spawned_after_two_steps);
        // Long enough for the remaining steps, while the wait of 100 s after the wave keeps the
        // next one from adding to the total.
        Seconds(5.0f);
        EXPECT_EQ(zc->TotalSpawned, c.spawned_at_end);
        EXPECT_EQ(static_cast<int>(zc->Zombies.size()), c.spawned_at_end);
        if (c.cap == 0) continue;
        // Three kills make room for three more, and not one more.
        for (int k = 0; k < 3; ++k) {
            // Publishing the death is enough for the container to drop the zombie from its list,
            // so back() names another one each time round.
            CZombieDiedObsArgs args;
            args.Zombie = zc->Zombies.back().Get();
            CSOA::Publish(CProductSpecificGameSubjects::OnZombieDied, &args);
        }
        Seconds(3.0f);
        // TotalSpawned counts every spawn and does not go down with a death, whereas Zombies holds
        // the living: 12 + 3 = 15 spawned, 12 alive.
        EXPECT_EQ(zc->TotalSpawned, c.spawned_at_end + 3);
        EXPECT_EQ(static_cast<int32_t>(zc->Zombies.size()), c.cap);
    }
}

TEST_F(WavesTest, DeadOrSelfRemovedZombiesLeaveTheListOthersAreIgnored) {
    MakeLevel({Wave(3, 0, 100), Wave(1, 0, 0), Wave(1, 0, 0)});
    Frames(1);
    Start(0.0f);
    Seconds(0.2f);
    ASSERT_EQ(zc->Zombies.size(), 3u);
    CZombieDiedObsArgs args;
    args.Zombie = zc->Zombies[1].Get();
    CSOA::Publish(CProductSpecificGameSubjects::OnZombieDestroyedItSelf, &args);
    EXPECT_EQ(zc->Zombies.size(), 2u);
    args.Zombie = zc->Zombies[0].Get();
    CSOA::Publish(CProductSpecificGameSubjects::OnZombieDied, &args);
    EXPECT_EQ(zc->Zombies.size(), 1u);
    // The saw is not in the list, so the container has nothing to remove even though the subject
    // is one it listens to.
    args.Zombie = target;
    CSOA::Publish(CProductSpecificGameSubjects::OnZombieDied, &args);
    EXPECT_EQ(zc->Zombies.size(), 1u);
    EXPECT_EQ(lp->CurrentEnemyKilledCount, 2) << "the processor counts OnZombieDied, whatever it names";
}

TEST_F(WavesTest, AProgrammeOfTwoWavesOrAKindWithoutEntryIsRefusedWithItsName) {
    MakeLevel({Wave(1, 0, 0), Wave(1, 0, 0)});
    EXPECT_NE(zc->Validate().Message().find("at least 3 waves"), std::string::npos) << zc->Validate().Message();
    // Brings the programme up to three waves, so that validation gets past the count and reaches
    // the enemy type.
    zc->EnemyWaves.push_back(Wave(1, 0, 0));
    zc->EnemyWaves.back().EnemyType = EEntityType::ZombieBlue;
    EXPECT_NE(zc->Validate().Message().find("no entry for enemy type ZombieBlue"), std::string::npos)
        << zc->Validate().Message();
    // Starting checks the programme as well: it logs the reason and spawns nothing.
    zc->StartCreatingEnemies();
    Seconds(1.0f);
    EXPECT_EQ(zc->TotalSpawned, 0);
    EXPECT_TRUE(log.ContainsError("ZombieBlue"));
}

// ---- the level processor ---------------------------------------------------------------------

class LevelProcessorTest : public WavesTest {
protected:
    void SetUp() override {
        WavesTest::SetUp();
        MakeLevel({Wave(1, 1, 1), Wave(1, 1, 1), Wave(1, 1, 1)});
    }
    void Publish(int32_t key) {
        CObserverArgs args;
        CSOA::Publish(key, &args);
    }
    // RunLevel comes before the tick, so a time it stores is the clock's value before that frame
    // advances. The first-touch test relies on this when it compares the start time exactly.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            lp->RunLevel();
            engine.Tick(kDt);
        }
    }
};

TEST_F(LevelProcessorTest, FirstTouchStartsTheClockAndTheWaves) {
    Run(10);
    EXPECT_EQ(lp->GameState, EGameStates::WaitingFirstInput);
    EXPECT_EQ(zc->TotalSpawned, 0);
    ctx.input.PointerDown({100, 100});
    const double touched = ctx.time.GetTime();
    Run(1);
    // The state moves one step per RunLevel call: the touch leads to Init, where the first zombie
    // is already out, and the next call to Running.
    EXPECT_EQ(lp->GameState, EGameStates::Init);
    EXPECT_DOUBLE_EQ(lp->RefGameStartTime, touched);
    EXPECT_EQ(zc->TotalSpawned, 1);
    Run(1);
    EXPECT_EQ(lp->GameState, EGameStates::Running);
}

// The engine's clocks `seconds` further on, in one stride (the fixed clock with them) instead of
// a frame at a time: a session left running for days.
void JumpClock(engine::Time& time, float seconds) {
    const float max_dt = time.GetMaximumDeltaTime(), fixed_dt = time.GetFixedDeltaTime();
    // Raised for this one frame, because the clock would otherwise cut the stride down to its
    // usual largest delta.
    time.SetMaximumDeltaTime(seconds);
    time.BeginFrame(seconds);
    // With a fixed step as long as the stride, the loop below catches up in very few steps instead
    // of one for every ordinary fixed delta in it. Both settings are put back afterwards.
    time.SetFixedDeltaTime(seconds);
    while (time.NextFixedStep()) {
    }
    time.EndFixedSteps();
    time.SetFixedDeltaTime(fixed_dt);
    time.SetMaximumDeltaTime(max_dt);
}

// Eleven days into a session a float clock steps by 1/16 s: the played time (the HUD's seconds,
// the waves' schedule, the survival bonus, the record) would jump and stall by whole frames.
TEST_F(LevelProcessorTest, PlayedTimeLateInALongSessionCountsEveryFrame) {
    // One million lies between 2^19 and 2^20, where a float with its 24 significant bits can only
    // step by 2^-4, or 1/16.
    JumpClock(ctx.time, 1.0e6f);
    Run(3);
    ctx.input.PointerDown({100, 100});
    Run(1);
    ASSERT_EQ(lp->GameState, EGameStates::Init);
    const double started = lp->RefGameStartTime;
    for (int frame = 1; frame <= 31; ++frame) {
        Run(1);
        ASSERT_NEAR(lp->GetCurrentPlayedDurationInSeconds(), ctx.time.GetTime() - started, 1e-4) << "frame " << frame;
    }
    // the clock as the touch's frame began, to the microsecond (a float would be off by 1/16 s)
    EXPECT_NEAR(started, ctx.time.GetTime() - 32 * static_cast<double>(kDt), 1e-6);
}

TEST_F(LevelProcessorTest, LevelUpPausesHalfARealSecondLaterAndTheUpgradeResumes) {
    Publish(CProductSpecificGameSubjects::OnLevelUp);
    EXPECT_TRUE(lp->GameStopRequested);
    EXPECT_EQ(lp->CurrentLevel, 2) << "counted at once";
    // Stops short of the half second, so the pause is still pending; the 0.2 s further down
    // carries the wait past it.
    Seconds(0.4f);
    EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f);
    Publish(CProductSpecificGameSubjects::OnSettingsPanelOpened);
    EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f) << "no settings pause while the level-up pause is pending";
    Seconds(0.2f);
    EXPECT_EQ(ctx.time.GetTimeScale(), 0.0f);
    EXPECT_FALSE(lp->GameStopRequested);
    Publish(CProductSpecificGameSubjects::OnUpgraded);
    EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f);
    // The same event that was ignored while the level-up pause was pending takes effect now that
    // nothing is pending.
    Publish(CProductSpecificGameSubjects::OnSettingsPanelOpened);
    EXPECT_EQ(ctx.time.GetTimeScale(), 0.0f);
    Publish(CProductSpecificGameSubjects::OnSettingsPanelClosed);
    EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f);
}

TEST_F(LevelProcessorTest, DeathDuringThePendingLevelUpPauseNeverPauses) {
    Publish(CProductSpecificGameSubjects::OnLevelUp);
    Seconds(0.2f);
    Publish(CProductSpecificGameSubjects::OnPlayerDied);
    // Goes well past the moment at which the pause would have come, so a pause that was merely
    // late would be noticed.
    Seconds(1.0f);
    EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f);
    Run(1);
    // Death itself sets EndGameWithFailure, as the next test shows; the following RunLevel call
    // moves on to EndGame.
    EXPECT_EQ(lp->GameState, EGameStates::EndGame);
}

TEST_F(LevelProcessorTest, DeathStoresABetterRecordAndKeepsAWorseOne) {
    struct Case {
        float survived, stored;
        int32_t shown_duration, shown_record;
        float record_after;
    };
    // The last: a stored best beyond any run (an edited store) shows as the largest whole count.
    for (Case c : {Case{95.7f, 80.0f, 95, 95, 95.7f}, Case{60.2f, 80.0f, 60, 80, 80.0f},
                   Case{60.2f, 3e38f, 60, std::numeric_limits<int32_t>::max(), 3e38f}}) {
        // Written anew for each case, since the case before may have stored its own record.
        CPrefKeyManager::SetKeyVal(CProductSpecificLevelProcessor::RecordDurationKey, c.stored);
        lp->RefGameStartTime = ctx.time.GetTime() - c.survived;
        Publish(CProductSpecificGameSubjects::OnPlayerDied);
        float record = 0.0f;
        CPrefKeyManager::GetKeyVal(CProductSpecificLevelProcessor::RecordDurationKey, record, 0.0f);
        // The tolerance is relative because no small absolute one could work at 3e38, where
        // neighbouring floats lie vastly further apart. For 95.7 it is just under 1, still enough
        // to tell it from the old 80.
        EXPECT_NEAR(record, c.record_after, 0.01f * c.record_after);
        EXPECT_EQ(lp->LastResultDurationSec, c.shown_duration);
        EXPECT_EQ(lp->LastResultRecordSec, c.shown_record);
        EXPECT_TRUE(lp->PlayerIsDead);
        EXPECT_EQ(lp->GameState, EGameStates::EndGameWithFailure);
    }
}

}  // namespace
