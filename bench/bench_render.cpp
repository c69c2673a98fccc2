// Frame time of the renderer offscreen at 720x1280 (Mesa's software GL) with 100, 1,000 and
// 5,000 zombies: first a synthetic arena (a floor, a saw, capsules, a few HUD labels), then the
// real one (content/scenes/arena1.json as the game loads it, played by the autopilot, with
// 100 to 10,000 zombies copied from the content's Zombie and ZombieBlue templates standing at one
// density about the floor's centre). Reported: the whole frame with the GL finished; the wall time of the Render call
// (with llvmpipe it includes the vertex shading the driver does inside the draw calls); the renderer's own CPU time
// apart from the GL (collecting objects, filling the instance and UI streams); and, for the real arena, the time the GL
// still needed after the Render call returned (the GPU's share as far as a software GL has one) and the simulation's
// share of the frame. Draw calls and GL state changes per frame are counters (they must not grow with the count), and
// so are the mesh instances drawn, those culled outside the camera's view, those sent as compact
// records, and the kilobytes of instance, particle and UI data uploaded per frame: with the
// camera the game uses, instances drawn and the renderer's own time follow what is on screen,
// not the horde's size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/content/ContentLoader.h"
#include "engine/scene/SceneObject.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "services/SimulatedAdsProvider.h"

#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/StandardEngine.h"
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
        StandardEngine engine(ctx);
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

/// The game's own arena, loaded from content as sawarena loads it, with `zombies` more zombies.
void BM_RenderArenaContent(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    CSubjectCreator::ResetForTests();
    SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    const std::string data = "/tmp/bench_render_arena_" + std::to_string(::getpid());
    EngineContext ctx;
    ScopedContext scope(ctx);
    ctx.log.SetEnabled(false);
    ctx.random.Seed(3);
    ctx.paths = Paths::From(data, content);
    ctx.prefs->SetInt("CurrentSceneInd", 1);
    ctx.prefs->SetInt("LastSceneInd", 1);
    game::RegisterGameComponents(TypeRegistry::Global());
    WindowOptions wo;
    wo.offscreen = true;
    auto window = Window::Open(wo);
    if (!window) {
        state.SkipWithError(("no offscreen GL ES 3.0 context: " + window.Message()).c_str());
        return;
    }
    {
        StandardEngine engine(ctx);
        UiSystem ui(engine);
        auto list = LoadBuildList(content);
        if (!list) {
            state.SkipWithError(list.Message().c_str());
            return;
        }
        engine.SetBuildList(*list);
        engine.SetSceneLoader(MakeContentSceneLoader(content));
        if (Status loaded = engine.LoadSceneNow(0); !loaded) {
            state.SkipWithError(loaded.Message().c_str());
            return;
        }
        auto renderer = Renderer::Create(engine, ui);
        if (!renderer) {
            state.SkipWithError(renderer.Message().c_str());
            return;
        }
        (*renderer)->SetDrawing(false);
        game::Autopilot pilot(engine);
        engine.SetEventPump([&](Input&) {
            (*window)->PumpEvents(engine);
            pilot.Feed(ctx);
        });
        (*window)->PumpEvents(engine);
        // Into play: the menu pressed, the level started, the first wave on its way.
        for (int i = 0; i < 250; ++i) engine.Tick(0.02f);
        const SceneObject* kinds[2] = {engine.TemplateScene().Find("Zombie"),
                                       engine.TemplateScene().Find("ZombieBlue")};
        if (!kinds[0] || !kinds[1]) {
            state.SkipWithError("the content has no Zombie or ZombieBlue template");
            return;
        }
        // The horde stands in a square about the floor's centre, one blue in five, as a late wave
        // would, at one density whatever its size (1.75 m apart: 1,000 cover the 56 m floor; a
        // larger horde spreads past it, as it would over a larger arena), so what the camera
        // sees is the same crowd at every count.
        const int n = static_cast<int>(state.range(0));
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        const float step = 1.75f;
        const float first = -0.5f * step * static_cast<float>(side);
        for (int i = 0; i < n; ++i) {
            const Vec3 at{first + step * static_cast<float>(i % side), 0, first + step * static_cast<float>(i / side)};
            engine.Instantiate(*kinds[i % 5 == 4 ? 1 : 0], at, Quat::Identity());
        }
        (*renderer)->SetDrawing(true);
        for (int i = 0; i < 3; ++i) engine.Tick(0.02f);  // warm the driver's shader and buffer caches
        double render_call = 0, prepare = 0, gl_after = 0, tick = 0, prepare_min = 1e9;
        RenderStats last;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            engine.Tick(0.02f);
            const auto t1 = Clock::now();
            (*renderer)->Finish();
            const auto t2 = Clock::now();
            last = (*renderer)->LastFrameStats();
            render_call += last.cpu_seconds;
            prepare += last.prepare_seconds;
            prepare_min = std::min(prepare_min, last.prepare_seconds);
            gl_after += std::chrono::duration<double>(t2 - t1).count();
            tick += std::chrono::duration<double>(t1 - t0).count();
        }
        const auto k = state.iterations() > 0 ? 1000.0 / static_cast<double>(state.iterations()) : 0.0;
        state.counters["draw_calls"] = last.draw_calls;
        state.counters["state_changes"] = last.state_changes;
        state.counters["instances"] = last.mesh_instances;
        state.counters["culled"] = last.culled_instances;
        state.counters["compact"] = last.compact_instances;
        state.counters["uploaded_kb"] = static_cast<double>(last.uploaded_bytes) / 1024.0;
        state.counters["instance_kb"] = static_cast<double>(last.instance_bytes) / 1024.0;
        state.counters["particles"] = last.particles;
        state.counters["render_call_ms"] = render_call * k;
        state.counters["renderer_own_ms"] = prepare * k;
        // the least of the frames: on a shared machine the mean carries other programs' time
        state.counters["renderer_own_min_ms"] = prepare_min * 1000.0;
        state.counters["gl_after_call_ms"] = gl_after * k;
        state.counters["simulation_ms"] = (tick - render_call) * k;
        engine.Quit();
        renderer->reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
}
BENCHMARK(BM_RenderArenaContent)
    ->ArgName("zombies")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
