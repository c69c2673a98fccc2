// Cost of the UI system's frame (layout of every rect, draw list, pointer routing) on a menu-
// sized hierarchy, idle and while a slider is dragged, and the heap allocations such a frame
// makes in steady state (should be 0). Also the game's own canvas (content/templates/ui.json):
// a result-screen frame with 50 reward texts flying and the multiplier wheel turning (landings
// included, and with every flight held in the air: the steady frame), and an
// arena HUD frame with 50 floating experience numbers rising while the timer and bar update.
#include <benchmark/benchmark.h>

#include "support/CountingAllocator.h"

#include <memory>
#include <string>

#include "app/CGameManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/Time.h"
#include "game/Program.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "ui/RewardAnimations.h"
#include "util/CObjectPoolingSystem.h"

namespace {

using namespace engine;

RectTransform& Place(SceneObject& o, Vec2 min, Vec2 size) {
    auto& rt = o.AddComponent<RectTransform>();
    rt.SetAnchors({0, 0}, {0, 0});
    rt.SetPivot({0, 0});
    rt.SetAnchoredPosition(min);
    rt.SetSizeDelta(size);
    return rt;
}

/// `panels` panels of 10 buttons, each with an icon and a label: 31 rects a panel, plus a
/// slider near the bottom and a popup canvas on top.
Slider& BuildMenu(Engine& engine, int panels) {
    Scene& scene = engine.ActiveScene();
    SceneObject& canvas = scene.CreateObject("Canvas");
    canvas.AddComponent<RectTransform>();
    canvas.AddComponent<Canvas>();
    for (int p = 0; p < panels; ++p) {
        SceneObject& panel = scene.CreateObject("Panel" + std::to_string(p), &canvas);
        auto& prt = panel.AddComponent<RectTransform>();
        prt.SetAnchors({0, 0}, {1, 1});
        prt.SetSizeDelta({-40, -40});
        panel.AddComponent<CanvasGroup>();
        for (int b = 0; b < 10; ++b) {
            SceneObject& button = scene.CreateObject("Button", &panel);
            Place(button, {40, 300.0f + 150.0f * static_cast<float>(b)}, {1000, 120});
            button.AddComponent<Image>();
            button.AddComponent<Button>();
            SceneObject& icon = scene.CreateObject("Icon", &button);
            Place(icon, {10, 10}, {100, 100}).GetSceneObject().AddComponent<Image>();
            SceneObject& label = scene.CreateObject("Label", &button);
            auto& lrt = label.AddComponent<RectTransform>();
            lrt.SetAnchors({0, 0}, {1, 1});
            lrt.SetSizeDelta({-140, 0});
            label.AddComponent<Text>().text = "Label";
        }
    }
    SceneObject& slider_object = scene.CreateObject("Volume", &canvas);
    Place(slider_object, {100, 100}, {800, 60});
    auto& slider = slider_object.AddComponent<Slider>();
    slider.SetMaxValue(100);
    slider.on_value_changed.AddListener([](float v) { benchmark::DoNotOptimize(v); });
    SceneObject& popup = scene.CreateObject("Popup");
    popup.AddComponent<RectTransform>();
    popup.AddComponent<Canvas>().sort_order = 10;
    SceneObject& ok = scene.CreateObject("Ok", &popup);
    Place(ok, {900, 1800}, {100, 100});
    ok.AddComponent<Image>();
    ok.AddComponent<Button>();
    return slider;
}

void BM_UiFrame(benchmark::State& state, bool drag) {
    EngineContext ctx;
    ScopedContext scope(ctx);
    StandardEngine engine(ctx);
    UiSystem ui(engine);
    engine.CreateActiveScene("bench");
    BuildMenu(engine, static_cast<int>(state.range(0)));
    float x = 100;
    if (drag) {
        engine.SetEventPump([](Input& in) { in.PointerDown({150, 130}); });
        engine.Tick(0.016f);
        // Sweep along the slider, so every frame moves the value and runs its listener.
        engine.SetEventPump([&x](Input& in) {
            x = x >= 900 ? 100 : x + 1;
            in.PointerMove({x, 130});
        });
    }
    for (int i = 0; i < 3; ++i) engine.Tick(0.016f);

    long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        engine.Tick(0.016f);
        ++frames;
    }
    long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    state.counters["rects"] = static_cast<double>(ui.DrawList().size());
}

void BM_UiFrameIdle(benchmark::State& state) { BM_UiFrame(state, false); }
void BM_UiFrameDraggingSlider(benchmark::State& state) { BM_UiFrame(state, true); }
BENCHMARK(BM_UiFrameIdle)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiFrameDraggingSlider)->Arg(10)->Unit(benchmark::kMicrosecond);

// The result screen of the shipped canvas: the wheel swings (the game is over) while 50 reward
// texts fly to the coin icon. Their flights are stretched so that they are all still in the air
// while the frames are timed: what is measured is the steady frame, not the start of a flight.
void BM_UiFrameFlyingRewardsAndWheel(benchmark::State& state) {
    EngineContext ctx;
    ScopedContext scope(ctx);
    StandardEngine engine(ctx);
    UiSystem ui(engine);
    TypeRegistry registry;
    game::RegisterGameComponents(registry);
    ContentLoader loader(SA_SOURCE_DIR "/content", registry);
    engine.CreateActiveScene("bench");
    if (Status s = loader.LoadTemplateFile(engine, "templates/ui.json"); !s) {
        state.SkipWithError(s.Message().c_str());
        return;
    }
    SceneObject* tpl = engine.TemplateScene().Find("GameplayCanvas");
    auto* game_manager = &engine.ActiveScene().CreateObject("GameManager").AddComponent<CGameManagerBase>();
    SceneObject& canvas = engine.Instantiate(*tpl);
    auto* screens = canvas.GetComponent<CProductSpecificGamePlayUI>();
    engine.Tick(0.016f);
    game_manager->CoinCollected = 40;
    game_manager->SetEndGameState(EEndGameState::Fail);
    screens->ShowFailUIs();
    const int texts = static_cast<int>(state.range(0));
    for (int i = 0; i < texts; ++i) screens->StartPointCollectAnim({0, 0, 0}, 5, {}, false, 7.0f);
    std::vector<CObjectJumpTransformer*> flights;
    engine.FindObjectsOfType(flights);
    for (CObjectJumpTransformer* f : flights) f->TravelTimeSec = 1e6f;
    for (int i = 0; i < 60; ++i) engine.Tick(0.016f);  // the scale-ins end; the wheel is up

    long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        engine.Tick(0.016f);
        ++frames;
    }
    long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    state.counters["in_flight"] = static_cast<double>(screens->CoinsInFlight() / 5);
    state.counters["rects"] = static_cast<double>(ui.DrawList().size());
}
BENCHMARK(BM_UiFrameFlyingRewardsAndWheel)->Arg(50)->Unit(benchmark::kMicrosecond);

/// The game's canvas in a running scene with a pool and a game manager.
struct GameCanvas {
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    UiSystem ui_system{engine};
    TypeRegistry registry;
    std::unique_ptr<ContentLoader> loader;
    CGameManagerBase* game = nullptr;
    CProductSpecificGamePlayUI* ui = nullptr;

    GameCanvas() {
        CTime::GetInstance().Zeroize();
        game::RegisterGameComponents(registry);
        loader = std::make_unique<ContentLoader>(SA_SOURCE_DIR "/content", registry);
        engine.CreateActiveScene("bench");
        engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
        game = &engine.ActiveScene().CreateObject("GameManager").AddComponent<CGameManagerBase>();
        if (!loader->LoadTemplateFile(engine, "templates/ui.json").IsOk()) std::abort();
        SceneObject* tpl = engine.TemplateScene().Find("GameplayCanvas");
        if (!tpl) std::abort();
        ui = engine.Instantiate(*tpl).GetComponent<CProductSpecificGamePlayUI>();
        engine.Tick(0.016f);
    }
};

/// Runs frames; whenever `refill` says the batch is over it starts the next one with the clock
/// and the allocation count paused, so only the frames themselves are measured.
template <class Refill>
void RunFrames(benchmark::State& state, Engine& engine, Refill refill) {
    long allocations = 0;
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        refill();
        state.ResumeTiming();
        const long before = bench::g_allocations.load();
        engine.Tick(0.016f);
        allocations += bench::g_allocations.load() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}

void BM_ResultScreenFrameRewardsFlyingWheelTurning(benchmark::State& state) {
    GameCanvas c;
    const int texts = static_cast<int>(state.range(0));
    c.game->CoinCollected = 40;
    c.game->SetEndGameState(EEndGameState::Fail);
    c.ui->ShowWinUIs();
    for (int i = 0; i < 3; ++i) c.engine.Tick(0.016f);
    RunFrames(state, c.engine, [&] {
        if (c.ui->CoinsInFlight() > 0) return;
        for (int i = 0; i < texts; ++i)
            c.ui->StartPointCollectAnim({0, 0, 0}, 5, {static_cast<float>(i * 10), 0}, false, 0.0f);
        c.engine.Tick(0.016f);  // the flights' first frame, where they are set up
    });
}
BENCHMARK(BM_ResultScreenFrameRewardsFlyingWheelTurning)
    ->ArgName("reward_texts")
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond);

void BM_ArenaHUDFrameXPNumbersRising(benchmark::State& state) {
    GameCanvas c;
    const int numbers = static_cast<int>(state.range(0));
    c.ui->ShowGamePlayUIs();
    c.engine.Tick(0.016f);
    int second = 0;
    int rising = 0;
    RunFrames(state, c.engine, [&] {
        // What the level processor does each frame: the timer, and the bar now and then.
        c.ui->SetDurationText(second / 60);
        if (++second % 20 == 0) c.ui->SetProgressOfExperience(static_cast<float>(second % 100) / 100.0f);
        if (--rising > 0) return;
        for (int i = 0; i < numbers; ++i) c.ui->CreateXPTextInScreen({0, 0, 0}, 10);
        rising = static_cast<int>(0.7f / 0.016f) + 2;
        c.engine.Tick(0.016f);
    });
}
BENCHMARK(BM_ArenaHUDFrameXPNumbersRising)->ArgName("xp_numbers")->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
