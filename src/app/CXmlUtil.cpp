// XML text resources and document writing.
#include "app/CXmlUtil.h"

#include "engine/core/Context.h"
#include "engine/files/Files.h"

namespace {

void AppendElement(std::string& out, const engine::xml::Element& e, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out += indent;
    out += '<';
    out += e.name;
    if (e.text.empty() && e.children.empty()) {
        out += " />\n";
        return;
    }
    out += '>';
    engine::xml::detail::AppendEscaped(out, e.text);
    if (!e.children.empty()) {
        out += '\n';
        for (const engine::xml::Element& child : e.children) AppendElement(out, child, depth + 1);
        out += indent;
    }
    out += "</";
    out += e.name;
    out += ">\n";
}

}  // namespace

engine::xml::Element CXmlUtil::LoadXml(const std::string& xml_file) {
    engine::EngineContext& ctx = engine::Ctx();
    const std::string base = ctx.paths.resources + "/" + xml_file;
    std::string path = base;
    for (const char* suffix : {".xml", ".txt"}) {
        if (engine::FileExists(path)) break;
        path = base + suffix;
    }
    if (!engine::FileExists(path)) path = base;  // so the error names what was asked for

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

std::string CXmlUtil::ToText(const engine::xml::Element& xml_doc) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    AppendElement(out, xml_doc, 0);
    return out;
}

bool CXmlUtil::WriteXml(const std::string& filepath, const engine::xml::Element& xml_doc) {
    if (!engine::FileExists(filepath)) return false;
    engine::Status written = engine::WriteFileAtomic(filepath, ToText(xml_doc));
    if (!written) {
        engine::Ctx().log.Error("CXmlUtil: " + written.Message());
        return false;
    }
    return true;
}
