// The project-wide master configuration: the record of display and start settings that, when
// enabled, overrides what each gameplay scene authored, and the run-wide component holding it.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/AppEnums.h"
#include "app/UIEnums.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

/// The configuration record, authored once for the whole project. Nothing reads it unless
/// MasterAppConfigurationEnabled is set: then the application controller takes the start
/// mode, start widget, money-collect and skip-button settings from it, and the screens
/// controller and the settings panel take the rest.
struct CMasterAppConfigurationAsset {
    static constexpr std::string_view kTypeName = "CMasterAppConfigurationAsset";

    bool MasterAppConfigurationEnabled = false;
    EStartMode StartMode = EStartMode::TabAndReleaseToStart;
    EStartWidgetType StartWidgetType = EStartWidgetType::TabToPlayText;
    bool ShowProgressBar = true;
    bool ShowGamePlaySkipButton = true;
    bool ShowGamePlayRestartButton = true;
    bool ShowGamePlayLevelText = true;
    ESkipButtonDisplayPolicy SkipButtonDisplayPolicy = ESkipButtonDisplayPolicy::AlwaysShow;
    /// fails in a row before the fail screen's skip button shows (with ShowAfterSuccessiveFail);
    /// typically 2 .. 5
    int32_t SuccessiveFailCountToShowSkipButton = 0;
    EUpgradablePolicy UpgradablePolicy = EUpgradablePolicy::ShowAll;
    EMoneyCollectPolicy MoneyCollectPolicy = EMoneyCollectPolicy::FlyTowardsToMoneyIcon;
    EMoneyType MoneyType = EMoneyType::Coin;
    EFPSUIPolicy FPSUIPolicy = EFPSUIPolicy::Show;
    ESettingsMenuDisplayPolicy SettingsMenuDisplayPolicy = ESettingsMenuDisplayPolicy::BothMainMenuGamePlayMenu;

    template <class V>
    void VisitFields(V& v) {
        v("MasterAppConfigurationEnabled", MasterAppConfigurationEnabled);
        v("StartMode", StartMode);
        v("StartWidgetType", StartWidgetType);
        v("ShowProgressBar", ShowProgressBar);
        v("ShowGamePlaySkipButton", ShowGamePlaySkipButton);
        v("ShowGamePlayRestartButton", ShowGamePlayRestartButton);
        v("ShowGamePlayLevelText", ShowGamePlayLevelText);
        v("SkipButtonDisplayPolicy", SkipButtonDisplayPolicy);
        v("SuccessiveFailCountToShowSkipButton", SuccessiveFailCountToShowSkipButton);
        v("UpgradablePolicy", UpgradablePolicy);
        v("MoneyCollectPolicy", MoneyCollectPolicy);
        v("MoneyType", MoneyType);
        v("FPSUIPolicy", FPSUIPolicy);
        v("SettingsMenuDisplayPolicy", SettingsMenuDisplayPolicy);
    }
};

/// A run-wide component of the start-up scene: the first one created becomes Instance and every
/// copy survives scene loads. Gameplay scenes read it at creation, so it must be in a scene
/// loaded before them.
class CMasterAppConfigurationManager : public engine::Component {
    SA_COMPONENT(CMasterAppConfigurationManager)
public:
    /// the first manager created; null before that and once it is destroyed
    static inline CMasterAppConfigurationManager* Instance = nullptr;

    /// set per project
    CMasterAppConfigurationAsset MasterAppConfiguration;

    void VisitFields(engine::FieldVisitor& v) override { v("MasterAppConfiguration", MasterAppConfiguration); }

    void Awake() override;
    void OnDestroy() override;

    /// whether the asset is switched on (its MasterAppConfigurationEnabled)
    bool GetIsEnabled() const { return MasterAppConfiguration.MasterAppConfigurationEnabled; }
    const CMasterAppConfigurationAsset& GetMasterAppConfiguration() const { return MasterAppConfiguration; }
};
