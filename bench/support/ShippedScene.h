// A shipped scene booted from the source tree's content as the program boots it: the stored
// progress resumes build-list scene `index`, the start-up scene loads and hands over to it within
// its first frames. Shared by the benchmarks that time the shipped content headless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Program.h"

namespace bench {

struct ShippedScene {
    engine::EngineContext ctx;
    std::unique_ptr<engine::ScopedContext> scope;
    std::unique_ptr<engine::StandardEngine> engine;
    std::unique_ptr<engine::UiSystem> ui;
    /// false when the content did not load or another scene is running after the hand-over
    bool ok = false;

    explicit ShippedScene(int index, uint32_t seed = 1, float dt = 0.02f) {
        const std::string content = std::string(SA_SOURCE_DIR) + "/content";
        scope = std::make_unique<engine::ScopedContext>(ctx);
        ctx.log.SetEnabled(false);
        ctx.random.Seed(seed);
        ctx.prefs->SetInt("CurrentSceneInd", index);
        ctx.prefs->SetInt("LastSceneInd", index);
        CSubjectCreator::ResetForTests();
        game::RegisterGameComponents(engine::TypeRegistry::Global());
        engine = std::make_unique<engine::StandardEngine>(ctx);
        ui = std::make_unique<engine::UiSystem>(*engine);
        auto list = engine::LoadBuildList(content);
        if (!list) return;
        engine->SetBuildList(*list);
        engine->SetSceneLoader(engine::MakeContentSceneLoader(content));
        ok = engine->LoadSceneNow(0).IsOk();
        for (int i = 0; i < 10 && ok; ++i) engine->Tick(dt);
        ok = ok && engine->ActiveScene().GetName() == (*list)[static_cast<size_t>(index)].name;
    }
    ~ShippedScene() {
        if (engine) engine->Quit();
        ui.reset();
        engine.reset();
    }
    ShippedScene(const ShippedScene&) = delete;
    ShippedScene& operator=(const ShippedScene&) = delete;
};

}  // namespace bench
