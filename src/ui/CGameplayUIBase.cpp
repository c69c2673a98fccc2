// CGameplayUIBase: screen switching, texts and numbers, display policies, start widgets,
// captions, win particles, fail emoji, dynamic texts and the button bindings of the canvas.
#include "ui/CGameplayUIBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CGameSounds.h"
#include "app/CMasterAppConfigurationManager.h"
#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Engine.h"
#include "engine/sound/AudioSource.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "framework/CUserPersistentData.h"
#include "framework/Time.h"
#include "services/CAdsManager.h"
#include "ui/CEffectManager.h"
#include "ui/RewardAnimations.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

using engine::Ref;
using engine::SceneObject;
using engine::Text;

namespace {

/// The master configuration when there is one and it is switched on, else null.
const CMasterAppConfigurationAsset* EnabledMasterConfiguration() {
    // A missing manager and a switched-off one give the same null, so callers have one test to
    // make, and on null they keep the values authored in the scene.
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
    // Negative amounts, amounts under 1000 and amounts from 1000000000 up are written digit by
    // digit; only the range between is shortened to K or M.
    if (value < 1000 || value >= 1000000000) return plain();
    const bool millions = value >= 1000000;
    // Single precision on purpose: 999999999 comes out as 1000.00M, as players have always seen it.
    const float a = static_cast<float>(value) * (millions ? 0.000001f : 0.001f);
    // Both casts cut rather than round: 1234 gives 1.234, whole 1 and frac 23, so "1.23K", and
    // 1999 shows as "1.99K". The label therefore does not round a balance up to a coin count the
    // player has yet to reach.
    const int32_t whole = static_cast<int32_t>(a);
    const int32_t frac = static_cast<int32_t>(static_cast<double>(a - static_cast<float>(whole)) * 100.0);
    // whole < 1001 and frac < 100, so "1000.99M" (8 characters) is the longest this writes; the
    // room check says so to the compiler too, which cannot see it through to_chars.
    char* p = std::to_chars(buf, end, whole).ptr;
    if (end - p < 5) return plain();
    *p++ = '.';
    // A fraction under ten needs its zero: 1072 gives frac 7 and must read "1.07K", not "1.7K".
    if (frac < 10) *p++ = '0';
    // The end is given one character short so that the suffix letter has its place in the buffer.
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
    // On false `out` is left untouched, and the callers then leave their label as it is instead of
    // showing a made-up zero.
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

// Takes a plain function pointer, so the listener holds one address and looks the controller up at
// click time, not at binding time. An object that is missing or has no Button is passed over
// silently. Each call adds one more listener, so binding a button twice would run its operation
// twice per click.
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
    // Each field is handed over under a string equal to its member name, odd spellings included.
    // The string is what the visitor knows the field by, so renaming a member does not by itself
    // call for a new string. State that exists only while running, such as the reward tickets, the
    // routine handles and the live win particles, is not visited.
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
    // The latest controller to awake takes over as Instance and as the game manager's screens.
    // OnDestroy checks for this, so an older controller that goes later does not clear what the
    // newer one has set.
    Instance = this;
    // The seed is a constant, so the offsets of the reward texts follow the same sequence after
    // each Awake.
    spread_random_.Seed(kSpreadSeed);
    CGameManagerBase::GamePlayScreens = this;
    // Both seams go through Instance, so they never reach a destroyed controller.
    CUserPersistentData::RefreshGemTotal = [] {
        if (Instance) Instance->UpdateTotalGems();
    };
    CAdsManager::ShowAdsTestWindow = [](EAdType ad_type) {
        if (Instance) Instance->ShowAdsTestWindow(ad_type);
    };

    // An enabled master configuration overrides the authored policies. Its flags say "show" while
    // most fields here say "off", hence the negations: ShowProgressBar = false becomes
    // ForceProgressBarOff = true.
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
    // Reward sounds play on the camera's audio source. When the camera or its source is missing
    // this stays empty, and PlayRewardAudio plays through the engine context instead.
    mAudioSource = Cam ? Cam->GetSceneObject().GetComponent<engine::AudioSource>() : nullptr;

    HideTapAndDragIndicator();

    // Looked up once for the coloured caption overload, which uses only this cache; a caption
    // object assigned after Awake is not picked up by it.
    if (SceneObject* caption = AchivementObject.Get()) {
        AchivementObjectCache.mText = caption->GetComponentInChildren<Text>(true);
        AchivementObjectCache.mAnimation = FindComponentImplementing<IClipAnimation>(caption);
    }

    // Has to follow the configuration block above, which may change MoneyType; called earlier, the
    // icons would show the authored currency.
    ApplyMoneyPicture();
    ProcessSettingDisplay();
}

void CGameplayUIBase::Start() {
    MainMenuTotalCoinsCounter = FindComponentImplementing<ICounterTextAnimation>(ObjectOf(MainMenuTotalCoins));
    // The handle is kept so that OnEnable can tell whether the routine is still running.
    progress_routine_ = GetEngine().Get<engine::RoutineRunner>().Start(*this, ProgressRoutine());
    BindControls();
}

void CGameplayUIBase::OnEnable() {
    // The engine stops a component's routines when its object goes inactive; the progress
    // routine is meant to run for the controller's whole life, so it comes back with it.
    if (HasStarted() && !progress_routine_.IsRunning())
        progress_routine_ = GetEngine().Get<engine::RoutineRunner>().Start(*this, ProgressRoutine());
}

void CGameplayUIBase::OnDestroy() {
    // A controller that has already been replaced leaves everything alone, because the hooks now
    // serve the new Instance.
    if (Instance != this) return;
    Instance = nullptr;
    if (CGameManagerBase::GamePlayScreens == this) CGameManagerBase::GamePlayScreens = nullptr;
    CUserPersistentData::RefreshGemTotal = nullptr;
    CAdsManager::ShowAdsTestWindow = nullptr;
}

void CGameplayUIBase::ProcessSettingDisplay() {
    const CMasterAppConfigurationAsset* config = EnabledMasterConfiguration();
    // Without an enabled configuration both settings objects stay as the scene has them. Awake is
    // what calls this, so a later change of the policy shows only after another call.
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

    // Repeated every frame, so a panel or script that switches these on loses them again on the
    // next Update. Clearing the flag does not bring the object back; it only stops the hiding.
    if (ForceFeverModeOff) SetActive(FeverModePanel, false);
    if (ForceProgressBarOff) SetActive(ProgressBar, false);

    FPSUIDisplayPolicyHandler();

    // The in-game coin label has two sources. Here the saved total is polled each frame; with the
    // session count chosen, the label changes only when SetCoinCollected() runs.
    if (!ShowSessionCoinCountInGamePlay) {
        int32_t total = 0;
        if (TryGetTotalCoins(total)) SetCoinText(CollectedCoinsText.Get(), total);
    }

    const CGameManagerBase* game = CGameManagerBase::Instance;
    // An ended game hides the upgrades before the policy is asked, so this holds for ShowAll and
    // Programmatic as well. Under Programmatic nothing below shows them again; that takes a call
    // of SetUpgradableVisiblity.
    if (game && game->GetIsGameEnded()) {
        ShowUpgradables(false);
        return;
    }
    switch (UpgradablePolicy) {
        case EUpgradablePolicy::Hide: ShowUpgradables(false); break;
        case EUpgradablePolicy::ShowAll: ShowUpgradables(true); break;
        // No game manager counts as no game running, so the upgrades are shown then.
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
    // The flag is stored as well as applied, because Update decides anew each frame. After a call
    // with false, ShowAll still asks for ShowUpgradables(true), but true && false keeps the
    // container hidden.
    MasterUpgradableVisiblity = val;
    ShowUpgradables(val);
}

// MasterUpgradableVisiblity is a gate above all policies: it can hold the container back, but it
// does not show it when the policy says no.
void CGameplayUIBase::ShowUpgradables(bool en) { SetActive(UpgradableUIContainer, en && MasterUpgradableVisiblity); }

// ---- screens ------------------------------------------------------------------------------

void CGameplayUIBase::Init() {
    // Clears only the traces of a finished level, the result panels, the result texts and the
    // fever bar. Which of the main panels is up stays the business of the Enter and Show methods.
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, false);
    SetBothResultTexts({});
    if (FeverModeSlider) FeverModeSlider->SetValue(0.0f);
}

void CGameplayUIBase::EnterMainMenu() {
    // Every panel is set explicitly, not just the one that opens, so the result does not depend on
    // which screen was up before. The other Enter methods follow the same pattern; a new panel has
    // to be added to each of them.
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
    // Refreshes the coin label on entry. With the session count chosen, Update does not write it,
    // so the number of the last run would otherwise stay until the next coin.
    SetCoinCollected();
    if (ShowGoodLuckAnim) PlayAchivementAnim(GoodLuckCaption);
    // The follow routine stops before its particles go. The reference must end up empty too,
    // because InitWinParticles does nothing while it still holds an object.
    win_particles_routine_.Stop();
    CEngineUtil::Destroy(ParticlesWinInstance.Get());
    ParticlesWinInstance = nullptr;
}

void CGameplayUIBase::ShowGamePlayRunModeAddOnUIs(bool val) {
    if (GamePlayPanelRunModeAddOnsVisibility) GamePlayPanelRunModeAddOnsVisibility->SetIsVisibleAtGamePlay(val);
}

void CGameplayUIBase::ShowFailUIs() {
    // The panels are switched before the emoji is tried, so a scene without an effect manager or a
    // main camera still shows its fail screen.
    SetActive(PanalGameEndWithSuccess, false);
    SetActive(PanalGameEndWithFail, true);

    CEffectManager* effects = CEffectManager::Instance;
    engine::Camera* cam = engine::Camera::Main(GetEngine());
    if (!effects || !cam) return;
    const engine::Transform& t = cam->GetTransform();
    // The emoji's place is the camera's position moved along the camera's own up and forward axes,
    // so the two distances hold whichever way the camera looks.
    const engine::Vec3 pos = t.GetPosition() + t.Up() * FailEmojiUDistMeter + t.Forward() * FailEmojiCamDistaceMeter;
    // CreateFailEmoji has already scaled the copy and parented it to the camera. Setting the local
    // scale afterwards replaces its factor, so FailEmojiScale is the final size relative to the
    // camera.
    if (SceneObject* emoji = effects->CreateFailEmoji(pos)) emoji->GetTransform().SetLocalScale(FailEmojiScale);
}

void CGameplayUIBase::ShowWinUIs() {
    InitWinParticles(WinParticlesRelToCam);
    SetActive(PanalGameEndWithSuccess, true);
    SetActive(PanalGameEndWithFail, false);
}

void CGameplayUIBase::ShowWinUIsRunner() {
    // The same panels as ShowWinUIs, without starting the win particles.
    SetActive(PanalGameEndWithSuccess, true);
    SetActive(PanalGameEndWithFail, false);
}

void CGameplayUIBase::ShowWeaponInventory() { SetActive(WeaponInventroy, true); }
void CGameplayUIBase::CloseWeaponInventory() { SetActive(WeaponInventroy, false); }

// ---- win particles --------------------------------------------------------------------------

void CGameplayUIBase::InitWinParticles(bool rel_to_cam) {
    // One set of particles at a time: a second win call keeps the one already playing instead of
    // leaking a copy that nothing refers to.
    if (ParticlesWinInstance) return;
    SceneObject* particles = CloneFromPool(ParticlesWin.Get(), true);
    if (!particles) return;
    // Stored before the routine starts, since the routine reads this reference and ends at once
    // when it is empty.
    ParticlesWinInstance = particles;
    if (rel_to_cam)
        win_particles_routine_ = GetEngine().Get<engine::RoutineRunner>().Start(*this, WinParticlesFollowCamRoutine());
    else particles->GetTransform().SetPosition(ParticlesWinPos);
}

engine::Routine CGameplayUIBase::WinParticlesFollowCamRoutine() {
    const CTickTock stopwatch;
    while (stopwatch.Tock() <= WinParticlesFollowCamSec) {
        // Fetched again each frame, because a screen change may take the particles away between
        // two frames. When the time is up the routine just ends: the particles stay at their last
        // place until a screen method removes them.
        SceneObject* particles = ParticlesWinInstance.Get();
        if (!particles) co_return;
        // A frame without a main camera is only skipped; following goes on when there is one
        // again.
        if (const engine::Camera* cam = engine::Camera::Main(GetEngine())) {
            const engine::Transform& t = cam->GetTransform();
            particles->GetTransform().SetPosition(t.GetPosition() + t.Forward() * WinParticleDistFromCam);
        }
        co_await engine::NextFrame{};
    }
}

void CGameplayUIBase::DestroyWinParticles() {
    win_particles_routine_.Stop();
    // The helper accepts null, so the Enter methods can call this whether or not a win was shown.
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
        // The product is an int64, whose longest text has 20 characters, so 24 are enough. A count
        // of 1000000000 gives 3000000000, which is beyond int32.
        char digits[24];
        // int64: three times a large count must not wrap.
        const auto r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(val) * 3);
        // The tripled amount is written in full while the base values go through the short form:
        // for 1234 the labels read "3702" under the "Win 3X" line and "1.23K". Assigning and
        // appending reuses the label's storage.
        multiplied->text.assign("Win 3X\n");
        multiplied->text.append(digits, r.ptr);
    }
    SetCoinText(TextWinCoinBaseValue.Get(), val);
    SetCoinText(TextLooseCoinBaseValue.Get(), val);
}

void CGameplayUIBase::SetCoinCollected() {
    // Unlike the overload with a value, this one only refreshes the in-game label from its source
    // and leaves this class's CoinCollected alone. When the source is missing, the label keeps its
    // text.
    if (ShowSessionCoinCountInGamePlay) {
        if (CGameManagerBase::Instance)
            SetCoinText(CollectedCoinsText.Get(), CGameManagerBase::Instance->CoinCollected);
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
    // The reference holds a Component, and the counter interface is a separate base, hence the
    // dynamic_cast. It also yields null for an empty reference, so a label without a counter takes
    // the plain path.
    auto* counter = dynamic_cast<ICounterTextAnimation*>(MainMenuTotalCoinsCounter.Get());
    if (!counter) {
        SetCoinText(MainMenuTotalCoins.Get(), val);
        return;
    }
    const int32_t shown = counter->GetCounterTextVal();
    if (val == shown) return;
    counter->AnimateCounterText(shown, val);
    // The target is handed over as the counter's value right after the animation starts, so that a
    // repeated call with the same amount can be recognised above and does not start the animation
    // again.
    counter->SetCounterTextVal(val);
}

void CGameplayUIBase::SetFeverModePercent(float percent) {
    // Callers pass 0..100 and the slider takes 0..1: 75 becomes 0.75.
    if (FeverModeSlider) FeverModeSlider->SetValue(percent * 0.01f);
}

void CGameplayUIBase::SetProgressPercent(float percent, bool is_immediate) {
    // The target is stored in both cases. Without `is_immediate` the progress routine moves the
    // bar towards it; with it the image jumps, and the stored target keeps the routine from moving
    // it away again.
    TargetProgressValuePercent = percent;
    if (is_immediate && ImageProgressFill) ImageProgressFill->SetFillAmount(percent * 0.01f);
}

void CGameplayUIBase::StepProgressFill(float dt) {
    engine::Image* fill = ImageProgressFill.Get();
    if (!fill) return;
    // Works in percent, as the target and the rate do. From 20 towards 50 at a rate of 40 per
    // second, a step of 0.25 s gives min(50, 20 + 10) = 30, a fill of 0.3. With a target of 10 the
    // minimum is 10, so the bar drops in one step.
    const float current = fill->GetFillAmount() * 100.0f;
    if (current == TargetProgressValuePercent) return;
    // Rises at the fixed rate without overshooting; a lower target is taken at once.
    fill->SetFillAmount(std::min(TargetProgressValuePercent, current + ProgressBarFillPercentRate * dt) * 0.01f);
}

engine::Routine CGameplayUIBase::ProgressRoutine() {
    // Runs without an end of its own and idles cheaply once the target is reached. It stops when
    // the object goes inactive, and OnEnable starts it again.
    for (;;) {
        StepProgressFill(engine::Ctx().time.GetDeltaTime());
        co_await engine::NextFrame{};
    }
}

void CGameplayUIBase::SetItemCount(int32_t n) {
    if (!ItemCount) return;
    // Eleven characters is the longest int32, and no terminator is written, so 12 are enough.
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
        // Only the joystick type touches the joystick here; for the other types it keeps the state
        // it had.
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
        // This type changes none of the three widgets, so whatever was visible before stays
        // visible.
        case EStartWidgetType::LeftRighHorizontalDrag: break;
    }
}

void CGameplayUIBase::ApplyMoneyPicture() {
    // A pointer to the chosen name avoids copying it, and null doubles as the sign that no case
    // matched.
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
    // This overload looks the label up on each call and sets it to white, which also undoes a
    // colour left by the coloured overload on the same label.
    if (Text* label = caption->GetComponentInChildren<Text>(true)) {
        label->text = text;
        label->color = engine::Color::White();
    }
    if (IClipAnimation* anim = FindPartOn<IClipAnimation>(caption)) {
        // Stop before Play restarts the clip, so captions that follow quickly each get their whole
        // animation.
        anim->Stop();
        anim->Play();
    }
}

void CGameplayUIBase::PlayAchivementAnim(const std::string& text, engine::Color color) {
    // Text and animation are handled separately: with no label the clip still plays, and with no
    // clip the text still changes.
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
    // The bounds match the seven entries of the table. Counts from 7 up extend the last caption: 8
    // gives "Wonderful+2". The subtraction is done in 64 bits, so it cannot overflow for any
    // int32.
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
    // Written as a negated comparison so that NaN is refused too; `duration_sec <= 0` would let it
    // through. The routine divides its life into fractions of this duration, so it needs a
    // positive one.
    if (!(duration_sec > 0.0f)) {
        engine::Ctx().log.Error("ShowDynamicText: the duration must be positive, got " +
                                engine::NumberText(duration_sec));
        return;
    }
    GetEngine().Get<engine::RoutineRunner>().Start(*this,
                                                   DynamicTextRoutine(text, duration_sec, up_speed_pixel_per_sec));
}

engine::Routine CGameplayUIBase::DynamicTextRoutine(std::string text, float duration_sec,
                                                    float up_speed_pixel_per_sec) {
    // The parameters of this coroutine are values on purpose: it outlives the call that started
    // it, and a reference to the caller's string would dangle after the first wait.
    const CTimeTf fraction(duration_sec, true);
    SceneObject* source = DynamicTextObject.Get();
    SceneObject* spawn = DynamicTextSpawnLocation.Get();
    if (!source || !spawn) co_return;

    const Ref<SceneObject> copy = CloneFromPool(source, true);
    if (!copy) co_return;
    // The copy goes under the template's own parent, so it is laid out and drawn in the same part
    // of the canvas. The label size is copied after this step.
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
    // With two rects the copy is placed in screen terms and later rises. Without them it takes the
    // world position of the spawn object, and a copy that has no rect stays there.
    if (rect && spawn_rect) rect->SetScreenPosition(spawn_rect->GetScreenPosition());
    else copy->GetTransform().SetPosition(spawn->GetTransform().GetPosition());

    while (fraction.GetTf() < 1.0f) {
        // This test has to come first in each turn: `rect` is a plain pointer into the copy and is
        // good only while the copy lives.
        if (!copy) co_return;
        if (rect) {
            // The speed is per second, so the step scales with the frame: 100 pixels per second
            // over 0.02 s moves the text by 2 pixels.
            const float dy = up_speed_pixel_per_sec * engine::Ctx().time.GetDeltaTime();
            rect->SetScreenPosition(rect->GetScreenPosition() + engine::Vec2{0.0f, dy});
        }
        const float tf = fraction.GetTf();
        if (label && tf > DynamicTextFadeStartFraction) {
            // The factor 10 makes the fade last a tenth of the duration: 0.05 past the start
            // fraction gives f = 0.5 and half the alpha. The alpha is worked out from the value
            // read before the loop, not from the current one, or the fade would compound from
            // frame to frame.
            const float f = engine::Clamp01((tf - DynamicTextFadeStartFraction) * 10.0f);
            label->color.a = color.a * (1.0f - f);
        }
        co_await engine::NextFrame{};
    }
    ReturnToPoolForDestruction(copy.Get());
}

void CGameplayUIBase::ShowIndicator(const Ref<SceneObject>& indicator, const char* missing_message) {
    // Showing an indicator that was not assigned is logged, since the caller expects the player to
    // see it.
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
// Logs nothing about a missing indicator, because Awake calls this for every scene, including
// those without one.
void CGameplayUIBase::HideTapAndDragIndicator() { SetActive(TapAndDragIndicator, false); }

void CGameplayUIBase::SetTapAndDragPositions(engine::Vec3 tap_world, engine::Vec3 drag_end_world) {
    if (!TapAndDragIndicator) {
        engine::Ctx().log.Error("TapAndDragIndicator is not assigned!");
        return;
    }
    // Only passes the two points on; it does not make the indicator visible, which
    // ShowTapAndDragIndicator does.
    if (auto* indicator = FindPartOn<ITapAndDragIndicator>(TapAndDragIndicator.Get()))
        indicator->SetDragPositions(tap_world, drag_end_world);
}

void CGameplayUIBase::AskQuestion(const std::string& title, const std::string& question, bool show_ok, bool show_cancel,
                                  bool show_close, int32_t key, IQuestionPanel::ResultDelegate result_delegate) {
    IQuestionPanel* panel = FindPartOn<IQuestionPanel>(QuestionPanelController.Get());
    // Without a panel nobody will answer: `result_delegate` is dropped without being called, so a
    // caller must not wait for its result to go on.
    if (!panel) {
        engine::Ctx().log.Info("no question panel");
        return;
    }
    // The panel object is activated before the question is handed over, so the panel is already
    // live when it fills itself in.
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
    // This is where reward coins reach the saved total. It runs from Credit when a flight lands,
    // and straight from StartRewardCopy when there is nothing to animate.
    if (CUserPersistentData::Instance) CUserPersistentData::Instance->AddCoins(point);
    // The game manager counts a reward only after asking for its flight, so a reward that lands
    // at once refreshes the counter in the next frame.
    GetEngine()
        .Get<engine::TweenManager>()
        .DelayedCall(0.0f,
                     [] {
                         if (Instance) Instance->SetCoinCollected();
                     })
        .SetTarget(*this);
    // the coin icon bounces: every icon of RewardDestinations, or the one of RewardDestination
    bool bounced = false;
    for (const auto& dest : RewardDestinations) {
        if (auto* clip = FindPartOn<IClipAnimation>(dest.Get())) {
            clip->Play();
            bounced = true;
        }
    }
    if (!bounced)
        if (auto* clip = FindPartOn<IClipAnimation>(RewardDestination.Get())) clip->Play();
}

int32_t CGameplayUIBase::OpenCredit(int32_t point) {
    int32_t ticket = next_ticket_++;
    if (next_ticket_ <= 0) next_ticket_ = 1;
    // A reward on its way is an entry here until it is paid, and the ticket is the claim to it.
    // Opening one for 50 coins pays nothing yet; the first Credit with that ticket pays 50, and a
    // later one finds no entry and pays nothing.
    in_flight_.push_back({ticket, point});
    return ticket;
}

void CGameplayUIBase::Credit(int32_t ticket) {
    auto it =
        std::find_if(in_flight_.begin(), in_flight_.end(), [ticket](const InFlight& f) { return f.ticket == ticket; });
    // An unknown ticket is normal, not an error: after a pause has paid everything, the flights
    // still land and arrive here with tickets already used.
    if (it == in_flight_.end()) return;
    // The amount is copied out before the erase, which invalidates the iterator. The entry goes
    // before LandReward runs, so that anything landing sets off sees the reward as paid and may
    // add new entries freely.
    int32_t coins = it->coins;
    in_flight_.erase(it);
    LandReward(coins);
}

void CGameplayUIBase::CreditAllInFlight() {
    // one at a time: landing may start another animation that opens a new ticket
    while (!in_flight_.empty()) Credit(in_flight_.front().ticket);
}

int32_t CGameplayUIBase::CoinsInFlight() const {
    int32_t sum = 0;
    // Coins already promised to the player but not yet part of the saved total.
    for (const InFlight& f : in_flight_) sum += f.coins;
    return sum;
}

// The engine stops this component's routines when its object goes inactive, so the rising and
// scattered rewards would not reach their Credit call. They are paid here instead.
void CGameplayUIBase::OnDisable() { CreditAllInFlight(); }

void CGameplayUIBase::OnApplicationPause(bool paused) {
    // A paused mobile app may be killed without another frame: pay what is in the air now; the
    // flights still land on screen, crediting nothing a second time.
    if (paused) CreditAllInFlight();
}

engine::Vec3 CGameplayUIBase::WorldToScreen(engine::Vec3 world) const {
    // Prefers the controller's own camera, then the main one. With neither, the middle of the
    // screen stands in, (540, 960) on 1080 x 1920, so a reward still appears and gets paid.
    const engine::Camera* cam = Cam ? Cam.Get() : engine::Camera::Main(GetEngine());
    if (cam) return cam->WorldToScreenPoint(world);
    const engine::Screen& screen = engine::Ctx().screen;
    return {screen.width * 0.5f, screen.height * 0.5f, 0.0f};
}

SceneObject* CGameplayUIBase::ClonePooledRewardCopy(SceneObject& source) {
    // The reward texts are no arena's pooled templates, yet every reward takes a copy and hands
    // it back: they get a pool of their own on first use, one that grows, so a copy is reused
    // rather than left behind (or refused as foreign) when it lands.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        MakeGrowingPool(*pool, source, RewardCopyPoolGrowth, RewardCopyPoolGrowth);
    return CloneFromPool(&source, true);
}

void CGameplayUIBase::MakeGrowingPool(CObjectPoolingSystem& pool, SceneObject& source, int32_t count, int32_t growth) {
    // A false answer ends the setup, which makes it cheap to call this before each copy: the
    // growth record is written only along with a newly made pool.
    if (!pool.CreatePool(source, count)) return;
    // A pool made here grows only when its growth is on record; without it the copies beyond
    // the first batch would be plain copies, made and destroyed each time (and a plain copy
    // handed back to the pool is an error).
    SPoolInfo& info = pool.ObjectSource[source.GetInstanceId()];
    info.SourceObject = &source;
    info.InitialPoolCount = count;
    info.IsRepool = true;
    info.RepoolCount = growth;
}

void CGameplayUIBase::ReturnRewardCopy(SceneObject* copy) {
    // Null is accepted because a copy can disappear while it is in the air, and RiseRoutine passes
    // on whatever is left.
    if (!copy) return;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) pool->ReturnObject(copy, true);
    else CEngineUtil::Destroy(copy);
}

SceneObject* CGameplayUIBase::CloneRewardText(engine::Text& source, int32_t point) {
    SceneObject* copy = ClonePooledRewardCopy(source.GetSceneObject());
    if (!copy) return nullptr;
    // Placed beside the template so that it shares its layout. The size is copied afterwards, and
    // the label then reads "+25" for 25 points.
    copy->GetTransform().SetParent(source.GetTransform().GetParent(), false);
    if (auto* rect = copy->GetComponent<engine::RectTransform>())
        if (const auto* src_rect = source.GetSceneObject().GetComponent<engine::RectTransform>())
            rect->SetSize(src_rect->GetSize());
    if (auto* label = copy->GetComponent<engine::Text>()) label->text = "+" + std::to_string(point);
    return copy;
}

std::optional<CGameplayUIBase::SRewardCopy> CGameplayUIBase::StartRewardCopy(const char* caller, engine::Text* source,
                                                                             int32_t point, const char* missing) {
    // An empty result means the reward is settled: refused when negative, or already paid when
    // there is no text to fly. Callers then just return; a Credit or LandReward of their own would
    // be wrong. A result with a value means that the ticket is open and whoever animates the copy
    // has to credit it.
    if (point < 0) {
        engine::Ctx().log.Error(std::string(caller) + ": a negative reward (" + std::to_string(point) +
                                ") is not shown or paid");
        return std::nullopt;
    }
    // A null `missing` marks a caller for whom the absent text is expected, so the reward is paid
    // without a log line.
    if (!source && missing) engine::Ctx().log.Error(std::string(caller) + ": " + missing);
    SceneObject* copy = source ? CloneRewardText(*source, point) : nullptr;
    if (!copy) {
        LandReward(point);
        return std::nullopt;
    }
    // A copy from the pool may still carry the data component of an earlier flight, so it is
    // looked for before one is added, and its values are overwritten.
    CRewardData* data = copy->GetComponent<CRewardData>();
    if (!data) data = &copy->AddComponent<CRewardData>();
    data->Reward = point;
    // Opened only once a copy exists. On the direct path above the coins are paid at once, and an
    // open ticket would have them paid again on the next pause or disable.
    data->CreditTicket = OpenCredit(point);
    return SRewardCopy{copy, data->CreditTicket};
}

void CGameplayUIBase::PlayRewardAudio() {
    // A burst of coins is heard coin by coin, at a rate the ear can count.
    if (RewardEffect.empty() || !CGameSounds::TakeTurn(EGameSound::Reward)) return;
    // The clips take turns: three of them play as 0, 1, 2, 0. The modulo on reading keeps the
    // index in range even if the list has become shorter since the last sound.
    const std::string& clip = RewardEffect[reward_effect_next_ % RewardEffect.size()];
    reward_effect_next_ = (reward_effect_next_ + 1) % RewardEffect.size();
    if (engine::AudioSource* source = mAudioSource.Get()) source->PlayOneShot(clip);
    else engine::Ctx().audio.Play(clip);
}

engine::Vec3 CGameplayUIBase::Spread() {
    // The screen's own generator: where a "+n" text starts is looks, and a reward shown must
    // not change the game's later draws (the waves of a seed).
    const float r1 = static_cast<float>(spread_random_.Range(0, 51));
    const float r2 = static_cast<float>(spread_random_.Range(0, 51));
    return {r1, r2, 0.0f};
}

CLifeController& CGameplayUIBase::ScaleIn(SceneObject& copy, engine::Vec3 start_scale, float life_sec) {
    auto& life = copy.AddComponent<CLifeController>();
    // The end of the scaling life must not remove the copy, because another component or routine
    // carries it on. StartLinearCollectAnim changes this through the returned reference.
    life.DestroyObjectWhenFinished = false;
    life.LifeTimeSec = life_sec;
    life.ScaleTimeSec = 0.35f;
    life.StartScale = start_scale;
    life.EndScale = engine::Vec3::One();
    return life;
}

CObjectJumpTransformer& CGameplayUIBase::FlyToCoinIcon(SceneObject& copy, int32_t ticket) {
    auto& jump = copy.AddComponent<CObjectJumpTransformer>();
    jump.JumpOffset = -1.0f;  // straight, 0.5 s
    jump.DestroyObjectWhenFinished = true;
    jump.TravelTimeSec = 0.5f;
    jump.UseScreenRandom = true;
    // The start is read from the copy's present place, so callers have to position the copy before
    // they call this.
    jump.StartPoint = GetScreenPoint(copy);
    // Without a destination the flight begins and ends at the same point; it still runs its time
    // and credits the coins at the end.
    jump.EndPoint = RewardDestination ? GetScreenPoint(*RewardDestination) : jump.StartPoint;
    // The ticket travels on the copy (its CRewardData), so the callback captures nothing and
    // needs no heap block: every banked coin's flight comes through here.
    if (CRewardData* data = copy.GetComponent<CRewardData>()) data->CreditTicket = ticket;
    jump.LifeTimeNotifier = [](SceneObject& flown) {
        // The data is read at landing and Instance is tested then, so a flight that ends after the
        // controller has gone does nothing.
        const CRewardData* data = flown.GetComponent<CRewardData>();
        if (Instance && data) Instance->Credit(data->CreditTicket);
    };
    return jump;
}

void CGameplayUIBase::StartPointCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                            bool play_reward_sound, float move_decrease_factor) {
    // Without an application controller, as in a tool scene, rewards fly to the coin icon.
    const EMoneyCollectPolicy policy =
        CAppBase::Instance ? CAppBase::Instance->MoneyCollectPolicy : EMoneyCollectPolicy::FlyTowardsToMoneyIcon;
    // "None" credits at once, with nothing to say about a missing text.
    const bool animated = policy != EMoneyCollectPolicy::None;
    const auto started =
        StartRewardCopy("StartPointCollectAnim", animated ? RewardText.Get() : nullptr, point,
                        animated ? "RewardText is not assigned; the reward is credited at once" : nullptr);
    if (!started) return;
    SceneObject* copy = started->Object;
    const int32_t ticket = started->Ticket;
    if (policy == EMoneyCollectPolicy::FlyTowardsToMoneyIcon) {
        // RewardText needs no test here: a started copy was cloned from it.
        ScaleIn(*copy, RewardText->GetTransform().GetLocalScale(), 0.5f);
        SetScreenPoint(*copy, WorldToScreen(postion) + Spread() + engine::Vec3{screen_offset.x, screen_offset.y, 0.0f});
        FlyToCoinIcon(*copy, ticket);
    } else {
        // The other animated policy lets the text rise from the exact point, with no random
        // offset. The life of 1 s is longer than the rise of half a second, so the routine is what
        // ends it.
        ScaleIn(*copy, RewardText->GetTransform().GetLocalScale(), 1.0f);
        SetScreenPoint(*copy, WorldToScreen(postion));
        GetEngine().Get<engine::RoutineRunner>().Start(
            *this, RiseRoutine(engine::Ref<SceneObject>(copy), move_decrease_factor, ticket));
    }
    if (play_reward_sound) PlayRewardAudio();
}

engine::Routine CGameplayUIBase::RiseRoutine(engine::Ref<SceneObject> copy, float move_decrease_factor,
                                             int32_t ticket) {
    if (!copy) co_return;
    const engine::Vec3 first = GetScreenPoint(*copy);
    // The factor divides the screen height, so zero has to be replaced. With 7, a screen 1400
    // pixels high gives a climb of 200 pixels; a larger factor means a shorter climb.
    const float factor = move_decrease_factor != 0.0f ? move_decrease_factor : 7.0f;
    const engine::Vec3 target = first + engine::Vec3::Up() * (static_cast<float>(engine::Ctx().screen.height) / factor);
    const double t0 = engine::Ctx().time.GetTime();
    for (;;) {
        // A copy that vanishes on the way ends the loop, not the routine, so the coins are still
        // credited below.
        if (!copy) break;
        // Doubling the elapsed seconds makes the rise last half a second.
        const float progress = static_cast<float>(engine::Ctx().time.GetTime() - t0) * 2.0f;
        if (progress >= 1.0f) break;
        SetScreenPoint(*copy, LerpVec(first, target, progress));
        co_await engine::NextFrame{};
    }
    Credit(ticket);
    ReturnRewardCopy(copy.Get());
}

void CGameplayUIBase::StartPointCollectAnimVeryImportant(engine::Vec3 postion, int32_t point,
                                                         engine::Vec2 screen_offset) {
    // A negative delay stands for "no pause" and keeps the straight flight. Zero is a real value
    // that selects the hop.
    StartPointCollectAnimVeryImportant(postion, point, screen_offset, -1.0f);
}

void CGameplayUIBase::StartPointCollectAnimVeryImportant(engine::Vec3 postion, int32_t point,
                                                         engine::Vec2 screen_offset, float mid_delay) {
    const auto started =
        StartRewardCopy("StartPointCollectAnimVeryImportant", RewardTextVeryImportant.Get(), point, nullptr);
    if (!started) return;
    SceneObject* copy = started->Object;
    const int32_t ticket = started->Ticket;
    ScaleIn(*copy, RewardTextVeryImportant->GetTransform().GetLocalScale(), 0.5f);
    SetScreenPoint(*copy, WorldToScreen(postion) + Spread() + engine::Vec3{screen_offset.x, screen_offset.y, 0.0f});
    // The flight starts out with the usual settings; the hop changes them on the returned
    // component in the same call.
    CObjectJumpTransformer& jump = FlyToCoinIcon(*copy, ticket);
    if (mid_delay >= 0.0f) {
        jump.JumpOffset = 0.0f;  // hop, pause, then travel
        jump.MidDelay = mid_delay;
        jump.TravelTimeSec = 0.35f;
    }
}

void CGameplayUIBase::StartPointCollectAnimScreenSpace(engine::Vec3 screen_position, int32_t point,
                                                       bool play_reward_sound) {
    const auto started = StartRewardCopy("StartPointCollectAnimScreenSpace", RewardText.Get(), point,
                                         "RewardText is not assigned; credited at once");
    if (!started) return;
    SceneObject* copy = started->Object;
    const int32_t ticket = started->Ticket;
    // The position is already in screen pixels, so no camera is involved. The text grows from
    // nothing rather than from the template's scale.
    ScaleIn(*copy, engine::Vec3::Zero(), 0.5f);
    SetScreenPoint(*copy, screen_position + Spread());
    FlyToCoinIcon(*copy, ticket);
    if (play_reward_sound) PlayRewardAudio();
}

void CGameplayUIBase::StartBonusCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                            bool play_reward_sound) {
    engine::Text* source = BonusText.Get();
    if (!source) {
        engine::Ctx().log.Error("StartBonusCollectAnim: BonusText is not assigned");
        return;
    }
    // Calls CloneRewardText directly and not StartRewardCopy, so no ticket is opened and nothing
    // will be credited.
    SceneObject* copy = CloneRewardText(*source, point);
    if (!copy) return;
    const float r1 = static_cast<float>(CEngineUtil::GetRandomRange(0, 50));
    const float r2 = static_cast<float>(CEngineUtil::GetRandomRange(0, 50));
    SetScreenPoint(*copy, WorldToScreen(postion) + engine::Vec3{r1 + screen_offset.x, r2 + screen_offset.y, 0.0f});
    CLifeController& life = ScaleIn(*copy, engine::Vec3::Zero(), 0.5f);
    // The bonus shows off first, then hops to its own destination; it pays no coins.
    engine::Ref<CGameplayUIBase> self(this);
    // Two stages: when the scale-in life of 0.5 s ends, this adds the jump, starting from wherever
    // the copy is then. ScaleIn leaves the copy alive at the end of its life, which the second
    // stage depends on. `self` turns empty when the controller goes, so a late call does nothing.
    life.LifeTimeNotifier = [self](SceneObject& object) {
        if (!self) return;
        auto& jump = object.AddComponent<CObjectJumpTransformer>();
        jump.JumpOffset = 0.0f;
        jump.TravelTimeSec = 0.35f;
        jump.StartPoint = GetScreenPoint(object);
        jump.EndPoint = self->BonusDestination ? GetScreenPoint(*self->BonusDestination) : jump.StartPoint;
        jump.LifeTimeNotifier = [self](SceneObject&) {
            if (!self) return;
            if (auto* clip = FindPartOn<IClipAnimation>(self->BonusAnimation.Get())) clip->Play();
        };
    };
    if (play_reward_sound) PlayRewardAudio();
}

void CGameplayUIBase::StartLinearCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                             bool play_reward_sound) {
    const auto started = StartRewardCopy("StartLinearCollectAnim", RewardText.Get(), point,
                                         "RewardText is not assigned; credited at once");
    if (!started) return;
    SceneObject* copy = started->Object;
    const int32_t ticket = started->Ticket;
    // The life of 10 s is far longer than the flight of 0.5 s, so its end cannot cut the flight
    // short.
    ScaleIn(*copy, RewardText->GetTransform().GetLocalScale(), 10.0f).DestroyObjectWhenFinished = true;
    SetScreenPoint(*copy, WorldToScreen(postion) + engine::Vec3{screen_offset.x, screen_offset.y, 0.0f});
    auto& flight = copy->AddComponent<CObjectTransformer>();
    flight.TravelTimeSec = 0.5f;
    flight.StartPoint = GetScreenPoint(*copy);
    flight.EndPoint = RewardDestination ? GetScreenPoint(*RewardDestination) : flight.StartPoint;
    engine::Ref<CGameplayUIBase> self(this);
    // Here the ticket is captured by the callback instead of being read from the copy.
    flight.LifeTimeNotifier = [self, ticket](SceneObject&) {
        if (self) self->Credit(ticket);
    };
    if (play_reward_sound) PlayRewardAudio();
}

void CGameplayUIBase::StartScatteredMoneyAnim(engine::Vec3 screen_pos, int32_t point, int32_t icon_count) {
    AnimateCollectRewardMultipleCircleMotion(point, icon_count, screen_pos);
}

void CGameplayUIBase::AnimateCollectRewardMultipleCircleMotion(int32_t reward, int32_t icon_count,
                                                               engine::Vec3 centre) {
    if (reward < 0) {
        engine::Ctx().log.Error("AnimateCollectRewardMultipleCircleMotion: a negative reward (" +
                                std::to_string(reward) + ") is not shown or paid");
        return;
    }
    // Opened before the icons are made, so the amount is owed from here on. Icons are only
    // decoration: with none at all, the routine still runs its time and credits it.
    const int32_t ticket = OpenCredit(reward);
    std::vector<engine::Ref<SceneObject>> icons;
    std::vector<engine::Vec3> points;
    SceneObject* source = CDataContainerManagerBase::Instance
                              ? CDataContainerManagerBase::Instance->TextRewardForAnimatedScatteredMoney.Get()
                              : nullptr;
    const float ring =
        static_cast<float>(engine::Ctx().screen.width) * 0.3f * ScatteredMoneyEffectDistributionMultiplier;
    // Each icon gets its own slice of the circle: 12 icons make slices of 30 degrees, and icon 2
    // lands somewhere between 60 and 90. The test for zero icons avoids a division by zero.
    const int32_t sector = icon_count > 0 ? 360 / icon_count : 0;
    if (!source && icon_count > 0)
        engine::Ctx().log.Error(
            "AnimateCollectRewardMultipleCircleMotion: no TextRewardForAnimatedScatteredMoney in the scene; the reward "
            "is credited without its icons");
    for (int32_t i = 0; i < icon_count && source; ++i) {
        SceneObject* icon = CloneFromPool(source, true);
        // If no more copies can be had, the icons made so far go on alone. Icon and point are
        // added together, so the two lists stay equal in length and share their indices.
        if (!icon) break;
        if (GamePlayPanel) icon->GetTransform().SetParent(GamePlayPanel.Get(), false);
        SetScreenPoint(*icon, centre);
        const float angle =
            CEngineUtil::GetRandomRange(static_cast<float>(sector * i), static_cast<float>(sector * (i + 1)));
        // Between half and the whole ring: a screen 1000 pixels wide with a multiplier of 1 gives
        // a ring of 300 pixels and distances from 150 to 300.
        const float r = CEngineUtil::GetRandomRange(0.5f * ring, ring);
        points.push_back(centre + engine::Quat::AngleAxis(angle, {0, 0, 1}) * engine::Vec3{r, 0, 0});
        icons.emplace_back(icon);
    }
    GetEngine().Get<engine::RoutineRunner>().Start(
        *this, ScatteredMoneyRoutine(std::move(icons), std::move(points), centre, ticket));
}

engine::Routine CGameplayUIBase::ScatteredMoneyRoutine(std::vector<engine::Ref<SceneObject>> icons,
                                                       std::vector<engine::Vec3> points, engine::Vec3 centre,
                                                       int32_t ticket) {
    const auto now = [] { return engine::Ctx().time.GetTime(); };
    // spread into the ring
    const double t0 = now();
    for (float progress = 0.0f; progress < 1.0f;) {
        // The small floor replaces a duration of zero or less, which would otherwise be divided
        // by. The field is read every frame, so a change takes effect in mid-run.
        const float spread =
            DurationToGettingCircleShapeInSeconds > 0.0f ? DurationToGettingCircleShapeInSeconds : 1e-3f;
        progress = static_cast<float>(now() - t0) / spread;
        const float a = engine::Clamp01(AnimatedScatteredMoneyAnimationCurve.Evaluate(progress));
        for (size_t i = 0; i < icons.size(); ++i)
            if (icons[i]) SetScreenPoint(*icons[i], centre + (points[i] - centre) * a);
        co_await engine::NextFrame{};
    }
    co_await engine::WaitSeconds(WaitDurationCircleShapeInSeconds);
    // gather at the coin icon
    const double t1 = now();
    // The icons come from one template, so the first one's scale stands for all. It is taken once,
    // before the shrinking begins; read in the loop, it would shrink its own starting value.
    const engine::Vec3 s0 = !icons.empty() && icons[0] ? icons[0]->GetTransform().GetLocalScale() : engine::Vec3::One();
    for (float progress = 0.0f; progress < 1.0f;) {
        const float gather =
            DurationToReachBonusDestinationInSeconds > 0.0f ? DurationToReachBonusDestinationInSeconds : 1e-3f;
        progress = static_cast<float>(now() - t1) / gather;
        const float p = engine::Clamp01(progress);
        // Looked up each frame, so the icons still arrive if the coin display moves meanwhile.
        // Without one they gather at the centre they came from.
        const engine::Vec3 dest = RewardDestination ? GetScreenPoint(*RewardDestination) : centre;
        for (size_t i = 0; i < icons.size(); ++i) {
            if (!icons[i]) continue;
            SetScreenPoint(*icons[i], LerpVec(points[i], dest, p));
            icons[i]->GetTransform().SetLocalScale(LerpVec(s0, s0 * 0.5f, p));
        }
        co_await engine::NextFrame{};
    }
    for (auto& icon : icons) ReturnToPoolForDestruction(icon.Get());
    Credit(ticket);  // the whole amount once, not per icon
    // The coins land together; each is heard, one after another, at a rate the ear can count.
    const int32_t heard = std::min(static_cast<int32_t>(icons.size()), CGameSounds::RewardBurstMaxCoins);
    for (int32_t i = 0; i < heard; ++i) {
        CGameSounds::PlayRewardCoin(i);
        co_await engine::WaitSecondsRealtime(CGameSounds::RewardBurstCoinIntervalSec);
    }
}

void CGameplayUIBase::StartSpendMoneyAnim(engine::Vec3 target_pos_in_world, int32_t /*point*/, float duration,
                                          float radius) {
    DropMoneyFromRewardDestination(target_pos_in_world, duration, radius);
}

void CGameplayUIBase::DropMoneyFromRewardDestination(engine::Vec3 target_world, float duration, float radius) {
    const engine::Screen& screen = engine::Ctx().screen;
    engine::Vec3 c = RewardDestination ? GetScreenPoint(*RewardDestination) : engine::Vec3{};
    // Moves the start area to the right of the icon by a twentieth of the screen width, 54 pixels
    // on 1080.
    c = c + engine::Vec3::Right() * static_cast<float>(screen.width / 20);
    // `radius` is a share of the screen width, not pixels: 0.1 on 1080 starts the icon up to 108
    // pixels from that point, in a random direction.
    const float r = CEngineUtil::GetRandomRange(0.0f, static_cast<float>(screen.width) * radius);
    const float angle = static_cast<float>(CEngineUtil::GetRandomRange(0, 360));
    const engine::Vec3 start = c + engine::Quat::AngleAxis(angle, {0, 0, 1}) * engine::Vec3{r, 0, 0};
    const engine::Camera* main = engine::Camera::Main(GetEngine());
    // Projected once, so the icon heads for where the target appeared at the start, even if the
    // camera moves. Without a main camera it stays at its start.
    const engine::Vec3 end = main ? main->WorldToScreenPoint(target_world) : start;
    SetCoinCollected();
    SceneObject* source = CDataContainerManagerBase::Instance
                              ? CDataContainerManagerBase::Instance->TextRewardForAnimatedScatteredMoney.Get()
                              : nullptr;
    // One icon flies whatever the amount. It may be null when the scene has no template; the
    // routine runs all the same, because its end notifies the game manager.
    SceneObject* icon = CloneFromPool(source, true);
    GetEngine().Get<engine::RoutineRunner>().Start(
        *this, SpendMoneyRoutine(engine::Ref<SceneObject>(icon), start, end, duration));
}

engine::Routine CGameplayUIBase::SpendMoneyRoutine(engine::Ref<SceneObject> icon, engine::Vec3 start, engine::Vec3 end,
                                                   float duration) {
    if (icon) {
        if (GamePlayPanel) icon->GetTransform().SetParent(GamePlayPanel.Get(), false);
        SetScreenPoint(*icon, start);
    }
    const double t0 = engine::Ctx().time.GetTime();
    for (;;) {
        // A duration of zero or less counts as finished, so the notification follows without a
        // wait and nothing is divided by zero.
        const float progress =
            duration > 0.0f ? static_cast<float>(engine::Ctx().time.GetTime() - t0) / duration : 1.0f;
        if (progress >= 1.0f) break;
        if (icon) SetScreenPoint(*icon, LerpVec(start, end, progress));
        co_await engine::NextFrame{};
    }
    // Called whether or not there was an icon, so logic that waits for the payment to arrive is
    // not held up by a missing picture.
    if (CGameManagerBase::Instance) CGameManagerBase::Instance->CallDelegateForAnimatedSpendMoney();
    if (icon) ReturnToPoolForDestruction(icon.Get());
}

// ---- controls and pooled copies ---------------------------------------------------------------

void CGameplayUIBase::BindControls() {
    // Start calls this once, which keeps each button at one listener. The lambdas capture nothing,
    // as BindClick needs them to convert to plain function pointers. Both restart buttons share
    // one operation, and so do both skip buttons.
    BindClick(TabToPlayButton, [](CAppBase& app) { app.StartPlay(); });
    BindClick(GamePlayRestartButton, [](CAppBase& app) { app.OnRestartClicked(); });
    BindClick(RestartButton, [](CAppBase& app) { app.OnRestartClicked(); });
    BindClick(SkipGamePlay, [](CAppBase& app) { app.PassLevel(); });
    BindClick(SkipButton, [](CAppBase& app) { app.PassLevel(); });
    BindClick(NextLevelButton, [](CAppBase& app) { app.OnNextLevelClicked(); });
}

SceneObject* CGameplayUIBase::CloneFromPool(SceneObject* source, bool active) {
    if (!source) return nullptr;
    // The pool is preferred; without one a plain copy is made and given the same active state, so
    // callers need not know which they got. Null comes back for a null source.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) return CEngineUtil::Clone(source, *pool, active);
    SceneObject& copy = CEngineUtil::Clone(*source);
    copy.SetActive(active);
    return &copy;
}

void CGameplayUIBase::ReturnToPoolForDestruction(SceneObject* object) {
    if (!object) return;
    // The counterpart of CloneFromPool, choosing by the same test: the pool when there is one,
    // plain destruction otherwise.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) CEngineUtil::Destroy(object, *pool);
    else CEngineUtil::Destroy(object);
}
