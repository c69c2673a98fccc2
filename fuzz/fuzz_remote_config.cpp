// The remote-config file (--remote-config): read by the local-file implementor as at start-up,
// then handed to the remote-config parameters and asked for parameters of every type.
#include <string>

#include "FuzzSupport.h"
#include "engine/core/Context.h"
#include "engine/scene/Engine.h"
#include "services/CLocalFileRemoteConfigImplementor.h"
#include "services/CRemoteConfigParamBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchDir() + "/remoteconfig.json";
    fuzz::WriteScratchFile(path, fuzz::AsText(data, size));
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::Engine engine(ctx);
    engine::SceneObject& holder = engine.CreateActiveScene("Fuzz").CreateObject("RemoteConfig");
    auto& config = holder.AddComponent<CLocalFileRemoteConfigImplementor>();
    CLocalFileRemoteConfigImplementor::ConfigFileOverride = path;
    bool called = false;
    config.StartLoad([&] { called = true; });
    if (!called) __builtin_trap();  // the implementor must always call back
    CRemoteConfigParamBase params;
    config.LoadRemoteConfigData(params);
    (void)config.GetImplementorSpecificExperimentName();
    for (const char* name : {"CustomDimension1", "BladeSpeed", "Enabled", "Label"}) {
        int32_t i = 0;
        float f = 0;
        bool b = false;
        std::string s;
        (void)config.TryGetParameter(name, i);
        (void)config.TryGetParameter(name, f);
        (void)config.TryGetParameter(name, b);
        (void)config.TryGetParameter(name, s);
    }
    CLocalFileRemoteConfigImplementor::ConfigFileOverride.clear();
    return 0;
}
