// The translation file (Resources/Languages/<name>.xml): loaded by the language manager as the
// game does, then looked up in the languages the shipped file has.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "engine/context/Context.h"
#include "services/CLanguageManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(fuzz::ScratchDir() + "/Resources/Languages");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::ScratchDir();
    fuzz::WriteScratchFile(dir + "/Resources/Languages/Texts.xml", fuzz::AsText(data, size));
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    ctx.paths = engine::Paths::From(dir + "/data", dir);
    CLanguageManager manager;
    manager.SetTranslationXML("Texts");
    (void)manager.Load();
    for (const char* lang : {"English", "German", ""}) {
        manager.SetLanguage(lang);
        (void)manager.GetText("LV. ");
        (void)manager.GetText("");
    }
    return 0;
}
