// The bus's subject keys: the framework's named keys (CGameSubjects) and the game's own
// (CProductSpecificGameSubjects). Keys are plain ints handed out by hand.
#pragma once

#include <cstdint>

/// A range of subject keys. Kept for the key tables' shape; nothing reads the range, the
/// keys actually backed by subjects are 1 .. CSubjectCreator::LastSubjectKey (256).
class ISubjectKey {
public:
    virtual ~ISubjectKey() = default;
    virtual int32_t GetStartKey() const = 0;
    virtual int32_t GetEndKey() const = 0;
};

class CSubjectKeys : public ISubjectKey {
public:
    static constexpr int32_t MaxSubjectCount = 128;

    int32_t GetStartKey() const override { return 1; }
    int32_t GetEndKey() const override { return MaxSubjectCount; }
};

/// Framework keys: 1 .. 75, spaced so related keys can grow without renumbering. A new key
/// takes an unused value no greater than 256.
class CGameSubjects : public CSubjectKeys {
public:
    static constexpr int32_t GameStarted = 1;
    static constexpr int32_t GameEnded = 2;  ///< with CGameEndResultObserverArgs
    static constexpr int32_t GamePreRunOnce = 4;
    static constexpr int32_t ResetAllNonvolatileData = 5;
    static constexpr int32_t RemoteConfigDataLoaded = 6;  ///< with CRemoteConfigObserverArgs
    static constexpr int32_t AllKeyDeleted = 7;
    static constexpr int32_t AdsStatus = 10;
    static constexpr int32_t AdsTestModeStatus = 11;
    static constexpr int32_t AdsProviderInit = 12;
    static constexpr int32_t CoinProduced = 15;
    static constexpr int32_t CoinConsumed = 16;
    static constexpr int32_t UnlockableEntityRegister = 20;
    static constexpr int32_t UnlockableEntityUnlocked = 21;
    static constexpr int32_t MarkerVisibilityControl = 22;
    static constexpr int32_t UpgradableUpgraded = 25;  ///< with CUpgradableObserverArgs
    static constexpr int32_t UpgradableRegister = 26;  ///< with CUpgradableRegisterObserverArgs
    static constexpr int32_t ExecutePowerup = 30;
    static constexpr int32_t PowerupDeploy = 31;
    static constexpr int32_t CollectableSpawn = 35;
    static constexpr int32_t CollectableCollected = 36;
    static constexpr int32_t GateEnter = 40;
    static constexpr int32_t LevenEndPlatformSectionEnter = 45;
    static constexpr int32_t OnTachoSelected = 50;
    static constexpr int32_t OnThreeStarUIShowUpComplete = 55;
    static constexpr int32_t OnSequentialCollectRewardEnd = 60;
    static constexpr int32_t OnScoreBoardUpdated = 65;
    static constexpr int32_t TutorialOnboardingStatus = 70;
    static constexpr int32_t AnimationBehaviourTriggerInstant = 75;
};

/// The game's keys: consecutive from 100.
class CProductSpecificGameSubjects : public CGameSubjects {
public:
    static constexpr int32_t TempKey = 100;
    static constexpr int32_t OnPlayerDied = 101;
    static constexpr int32_t OnZombieDied = 102;  ///< with CZombieDiedObsArgs
    static constexpr int32_t OnAllZombiesCleared = 103;
    static constexpr int32_t OnGameStopped = 104;
    static constexpr int32_t OnGameResumed = 105;
    static constexpr int32_t OnExperiencePointCollected = 106;  ///< with CExperincePointCollectedObsArgs
    static constexpr int32_t OnLevelUp = 107;
    static constexpr int32_t OnZombieDroppedThePieces = 108;
    static constexpr int32_t OnUpgraded = 109;
    static constexpr int32_t OnAbilityActivated = 110;       ///< with CAbilityActivatedObsArgs
    static constexpr int32_t OnZombieDestroyedItSelf = 111;  ///< with CZombieDiedObsArgs
    static constexpr int32_t OnSettingsPanelClosed = 112;
    static constexpr int32_t OnSettingsPanelOpened = 113;
};
