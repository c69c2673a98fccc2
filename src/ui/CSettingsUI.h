// The player's settings: the in-level panel CSettingsUIV2 (opening it pauses the arena through
// the bus), the older settings screen CSettingsUI with captions, ads switch, review request and
// resets, and the modal question dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Reflect.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "ui/IGameplayUIParts.h"

namespace engine {
// Declares the components a player uses to change settings and to answer a modal question. The two
// settings classes declare the same pair of key strings, so both screens name a setting alike. The
// question panel works by callback: AskQuestion takes a key and a delegate, each button handler
// turns its press into a status for Answer, and the status can be read afterwards through
// LastStatus. CSettingsUI and the question panel each expose a static Instance pointer that starts
// out null.
class Image;
class Text;
class Toggle;
class Button;
class SceneObject;
}  // namespace engine
class CUserPersistentData;

class CSettingsUIV2 : public engine::Component {
    SA_COMPONENT(CSettingsUIV2)
public:
    // Must stay equal to the literal in CSettingsUI below, because nothing but the matching text
    // ties the two declarations together.
    static constexpr std::string_view SoundFxKey = "SoundFx";
    static constexpr std::string_view VibrationOffKey = "VibrationOff";

    engine::Ref<engine::SceneObject> SettingsPanel;
    engine::Ref<engine::Image> VolumeActiveIcon;
    engine::Ref<engine::Image> VolemanPassiveIcon;
    engine::Ref<engine::Image> VibrationActiveIcon;
    engine::Ref<engine::Image> VibrationPassiveIcon;
    /// the control visible while the panel is closed (the HUD's settings button)
    engine::Ref<engine::SceneObject> SettingsPanelCloseButton;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;

    void ActivateSettingsPanel(bool is_active);
    // The state arrives as an argument, whereas CSettingsUI::SoundToggle takes none and has to
    // find it elsewhere.
    void OnSoundButtonClicked(bool is_active);
    void OnVibrationButtonClicked(bool is_active);

private:
    void BindButtons();
};

class CSettingsUI : public engine::Component {
    SA_COMPONENT(CSettingsUI)
public:
    static constexpr std::string_view SoundFxKey = "SoundFx";
    static constexpr std::string_view VibrationOffKey = "VibrationOff";
    // An inline static needs no definition in a .cpp file and is one pointer for the whole
    // program. It is null until something assigns it, so test it before use.
    static inline CSettingsUI* Instance = nullptr;

    engine::Ref<engine::SceneObject> SettingsUI;
    engine::Ref<engine::Text> SoundButtonText;
    engine::Ref<engine::Text> VibrationButtonText;
    engine::Ref<engine::Toggle> SoundToggleButton;
    engine::Ref<engine::Toggle> VibrationToggleButton;
    engine::Ref<engine::Toggle> RateMyApp;
    engine::Ref<engine::Toggle> AdsToggle;
    engine::Ref<engine::Image> BackgroundImage;
    engine::Ref<CUserPersistentData> UserPersistentData;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowHideSettingsUI(bool show);
    void SoundToggle();
    void VibrationToggle();
    void AdsToggleButton();
    void ReviewApp();
    void ResetProgress();
    void ResetCoins();
    void AddCoins(int32_t count);
    void DeleteAllKeys();
    // The view points at a string literal, so it stays valid for the whole run.
    std::string_view GetSoundFxKey() const { return SoundFxKey; }
    std::string_view GetVibrationOffKey() const { return VibrationOffKey; }

private:
    void RefreshCaptions();
};

// An enumerator added here needs its own pair in SA_ENUM_NAMES at the end of the file to have a
// name.
enum class EQuestionPanelButtonPressStatus : int32_t { ClosePressed = 0, CancelPressed = 1, OkPressed = 2 };

class CQuestionPanelController : public engine::Component, public IQuestionPanel {
    SA_COMPONENT(CQuestionPanelController)
public:
    static inline CQuestionPanelController* Instance = nullptr;

    engine::Ref<engine::Button> OkButton;
    engine::Ref<engine::Button> CancelButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<engine::Text> Title;
    engine::Ref<engine::Text> Message;
    // A bool cannot carry three statuses, so a caller that must tell Cancel from Close reads
    // LastStatus as well.
    ResultDelegate Result;  // the caller's callback(key, accepted)
    /// while true new questions are ignored
    bool AnswerWaiting = false;
    // Goes back to the delegate as its first argument, so one delegate can serve several
    // questions.
    int32_t Key = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Returns nothing, so a caller whose question is ignored is not told. The three flags are
    // adjacent bools: swapping them still compiles.
    void AskQuestion(const std::string& title, const std::string& question, bool show_ok, bool show_cancel,
                     bool show_close, int32_t key, ResultDelegate result_delegate) override;
    /// the status the last answer carried (for the three-way callers)
    EQuestionPanelButtonPressStatus LastStatus() const { return last_status_; }
    void OnOkPressed() { Answer(EQuestionPanelButtonPressStatus::OkPressed); }
    void OnCancelPressed() { Answer(EQuestionPanelButtonPressStatus::CancelPressed); }
    void OnClosePressed() { Answer(EQuestionPanelButtonPressStatus::ClosePressed); }
    void CloseQuestionPanel();

private:
    void Answer(EQuestionPanelButtonPressStatus status);
    // Before the first answer this reads the same as a press on Close.
    EQuestionPanelButtonPressStatus last_status_ = EQuestionPanelButtonPressStatus::ClosePressed;
};

SA_ENUM_NAMES(EQuestionPanelButtonPressStatus, {EQuestionPanelButtonPressStatus::ClosePressed, "ClosePressed"},
              {EQuestionPanelButtonPressStatus::CancelPressed, "CancelPressed"},
              {EQuestionPanelButtonPressStatus::OkPressed, "OkPressed"});
