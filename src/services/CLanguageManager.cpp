// CLanguageManager: reading the translation file with pugixml.
#include "services/CLanguageManager.h"

#include <pugixml.hpp>

#include "engine/core/Context.h"
#include "engine/files/Files.h"

namespace {

engine::Status Fail(std::string message) {
    engine::Ctx().log.Error("CLanguageManager: " + message);
    return engine::Status::Error(std::move(message));
}

}  // namespace

engine::Status CLanguageManager::Load() {
    std::string path = engine::Ctx().paths.resources + "/Languages/" + XmlFileName;
    // Resource names are often given without their extension.
    if (!engine::FileExists(path) && XmlFileName.find('.') == std::string::npos && engine::FileExists(path + ".xml"))
        path += ".xml";
    engine::Result<std::string> text = engine::ReadFile(path);
    if (!text) return Fail(text.Message());

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text->data(), text->size());
    if (!parsed)
        return Fail(path + ": not a valid XML document: " + parsed.description() + " at byte " +
                    std::to_string(parsed.offset));

    engine::Status first_error = engine::Status::Ok();
    auto note = [&](std::string message) {
        engine::Status s = Fail(path + ": " + message);
        if (first_error.IsOk()) first_error = std::move(s);
    };
    for (pugi::xml_node items : doc.children("items")) {
        for (pugi::xml_node item : items.children("item")) {
            const pugi::xml_attribute key = item.attribute("key");
            if (!key) {
                note("an item has no key attribute; skipped");
                continue;
            }
            for (pugi::xml_node lang : item.children("lang")) {
                const pugi::xml_attribute name = lang.attribute("name");
                if (!name) {
                    note(std::string("a lang of item '") + key.value() + "' has no name attribute; skipped");
                    continue;
                }
                engine::Status added = LangModel.AddItem(name.value(), key.value(), lang.child("value").text().get());
                if (!added) note(added.Message());
            }
        }
    }
    return first_error;
}
