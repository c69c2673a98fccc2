// XML text resources and document writing.
#include "app/CXmlUtil.h"

#include "engine/context/Context.h"
#include "engine/files/Files.h"

engine::xml::Element CXmlUtil::LoadXml(const std::string& xml_file) {
    engine::EngineContext& ctx = engine::Ctx();
    const std::string base = ctx.paths.resources + "/" + xml_file;
    std::string path = base;
    // Each pass tests the candidate left by the pass before, then moves on: for
    // "Languages/English" the bare name first, then "Languages/English.xml". The ".txt" candidate
    // leaves the loop untested, so the check after it is needed.
    for (const char* suffix : {".xml", ".txt"}) {
        if (engine::FileExists(path)) break;
        path = base + suffix;
    }
    if (!engine::FileExists(path)) path = base;  // so the error names what was asked for

    // Assigned only once both the read and the parse have succeeded, so no half-parsed tree
    // reaches the caller.
    engine::xml::Element doc;
    engine::Result<std::string> text = engine::ReadFile(path);
    std::string error;
    if (!text) {
        error = text.Message();
    } else if (engine::Result<engine::xml::Element> parsed = engine::xml::ParseDocument(*text); !parsed) {
        error = parsed.Message();
    } else {
        doc = std::move(parsed).Value();
    }
    if (!error.empty()) ctx.log.Error("Error loading " + xml_file + ":\n" + error);
    ctx.log.Info(xml_file + " loaded");
    return doc;
}

engine::Status CXmlUtil::WriteXml(const std::string& filepath, const engine::xml::Element& xml_doc) {
    if (!engine::FileExists(filepath)) return engine::Status::Error("no file at '" + filepath + "'; nothing written");
    // The whole tree is turned into text before the write starts. A failure is logged here, so
    // callers need only act on the status.
    engine::Status written = engine::WriteFileAtomic(filepath, ToText(xml_doc));
    if (!written) engine::Ctx().log.Error("CXmlUtil: " + written.Message());
    return written;
}
