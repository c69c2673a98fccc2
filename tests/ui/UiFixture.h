// The screens controller's test bench: a headless engine with the UI system, the game's canvas
// template loaded through the content loader and copied into the scene, and small stand-ins
// for the components the controller talks to (application controller, user data, parts).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CMasterAppConfigurationManager.h"
#include "app/CTabToPlayReceiver.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/context/Context.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/CUserPersistentData.h"
#include "framework/Time.h"
#include "game/Program.h"
#include "services/CFPSCounter.h"
#include "ui/CEffectManager.h"
#include "ui/CEightJoystickStartReceiver.h"
#include "ui/CGameplayUIBase.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "ui/CVisibilityController.h"

namespace uitest {

/// one frame, seconds
constexpr float kDt = 0.02f;

/// Stands in for the application controller: records which operation a control reached.
class ProbeApp : public CAppBase {
    SA_COMPONENT(ProbeApp)
public:
    std::vector<std::string> calls;
    // None of the real controller's set-up or state machine: only the operations under test.
    void Awake() override { Instance = this; }
    void Start() override {}
    void Update() override {}
    void StartPlay() override { calls.push_back("StartPlay"); }
    void OnRestartClicked() override { calls.push_back("OnRestartClicked"); }
    void PassLevel() override { calls.push_back("PassLevel"); }
    void OnNextLevelClicked() override { calls.push_back("OnNextLevelClicked"); }
    void OnNextLevelWithWithMultipliedCoinClicked() override {
        calls.push_back("OnNextLevelWithWithMultipliedCoinClicked");
    }
};

/// The user's coin total without the currency manager behind it.
class FakeUserData : public CUserPersistentData {
    SA_COMPONENT(FakeUserData)
public:
    int32_t total = 0;
    void Awake() override { Instance = this; }
    void Start() override {}
    void Update() override {}
    void Save() override {}
    void AddCoins(int32_t val) override { total += val; }
    int32_t GetTotalCoins() override { return total; }
};

class ClipProbe : public engine::Component, public IClipAnimation {
    SA_COMPONENT(ClipProbe)
public:
    std::vector<std::string> calls;
    void Stop() override { calls.push_back("Stop"); }
    void Play() override { calls.push_back("Play"); }
};

class CounterProbe : public engine::Component, public ICounterTextAnimation {
    SA_COMPONENT(CounterProbe)
public:
    int32_t value = 0;
    std::vector<std::pair<int32_t, int32_t>> animations;
    int32_t GetCounterTextVal() const override { return value; }
    void SetCounterTextVal(int32_t val) override { value = val; }
    void AnimateCounterText(int32_t from, int32_t to) override { animations.emplace_back(from, to); }
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        CTime::GetInstance().Zeroize();
        // The game's own registration, so the template is read with exactly the types the game knows.
        game::RegisterGameComponents(registry);
        loader = std::make_unique<engine::ContentLoader>(SA_SOURCE_DIR "/content", registry);
        engine.CreateActiveScene("test");
    }
    void TearDown() override { ctx.log.RemoveSink(&log); }

    /// The canvas template, loaded on first use.
    engine::SceneObject& Template() {
        const engine::Status status = loader->LoadTemplateFile(engine, "templates/ui.json");
        EXPECT_TRUE(status.IsOk()) << status.Message();
        engine::SceneObject* tpl = engine.TemplateScene().Find("GameplayCanvas");
        EXPECT_NE(tpl, nullptr);
        return *tpl;
    }

    /// A copy of the canvas in the running scene (awoken); its Start comes with the first frame.
    CProductSpecificGamePlayUI& Ui() {
        if (!ui_) {
            // The controller's rules are tested from its constructor defaults; the shipped
            // canvas hides the debug controls and the frame counter, which the scenario tests check.
            if (auto* shipped = Template().GetComponent<CProductSpecificGamePlayUI>()) {
                shipped->ForceProgressBarOff = shipped->ForceGamePlaySkipButtonOff = false;
                shipped->ForceGamePlayRestartButtonOff = shipped->ShowGamePlayLevelTextOff = false;
                shipped->FPSUIPolicy = EFPSUIPolicy::Show;
            }
            canvas_ = &engine.Instantiate(Template());
            ui_ = canvas_->GetComponent<CProductSpecificGamePlayUI>();
        }
        return *ui_;
    }
    engine::SceneObject& Canvas() {
        Ui();
        return *canvas_;
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.Tick(kDt);
    }
    void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }

    /// The object of that name under the canvas copy (it must exist).
    engine::SceneObject& Obj(std::string_view name) {
        engine::SceneObject* o = name == "GameplayCanvas" ? &Canvas() : Canvas().GetTransform().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    bool On(std::string_view name) { return Obj(name).GetActiveSelf(); }
    const std::string& TextOf(std::string_view name) { return Obj(name).GetComponent<engine::Text>()->text; }

    ProbeApp& App() {
        if (!app_) app_ = &engine.ActiveScene().CreateObject("App").AddComponent<ProbeApp>();
        return *app_;
    }
    FakeUserData& UserData() {
        if (!user_) user_ = &engine.ActiveScene().CreateObject("UserData").AddComponent<FakeUserData>();
        return *user_;
    }
    CGameManagerBase& Game() {
        if (!game_) game_ = &engine.ActiveScene().CreateObject("GameManager").AddComponent<CGameManagerBase>();
        return *game_;
    }
    /// An enabled master configuration (before Ui(): the controller reads it when created).
    CMasterAppConfigurationAsset& MasterConfig() {
        if (!master_) {
            master_ = &engine.ActiveScene().CreateObject("Master").AddComponent<CMasterAppConfigurationManager>();
            master_->MasterAppConfiguration.MasterAppConfigurationEnabled = true;
        }
        return master_->MasterAppConfiguration;
    }
    /// A main camera at `pos`, looking along +z.
    engine::Camera& MainCamera(engine::Vec3 pos) {
        engine::SceneObject& o = engine.ActiveScene().CreateObject("MainCamera");
        o.SetTag("MainCamera");
        o.GetTransform().SetPosition(pos);
        return o.AddComponent<engine::Camera>();
    }

    /// objects of the running scene with this name
    int CountNamed(std::string_view name) {
        int n = 0;
        for (const auto& o : engine.ActiveScene().Objects())
            if (o->GetName() == name && !o->IsDestroyPending()) ++n;
        return n;
    }

    // The log sink is declared first so it outlives the engine, which still logs while it is torn down.
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui_system{engine};
    engine::TypeRegistry registry;
    std::unique_ptr<engine::ContentLoader> loader;

private:
    engine::SceneObject* canvas_ = nullptr;
    CProductSpecificGamePlayUI* ui_ = nullptr;
    ProbeApp* app_ = nullptr;
    FakeUserData* user_ = nullptr;
    CGameManagerBase* game_ = nullptr;
    CMasterAppConfigurationManager* master_ = nullptr;
};

}  // namespace uitest
