// CProductSpecificGamePlayUI: the arena HUD's operations, its captions, the hand cursor and the
// multiplied-coins button's binding.
#include "ui/CProductSpecificGamePlayUI.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CGameSounds.h"
#include "app/CSceneManagerBase.h"
#include "engine/context/Context.h"
#include "engine/input/Input.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/Time.h"
#include "ui/ArenaHUD.h"
#include "ui/CSettingsUI.h"
#include "ui/RewardAnimations.h"
#include "ui/Tachometer.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

namespace {
/// floating numbers made when the HUD starts, and how many more a burst of kills adds at once
constexpr int32_t kExperienceTextPoolCount = 24;
constexpr int32_t kExperienceTextPoolGrowth = 16;
}  // namespace

// Two references of this class stay out of the list because code fills them while the game runs:
// RacePositionAnim in Awake and CurrentOffSceenUI in CreateOffScreenUITutorialArrow.
void CProductSpecificGamePlayUI::VisitFields(engine::FieldVisitor& v) {
    CGameplayUIBase::VisitFields(v);
    v("TextRacePositionNumberField", TextRacePositionNumberField);
    v("TextRacePositionNumberSuffixField", TextRacePositionNumberSuffixField);
    v("Hand", Hand);
    v("EnableHand", EnableHand);
    v("OffScreenUITutorialArrow", OffScreenUITutorialArrow);
    v("ExperienceProgressBar", ExperienceProgressBar);
    v("ExperienceText", ExperienceText);
    v("XPTextMergeSec", XPTextMergeSec);
    v("XPTextMergeRadius", XPTextMergeRadius);
    v("MoveableSawLocations", MoveableSawLocations);
    v("ReddeningWarnUI", ReddeningWarnUI);
    v("KillCountUI", KillCountUI);
    v("GameResultUI", GameResultUI);
    v("SettingsButton", SettingsButton);
    v("NextLevelButtonWithAd", NextLevelButtonWithAd);
    v("LoseItObject", LoseItObject);
    v("EndGameBonusMoneyButtonText", EndGameBonusMoneyButtonText);
    v("Tachometer", Tachometer);
    v("LoadingMenu", LoadingMenu);
    v("LoadingProgressFill", LoadingProgressFill);
    v("ShowTouchHintUntilFirstTouch", ShowTouchHintUntilFirstTouch);
    v("TutorialCaption", TutorialCaption);
}

void CProductSpecificGamePlayUI::Awake() {
    // Set before the base step, so anything the base Awake calls already finds this instance. A
    // second HUD that awakes takes both static pointers over without asking.
    ProductSpecificGamePlayUIInstance = this;
    CGameplayUIBase::Awake();
    CProductSpecificApp::MultiplierResultScreen = this;
    if (TextRacePositionNumberField)
        if (engine::SceneObject* parent = TextRacePositionNumberField->GetTransform().GetParent())
            RacePositionAnim = FindComponentImplementing<IClipAnimation>(parent);
}

void CProductSpecificGamePlayUI::Start() {
    CGameplayUIBase::Start();
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    // Without a pooling system the HUD still starts; it only goes without the prepared pool of
    // experience numbers.
    if (!pool) return;
    // The floating numbers of kills come by the dozen in a burst of kills. (The "+n" texts of
    // banked coins are pooled by the base on their first reward.)
    if (ExperienceText) MakeGrowingPool(*pool, *ExperienceText, kExperienceTextPoolCount, kExperienceTextPoolGrowth);
}

void CProductSpecificGamePlayUI::OnDestroy() {
    // Each static is cleared only while it still points here. If a newer HUD has awoken before
    // this one is destroyed, the pointers are already its own and must survive.
    if (ProductSpecificGamePlayUIInstance == this) ProductSpecificGamePlayUIInstance = nullptr;
    if (CProductSpecificApp::MultiplierResultScreen == this) CProductSpecificApp::MultiplierResultScreen = nullptr;
    CGameplayUIBase::OnDestroy();
}

// The listeners look up CAppBase::Instance and the settings component at the moment of the press,
// not while binding, so neither has to exist yet when this runs. A control that is unset or
// carries no Button is skipped.
void CProductSpecificGamePlayUI::BindControls() {
    CGameplayUIBase::BindControls();
    if (NextLevelButtonWithAd)
        if (auto* button = NextLevelButtonWithAd->GetComponent<engine::Button>())
            button->on_click.AddListener([] {
                if (CAppBase::Instance) CAppBase::Instance->OnNextLevelWithWithMultipliedCoinClicked();
            });
    // Declining the multiplied reward goes on with the coins as they are.
    if (LoseItObject)
        if (auto* button = LoseItObject->GetComponent<engine::Button>())
            button->on_click.AddListener([] {
                if (CAppBase::Instance) CAppBase::Instance->OnNextLevelClicked();
            });
    // The menu's gear opens the same settings panel as the HUD's (the panel's controller binds
    // the HUD's gear itself: it is the control the panel hides while it is open).
    if (MainMenuSettings)
        if (auto* button = MainMenuSettings->GetComponent<engine::Button>())
            button->on_click.AddListener([this] {
                if (auto* settings = GetSceneObject().GetComponent<CSettingsUIV2>())
                    settings->ActivateSettingsPanel(true);
            });
}

void CProductSpecificGamePlayUI::EnterMainMenu() {
    CGameplayUIBase::EnterMainMenu();
    ShowArenaName();
}

void CProductSpecificGamePlayUI::EnterMainMenuInstantGameplayMode() {
    CGameplayUIBase::EnterMainMenuInstantGameplayMode();
    ShowArenaName();
}

void CProductSpecificGamePlayUI::ShowArenaName() {
    // The menu says where PLAY leads: the arena the player is in (the scene's readable name).
    CSceneManagerBase* sm = CSceneManagerBase::Instance;
    const std::string name = sm ? sm->GetCurrentSceneHumanReadableName() : std::string();
    // With no scene manager or an empty name, the subtitle keeps the text it already has instead
    // of being blanked.
    if (name.empty() || !MainMenuPanel) return;
    if (engine::SceneObject* subtitle = MainMenuPanel->GetTransform().Find("GameSubtitle"))
        if (auto* text = subtitle->GetComponent<engine::Text>()) text->text = name;
}

void CProductSpecificGamePlayUI::Update() {
    CGameplayUIBase::Update();
    UpdateHand();
    UpdateTouchHint();
    CGameManagerBase* gm = CGameManagerBase::Instance;
    // Passes on every frame after the game has ended with coins in hand, not just on the first, so
    // Init has to bear being called again and again.
    if (!gm || !gm->GetIsGameEnded() || gm->GetCoinCollected() <= 0) return;
    if (CTachometerControllerBase* wheel = Tachometer.Get()) wheel->Init();
}

void CProductSpecificGamePlayUI::LateUpdate() {
    CGameplayUIBase::LateUpdate();
    CGameManagerBase* gm = CGameManagerBase::Instance;
    if (!gm || !gm->GetIsGameEnded()) return;
    if (gm->GetCoinCollected() <= 0) {
        // Nothing to multiply: no wheel, and no video that would pay nothing.
        DisableRewardAdUIs();
        return;
    }
    const CTachometerControllerBase* wheel = Tachometer.Get();
    const CTachometerUIBase* needle = wheel ? wheel->Tachometer.Get() : nullptr;
    // This return also skips the "Win" text below, so both texts freeze together on the section
    // that was chosen.
    if (needle && needle->GetIsPercentSelected()) return;  // taken: the amount stays as it was pressed
    const int32_t amount = GetBonusMoneyAmount();
    // shown_bonus_amount_ starts at -1, and the amount cannot be negative here because the coins
    // are above zero and negative ratings give 0. The first frame of the offer therefore writes
    // the caption, even for a bonus of 0.
    if (engine::Text* caption = EndGameBonusMoneyButtonText.Get()) {
        // Written only on a change: the caption is compared, not rebuilt, every frame.
        if (amount != shown_bonus_amount_ || caption->text.empty()) {
            caption->text = "$" + std::to_string(amount);
            shown_bonus_amount_ = amount;
        }
    }
    if (engine::Text* multiplied = TextWinCointMultiplied.Get()) {
        const float rating = wheel ? wheel->LastSelectedRating : 0.0f;
        // The rfind call with position 0 is a "starts with" test. A text that lacks the "Win "
        // prefix or holds a line break is replaced even when the rating is unchanged, so wording
        // set from elsewhere does not stay on the screen.
        if (rating != shown_rating_ || multiplied->text.rfind("Win ", 0) != 0 ||
            multiplied->text.find('\n') != std::string::npos) {
            multiplied->text = "Win " + FormatRating(rating) + "X";
            shown_rating_ = rating;
        }
    }
}

std::string CProductSpecificGamePlayUI::FormatRating(float rating) {
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // ratings; a plain "rating <= 0" would let NaN through.
    if (!(rating > 0.0f)) return "0";
    const float whole = std::floor(rating);
    if (rating == whole) return std::to_string(static_cast<int64_t>(whole));
    char buffer[32];
    // Ratings with a fraction are rounded to one decimal: 2.5 gives "2.5" and 1.25 has to lose a
    // digit. The multiplication in GetBonusMoneyAmount uses the unrounded rating, so the amount
    // can differ from what the shown text would give.
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(rating));
    return buffer;
}

// Works on the change from HUD down to HUD up. On that frame the hint becomes pending and the hand
// and caption appear; the first touch, or the HUD going away, clears it and hides them. It can
// return only after the HUD has been down and has come up again.
void CProductSpecificGamePlayUI::UpdateTouchHint() {
    if (!ShowTouchHintUntilFirstTouch) return;
    const engine::SceneObject* hud = GamePlayPanel.Get();
    const engine::SceneObject* menu = MainMenuPanel.Get();
    const bool hud_up = hud && hud->GetActiveInHierarchy() && !(menu && menu->GetActiveInHierarchy());
    // Remembered before the two updates below, so a finger already held while the HUD comes up
    // sets and clears the flag within one frame. The flag then equals was_pending and the hint
    // never flashes up.
    const bool was_pending = touch_hint_pending_;
    if (hud_up && !hud_was_up_) touch_hint_pending_ = true;
    hud_was_up_ = hud_up;
    const engine::Input& input = GetEngine().Context().input;
    if (!hud_up || input.GetPointer() || input.GetPointerDown()) touch_hint_pending_ = false;
    // Only the hint's own changes switch the hand, so the game manager's tutorials keep it too.
    if (touch_hint_pending_ == was_pending) return;
    if (touch_hint_pending_) ShowTapAndDragIndicator();
    else HideTapAndDragIndicator();
    CEngineUtil::SetActive(TutorialCaption.Get(), touch_hint_pending_);
}

void CProductSpecificGamePlayUI::ShowLoadingMenu() {
    CEngineUtil::SetActive(LoadingMenu.Get(), true);
    SetLoadingProgressPercent(0.0f);
}

void CProductSpecificGamePlayUI::HideLoadingMenu() { CEngineUtil::SetActive(LoadingMenu.Get(), false); }

void CProductSpecificGamePlayUI::SetLoadingProgressPercent(float percent) {
    // Turns percent into the fill's fraction: 45 becomes 0.45. Nothing is limited at this point,
    // so a percent outside 0 to 100 reaches SetFillAmount as it is.
    if (engine::Image* fill = LoadingProgressFill.Get()) fill->SetFillAmount(percent * 0.01f);
}

int32_t CProductSpecificGamePlayUI::GetBonusMoneyAmount() {
    CGameManagerBase* gm = CGameManagerBase::Instance;
    CTachometerControllerBase* wheel = Tachometer.Get();
    if (!gm || !wheel) return 0;
    float rating = wheel->GetSelectedRating();
    // A rating below zero means the section has no entry and pays nothing. Otherwise the cast
    // drops the fraction: 7 coins at 2.5 make 17.5, which pays 17. LateUpdate shows this same
    // result, so the caption and the method agree.
    if (rating < 0.0f) return 0;
    return static_cast<int32_t>(static_cast<float>(gm->GetCoinCollected()) * rating);
}

void CProductSpecificGamePlayUI::StopTachometer() {
    if (CTachometerControllerBase* wheel = Tachometer.Get()) wheel->StopTachometer();
}

void CProductSpecificGamePlayUI::HideMultiplierWheel() {
    CTachometerControllerBase* wheel = Tachometer.Get();
    if (!wheel) return;
    // The needle's object is switched off on its own as well, so it disappears even when it does
    // not hang under the wheel's object.
    if (CTachometerUIBase* needle = wheel->Tachometer.Get()) needle->GetSceneObject().SetActive(false);
    wheel->GetSceneObject().SetActive(false);
}

void CProductSpecificGamePlayUI::HideNextLevelButtonWithAd() {
    if (NextLevelButtonWithAd) NextLevelButtonWithAd->SetActive(false);
}

void CProductSpecificGamePlayUI::HideLoseItObject() {
    if (LoseItObject) LoseItObject->SetActive(false);
}

void CProductSpecificGamePlayUI::DisableRewardAdUIs() {
    HideMultiplierWheel();
    HideNextLevelButtonWithAd();
    HideLoseItObject();
}

int32_t CProductSpecificGamePlayUI::GetWheelSection() const {
    const CTachometerControllerBase* wheel = Tachometer.Get();
    const CTachometerUIBase* needle = wheel ? wheel->Tachometer.Get() : nullptr;
    // 0 is also the answer when there is no wheel or no needle, so a caller cannot take it as
    // proof that a wheel exists.
    return needle ? needle->GetCurrentValue() : 0;
}

float CProductSpecificGamePlayUI::GetWheelMultiplier() const {
    const CTachometerControllerBase* wheel = Tachometer.Get();
    // Reads the rating the wheel has stored rather than asking for a new one. LateUpdate takes its
    // "Win" text from the same field, so the two match.
    return wheel ? wheel->LastSelectedRating : 0.0f;
}

// ---- the arena HUD -------------------------------------------------------------------------------

void CProductSpecificGamePlayUI::ShowFailUIs() {
    CGameplayUIBase::ShowFailUIs();
    ActivateExperienceProgressBar(false);
}

void CProductSpecificGamePlayUI::FPSUIDisplayPolicyHandler() {
    CGameplayUIBase::FPSUIDisplayPolicyHandler();
    // Only Show and Hide are settled here. Under any other policy the counter stays as the base
    // handler left it.
    if (FPSUIPolicy == EFPSUIPolicy::Show || FPSUIPolicy == EFPSUIPolicy::Hide)
        CEngineUtil::SetActive(FPSCounter.Get(), FPSUIPolicy == EFPSUIPolicy::Show);
}

void CProductSpecificGamePlayUI::UpdateHand() {
    // Leaves before touching the object, so clearing EnableHand during play stops the hand from
    // following the pointer but does not hide it.
    if (!EnableHand || !Hand) return;
    Hand->SetActive(true);
    const engine::Input& input = engine::Ctx().input;
    const engine::Vec2 p = input.GetPointerPosition();
    SetScreenPoint(*Hand, {p.x, p.y, 0.0f});
    const float s = input.GetPointer() ? HandPressedScale : 1.0f;
    Hand->GetTransform().SetLocalScale({s, s, s});
}

void CProductSpecificGamePlayUI::CollectXP(engine::Vec3 /*world_pos*/, int32_t xp_point) {
    CExperincePointCollectedObsArgs args;
    // The arguments live on this stack frame and are passed by address, so an observer has to copy
    // what it needs during Publish and must not keep the pointer. The experience bar is not
    // changed here; it moves only through SetProgressOfExperience and SetLevelOfExperience.
    args.ExperiencePoint = xp_point;
    CGameSounds::PlayPickup();
    CSOA::Publish(CProductSpecificGameSubjects::OnExperiencePointCollected, &args);
}

// Only the number raised last is open for merging. A kill out of its reach raises a new number and
// makes that one the open one, so a later kill back at the first spot no longer joins the first
// number, even if it is still rising.
void CProductSpecificGamePlayUI::CreateXPTextInScreen(engine::Vec3 world_pos, int32_t xp_point) {
    const engine::Vec3 at = WorldToScreen(world_pos);
    const double now = GameNow();
    if (XPTextMergeSec > 0.0f) {
        engine::SceneObject* open = merge_text_.Get();
        const CAddedXPTextUI* rise = open ? open->GetComponent<CAddedXPTextUI>() : nullptr;
        // The radius is scaled by the screen height to pixels: 0.12 on a screen 1000 high reaches
        // 120. A kill 100 pixels away passes, since 10000 is not above 14400; comparing squares
        // saves the square root.
        const float reach = XPTextMergeRadius * static_cast<float>(engine::Ctx().screen.height);
        const float dx = at.x - merge_at_.x, dy = at.y - merge_at_.y;
        // The object comes from a pool, so a reference that is still set does not prove the number
        // is still on show; hence the checks that it is rising and active. The time is measured
        // from when the number was raised, as merging does not renew merge_since_: with a window
        // of 0.3 s, a kill at 0.2 s joins and one at 0.4 s starts a new number.
        if (rise && rise->IsRising() && open->GetActiveInHierarchy() && now - merge_since_ <= XPTextMergeSec &&
            dx * dx + dy * dy <= reach * reach) {
            // A kill of 3 joining an open "5" turns it into "8". Place and start time stay those
            // of the first kill, so a steady stream of kills cannot keep one number open without
            // end or drag it across the screen.
            merge_points_ += xp_point;
            if (auto* label = open->GetComponent<engine::Text>()) label->text = std::to_string(merge_points_);
            return;
        }
    }
    engine::SceneObject* copy = CloneFromPool(ExperienceText.Get(), true);
    if (!copy) return;
    // Parent first, then text and position, and the rise last. A position set under another parent
    // need not hold under the new one, and a pooled copy may still carry the text and place of its
    // previous use when StartRise begins.
    if (GamePlayPanel) copy->GetTransform().SetParent(GamePlayPanel.Get(), false);
    if (auto* label = copy->GetComponent<engine::Text>()) label->text = std::to_string(xp_point);
    SetScreenPoint(*copy, at);
    if (auto* rise = copy->GetComponent<CAddedXPTextUI>()) rise->StartRise();
    merge_text_ = copy;
    merge_at_ = at;
    merge_since_ = now;
    merge_points_ = xp_point;
}

void CProductSpecificGamePlayUI::SetProgressOfExperience(float progress) {
    if (CExperienceProgressBar* bar = ExperienceProgressBar.Get()) bar->SetProgress(progress);
}

void CProductSpecificGamePlayUI::SetLevelOfExperience(int32_t level) {
    if (CExperienceProgressBar* bar = ExperienceProgressBar.Get()) bar->SetLevelText(level);
}

void CProductSpecificGamePlayUI::SetDurationText(int32_t duration_in_seconds) {
    if (CExperienceProgressBar* bar = ExperienceProgressBar.Get()) bar->SetDurationText(duration_in_seconds);
}

void CProductSpecificGamePlayUI::SetEnemyKillCountUI(int32_t count) {
    if (CKillCountUI* counter = KillCountUI.Get()) counter->SetKillCount(count);
}

void CProductSpecificGamePlayUI::SetGameResultUI(int32_t alived_duration_in_seconds, int32_t record_duration_in_seconds,
                                                 int32_t kill_count) {
    if (CGameResultUI* result = GameResultUI.Get())
        result->Set(alived_duration_in_seconds, record_duration_in_seconds, kill_count);
}

// Partner of SetUpgradableVisiblity, which hides the warning the moment the choice opens. The
// check here keeps a later call with true from bringing it back while the choice is still up.
void CProductSpecificGamePlayUI::ActivateReddeningWarnUI(bool is_active) {
    // The level-up choice pauses the run (the heat cannot change under it): the warning would
    // only sit behind its title. It comes back with the next frame of play.
    const bool choice_up = UpgradableUIContainer && UpgradableUIContainer->GetActiveInHierarchy();
    CEngineUtil::SetActive(ReddeningWarnUI.Get(), is_active && !choice_up);
}

void CProductSpecificGamePlayUI::SetUpgradableVisiblity(bool val) {
    CGameplayUIBase::SetUpgradableVisiblity(val);
    // Closing the choice does not show the warning again by itself; that is left to the next
    // ActivateReddeningWarnUI(true).
    if (val) CEngineUtil::SetActive(ReddeningWarnUI.Get(), false);
}

void CProductSpecificGamePlayUI::ActivateExperienceProgressBar(bool is_active) {
    if (CExperienceProgressBar* bar = ExperienceProgressBar.Get()) bar->GetSceneObject().SetActive(is_active);
}

void CProductSpecificGamePlayUI::ActivateSettingsButton(bool is_active) {
    CEngineUtil::SetActive(SettingsButton.Get(), is_active);
}

engine::SceneObject* CProductSpecificGamePlayUI::CreateOffScreenUITutorialArrow() {
    engine::SceneObject* copy = CloneFromPool(OffScreenUITutorialArrow.Get(), true);
    // When no copy can be made, CurrentOffSceenUI still refers to the arrow made before; it is
    // replaced only once a new copy exists.
    if (!copy) return nullptr;
    CurrentOffSceenUI = copy->GetComponent<COffScreenUIV2>();
    if (GamePlayPanel) copy->GetTransform().SetParent(GamePlayPanel.Get(), false);
    // A reused copy may keep the offset of its last use, so the local position is zeroed, and for
    // a RectTransform the anchored position too, because that one is measured from the anchors.
    copy->GetTransform().SetLocalPosition({0, 0, 0});
    if (auto* rect = copy->GetComponent<engine::RectTransform>()) rect->SetAnchoredPosition({0, 0});
    return copy;
}

// ---- captions ------------------------------------------------------------------------------------

void CProductSpecificGamePlayUI::ShowWeaponHitAchivement(int32_t successive_hit_count) {
    // The count is the index into the table, and the range check keeps it inside the four entries.
    // Higher counts extend the last caption: 5 gives "Amazing Strike+2".
    static constexpr const char* kCaptions[] = {"", "Nice Strike", "Great Strike", "Amazing Strike"};
    if (successive_hit_count >= 0 && successive_hit_count <= 3) PlayWeaponHitAnim(kCaptions[successive_hit_count]);
    else PlayWeaponHitAnim("Amazing Strike+" + std::to_string(successive_hit_count - 3));
}

void CProductSpecificGamePlayUI::ShowHitAchivement(int32_t successive_hit_count) {
    static constexpr const char* kCaptions[] = {"", "", "Great Hit", "Perfect Hit", "Awesome Hit"};
    // The same scheme with one more entry, so the tail starts after 4: a count of 6 gives "Awesome
    // Hit+2". The limit and the subtracted number must change together with the table.
    if (successive_hit_count >= 0 && successive_hit_count <= 4) PlayAchivementAnim(kCaptions[successive_hit_count]);
    else PlayAchivementAnim("Awesome Hit+" + std::to_string(successive_hit_count - 4));
}

void CProductSpecificGamePlayUI::SetRacePosition(int32_t pos) {
    if (TextRacePositionNumberField) TextRacePositionNumberField->text = std::to_string(pos);
    if (TextRacePositionNumberSuffixField) {
        const char* suffix = pos == 1 ? "st" : pos == 2 ? "nd" : pos == 3 ? "rd" : "th";
        std::string text = std::string(suffix) + RacePositionSuffixTail;
        // toupper is defined only for values of unsigned char and EOF, so the cast is needed where
        // plain char is signed. Position 2 turns "nd place" into "ND PLACE".
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        TextRacePositionNumberSuffixField->text = std::move(text);
    }
    // The reference is held as a plain component, so the clip interface has to be asked for by a
    // cast, which gives null when Awake found none. Stop before Play makes the clip start over if
    // the previous change is still being animated.
    if (auto* anim = dynamic_cast<IClipAnimation*>(RacePositionAnim.Get())) {
        anim->Stop();
        anim->Play();
    }
}
