// CLanguageManager: reading the translation file through the engine's XML documents.
#include "services/CLanguageManager.h"

#include "engine/context/Context.h"
#include "engine/files/Files.h"
#include "engine/xml/Xml.h"

namespace {

// Logs and returns the same message; only the log line carries the class prefix.
engine::Status Fail(std::string message) {
    engine::Ctx().log.Error("CLanguageManager: " + message);
    return engine::Status::Error(std::move(message));
}

}  // namespace

// Failures before the item loop return at once with nothing added, while those inside it go
// through note and the loop continues. LangModel is not cleared first, so entries from an earlier
// call remain and count as duplicates.
engine::Status CLanguageManager::Load() {
    std::string path = engine::Ctx().paths.resources + "/Languages/" + XmlFileName;
    // Resource names are often given without their extension.
    if (!engine::FileExists(path) && XmlFileName.find('.') == std::string::npos && engine::FileExists(path + ".xml"))
        path += ".xml";
    engine::Result<std::string> text = engine::ReadFile(path);
    if (!text) return Fail(text.Message());

    const engine::Result<engine::xml::Element> doc = engine::xml::ParseDocument(*text);
    if (!doc) return Fail(path + ": not a valid XML document: " + doc.Message());

    engine::Status first_error = engine::Status::Ok();
    // Logs each problem but keeps only the first as the result: a missing key followed by a
    // duplicate gives two log lines and returns the missing key.
    auto note = [&](std::string message) {
        engine::Status s = Fail(path + ": " + message);
        if (first_error.IsOk()) first_error = std::move(s);
    };
    // A document has one root; a file whose root is not "items" holds no translations.
    if (doc->name != "items") return Fail(path + ": the root element is '" + doc->name + "', not 'items'");
    for (const engine::xml::Element& item : doc->children) {
        if (item.name != "item") continue;
        const std::string* key = item.Attr("key");
        if (!key) {
            note("an item has no key attribute; skipped");
            continue;
        }
        for (const engine::xml::Element& lang : item.children) {
            if (lang.name != "lang") continue;
            const std::string* name = lang.Attr("name");
            if (!name) {
                note("a lang of item '" + *key + "' has no name attribute; skipped");
                continue;
            }
            const engine::xml::Element* value = lang.Child("value");
            // A lang without a value element is stored as an empty text, for which GetText answers
            // with the key itself.
            engine::Status added = LangModel.AddItem(*name, *key, value ? value->text : std::string());
            if (!added) note(added.Message());
        }
    }
    // An error here does not mean the table is empty, as the valid entries around the skipped ones
    // were added.
    return first_error;
}
