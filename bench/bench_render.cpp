// Frame time of the renderer offscreen at 720x1280 (Mesa's software GL) with 100, 1,000 and
// 5,000 zombies on an arena floor under a saw, blob shadows and a HUD: the whole frame with
// the GL finished; the wall time of the Render call (with llvmpipe it includes the vertex
// shading the driver does inside the draw calls); and the renderer's own CPU time apart from
// the GL (collecting objects, filling the instance and UI streams).
// Draw calls and GL state changes per frame are counters (they must not grow with the count).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace {

using namespace engine;

MeshRenderer& AddMesh(Scene& scene, const char* name, MeshKind kind, Vec3 at, Vec3 scale, Color base,
                      const char* material = "Lit") {
    SceneObject& o = scene.CreateObject(name);
    o.GetTransform().SetPosition(at);
    o.GetTransform().SetLocalScale(scale);
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = kind;
    r.base_color = base;
    r.material = material;
    return r;
}

void BuildArena(Engine& engine, int zombies) {
    Scene& scene = engine.ActiveScene();
    SceneObject& cam = scene.CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.GetTransform().SetPosition({0, 18, -10});
    cam.GetTransform().SetRotation(Quat::LookRotation(Vec3{0, -18, 10}.Normalized()));
    cam.AddComponent<Camera>().field_of_view = 50;
    AddMesh(scene, "Floor", MeshKind::Quad, {0, 0, 0}, {60, 1, 60}, {0.169f, 0.184f, 0.227f}, "Floor");
    MeshRenderer& blade = AddMesh(scene, "Blade", MeshKind::Blade, {0, 0.5f, 0}, {2, 2, 2}, {0.78f, 0.8f, 0.83f});
    blade.emission_color = {1.0f, 0.48f, 0.1f};
    for (int i = 0; i < zombies; ++i) {
        const float x = static_cast<float>(i % 71) * 0.4f - 14.0f;
        const float z = static_cast<float>(i / 71) * 0.4f - 10.0f;
        AddMesh(scene, "Zombie", MeshKind::Capsule, {x, 0.9f, z}, {0.5f, 0.9f, 0.5f}, {0.42f, 0.75f, 0.35f});
    }
    SceneObject& canvas = scene.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>();
    canvas.AddComponent<Canvas>().reference_resolution = {1080, 1920};
    for (int i = 0; i < 4; ++i) {
        SceneObject& label = scene.CreateObject("Label", &canvas);
        auto& rt = label.AddComponent<RectTransform>();
        rt.SetAnchors({0, 1}, {0, 1});
        rt.SetAnchoredPosition({200.0f + 220.0f * static_cast<float>(i), -80});
        rt.SetSizeDelta({200, 80});
        label.AddComponent<Image>().color = {0.118f, 0.133f, 0.188f, 0.9f};
        auto& t = label.AddComponent<Text>();
        t.text = "00:42";
        t.font_size = 48;
        t.color = Color::White();
        t.alignment = TextAlignment::MiddleCenter;
    }
}

void BM_RenderFrame(benchmark::State& state) {
    EngineContext ctx;
    ScopedContext scope(ctx);
    WindowOptions wo;
    wo.offscreen = true;
    auto window = Window::Open(wo);
    if (!window) {
        state.SkipWithError(("no offscreen GL ES 3.0 context: " + window.Message()).c_str());
        return;
    }
    {
        Engine engine(ctx);
        UiSystem ui(engine);
        (*window)->PumpEvents(engine);
        engine.CreateActiveScene("arena");
        auto renderer = Renderer::Create(engine, ui);
        if (!renderer) {
            state.SkipWithError(renderer.Message().c_str());
            return;
        }
        BuildArena(engine, static_cast<int>(state.range(0)));
        for (int i = 0; i < 3; ++i) engine.Tick(0.02f);  // warm the driver's shader and buffer caches
        double cpu = 0, prepare = 0;
        RenderStats last;
        for (auto _ : state) {
            engine.Tick(0.02f);
            (*renderer)->Finish();
            last = (*renderer)->LastFrameStats();
            cpu += last.cpu_seconds;
            prepare += last.prepare_seconds;
        }
        const auto n = static_cast<double>(state.iterations());
        state.counters["draw_calls"] = last.draw_calls;
        state.counters["state_changes"] = last.state_changes;
        state.counters["instances"] = last.mesh_instances;
        state.counters["render_call_ms"] = n > 0 ? cpu / n * 1000.0 : 0.0;
        state.counters["renderer_own_ms"] = n > 0 ? prepare / n * 1000.0 : 0.0;
        renderer->reset();
    }
}
BENCHMARK(BM_RenderFrame)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
