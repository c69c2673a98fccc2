// Content scene and template files through the content loader, with every component type of the
// game registered, as the program loads a scene. The input is a scene file, optionally followed
// by a line "---" and a template file: the scene is scenes/fuzz.json, the template file
// templates/fuzz.json, so a scene may list it and place copies of its templates.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "game/Program.h"

namespace {

constexpr std::string_view kSeparator = "\n---\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game::RegisterGameComponents(engine::TypeRegistry::Global());
    std::filesystem::create_directories(fuzz::ScratchDir() + "/scenes");
    std::filesystem::create_directories(fuzz::ScratchDir() + "/templates");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const size_t cut = input.find(kSeparator);
    const std::string& dir = fuzz::ScratchDir();
    fuzz::WriteScratchFile(dir + "/scenes/fuzz.json", input.substr(0, cut));
    const std::string template_path = dir + "/templates/fuzz.json";
    if (cut == std::string_view::npos) std::filesystem::remove(template_path);
    else fuzz::WriteScratchFile(template_path, input.substr(cut + kSeparator.size()));

    // One engine for many inputs: making one (physics and nav worlds) costs more than most loads.
    // Each input starts from an empty active scene and an empty template scene; a fresh engine
    // now and then keeps what engines accumulate (the load history) bounded.
    static engine::EngineContext ctx;
    static engine::ScopedContext scope(ctx);
    static std::unique_ptr<engine::StandardEngine> engine_holder;
    static int inputs = 0;
    if (!engine_holder || ++inputs % 1000 == 0) {
        engine_holder.reset();
        ctx.paths = engine::Paths::From(dir + "/data", dir);
        engine_holder = std::make_unique<engine::StandardEngine>(ctx);
    }
    engine::Engine& engine = *engine_holder;
    std::vector<engine::SceneObject*> roots;
    engine.TemplateScene().RootObjects(roots);
    for (engine::SceneObject* root : roots) engine.Destroy(root);
    engine::Scene& scene = engine.CreateActiveScene("Fuzz", 1);  // frees the last input's objects
    engine::ContentLoader loader(dir, engine::TypeRegistry::Global());
    engine::Status loaded = engine::Status::Ok();
    {
        // As inside a scene load: the loader fills the objects and nothing wakes, so only the
        // reading of the file runs, not the game's components.
        engine::Engine::DeferAwakeScope defer(engine);
        loaded = loader.LoadSceneFile(engine, scene, "scenes/fuzz.json");
    }
    // SA_FUZZ_VERBOSE=1 shows why an input was refused: how to check that a new seed loads.
    static const bool verbose = std::getenv("SA_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "load: %s\n", loaded ? "ok" : loaded.Message().c_str());
    if (loaded) {
        // What loaded must also write back: the dump walks every field that was read.
        roots.clear();
        scene.RootObjects(roots);
        for (const engine::SceneObject* root : roots) (void)engine::DumpObject(*root);
    }
    return 0;
}
