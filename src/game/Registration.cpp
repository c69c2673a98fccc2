// Every component type that content files may name, registered once at start-up.
#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CGateBase.h"
#include "app/CLevelEndPlatformCreatorBase.h"
#include "app/CLevelEndPlatformSectionBase.h"
#include "app/CLevelManagerBase.h"
#include "app/CLevelObject.h"
#include "app/CLevelProcessorBase.h"
#include "app/CMasterAppConfigurationManager.h"
#include "app/CProductSpecificApp.h"
#include "app/CProductSpecificGameManager.h"
#include "app/CProductSpecificLevelEndPlatformCreator.h"
#include "app/CProductSpecificLevelEndPlatformSection.h"
#include "app/CProductSpecificLevelManager.h"
#include "app/CProductSpecificLevelObject.h"
#include "app/CProductSpecificSceneManager.h"
#include "app/CSceneManagerBase.h"
#include "app/CTabToPlayReceiver.h"
#include "character/CAnimatorParamContainer.h"
#include "character/CCameraShaker.h"
#include "character/CPhysicsBodyController.h"
#include "economy/CCoin.h"
#include "economy/CCoinCollectorBase.h"
#include "economy/CCoinFactory.h"
#include "economy/CCoinGroup.h"
#include "economy/CCollectableCoinBase.h"
#include "economy/CCostSpecifiedUpgradeCostCalculator.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CEarningUpgradableObjectContainer.h"
#include "economy/CGenericUpgradeCostCalculator.h"
#include "economy/CGenericUpgradeIncrementCalculator.h"
#include "economy/CMagnetableCoin.h"
#include "economy/CProductSpecificCurrencyManager.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CUpgradableObjectContainer.h"
#include "economy/CWorkshop.h"
#include "engine/anim/Animator.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/nav/NavComponents.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/sound/AudioSource.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/vcam/VirtualCamera.h"
#include "framework/CBehaviourBase.h"
#include "framework/CConditionalJob.h"
#include "framework/CDelayedRunner.h"
#include "framework/CEntityContainer.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CJobManagerBase.h"
#include "framework/CJobRunner.h"
#include "framework/CObjectTransformSaverLoader.h"
#include "framework/CPlayTimeStatistics.h"
#include "framework/CProductSpecificEntity.h"
#include "framework/CSubjectCreator.h"
#include "framework/CUserPersistentData.h"
#include "framework/CWaitJob.h"
#include "game/Program.h"
#include "gameplay/Abilities.h"
#include "gameplay/ArenaCoins.h"
#include "gameplay/ArenaLayoutCheck.h"
#include "gameplay/CBodyPart.h"
#include "gameplay/CCollectableDropManager.h"
#include "gameplay/CDrone.h"
#include "gameplay/CEffectDestroyer.h"
#include "gameplay/CEightJoyistick.h"
#include "gameplay/CExperience.h"
#include "gameplay/CGate.h"
#include "gameplay/CHeatGauge.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CPhysicsBodyDriver.h"
#include "gameplay/CPoolReturnTimer.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CProductSpecificPlayerManager.h"
#include "gameplay/CProductSpecificRewardData.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawBounceable.h"
#include "gameplay/CSawController.h"
#include "gameplay/CSawPiecesContainer.h"
#include "gameplay/CSawThrowable.h"
#include "gameplay/CTrackRunner.h"
#include "gameplay/CZombieContainer.h"
#include "gameplay/CZombieController.h"
#include "gameplay/ExperiencePickups.h"
#include "gameplay/MaterialBindings.h"
#include "gameplay/Movement.h"
#include "services/CAdsManager.h"
#include "services/CAnalyticsManager.h"
#include "services/CAnalyticsServiceImplementor.h"
#include "services/CAppReview.h"
#include "services/CFPSCounter.h"
#include "services/CHapticLibraryImplementor.h"
#include "services/CLocalFileRemoteConfigImplementor.h"
#include "services/CNativeAppReviewImplementor.h"
#include "services/CPerformanceAnalyzerBase.h"
#include "services/CRemoteConfigManagerBase.h"
#include "services/CVibrationManager.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/ArenaHUD.h"
#include "ui/CEffectManager.h"
#include "ui/CEightJoystickStartReceiver.h"
#include "ui/CGameplayUIBase.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "ui/CSettingsUI.h"
#include "ui/CTextureSwap.h"
#include "ui/CUIAnimations.h"
#include "ui/CUpgradeUI.h"
#include "ui/CVisibilityController.h"
#include "ui/CWorkshopUI.h"
#include "ui/RewardAnimations.h"
#include "ui/SmallWidgets.h"
#include "ui/Tachometer.h"
#include "ui/TouchIndicators.h"
#include "util/CObjectPoolingSystem.h"

namespace game {

// Fills the registry the caller passes in, one template call per type, with the C++ type itself as
// the only input; no instance is handed over. It has to run before a loader built on the same
// registry reads a scene, because MakeGameSceneLoader takes the registry as const and adds nothing
// to it. The function keeps no record of having run, so a second call repeats every registration.
// To let content name a new component, include the header that declares it and add a Register line
// in the matching group.
void RegisterGameComponents(engine::TypeRegistry& registry) {
    // engine
    registry.Register<engine::Camera>();
    // Engine types need the engine:: qualifier because this code sits in namespace game. The
    // game's own types further down are found without one.
    registry.Register<engine::MeshRenderer>();
    registry.Register<engine::Animator>();
    registry.Register<engine::VirtualCamera>();
    registry.Register<engine::CameraNoise>();
    registry.Register<engine::ParticleSystem>();
    registry.Register<engine::RectTransform>();
    registry.Register<engine::Canvas>();
    registry.Register<engine::CanvasGroup>();
    registry.Register<engine::Text>();
    registry.Register<engine::Image>();
    registry.Register<engine::Button>();
    registry.Register<engine::Toggle>();
    registry.Register<engine::ToggleGroup>();
    registry.Register<engine::Slider>();
    registry.Register<engine::Joystick>();
    // The physics component types are not listed here: this helper receives the same registry and
    // adds them itself. Look for them in the engine's physics code rather than in this list.
    engine::RegisterPhysicsComponents(registry);
    // Works like the physics call above, for the navigation components. Both calls take the
    // registry by name instead of a type argument, so a search for Register< does not find what
    // they add.
    engine::RegisterNavComponents(registry);
    // framework foundations
    registry.Register<CSubjectCreator>();
    registry.Register<CErrorManagerBase>();
    registry.Register<CBehaviourBase>();
    registry.Register<CUserPersistentData>();
    registry.Register<CPlayTimeStatistics>();
    registry.Register<CObjectTransformSaverLoader>();
    registry.Register<CJobRunner>();
    registry.Register<CJobManagerBase>();
    registry.Register<CConditionalJob>();
    registry.Register<CWaitJob>();
    registry.Register<CDelayedRunner>();
    registry.Register<CEntityContainer>();
    registry.Register<CProductSpecificEntity>();
    // application flow
    registry.Register<CAppBase>();
    // The plain type and its CProductSpecific counterpart each get a call of their own, here and
    // in the pairs below, so a content file can name either one. Dropping the line for one of them
    // leaves the other's line untouched, so check which name the content uses before removing
    // anything.
    registry.Register<CProductSpecificApp>();
    registry.Register<CMasterAppConfigurationManager>();
    registry.Register<CTabToPlayReceiver>();
    registry.Register<CSceneManagerBase>();
    registry.Register<CProductSpecificSceneManager>();
    registry.Register<CGameManagerBase>();
    registry.Register<CProductSpecificGameManager>();
    registry.Register<CLevelManagerBase>();
    registry.Register<CProductSpecificLevelManager>();
    registry.Register<CLevelObject>();
    registry.Register<CProductSpecificLevelObject>();
    // The similarly named CProductSpecificLevelProcessor is not next to this line but in the
    // gameplay group further down, and the same goes for CGate and CProductSpecificGate in
    // relation to CGateBase. Check both groups when changing one of these families.
    registry.Register<CLevelProcessorBase>();
    registry.Register<CLevelEndPlatformCreatorBase>();
    registry.Register<CProductSpecificLevelEndPlatformCreator>();
    registry.Register<CLevelEndPlatformSectionBase>();
    registry.Register<CProductSpecificLevelEndPlatformSection>();
    registry.Register<CGateBase>();
    // economy
    registry.Register<CCurrencyBase>();
    registry.Register<CCurrencyManagerBase>();
    registry.Register<CProductSpecificCurrencyManager>();
    registry.Register<CProductSpecificUpgradableObject>();
    // Not every type has a header named after it: there is no CWorkshopUpgradable.h among the
    // includes, so this declaration arrives through another header. Before removing an include
    // that looks unused, check that it does not declare a type registered here.
    registry.Register<CWorkshopUpgradable>();
    registry.Register<CWorkshop>();
    registry.Register<CGenericUpgradeCostCalculator>();
    registry.Register<CCostSpecifiedUpgradeCostCalculator>();
    registry.Register<CGenericUpgradeIncrementCalculator>();
    registry.Register<CUpgradableObjectContainer>();
    registry.Register<CEarningUpgradableObjectContainer>();
    registry.Register<CCoinFactory>();
    registry.Register<CCoin>();
    registry.Register<CCoinGroup>();
    registry.Register<CCollectableCoinBase>();
    registry.Register<CMagnetableCoin>();
    registry.Register<CCoinCollectorBase>();
    // services
    registry.Register<CAdsManager>();
    registry.Register<CAnalyticsManager>();
    registry.Register<CAnalyticsServiceImplementor>();
    // The provider is registered as a component in its own right, separately from CAdsManager, so
    // content can name it directly. This list only makes the type available; it neither creates a
    // provider nor connects one to the manager.
    registry.Register<SimulatedAdsProvider>();
    registry.Register<CRemoteConfigManagerBase>();
    registry.Register<CLocalFileRemoteConfigImplementor>();
    registry.Register<CVibrationManager>();
    registry.Register<CHapticLibraryImplementor>();
    registry.Register<CAppReview>();
    registry.Register<CNativeAppReviewImplementor>();
    registry.Register<CPerformanceAnalyzerBase>();
    registry.Register<CFPSCounter>();
    // gameplay UI
    registry.Register<CGameplayUIBase>();
    registry.Register<CProductSpecificGamePlayUI>();
    registry.Register<CVisibilityController>();
    registry.Register<CEffectManager>();
    registry.Register<CEightJoystickStartReceiver>();
    // This type and several that follow, such as CAddedXPTextUI and CKillCountUI, also come from
    // headers that group several widgets, so their names do not lead straight to a file.
    registry.Register<CExperienceProgressBar>();
    registry.Register<CAddedXPTextUI>();
    registry.Register<CKillCountUI>();
    registry.Register<CGameResultUI>();
    registry.Register<COffScreenUIV2>();
    registry.Register<CArrowTo>();
    registry.Register<CManuelUIGrid>();
    registry.Register<CUpgradeButton>();
    registry.Register<CUpgradeButtonScrollable>();
    registry.Register<CUpgradeUI>();
    registry.Register<CUpgradeTab>();
    registry.Register<CUpgradeTabManager>();
    registry.Register<CWorkshopRow>();
    registry.Register<CWorkshopUI>();
    // gameplay
    registry.Register<CObjectPoolingSystem>();
    registry.Register<CExperience>();
    registry.Register<CCollectableXP>();
    registry.Register<CXPCollector>();
    registry.Register<CZombieCoinValue>();
    registry.Register<CArenaCoinPayer>();
    registry.Register<CSawCoinCollector>();
    registry.Register<CCollectableDropManager>();
    registry.Register<CHeatGauge>();
    registry.Register<CNavmeshBasedMotionController>();
    registry.Register<CNavMeshDriver>();
    registry.Register<CPoolReturnTimer>();
    registry.Register<CEffectDestroyer>();
    registry.Register<CPhysicsBodyController>();
    registry.Register<CPhysicsBodyDriver>();
    registry.Register<CEightJoyistick>();
    registry.Register<Movement>();
    registry.Register<CSawHeatMaterial>();
    registry.Register<CZombieHitTint>();
    registry.Register<CSawReddening>();
    registry.Register<CSaw>();
    registry.Register<CSawController>();
    // CAbilityBase has its own entry beside the concrete-sounding CRotatingSawAbility and
    // CDroneAbility. A further ability type would need its own line too, since each Register call
    // here names exactly one type.
    registry.Register<CAbilityBase>();
    registry.Register<CRotatingSawAbility>();
    registry.Register<CDroneAbility>();
    registry.Register<CDrone>();
    registry.Register<CDroneRangeVisual>();
    registry.Register<CDroneWing>();
    registry.Register<CSawThrowable>();
    registry.Register<CSawBounceable>();
    registry.Register<CZombieAnimatorController>();
    registry.Register<CZombieController>();
    registry.Register<CBodyPart>();
    registry.Register<CRagdollEntity>();
    registry.Register<CSawPiecesContainer>();
    registry.Register<CZombieContainer>();
    registry.Register<CProductSpecificDataContainerManager>();
    registry.Register<CProductSpecificLevelProcessor>();
    registry.Register<CGate>();
    registry.Register<CProductSpecificGate>();
    registry.Register<CTrackRunner>();
    registry.Register<CProductSpecificPlayerManager>();
    registry.Register<CProductSpecificRewardData>();
    // This is the one call in the function that does not go through the registry: it is a static
    // call on CAnimatorParamContainer, so its effect does not depend on which registry was passed
    // in. The enum is given twice, as a type and as text, because C++ offers no built-in way to
    // get the name from the type. The compiler does not compare the two, so renaming the enum
    // leaves the string as it was, and the string has to be reviewed by hand.
    CAnimatorParamContainer::RegisterEnum<EZombieAnimatorParams>("EZombieAnimatorParams");
    // From here the list returns to mostly UI types, although the gameplay heading above still
    // applies. UI components are therefore registered in two places, here and under the gameplay
    // UI heading, and both need searching before a type is taken to be absent.
    registry.Register<CUIAnimations>();
    registry.Register<CUIShaker>();
    registry.Register<CUIAnimatedFadeIn>();
    registry.Register<CUIScaler>();
    registry.Register<CImageLerp>();
    registry.Register<CSettingsUIV2>();
    registry.Register<CSettingsUI>();
    registry.Register<CQuestionPanelController>();
    registry.Register<CUIClipAnimation>();
    registry.Register<CSlideInButton>();
    registry.Register<CStarRatingUI>();
    registry.Register<CThreeStarRatingUIV2>();
    registry.Register<CStagedUIItem>();
    registry.Register<CStagedProgressUI>();
    registry.Register<CTapTimeController>();
    registry.Register<CTachometerUIBase>();
    registry.Register<CTachometerControllerBase>();
    registry.Register<CProductSpecificTachometerController>();
    registry.Register<CRewardData>();
    registry.Register<CLifeController>();
    registry.Register<CObjectTransformer>();
    registry.Register<CObjectJumpTransformer>();
    registry.Register<CDataContainerManagerBase>();
    registry.Register<CTouchDragUI>();
    registry.Register<CInputIndicatorController>();
    registry.Register<CHandIndicator>();
    registry.Register<CTouchGestureUI>();
    registry.Register<CTextureSwap>();
    // An engine type registered away from the engine group at the top, so that group alone is not
    // the full set of engine components.
    registry.Register<engine::AudioSource>();
    // Makes the container itself available as a component. That is separate from the RegisterEnum
    // call above, which registers an enum with the class and not the class with the registry;
    // neither call replaces the other.
    registry.Register<CAnimatorParamContainer>();
    registry.Register<CAnimatorControllerBase>();
    registry.Register<CCameraShaker>();
    // Distinct from engine::VirtualCamera near the top despite the similar name. Both are
    // registered, so content has to use the exact name of the one it wants.
    registry.Register<CVirtualCamera>();
}

// Only builds the loader: no scene is read until the returned callable is invoked with an engine,
// a scene and an entry. The registry is passed on by reference and nothing here copies it or
// extends its lifetime.
engine::SceneLoader MakeGameSceneLoader(std::string content_dir, const engine::TypeRegistry& registry) {
    // The directory string was taken by value and is not used again, so it can be moved into the
    // content loader instead of copied.
    engine::SceneLoader content = engine::MakeContentSceneLoader(std::move(content_dir), registry);
    // Captures the content loader by value, because the local variable is gone once this function
    // returns and a reference to it would dangle.
    return [content](engine::Engine& engine, engine::Scene& scene, const engine::SceneEntry& entry) -> engine::Status {
        // Loading comes first because the layout check inspects what it put into the scene. If it
        // fails, its status is returned unchanged and the layout check is skipped, so the caller
        // sees the original loading error.
        if (engine::Status loaded = content(engine, scene, entry); !loaded) return loaded;
        // The check receives only the scene and cannot say which entry it came from, so the path
        // is put in front of its message. For example, path "a/b" and message "no floor" give
        // "a/b: no floor". By this point the scene has already been populated, and this branch
        // does not empty it again.
        if (engine::Status layout = CheckArenaLayout(scene); !layout)
            return engine::Status::Error(entry.path + ": " + layout.Message());
        // Reached only when both the load and the layout check have succeeded.
        return engine::Status::Ok();
    };
}

}  // namespace game
