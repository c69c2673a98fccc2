// The remote-config file (--remote-config): read by the local-file implementor as at start-up,
// then handed to the remote-config parameters and asked for parameters of every type.
#include <string>

#include "FuzzSupport.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "services/CLocalFileRemoteConfigImplementor.h"
#include "services/CRemoteConfigParamBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchDir() + "/remoteconfig.json";
    fuzz::WriteScratchFile(path, fuzz::AsText(data, size));
    // One engine and one implementor for every input, as StartLoad starts afresh each time:
    // making an engine (physics and nav worlds) costs far more than reading the file.
    static engine::EngineContext ctx;
    static engine::ScopedContext scope(ctx);
    static engine::StandardEngine engine(ctx);
    static CLocalFileRemoteConfigImplementor& config =
        engine.CreateActiveScene("Fuzz").CreateObject("RemoteConfig").AddComponent<CLocalFileRemoteConfigImplementor>();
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
    return 0;
}
