// The installed engine context.
#include "engine/context/Context.h"

namespace engine {

namespace {
// Borrowed, never deleted here: the installer keeps the context alive while it is installed.
EngineContext* g_context = nullptr;
}

Paths Paths::From(const std::string& data_dir, const std::string& content_dir) {
    Paths p;
    p.data_dir = data_dir;
    // Plain joining, no folder is created: "save" gives "save/persistent".
    p.persistent_data = data_dir + "/persistent";
    p.content_dir = content_dir;
    p.streaming_assets = content_dir + "/StreamingAssets";
    p.resources = content_dir + "/Resources";
    return p;
}

EngineContext& Ctx() {
    // Compiled out under NDEBUG, so check HasContext() first where a context may be absent.
    assert(g_context && "no engine context installed");
    return *g_context;
}

bool HasContext() { return g_context != nullptr; }

EngineContext* InstallContext(EngineContext* ctx) {
    // May be null; ScopedContext hands it back on destruction, so scopes must end in reverse
    // order.
    EngineContext* old = g_context;
    g_context = ctx;
    return old;
}

}  // namespace engine
