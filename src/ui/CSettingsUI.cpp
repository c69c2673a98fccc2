// Settings panels and the question dialog.
#include "ui/CSettingsUI.h"

#include "app/CGameManagerBase.h"
#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Selectables.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"
#include "framework/CUserPersistentData.h"
#include "services/CAdsManager.h"
#include "services/CAnalyticsManager.h"
#include "services/CAnalyticsScreenNames.h"
#include "services/CAppReview.h"
#include "services/CVibrationManager.h"

namespace {

void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

// Keeps exactly one picture of the pair visible when both are set; either may be missing.
void ShowIcons(engine::Image* on_icon, engine::Image* off_icon, bool on) {
    if (on_icon) on_icon->GetSceneObject().SetActive(on);
    if (off_icon) off_icon->GetSceneObject().SetActive(!on);
}

// Both settings classes go through this function, so they share one stored key and one audio
// state. The key holds 1 for sound on, the reverse sense of the vibration key below.
void ApplySound(bool on) {
    engine::Ctx().audio.SetListenerPaused(!on);
    CPrefKeyManager::SetKeyVal(CSettingsUIV2::SoundFxKey, on ? 1 : 0);
}

void ApplyVibration(bool on) {
    // Stored with the sense turned round: 1 means vibration is off. The choice is saved even when
    // no vibration manager exists to take it.
    CPrefKeyManager::SetKeyVal(CSettingsUIV2::VibrationOffKey, on ? 0 : 1);
    if (CVibrationManager::Instance) CVibrationManager::Instance->VibrationOff = !on;
}

bool StoredVibrationOn() {
    int32_t off = 0;
    CPrefKeyManager::GetKeyVal(CSettingsUIV2::VibrationOffKey, off, 0);
    // Only a stored 1 counts as off. With no stored value the default 0 remains, so vibration is
    // on in a first run.
    return off != 1;
}

void LogSettingsVisit() {
    if (CAnalyticsManager* a = CAnalyticsManager::AnalyticsManagerInstance)
        a->LogScreenVisit(CAnalyticsScreenNames::SettingsScreenName, CAnalyticsScreenNames::MainMenuScreenName);
}

void Publish(int key) {
    CObserverArgs args;
    CSOA::Publish(key, &args);
}

}  // namespace

// --- CSettingsUIV2 ---

void CSettingsUIV2::VisitFields(engine::FieldVisitor& v) {
    v("SettingsPanel", SettingsPanel);
    v("VolumeActiveIcon", VolumeActiveIcon);
    v("VolemanPassiveIcon", VolemanPassiveIcon);
    v("VibrationActiveIcon", VibrationActiveIcon);
    v("VibrationPassiveIcon", VibrationPassiveIcon);
    v("SettingsPanelCloseButton", SettingsPanelCloseButton);
}

void CSettingsUIV2::Start() {
    BindButtons();
    // Puts the panel and its opening button into their closed state. It also publishes
    // OnSettingsPanelClosed, so observers can receive a close at startup that no open came before.
    ActivateSettingsPanel(false);
    // Through the click operations on purpose: the stored values are written back unchanged,
    // so a first run stores both keys. The stored choice decides when there is one: the
    // application applies it to the audio at its own start, which may come after this one.
    int32_t sound = engine::Ctx().audio.IsListenerPaused() ? 0 : 1;
    // The current audio state serves as the default. With the listener running and nothing stored,
    // sound stays 1; a stored 0 replaces it, and the next line then pauses the audio and shows the
    // passive icon.
    CPrefKeyManager::GetKeyVal(SoundFxKey, sound, sound);
    OnSoundButtonClicked(sound != 0);
    OnVibrationButtonClicked(StoredVibrationOn());
}

// Buttons are bound in code in this engine: the closed-state control itself opens the panel;
// under the panel "SettingsCloseButton" closes it, and the buttons named "SoundOnButton" /
// "SoundOffButton" and "VibrationOnButton" / "VibrationOffButton" (the switches' two looks)
// switch to the other state.
void CSettingsUIV2::BindButtons() {
    // Looks a button up by name under the panel and quietly skips it when the panel, the named
    // object or its Button is missing. A renamed object therefore loses its action without any
    // error.
    auto bind = [](engine::SceneObject* root, std::string_view name, std::function<void()> fn) {
        if (!root) return;
        engine::SceneObject* o = root->GetTransform().Find(name);
        if (!o) return;
        if (auto* b = o->GetComponent<engine::Button>()) b->on_click.AddListener(std::move(fn));
    };
    engine::SceneObject* panel = SettingsPanel.Get();
    if (auto* b = SettingsPanelCloseButton ? SettingsPanelCloseButton->GetComponent<engine::Button>() : nullptr)
        b->on_click.AddListener([this] { ActivateSettingsPanel(true); });
    bind(panel, "SettingsCloseButton", [this] { ActivateSettingsPanel(false); });
    // the visible icon is the current state: pressing it switches to the other
    bind(panel, "SoundOnButton", [this] { OnSoundButtonClicked(false); });
    bind(panel, "SoundOffButton", [this] { OnSoundButtonClicked(true); });
    bind(panel, "VibrationOnButton", [this] { OnVibrationButtonClicked(false); });
    bind(panel, "VibrationOffButton", [this] { OnVibrationButtonClicked(true); });
}

// Shows the panel and its opening button in opposition, so one of them is always the way to the
// other. There is no check for the present state: calling it twice with the same value logs or
// publishes twice.
void CSettingsUIV2::ActivateSettingsPanel(bool is_active) {
    SetActive(SettingsPanel.Get(), is_active);
    SetActive(SettingsPanelCloseButton.Get(), !is_active);
    if (is_active) {
        LogSettingsVisit();
        Publish(CProductSpecificGameSubjects::OnSettingsPanelOpened);
    } else {
        Publish(CProductSpecificGameSubjects::OnSettingsPanelClosed);
    }
}

// Takes the state wanted, not the one before, so Start can use it to apply a stored choice and the
// buttons to switch. Icons, audio and stored key change together here.
void CSettingsUIV2::OnSoundButtonClicked(bool is_active) {
    ShowIcons(VolumeActiveIcon.Get(), VolemanPassiveIcon.Get(), is_active);
    ApplySound(is_active);
}

void CSettingsUIV2::OnVibrationButtonClicked(bool is_active) {
    ShowIcons(VibrationActiveIcon.Get(), VibrationPassiveIcon.Get(), is_active);
    ApplyVibration(is_active);
}

// --- CSettingsUI ---

void CSettingsUI::VisitFields(engine::FieldVisitor& v) {
    // UserPersistentData is not listed, since Start takes it from the game manager.
    v("SettingsUI", SettingsUI);
    v("SoundButtonText", SoundButtonText);
    v("VibrationButtonText", VibrationButtonText);
    v("SoundToggleButton", SoundToggleButton);
    v("VibrationToggleButton", VibrationToggleButton);
    v("RateMyApp", RateMyApp);
    v("AdsToggle", AdsToggle);
    v("BackgroundImage", BackgroundImage);
}

void CSettingsUI::Awake() { Instance = this; }

void CSettingsUI::OnDestroy() {
    // Cleared only by the current holder, so a newer instance that has taken over in its Awake
    // keeps its place.
    if (Instance == this) Instance = nullptr;
}

void CSettingsUI::Start() {
    // Fetched once. If there is no game manager at this moment the reference is not filled here,
    // and ResetCoins and AddCoins return without doing anything when it is empty.
    if (CGameManagerBase* gm = CGameManagerBase::Instance) UserPersistentData = gm->UserPersistentData;
    RefreshCaptions();
    // Without notify: showing the state is not a change of it.
    if (SoundToggleButton) SoundToggleButton->SetIsOnWithoutNotify(!engine::Ctx().audio.IsListenerPaused());
    if (VibrationToggleButton) VibrationToggleButton->SetIsOnWithoutNotify(StoredVibrationOn());
    int32_t ads_off = 0;
    CPrefKeyManager::GetKeyVal("AdsOff", ads_off, 0);
    // Only a stored 1 changes this toggle; otherwise it keeps the state it already has.
    if (AdsToggle && ads_off == 1) AdsToggle->SetIsOnWithoutNotify(false);
    // The listeners come after the initial states are set, and they ignore the value handed to
    // them: the sound and vibration handlers read the toggle itself, while the ads handler goes by
    // the stored key.
    if (SoundToggleButton) SoundToggleButton->on_value_changed.AddListener([this](bool) { SoundToggle(); });
    if (VibrationToggleButton) VibrationToggleButton->on_value_changed.AddListener([this](bool) { VibrationToggle(); });
    if (AdsToggle) AdsToggle->on_value_changed.AddListener([this](bool) { AdsToggleButton(); });
    if (RateMyApp) RateMyApp->on_value_changed.AddListener([this](bool) { ReviewApp(); });
}

void CSettingsUI::RefreshCaptions() {
    // The captions are read from the live audio and vibration state, not from the stored keys, so
    // callers must apply a change before refreshing. Without a vibration manager the text is
    // "Vibrations On".
    if (SoundButtonText) SoundButtonText->text = engine::Ctx().audio.IsListenerPaused() ? "Sound Off" : "Sound On";
    if (VibrationButtonText) {
        bool off = CVibrationManager::Instance && CVibrationManager::Instance->VibrationOff;
        VibrationButtonText->text = off ? "Vibrations Off" : "Vibrations On";
    }
}

void CSettingsUI::SoundToggle() {
    // A missing toggle counts as off, so calling this without one pauses the sound and stores that
    // choice.
    ApplySound(SoundToggleButton && SoundToggleButton->IsOn());
    RefreshCaptions();
}

void CSettingsUI::VibrationToggle() {
    ApplyVibration(VibrationToggleButton && VibrationToggleButton->IsOn());
    RefreshCaptions();
}

void CSettingsUI::AdsToggleButton() {
    int32_t ads_off = 0;
    CPrefKeyManager::GetKeyVal("AdsOff", ads_off, 0);
    // Flips the stored value rather than reading the toggle: a stored 0 becomes 1 and AdsEnabled
    // turns false, and the next call reverses both.
    bool turn_off = ads_off == 0;
    CPrefKeyManager::SetKeyVal("AdsOff", turn_off ? 1 : 0);
    if (CAdsManager::Instance) CAdsManager::Instance->AdsEnabled = !turn_off;
}

void CSettingsUI::ReviewApp() {
    // Asks only when the toggle has been switched on; switching it back off does nothing.
    if (RateMyApp && RateMyApp->IsOn() && CAppReview::Instance) CAppReview::Instance->AskForReview();
}

void CSettingsUI::ShowHideSettingsUI(bool show) {
    SetActive(SettingsUI.Get(), show);
    if (show) LogSettingsVisit();
}

void CSettingsUI::ResetCoins() {
    CUserPersistentData* data = UserPersistentData.Get();
    if (!data) return;
    // Empties the balance by spending all of it, then saves at once so that the change does not
    // wait for some later save.
    data->SpendCoins(data->GetTotalCoins());
    data->Save();
}

void CSettingsUI::ResetProgress() {
    if (CUserPersistentData* data = UserPersistentData.Get()) data->Reset();
    // Has to follow Reset: the Save inside ResetCoins then writes the data with the reset already
    // in it.
    ResetCoins();
}

void CSettingsUI::AddCoins(int32_t count) {
    CUserPersistentData* data = UserPersistentData.Get();
    if (!data) return;
    data->AddCoins(count);
    data->Save();
}

// Removes the sound, vibration and "AdsOff" keys along with all other preferences. The audio
// listener and the managers' flags are not touched, so the running session keeps its present
// settings.
void CSettingsUI::DeleteAllKeys() { engine::Ctx().prefs->DeleteAll(); }

// --- CQuestionPanelController ---

void CQuestionPanelController::VisitFields(engine::FieldVisitor& v) {
    v("OkButton", OkButton);
    v("CancelButton", CancelButton);
    v("CloseButton", CloseButton);
    v("Title", Title);
    v("Message", Message);
}

void CQuestionPanelController::Awake() { Instance = this; }

void CQuestionPanelController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void CQuestionPanelController::Start() {
    // One binding is enough for all questions, as AskQuestion only changes which of these buttons
    // are shown.
    if (OkButton) OkButton->on_click.AddListener([this] { OnOkPressed(); });
    if (CancelButton) CancelButton->on_click.AddListener([this] { OnCancelPressed(); });
    if (CloseButton) CloseButton->on_click.AddListener([this] { OnClosePressed(); });
}

void CQuestionPanelController::AskQuestion(const std::string& title, const std::string& question, bool show_ok,
                                           bool show_cancel, bool show_close, int32_t key,
                                           ResultDelegate result_delegate) {
    // While AnswerWaiting holds, a new question is dropped whole: neither its texts nor its key
    // and callback are taken, and its callback will not be called.
    if (AnswerWaiting) return;
    if (Title) Title->text = title;
    if (Message) Message->text = question;
    if (OkButton) OkButton->GetSceneObject().SetActive(show_ok);
    if (CancelButton) CancelButton->GetSceneObject().SetActive(show_cancel);
    if (CloseButton) CloseButton->GetSceneObject().SetActive(show_close);
    // The key is handed back to the callback in Answer, so one callback can serve several
    // questions and tell them apart.
    Key = key;
    Result = std::move(result_delegate);
}

void CQuestionPanelController::Answer(EQuestionPanelButtonPressStatus status) {
    last_status_ = status;
    // take the callback first: it may ask the next question
    ResultDelegate cb = std::move(Result);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly;
    // otherwise a second answer might call the old callback again.
    Result = nullptr;
    // The callback learns only whether OK was pressed; cancel and close both arrive as false. The
    // exact button is kept in last_status_, which is set before this call.
    if (cb) cb(Key, status == EQuestionPanelButtonPressStatus::OkPressed);
    CloseQuestionPanel();
}

void CQuestionPanelController::CloseQuestionPanel() { GetSceneObject().SetActive(false); }
