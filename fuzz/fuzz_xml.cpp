// XML records: the parser and the record reader for every record the game keeps as a file (the
// scene list "sceneinfo.xml" and pose snapshots), and the round trip of what was read: writing a
// record read from any document and reading it back must give the same text again.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/CXmlUtil.h"
#include "app/SceneInfo.h"
#include "engine/xml/Xml.h"
#include "framework/CObjectTransformSaverLoader.h"

namespace {

template <engine::xml::Document T>
void ReadAndRoundTrip(const engine::xml::Element& root) {
    engine::Result<T> record = engine::xml::FromElement<T>(root);
    if (!record) return;
    const std::string written = engine::xml::ToXmlString(*record);
    engine::Result<T> again = engine::xml::FromXmlString<T>(written);
    if (!again) {
        std::fprintf(stderr, "a written record does not read back: %s\n%s\n", again.Message().c_str(), written.c_str());
        std::abort();
    }
    if (engine::xml::ToXmlString(*again) != written) {
        std::fprintf(stderr, "a record changed on its way through a file:\n%s\n", written.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Result<engine::xml::Element> root = engine::xml::ParseDocument(fuzz::AsText(data, size));
    if (!root) return 0;
    ReadAndRoundTrip<CSceneInfoData>(*root);
    ReadAndRoundTrip<std::vector<CObjectTransformEntry>>(*root);
    // Documents written back whole (CXmlUtil::WriteXml) must parse again.
    const std::string text = CXmlUtil::ToText(*root);
    if (!engine::xml::ParseDocument(text)) {
        std::fprintf(stderr, "a written document does not parse:\n%s\n", text.c_str());
        std::abort();
    }
    return 0;
}
