// Boots the game from a content folder inside a test: the game's component types registered,
// the content's build list and scene loader handed to the engine, and the start-up scene (build
// index 0) loaded, as the program does at start. Shared by the tests that play the shipped content
// headless in-process.
#pragma once

#include <string>

#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "game/Program.h"

namespace testsupport {

/// the content folder of the source tree
inline std::string ShippedContentDir() { return std::string(SA_SOURCE_DIR) + "/content"; }

/// The stored progress resumes build-list scene `arena` (1..) on the next boot.
inline void ResumeAtArena(engine::EngineContext& ctx, int arena) {
    ctx.prefs->SetInt("CurrentSceneInd", arena);
    ctx.prefs->SetInt("LastSceneInd", arena);
}

/// Boots `engine` from `content`; "" when the start-up scene loaded, else what went wrong (for
/// ASSERT_EQ / EXPECT_EQ, so the caller chooses how a failure stops it).
inline std::string BootContent(engine::Engine& engine, const std::string& content = ShippedContentDir()) {
    game::RegisterGameComponents(engine::TypeRegistry::Global());
    auto list = engine::LoadBuildList(content);
    if (!list) return list.Message();
    engine.SetBuildList(*list);
    engine.SetSceneLoader(engine::MakeContentSceneLoader(content));
    return engine.LoadSceneNow(0).Message();
}

}  // namespace testsupport
