// CGameplayUIBase: screen switching, texts and numbers, display policies, start widgets,
// captions, win particles, fail emoji, dynamic texts and the button bindings of the canvas.
#include "ui/CGameplayUIBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CMasterAppConfigurationManager.h"
#include "engine/core/Context.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/core/Format.h"
#include "framework/CUserPersistentData.h"
#include "framework/Time.h"
#include "gameplay/CObjectPoolingSystem.h"
#include "services/CAdsManager.h"
#include "ui/CEffectManager.h"
#include "util/CEngineUtil.h"

using engine::Ref;
using engine::SceneObject;
using engine::Text;

namespace {

/// The master configuration when there is one and it is switched on, else null.
const CMasterAppConfigurationAsset* EnabledMasterConfiguration() {
    const CMasterAppConfigurationManager* manager = CMasterAppConfigurationManager::Instance;
    if (!manager || !manager->GetIsEnabled()) return nullptr;
    return &manager->GetMasterAppConfiguration();
}

/// Longest FormatCoin text: "-2147483648" has 11 characters.
constexpr size_t kCoinTextCapacity = 16;

/// Writes FormatCoin(value) into `buf`; returns its length.
size_t FormatCoinTo(int32_t value, char (&buf)[kCoinTextCapacity]) {
    char* const end = buf + kCoinTextCapacity;
    auto plain = [&] { return static_cast<size_t>(std::to_chars(buf, end, value).ptr - buf); };
    if (value < 1000 || value >= 1000000000) return plain();
    const bool millions = value >= 1000000;
    // Single precision on purpose: 999999999 comes out as 1000.00M, as players have always seen it.
    const float a = static_cast<float>(value) * (millions ? 0.000001f : 0.001f);
    const int32_t whole = static_cast<int32_t>(a);
    const int32_t frac = static_cast<int32_t>(static_cast<double>(a - static_cast<float>(whole)) * 100.0);
    // whole < 1001 and frac < 100, so "1000.99M" (8 characters) is the longest this writes; the
    // room check says so to the compiler too, which cannot see it through to_chars.
    char* p = std::to_chars(buf, end, whole).ptr;
    if (end - p < 5) return plain();
    *p++ = '.';
    if (frac < 10) *p++ = '0';
    p = std::to_chars(p, end - 1, frac).ptr;
    *p++ = millions ? 'M' : 'K';
    return static_cast<size_t>(p - buf);
}

/// label := FormatCoin(value), reusing the label's storage (these run every gameplay frame).
void SetCoinText(Text* label, int32_t value) {
    if (!label) return;
    char buf[kCoinTextCapacity];
    label->text.assign(buf, FormatCoinTo(value, buf));
}

/// The user's saved total; false without user data.
bool TryGetTotalCoins(int32_t& out) {
    if (!CUserPersistentData::Instance) return false;
    out = CUserPersistentData::Instance->GetTotalCoins();
    return true;
}

void SetActive(const Ref<SceneObject>& object, bool active) { CEngineUtil::SetActive(object.Get(), active); }

/// The label's own object; null for none.
SceneObject* ObjectOf(const Ref<Text>& label) { return label ? &label->GetSceneObject() : nullptr; }

void SetSprite(const Ref<engine::Image>& image, const std::string& sprite) {
    if (image) image->sprite = sprite;
}

void BindClick(const Ref<SceneObject>& object, void (*operation)(CAppBase&)) {
    if (!object) return;
    engine::Button* button = object->GetComponent<engine::Button>();
    if (!button) return;
    button->on_click.AddListener([operation] {
        // The application controller lives in the same scene but may be missing in a tool or a test.
        if (CAppBase::Instance) operation(*CAppBase::Instance);
    });
}

}  // namespace

void CGameplayUIBase::VisitFields(engine::FieldVisitor& v) {
    v("GameResultTextSuccess", GameResultTextSuccess);
    v("GameResultTextFail", GameResultTextFail);
    v("FeverModePanel", FeverModePanel);
    v("MainMenuPanel", MainMenuPanel);
    v("GamePlayPanel", GamePlayPanel);
    v("RestartPanel", RestartPanel);
    v("GamePlayPanelRunModeAddOnsVisibility", GamePlayPanelRunModeAddOnsVisibility);
    v("FeverModeSlider", FeverModeSlider);
    v("ImageProgressFill", ImageProgressFill);
    v("ProgressBar", ProgressBar);
    v("LevelText", LevelText);
    v("RewardText", RewardText);
    v("RewardTextVeryImportant", RewardTextVeryImportant);
    v("CollectedCoinsText", CollectedCoinsText);
    v("RewardDestination", RewardDestination);
    v("RewardDestinations", RewardDestinations);
    v("BonusText", BonusText);
    v("BonusDestination", BonusDestination);
    v("BonusAnimation", BonusAnimation);
    v("RewardEffect", RewardEffect);
    v("AchivementObject", AchivementObject);
    v("PanalGameEndWithSuccess", PanalGameEndWithSuccess);
    v("PanalGameEndWithFail", PanalGameEndWithFail);
    v("ParticlesWin", ParticlesWin);
    v("ParticlesWinPos", ParticlesWinPos);
    v("TextWinCointMultiplied", TextWinCointMultiplied);
    v("TextWinCoinBaseValue", TextWinCoinBaseValue);
    v("TextLooseCoinBaseValue", TextLooseCoinBaseValue);
    v("WeaponInventroy", WeaponInventroy);
    v("ItemName", ItemName);
    v("ItemCount", ItemCount);
    v("MainMenuTotalCoins", MainMenuTotalCoins);
    v("ForceFeverModeOff", ForceFeverModeOff);
    v("ForceProgressBarOff", ForceProgressBarOff);
    v("TargetProgressValuePercent", TargetProgressValuePercent);
    v("ProgressBarFillPercentRate", ProgressBarFillPercentRate);
    v("ForceGamePlaySkipButtonOff", ForceGamePlaySkipButtonOff);
    v("ForceGamePlayRestartButtonOff", ForceGamePlayRestartButtonOff);
    v("ShowGamePlayLevelTextOff", ShowGamePlayLevelTextOff);
    v("FailEmojiCamDistaceMeter", FailEmojiCamDistaceMeter);
    v("FailEmojiScale", FailEmojiScale);
    v("WinParticleDistFromCam", WinParticleDistFromCam);
    v("WinParticlesRelToCam", WinParticlesRelToCam);
    v("ShowGoodLuckAnim", ShowGoodLuckAnim);
    v("HorizontalDragIndicator", HorizontalDragIndicator);
    v("HorizontalSwipeIndicator", HorizontalSwipeIndicator);
    v("TapAndDragIndicator", TapAndDragIndicator);
    v("FailEmojiUDistMeter", FailEmojiUDistMeter);
    v("SkipButton", SkipButton);
    v("SkipGamePlay", SkipGamePlay);
    v("GamePlayRestartButton", GamePlayRestartButton);
    v("ShowSessionCoinCountInGamePlay", ShowSessionCoinCountInGamePlay);
    v("DynamicTextUpSpeedPixelPerSec", DynamicTextUpSpeedPixelPerSec);
    v("DynamicTextObject", DynamicTextObject);
    v("DynamicTextSpawnLocation", DynamicTextSpawnLocation);
    v("SkipButtonHideEnabled", SkipButtonHideEnabled);
    v("QuestionPanelController", QuestionPanelController);
    v("AdTestUIController", AdTestUIController);
    v("UpgradablePolicy", UpgradablePolicy);
    v("FPSUIPolicy", FPSUIPolicy);
    v("UpgradableUIContainer", UpgradableUIContainer);
    v("MasterUpgradableVisiblity", MasterUpgradableVisiblity);
    v("TabToPlayButton", TabToPlayButton);
    v("TabToPlayText", TabToPlayText);
    v("EightJoyistick", EightJoyistick);
    v("DurationToGettingCircleShapeInSeconds", DurationToGettingCircleShapeInSeconds);
    v("WaitDurationCircleShapeInSeconds", WaitDurationCircleShapeInSeconds);
    v("DurationToReachBonusDestinationInSeconds", DurationToReachBonusDestinationInSeconds);
    v("ScatteredMoneyEffectDistributionMultiplier", ScatteredMoneyEffectDistributionMultiplier);
    v("AnimatedScatteredMoneyAnimationCurve", AnimatedScatteredMoneyAnimationCurve);
    v("MoneyType", MoneyType);
    v("CoinSprite", CoinSprite);
    v("CoinColor", CoinColor);
    v("MoneySprite", MoneySprite);
    v("MoneyColor", MoneyColor);
    v("GamePlayPanelCoinImage", GamePlayPanelCoinImage);
    v("WinPanelCoinImage", WinPanelCoinImage);
    v("MainPanelCoinImage", MainPanelCoinImage);
    v("TextRewardImage", TextRewardImage);
    v("FPSCounter", FPSCounter);
    v("MainMenuSettings", MainMenuSettings);
    v("GameplaySettings", GameplaySettings);
    v("NextLevelButton", NextLevelButton);
    v("RestartButton", RestartButton);
}

// ---- lifecycle ------------------------------------------------------------------------------

void CGameplayUIBase::Awake() {
    Instance = this;
    CGameManagerBase::GamePlayScreens = this;
    // Both seams go through Instance, so they never reach a destroyed controller.
    CUserPersistentData::RefreshGemTotal = [] {
        if (Instance) Instance->UpdateTotalGems();
    };
    CAdsManager::ShowAdsTestWindow = [](EAdType ad_type) {
        if (Instance) Instance->ShowAdsTestWindow(ad_type);
    };

    if (const CMasterAppConfigurationAsset* config = EnabledMasterConfiguration()) {
        ForceProgressBarOff = !config->ShowProgressBar;
        ForceGamePlaySkipButtonOff = !config->ShowGamePlaySkipButton;
        ForceGamePlayRestartButtonOff = !config->ShowGamePlayRestartButton;
        ShowGamePlayLevelTextOff = !config->ShowGamePlayLevelText;
        UpgradablePolicy = config->UpgradablePolicy;
        FPSUIPolicy = config->FPSUIPolicy;
        MoneyType = config->MoneyType;
    }

    Cam = GetSceneObject().GetComponentInChildren<engine::Camera>(true);
    mAudioSource = nullptr;  // no audio source component exists in the engine yet

    HideTapAndDragIndicator();

    if (SceneObject* caption = AchivementObject.Get()) {
        AchivementObjectCache.mText = caption->GetComponentInChildren<Text>(true);
        AchivementObjectCache.mAnimation = FindComponentImplementing<IClipAnimation>(caption);
    }

    ApplyMoneyPicture();
    ProcessSettingDisplay();
}

void CGameplayUIBase::Start() {
    MainMenuTotalCoinsCounter = FindComponentImplementing<ICounterTextAnimation>(ObjectOf(MainMenuTotalCoins));
    progress_routine_ = GetEngine().Routines().Start(*this, ProgressRoutine());
    BindControls();
}

void CGameplayUIBase::OnEnable() {
    // The engine stops a component's routines when its object goes inactive; the progress
    // routine is meant to run for the controller's whole life, so it comes back with it.
    if (HasStarted() && !progress_routine_.IsRunning())
        progress_routine_ = GetEngine().Routines().Start(*this, ProgressRoutine());
}

void CGameplayUIBase::OnDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    if (CGameManagerBase::GamePlayScreens == this) CGameManagerBase::GamePlayScreens = nullptr;
    CUserPersistentData::RefreshGemTotal = nullptr;
    CAdsManager::ShowAdsTestWindow = nullptr;
}

void CGameplayUIBase::ProcessSettingDisplay() {
    const CMasterAppConfigurationAsset* config = EnabledMasterConfiguration();
    if (!config) return;
    switch (config->SettingsMenuDisplayPolicy) {
        case ESettingsMenuDisplayPolicy::OnlyMainMenu:
            SetActive(MainMenuSettings, true);
            SetActive(GameplaySettings, false);
            break;
        case ESettingsMenuDisplayPolicy::OnlyGamePlayMenu:
            SetActive(MainMenuSettings, false);
            SetActive(GameplaySettings, true);
            break;
        case ESettingsMenuDisplayPolicy::BothMainMenuGamePlayMenu:
            SetActive(MainMenuSettings, true);
            SetActive(GameplaySettings, true);
            break;
    }
}

void CGameplayUIBase::Update() {
    // Read again every frame so that a change of the master configuration shows at once.
    if (const CMasterAppConfigurationAsset* config = EnabledMasterConfiguration())
        UpgradablePolicy = config->UpgradablePolicy;

    if (ForceFeverModeOff) SetActive(FeverModePanel, false);
    if (ForceProgressBarOff) SetActive(ProgressBar, false);

    FPSUIDisplayPolicyHandler();

    if (!ShowSessionCoinCountInGamePlay) {
        int32_t total = 0;
        if (TryGetTotalCoins(total)) SetCoinText(CollectedCoinsText.Get(), total);
    }

    const CGameManagerBase* game = CGameManagerBase::Instance;
    if (game && game->GetIsGameEnded()) {
        ShowUpgradables(false);
        return;
    }
    switch (UpgradablePolicy) {
        case EUpgradablePolicy::Hide: ShowUpgradables(false); break;
        case EUpgradablePolicy::ShowAll: ShowUpgradables(true); break;
        case EUpgradablePolicy::ShowOnlyMainMenu: ShowUpgradables(!(game && game->GetIsGameRunning())); break;
        case EUpgradablePolicy::Programmatic: break;  // only SetUpgradableVisiblity changes it
    }
}

void CGameplayUIBase::FPSUIDisplayPolicyHandler() { SetActive(FPSCounter, FPSUIPolicy == EFPSUIPolicy::Show); }

void CGameplayUIBase::LateUpdate() {
    // After every Update of the frame, so a panel that switched these on cannot bring them back.
    if (SkipButtonHideEnabled) SetActive(SkipButton, false);
    if (ForceGamePlaySkipButtonOff) SetActive(SkipGamePlay, false);
    if (ForceGamePlayRestartButtonOff) SetActive(GamePlayRestartButton, false);
    if (ShowGamePlayLevelTextOff) CEngineUtil::SetActive(ObjectOf(LevelText), false);
}

void CGameplayUIBase::SetUpgradableVisiblity(bool val) {
    MasterUpgradableVisiblity = val;
    ShowUpgradables(val);
}

void CGameplayUIBase::ShowUpgradables(bool en) { SetActive(UpgradableUIContainer, en && MasterUpgradableVisiblity); }

// ---- screens ------------------------------------------------------------------------------

void CGameplayUIBase::Init() {
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, false);
    SetBothResultTexts({});
    if (FeverModeSlider) FeverModeSlider->SetValue(0.0f);
}

void CGameplayUIBase::EnterMainMenu() {
    SetActive(MainMenuPanel, true);
    SetActive(GamePlayPanel, false);
    SetActive(RestartPanel, false);
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, false);
    DestroyWinParticles();
    SetBothResultTexts({});
}

void CGameplayUIBase::EnterMainMenuInstantGameplayMode() {
    // The level already runs behind the menu, so its HUD stays up too.
    SetActive(MainMenuPanel, true);
    SetActive(GamePlayPanel, true);
    SetActive(RestartPanel, false);
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, false);
    DestroyWinParticles();
    SetBothResultTexts({});
}

void CGameplayUIBase::EnterRestartMenu() {
    SetActive(MainMenuPanel, false);
    SetActive(GamePlayPanel, false);
    SetActive(RestartPanel, true);
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, false);
    DestroyWinParticles();
    SetBothResultTexts({});
}

void CGameplayUIBase::EnterLevelSwitchMenu() { EnterRestartMenu(); }

void CGameplayUIBase::ShowGamePlayUIs() {
    SetActive(MainMenuPanel, false);
    SetActive(GamePlayPanel, true);
    SetActive(RestartPanel, false);
    SetCoinCollected();
    if (ShowGoodLuckAnim) PlayAchivementAnim(GoodLuckCaption);
    win_particles_routine_.Stop();
    CEngineUtil::Destroy(ParticlesWinInstance.Get());
    ParticlesWinInstance = nullptr;
}

void CGameplayUIBase::ShowGamePlayRunModeAddOnUIs(bool val) {
    if (GamePlayPanelRunModeAddOnsVisibility) GamePlayPanelRunModeAddOnsVisibility->SetIsVisibleAtGamePlay(val);
}

void CGameplayUIBase::ShowFailUIs() {
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, true);

    CEffectManager* effects = CEffectManager::Instance;
    engine::Camera* cam = engine::Camera::Main();
    if (!effects || !cam) return;
    const engine::Transform& t = cam->GetTransform();
    const engine::Vec3 pos = t.GetPosition() + t.Up() * FailEmojiUDistMeter + t.Forward() * FailEmojiCamDistaceMeter;
    if (SceneObject* emoji = effects->CreateFailEmoji(pos)) emoji->GetTransform().SetLocalScale(FailEmojiScale);
}

void CGameplayUIBase::ShowWinUIs() {
    InitWinParticles(WinParticlesRelToCam);
    SetActive(PanalGameEndWithSuccess, true);
    SetActive(PanalGameEndWithFail, false);
}

void CGameplayUIBase::ShowWinUIsRunner() {
    SetActive(PanalGameEndWithSuccess, true);
    SetActive(PanalGameEndWithFail, false);
}

void CGameplayUIBase::ShowWeaponInventory() { SetActive(WeaponInventroy, true); }
void CGameplayUIBase::CloseWeaponInventory() { SetActive(WeaponInventroy, false); }

// ---- win particles --------------------------------------------------------------------------

void CGameplayUIBase::InitWinParticles(bool rel_to_cam) {
    if (ParticlesWinInstance) return;
    SceneObject* particles = CloneFromPool(ParticlesWin.Get(), true);
    if (!particles) return;
    ParticlesWinInstance = particles;
    if (rel_to_cam)
        win_particles_routine_ = GetEngine().Routines().Start(*this, WinParticlesFollowCamRoutine());
    else
        particles->GetTransform().SetPosition(ParticlesWinPos);
}

engine::Routine CGameplayUIBase::WinParticlesFollowCamRoutine() {
    const CTickTock stopwatch;
    while (stopwatch.Tock() <= WinParticlesFollowCamSec) {
        SceneObject* particles = ParticlesWinInstance.Get();
        if (!particles) co_return;
        if (const engine::Camera* cam = engine::Camera::Main()) {
            const engine::Transform& t = cam->GetTransform();
            particles->GetTransform().SetPosition(t.GetPosition() + t.Forward() * WinParticleDistFromCam);
        }
        co_await engine::NextFrame{};
    }
}

void CGameplayUIBase::DestroyWinParticles() {
    win_particles_routine_.Stop();
    ReturnToPoolForDestruction(ParticlesWinInstance.Get());
    ParticlesWinInstance = nullptr;
}

// ---- texts and numbers ------------------------------------------------------------------------

void CGameplayUIBase::SetLevel(const std::string& text) {
    if (LevelText) LevelText->text = text;
}

void CGameplayUIBase::SetGameResultText(const std::string& text) { SetBothResultTexts(text); }

void CGameplayUIBase::SetBothResultTexts(const std::string& text) {
    if (GameResultTextSuccess) GameResultTextSuccess->text = text;
    if (GameResultTextFail) GameResultTextFail->text = text;
}

void CGameplayUIBase::SetCoinCollected(int32_t val) {
    CoinCollected = val;
    if (Text* multiplied = TextWinCointMultiplied.Get()) {
        char digits[24];
        // int64: three times a large count must not wrap.
        const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(val) * 3);
        multiplied->text.assign("Win 3X\n");
        multiplied->text.append(digits, r.ptr);
    }
    SetCoinText(TextWinCoinBaseValue.Get(), val);
    SetCoinText(TextLooseCoinBaseValue.Get(), val);
}

void CGameplayUIBase::SetCoinCollected() {
    if (ShowSessionCoinCountInGamePlay) {
        if (CGameManagerBase::Instance) SetCoinText(CollectedCoinsText.Get(), CGameManagerBase::Instance->CoinCollected);
        return;
    }
    int32_t total = 0;
    if (TryGetTotalCoins(total)) SetCoinText(CollectedCoinsText.Get(), total);
}

void CGameplayUIBase::UpdateTotalCoins() {
    int32_t total = 0;
    if (TryGetTotalCoins(total)) SetCoinText(MainMenuTotalCoins.Get(), total);
}

void CGameplayUIBase::SetMainMenuTotalCoins(int32_t val) {
    auto* counter = dynamic_cast<ICounterTextAnimation*>(MainMenuTotalCoinsCounter.Get());
    if (!counter) {
        SetCoinText(MainMenuTotalCoins.Get(), val);
        return;
    }
    const int32_t shown = counter->GetCounterTextVal();
    if (val == shown) return;
    counter->AnimateCounterText(shown, val);
    counter->SetCounterTextVal(val);
}

void CGameplayUIBase::SetFeverModePercent(float percent) {
    if (FeverModeSlider) FeverModeSlider->SetValue(percent * 0.01f);
}

void CGameplayUIBase::SetProgressPercent(float percent, bool is_immediate) {
    TargetProgressValuePercent = percent;
    if (is_immediate && ImageProgressFill) ImageProgressFill->SetFillAmount(percent * 0.01f);
}

void CGameplayUIBase::StepProgressFill(float dt) {
    engine::Image* fill = ImageProgressFill.Get();
    if (!fill) return;
    const float current = fill->GetFillAmount() * 100.0f;
    if (current == TargetProgressValuePercent) return;
    // Rises at the fixed rate without overshooting; a lower target is taken at once.
    fill->SetFillAmount(std::min(TargetProgressValuePercent, current + ProgressBarFillPercentRate * dt) * 0.01f);
}

engine::Routine CGameplayUIBase::ProgressRoutine() {
    for (;;) {
        StepProgressFill(engine::Ctx().time.GetDeltaTime());
        co_await engine::NextFrame{};
    }
}

void CGameplayUIBase::SetItemCount(int32_t n) {
    if (!ItemCount) return;
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    ItemCount->text.assign(digits, r.ptr);
}

void CGameplayUIBase::SetItemName(const std::string& text) {
    if (ItemName) ItemName->text = text;
}

std::string CGameplayUIBase::FormatCoin(int32_t value) {
    char buf[kCoinTextCapacity];
    return std::string(buf, FormatCoinTo(value, buf));
}

// ---- policies and widgets ---------------------------------------------------------------------

void CGameplayUIBase::SetStartWidgetState(EStartWidgetType widget_type, EStartMode start_mode) {
    if (start_mode == EStartMode::ImmediateStart) {
        // Nothing to tap: the level runs at once, but a joystick still steers.
        SetActive(TabToPlayText, false);
        SetActive(TabToPlayButton, false);
        if (widget_type == EStartWidgetType::EightJoystick) SetActive(EightJoyistick, true);
        return;
    }
    switch (widget_type) {
        case EStartWidgetType::EightJoystick:
            SetActive(TabToPlayText, false);
            SetActive(TabToPlayButton, false);
            SetActive(EightJoyistick, true);
            break;
        case EStartWidgetType::TabToPlayText:
            SetActive(EightJoyistick, false);
            SetActive(TabToPlayButton, false);
            SetActive(TabToPlayText, true);
            break;
        case EStartWidgetType::PlayButton:
            SetActive(TabToPlayText, false);
            SetActive(EightJoyistick, false);
            SetActive(TabToPlayButton, true);
            break;
        case EStartWidgetType::LeftRighHorizontalDrag: break;
    }
}

void CGameplayUIBase::ApplyMoneyPicture() {
    const std::string* sprite = nullptr;
    switch (MoneyType) {
        case EMoneyType::Coin: sprite = &CoinSprite; break;
        case EMoneyType::Dollar: sprite = &MoneySprite; break;
    }
    if (!sprite) return;  // a value outside the enumeration leaves the icons as authored
    SetSprite(GamePlayPanelCoinImage, *sprite);
    SetSprite(WinPanelCoinImage, *sprite);
    SetSprite(MainPanelCoinImage, *sprite);
    SetSprite(TextRewardImage, *sprite);
}

// ---- captions, indicators, dialogs --------------------------------------------------------------

void CGameplayUIBase::PlayAchivementAnim(const std::string& text) {
    SceneObject* caption = AchivementObject.Get();
    if (!caption) return;
    if (Text* label = caption->GetComponentInChildren<Text>(true)) {
        label->text = text;
        label->color = engine::Color::White();
    }
    if (IClipAnimation* anim = FindPartOn<IClipAnimation>(caption)) {
        anim->Stop();
        anim->Play();
    }
}

void CGameplayUIBase::PlayAchivementAnim(const std::string& text, engine::Color color) {
    if (Text* label = AchivementObjectCache.mText.Get()) {
        label->text = text;
        label->color = color;
    }
    if (auto* anim = dynamic_cast<IClipAnimation*>(AchivementObjectCache.mAnimation.Get())) {
        anim->Stop();
        anim->Play();
    }
}

void CGameplayUIBase::ShowAchivement(int32_t successive_hit_count) {
    static constexpr const char* kCaptions[] = {"", "Nice", "Great", "Perfect", "Awesome", "Incredible", "Wonderful"};
    if (successive_hit_count >= 0 && successive_hit_count <= 6) {
        PlayAchivementAnim(kCaptions[successive_hit_count]);
        return;
    }
    PlayAchivementAnim("Wonderful+" + std::to_string(static_cast<int64_t>(successive_hit_count) - 6));
}

void CGameplayUIBase::ShowDynamicText(const std::string& text, float duration_sec) {
    ShowDynamicText(text, duration_sec, DynamicTextUpSpeedPixelPerSec);
}

void CGameplayUIBase::ShowDynamicText(const std::string& text, float duration_sec, float up_speed_pixel_per_sec) {
    if (!DynamicTextObject || !DynamicTextSpawnLocation) {
        engine::Ctx().log.Error(
            "ShowDynamicText: assign both DynamicTextObject and DynamicTextSpawnLocation of the gameplay UI");
        return;
    }
    if (!(duration_sec > 0.0f)) {
        engine::Ctx().log.Error("ShowDynamicText: the duration must be positive, got " + engine::NumberText(duration_sec));
        return;
    }
    GetEngine().Routines().Start(*this, DynamicTextRoutine(text, duration_sec, up_speed_pixel_per_sec));
}

engine::Routine CGameplayUIBase::DynamicTextRoutine(std::string text, float duration_sec,
                                                    float up_speed_pixel_per_sec) {
    const CTimeTf fraction(duration_sec, true);
    SceneObject* source = DynamicTextObject.Get();
    SceneObject* spawn = DynamicTextSpawnLocation.Get();
    if (!source || !spawn) co_return;

    const Ref<SceneObject> copy = CloneFromPool(source, true);
    if (!copy) co_return;
    copy->GetTransform().SetParent(source->GetTransform().GetParent(), false);
    Ref<Text> label = copy->GetComponentInChildren<Text>(true);
    const Text* source_label = source->GetComponentInChildren<Text>(true);
    engine::Color color = engine::Color::White();
    if (label) {
        label->text = std::move(text);
        if (source_label) {
            auto* rect = label->GetSceneObject().GetComponent<engine::RectTransform>();
            auto* source_rect = source_label->GetSceneObject().GetComponent<engine::RectTransform>();
            if (rect && source_rect) rect->SetSize(source_rect->GetSize());
        }
        color = label->color;
    }
    auto* rect = copy->GetComponent<engine::RectTransform>();
    const auto* spawn_rect = spawn->GetComponent<engine::RectTransform>();
    if (rect && spawn_rect)
        rect->SetScreenPosition(spawn_rect->GetScreenPosition());
    else
        copy->GetTransform().SetPosition(spawn->GetTransform().GetPosition());

    while (fraction.GetTf() < 1.0f) {
        if (!copy) co_return;
        if (rect) {
            const float dy = up_speed_pixel_per_sec * engine::Ctx().time.GetDeltaTime();
            rect->SetScreenPosition(rect->GetScreenPosition() + engine::Vec2{0.0f, dy});
        }
        const float tf = fraction.GetTf();
        if (label && tf > DynamicTextFadeStartFraction) {
            const float f = engine::Clamp01((tf - DynamicTextFadeStartFraction) * 10.0f);
            label->color.a = color.a * (1.0f - f);
        }
        co_await engine::NextFrame{};
    }
    ReturnToPoolForDestruction(copy.Get());
}

void CGameplayUIBase::ShowIndicator(const Ref<SceneObject>& indicator, const char* missing_message) {
    if (!indicator) {
        engine::Ctx().log.Error(missing_message);
        return;
    }
    indicator->SetActive(true);
}

void CGameplayUIBase::ShowHorizontalDragIndicator() {
    ShowIndicator(HorizontalDragIndicator, "HorizontalDragIndicator is not assigned!");
}
void CGameplayUIBase::HideHorizontalDragIndicator() { SetActive(HorizontalDragIndicator, false); }
void CGameplayUIBase::ShowHorizontalSwipeIndicator() {
    ShowIndicator(HorizontalSwipeIndicator, "HorizontalSwipeIndicator is not assigned!");
}
void CGameplayUIBase::HideHorizontalSwipeIndicator() { SetActive(HorizontalSwipeIndicator, false); }
void CGameplayUIBase::ShowTapAndDragIndicator() {
    ShowIndicator(TapAndDragIndicator, "TapAndDragIndicator is not assigned!");
}
void CGameplayUIBase::HideTapAndDragIndicator() { SetActive(TapAndDragIndicator, false); }

void CGameplayUIBase::SetTapAndDragPositions(engine::Vec3 tap_world, engine::Vec3 drag_end_world) {
    if (!TapAndDragIndicator) {
        engine::Ctx().log.Error("TapAndDragIndicator is not assigned!");
        return;
    }
    if (auto* indicator = FindPartOn<ITapAndDragIndicator>(TapAndDragIndicator.Get()))
        indicator->SetDragPositions(tap_world, drag_end_world);
}

void CGameplayUIBase::AskQuestion(const std::string& title, const std::string& question, bool show_ok,
                                  bool show_cancel, bool show_close, int32_t key,
                                  IQuestionPanel::ResultDelegate result_delegate) {
    IQuestionPanel* panel = FindPartOn<IQuestionPanel>(QuestionPanelController.Get());
    if (!panel) {
        engine::Ctx().log.Info("no question panel");
        return;
    }
    QuestionPanelController->SetActive(true);
    panel->AskQuestion(title, question, show_ok, show_cancel, show_close, key, std::move(result_delegate));
}

void CGameplayUIBase::ShowAdsTestWindow(EAdType ad_type) {
    SceneObject* window = AdTestUIController.Get();
    if (!window) return;
    window->SetActive(true);
    if (auto* test_window = FindPartOn<IAdTestWindow>(window)) test_window->SetAdType(ad_type);
}

// ---- rewards --------------------------------------------------------------------------------

void CGameplayUIBase::LandReward(int32_t point) {
    if (CUserPersistentData::Instance) CUserPersistentData::Instance->AddCoins(point);
    // The game manager counts the reward only after asking for its flight, so the counter is
    // refreshed in the next frame, as a landing flight would.
    GetEngine()
        .Tweens()
        .DelayedCall(0.0f,
                     [] {
                         if (Instance) Instance->SetCoinCollected();
                     })
        .SetTarget(*this);
}

void CGameplayUIBase::StartPointCollectAnim(engine::Vec3 /*postion*/, int32_t point, engine::Vec2 /*screen_offset*/,
                                            bool /*play_reward_sound*/, float /*move_decrease_factor*/) {
    LandReward(point);
}

void CGameplayUIBase::StartPointCollectAnimVeryImportant(engine::Vec3 /*postion*/, int32_t point,
                                                         engine::Vec2 /*screen_offset*/) {
    LandReward(point);
}

void CGameplayUIBase::StartPointCollectAnimVeryImportant(engine::Vec3 /*postion*/, int32_t point,
                                                         engine::Vec2 /*screen_offset*/, float /*mid_delay*/) {
    LandReward(point);
}

void CGameplayUIBase::StartScatteredMoneyAnim(engine::Vec3 /*screen_pos*/, int32_t point, int32_t /*icon_count*/) {
    LandReward(point);
}

void CGameplayUIBase::StartSpendMoneyAnim(engine::Vec3 /*target_pos_in_world*/, int32_t /*point*/, float duration,
                                          float /*radius*/) {
    // The coins were taken already; the game manager's callback waits for the drop to end.
    GetEngine()
        .Tweens()
        .DelayedCall(std::max(duration, 0.0f),
                     [] {
                         if (Instance) Instance->SetCoinCollected();
                         if (CGameManagerBase::Instance) CGameManagerBase::Instance->CallDelegateForAnimatedSpendMoney();
                     })
        .SetTarget(*this);
}

// ---- controls and pooled copies ---------------------------------------------------------------

void CGameplayUIBase::BindControls() {
    BindClick(TabToPlayButton, [](CAppBase& app) { app.StartPlay(); });
    BindClick(GamePlayRestartButton, [](CAppBase& app) { app.OnRestartClicked(); });
    BindClick(RestartButton, [](CAppBase& app) { app.OnRestartClicked(); });
    BindClick(SkipGamePlay, [](CAppBase& app) { app.PassLevel(); });
    BindClick(SkipButton, [](CAppBase& app) { app.PassLevel(); });
    BindClick(NextLevelButton, [](CAppBase& app) { app.OnNextLevelClicked(); });
}

SceneObject* CGameplayUIBase::CloneFromPool(SceneObject* source, bool active) {
    if (!source) return nullptr;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) return CEngineUtil::Clone(source, *pool, active);
    SceneObject& copy = CEngineUtil::Clone(*source);
    copy.SetActive(active);
    return &copy;
}

void CGameplayUIBase::ReturnToPoolForDestruction(SceneObject* object) {
    if (!object) return;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        CEngineUtil::Destroy(object, *pool);
    else
        CEngineUtil::Destroy(object);
}
