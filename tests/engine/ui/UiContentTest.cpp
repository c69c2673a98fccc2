// A menu authored as content (tests/engine/ui/data): every UI type loads by its field names,
// authored values are held to their ranges, references resolve, and the loaded menu works
// under the pointer and after being copied.
#include <string>

#include "UiTestSupport.h"
#include "engine/content/ContentLoader.h"

namespace uitest {
namespace {

const std::string kDataDir = std::string(SA_SOURCE_DIR) + "/tests/engine/ui/data";

TypeRegistry UiTypes() {
    TypeRegistry r;
    r.Register<RectTransform>();
    r.Register<Canvas>();
    r.Register<CanvasGroup>();
    r.Register<Text>();
    r.Register<Image>();
    r.Register<Button>();
    r.Register<Toggle>();
    r.Register<ToggleGroup>();
    r.Register<Slider>();
    r.Register<Joystick>();
    return r;
}

class UiContent : public UiFixture {
protected:
    void SetUp() override {
        ctx.screen.width = 540;
        ctx.screen.height = 960;
        Scene& scene = engine.CreateActiveScene("menu");
        Status s = loader.LoadSceneFile(engine, scene, "scenes/menu.json");
        ASSERT_TRUE(s.IsOk()) << s.Message();
    }
    template <class T>
    T& Get(const char* name) {
        SceneObject* o = engine.Find(name);
        EXPECT_NE(o, nullptr) << name;
        T* c = o ? o->GetComponent<T>() : nullptr;
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }

    TypeRegistry registry = UiTypes();
    ContentLoader loader{kDataDir, registry};
};

TEST_F(UiContent, AuthoredFieldsLoadHeldToTheirRanges) {
    EXPECT_EQ(Get<Text>("Label").text, "PLAY");
    EXPECT_EQ(Get<Text>("Label").alignment, TextAlignment::MiddleCenter);
    EXPECT_EQ(Get<Image>("Play").sprite, "button_green");
    EXPECT_EQ(Get<Image>("Fill").type, ImageType::Filled);
    EXPECT_FLOAT_EQ(Get<Image>("Fill").GetFillAmount(), 1.0f);  // 1.5 authored
    EXPECT_FLOAT_EQ(Get<Slider>("Volume").GetValue(), 100.0f);  // 140 authored
    EXPECT_EQ(Get<Slider>("Volume").GetFillRect(), &Get<RectTransform>("Fill"));
    EXPECT_FLOAT_EQ(Get<RectTransform>("Fill").GetAnchorMax().x, 1.0f);
    EXPECT_EQ(Get<Joystick>("Stick").mode, JoystickMode::Floating);
    EXPECT_EQ(Get<Canvas>("Canvas").sort_order, 1);
    ExpectRectNear(Get<RectTransform>("Play").GetScreenRect(), {170, 100, 200, 60});
    ui.Layout();
    for (const UiDrawItem& item : ui.DrawList()) {
        if (item.object->GetName() == "Label") {
            EXPECT_FLOAT_EQ(item.alpha, 0.8f);
        }
    }
}

TEST_F(UiContent, LoadedMenuAnswersThePointer) {
    int plays = 0;
    Get<Button>("Play").on_click.AddListener([&] { ++plays; });
    Tap({270, 130});  // on the label, inside the button
    EXPECT_EQ(plays, 1);
    Tap({320, 680});  // the Hard tab
    EXPECT_TRUE(Get<Toggle>("Hard").IsOn());
    EXPECT_FALSE(Get<Toggle>("Easy").IsOn());
    Down({100, 100});
    Move({130, 100});  // 30 screen px = 60 canvas px of a 120 px range
    EXPECT_FLOAT_EQ(Get<Joystick>("Stick").Horizontal(), 0.5f);
    Up();
    EXPECT_TRUE(PressButtonByName(engine, "Easy"));
    EXPECT_TRUE(Get<Toggle>("Easy").IsOn());
    EXPECT_FALSE(Get<Toggle>("Hard").IsOn());
}

TEST_F(UiContent, CopiesPointAtTheirOwnGroupAndFill) {
    SceneObject& menu = *engine.Find("Menu");
    SceneObject& tabs = engine.Instantiate(*engine.Find("Tabs"), &menu);
    SceneObject& volume = engine.Instantiate(*engine.Find("Volume"), &menu);
    Toggle* copy_easy = tabs.GetTransform().Find("Easy")->GetComponent<Toggle>();
    EXPECT_EQ(copy_easy->GetGroup(), tabs.GetComponent<ToggleGroup>());
    EXPECT_EQ(volume.GetComponent<Slider>()->GetFillRect(),
              volume.GetTransform().Find("Fill")->GetComponent<RectTransform>());
    // The copy's group is its own: turning its Hard on leaves the original's Easy on.
    tabs.GetTransform().Find("Hard")->GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_FALSE(copy_easy->IsOn());
    EXPECT_TRUE(Get<Toggle>("Easy").IsOn());
}

}  // namespace
}  // namespace uitest
