// The game's canvas template (content/templates/ui.json) through the content loader: every
// reference of the screens controller resolves, each to the object named after its field, and a
// copy in a running scene starts on the expected screen with its buttons pressable by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/scene/SceneFields.h"

namespace uitest {
namespace {

/// Collects the reference fields of a component (list elements under the list's name).
class RefCollector final : public engine::FieldVisitor {
public:
    // One reference as found: the field it sits in, and the target, which is null when the field
    // is unset.
    struct Entry {
        std::string field;
        engine::Object* target;
    };
    std::vector<Entry> refs;

    // Plain values are of no interest here; these overrides let the visitor pass over them.
    void Visit(std::string_view, bool&) override {}
    void Visit(std::string_view, int32_t&) override {}
    void Visit(std::string_view, float&) override {}
    void Visit(std::string_view, std::string&) override {}
    void Visit(std::string_view, engine::Vec2&) override {}
    void Visit(std::string_view, engine::Vec3&) override {}
    void Visit(std::string_view, engine::Color&) override {}
    void Visit(std::string_view, engine::AnimationCurve&) override {}
    void VisitEnum(std::string_view, int64_t&, const engine::EnumNames&) override {}
    void VisitRef(std::string_view name, const engine::RefField& ref) override {
        // List elements arrive without a name, so they take the name of the list they are in. Each
        // of them is then expected to point at an object of that name.
        refs.push_back({name.empty() ? list_ : std::string(name), ref.target});
    }
    bool BeginRecord(std::string_view) override { return true; }
    void EndRecord() override {}
    bool BeginList(std::string_view name, size_t&) override {
        list_ = std::string(name);
        return true;
    }
    void BeginElement(size_t) override {}
    void EndElement() override {}
    // Cleared so that a nameless reference after the list is not filed under it.
    void EndList() override { list_.clear(); }

private:
    std::string list_;
};

/// The object a reference points at (a component's own object).
const engine::SceneObject* ObjectOf(engine::Object* target) {
    // A cast of a null target gives null, so an unset reference falls through to the last return
    // and the caller's assertion reports it.
    if (auto* o = dynamic_cast<engine::SceneObject*>(target)) return o;
    if (auto* c = dynamic_cast<engine::Component*>(target)) return &c->GetSceneObject();
    return nullptr;
}

using CanvasTemplate = UiFixture;

TEST_F(CanvasTemplate, EveryControllerReferenceResolvesToTheObjectNamedAfterItsField) {
    engine::SceneObject& tpl = Template();
    auto* ui = tpl.GetComponent<CProductSpecificGamePlayUI>();
    ASSERT_NE(ui, nullptr);
    RefCollector refs;
    ui->VisitFields(refs);
    // Parts that this canvas does not carry yet; the controller skips them when unassigned.
    const std::vector<std::string> optional = {"QuestionPanelController", "AdTestUIController"};
    // Counts the references really compared. The floor of 40 below keeps the test from passing
    // when the visitor was handed few fields or none.
    int checked = 0;
    for (const auto& r : refs.refs) {
        if (std::find(optional.begin(), optional.end(), r.field) != optional.end()) continue;
        const engine::SceneObject* target = ObjectOf(r.target);
        // Stops the test because the next line follows the pointer; a wrong name only marks a
        // failure, so one run lists all wrong names.
        ASSERT_NE(target, nullptr) << r.field << " is not set";
        EXPECT_EQ(target->GetName(), r.field);
        ++checked;
    }
    EXPECT_GT(checked, 40);

    // This component is not among the visited fields, so its one reference is checked by hand.
    auto* effects = tpl.GetComponent<CEffectManager>();
    ASSERT_NE(effects, nullptr);
    ASSERT_TRUE(effects->FailEmoji);
    EXPECT_EQ(effects->FailEmoji->GetName(), "FailEmoji");
}

TEST_F(CanvasTemplate, ReferencesOfTheCopyPointIntoTheCopy) {
    CProductSpecificGamePlayUI& ui = Ui();
    ASSERT_TRUE(ui.TabToPlayButton);
    // A reference left pointing into the template would still be set and have the right name; only
    // its scene gives it away.
    EXPECT_EQ(&ui.TabToPlayButton->GetScene(), &engine.ActiveScene());
    EXPECT_EQ(ui.TabToPlayButton.Get(), &Obj("TabToPlayButton"));
    ASSERT_TRUE(ui.GamePlayPanelRunModeAddOnsVisibility);
    for (const auto& o : ui.GamePlayPanelRunModeAddOnsVisibility->Objects) {
        ASSERT_TRUE(o);
        EXPECT_EQ(&o->GetScene(), &engine.ActiveScene());
    }
}

TEST_F(CanvasTemplate, ACopyRegistersItselfAndStartsOnTheMainMenuWithTheResultPanelsHidden) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    EXPECT_EQ(CGameplayUIBase::Instance, &ui);
    EXPECT_EQ(CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance, &ui);
    // The controller has several bases, so the interface part may lie at another address; the cast
    // compares like with like.
    EXPECT_EQ(CGameManagerBase::GamePlayScreens, static_cast<IGameManagerScreens*>(&ui));
    EXPECT_TRUE(On("MainMenuPanel"));
    EXPECT_FALSE(On("PanalGameEndWithSuccess"));
    EXPECT_FALSE(On("PanalGameEndWithFail"));
    EXPECT_FALSE(On("RestartPanel"));
    EXPECT_FALSE(On("TapAndDragIndicator"));
}

TEST_F(CanvasTemplate, TheControllerForgetsItselfWhenDestroyed) {
    Ui();
    Step();
    // The object goes at the next step, so the statics are read after it. They outlive the canvas
    // and would otherwise point at a destroyed controller.
    engine.Destroy(&Canvas());
    Step();
    EXPECT_EQ(CGameplayUIBase::Instance, nullptr);
    EXPECT_EQ(CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance, nullptr);
    EXPECT_EQ(CGameManagerBase::GamePlayScreens, nullptr);
    // This one is a callback, so it must be empty rather than null.
    EXPECT_FALSE(CUserPersistentData::RefreshGemTotal);
}

}  // namespace
}  // namespace uitest
