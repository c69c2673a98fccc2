// IAppScreens: what the application controller asks of the screens controller (the menus, the
// loading screen, the result screens and the HUD's values). The screens controller, a layer up,
// implements it on the controller's own object.
#pragma once

#include <cstdint>
#include <string>

#include "app/AppEnums.h"
#include "engine/math/Math.h"

class IAppScreens {
public:
    virtual ~IAppScreens() = default;

    virtual void Init() = 0;
    virtual void Reset() = 0;
    virtual void SetStartWidgetState(EStartWidgetType widget_type, EStartMode start_mode) = 0;

    // menus and loading
    virtual void EnterMainMenu() = 0;
    virtual void EnterMainMenuInstantGameplayMode() = 0;
    virtual void EnterRestartMenu() = 0;
    virtual void ShowLoadingMenu() = 0;
    virtual void HideLoadingMenu() = 0;
    /// 0..100
    virtual void SetLoadingProgressPercent(float percent) = 0;

    // play and its end
    virtual void ShowGamePlayUIs() = 0;
    virtual void ShowGamePlayRunModeAddOnUIs(bool val) = 0;
    virtual void ShowWinUIs() = 0;
    virtual void ShowFailUIs() = 0;
    virtual void SetWinParticlesPosition(engine::Vec3 pos) = 0;
    virtual void DestroyWinParticles() = 0;
    virtual void ShowWeaponInventory() = 0;
    virtual void CloseWeaponInventory() = 0;
    virtual void SetSkipButtonHideEnabled(bool val) = 0;

    // values shown
    virtual void SetLevel(const std::string& text) = 0;
    virtual void SetGameResultText(const std::string& text) = 0;
    virtual void SetCoinCollected(int32_t val) = 0;
    virtual void SetMainMenuTotalCoins(int32_t val) = 0;
    virtual void UpdateTotalCoins() = 0;
    /// 0..100
    virtual void SetFeverModePercent(float percent) = 0;
    /// 0..100
    virtual void SetProgressPercent(float percent, bool is_immediate) = 0;
    virtual void SetItemCount(int32_t n) = 0;
    virtual void SetItemName(const std::string& text) = 0;
};
