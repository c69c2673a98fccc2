// The UI tests' fixture: an engine with a UiSystem, a canvas, helpers that place elements at
// screen rects, and frames that feed pointer events through the engine's event pump.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"

namespace uitest {

using namespace engine;

inline void ExpectRectNear(const Rect& got, const Rect& want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.width, want.width, eps);
    EXPECT_NEAR(got.height, want.height, eps);
}

class UiFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    UiFixture() {
        ctx.screen.width = 1080;
        ctx.screen.height = 1920;
        engine.CreateActiveScene("ui");
    }

    SceneObject& MakeCanvas(const std::string& name = "Canvas", int sort_order = 0) {
        SceneObject& o = engine.ActiveScene().CreateObject(name);
        o.AddComponent<RectTransform>();
        o.AddComponent<Canvas>().sort_order = sort_order;
        return o;
    }

    /// An element whose rect is `r` in its parent's canvas pixels (bottom-left anchors and pivot).
    SceneObject& MakeRect(const std::string& name, SceneObject& parent, Rect r) {
        SceneObject& o = engine.ActiveScene().CreateObject(name, &parent);
        auto& rt = o.AddComponent<RectTransform>();
        rt.SetAnchors({0, 0}, {0, 0});
        rt.SetPivot({0, 0});
        rt.SetAnchoredPosition(r.Min());
        rt.SetSizeDelta(r.Size());
        return o;
    }

    SceneObject& MakeImage(const std::string& name, SceneObject& parent, Rect r) {
        SceneObject& o = MakeRect(name, parent, r);
        o.AddComponent<Image>();
        return o;
    }

    /// A button (with its Image) that counts its clicks into `clicks`.
    Button& MakeButton(const std::string& name, SceneObject& parent, Rect r, int* clicks = nullptr) {
        SceneObject& o = MakeImage(name, parent, r);
        auto& b = o.AddComponent<Button>();
        if (clicks) b.on_click.AddListener([clicks] { ++*clicks; });
        return b;
    }

    /// One frame; `events` run where the platform would feed input.
    void Frame(std::function<void(Input&)> events = {}) {
        engine.SetEventPump(std::move(events));
        engine.Tick(kDt);
        engine.SetEventPump(nullptr);
    }
    void Down(Vec2 p) {
        Frame([p](Input& in) { in.PointerDown(p); });
    }
    void Move(Vec2 p) {
        Frame([p](Input& in) { in.PointerMove(p); });
    }
    void Up() {
        Frame([](Input& in) { in.PointerUp(); });
    }
    void UpAt(Vec2 p) {
        Frame([p](Input& in) {
            in.PointerMove(p);
            in.PointerUp();
        });
    }
    void Tap(Vec2 p) {
        Down(p);
        Up();
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    UiSystem ui{engine};
};

}  // namespace uitest
