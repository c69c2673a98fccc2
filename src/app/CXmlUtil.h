// CXmlUtil: XML documents from the engine's text resources, and writing a document back over a
// file that is already there.
#pragma once

#include <string>

#include "engine/core/Status.h"
#include "engine/xml/Xml.h"

/// Documents are engine::xml::Element trees: elements, their attributes and their text.
/// Comments and processing instructions are not kept, so a written document carries none.
class CXmlUtil {
public:
    CXmlUtil() = delete;

    /// Parses the text resource `xml_file` (a name under the resources folder, e.g.
    /// "Languages/English"; ".xml" or ".txt" is tried after the bare name). A missing resource or
    /// a parse error logs "Error loading " + name + ":\n" + the reason and gives an empty
    /// element (no name, no children); "<name> loaded" is logged either way.
    static engine::xml::Element LoadXml(const std::string& xml_file);

    /// Writes `xml_doc` as UTF-8 over the file at `filepath`. When no file is there nothing is
    /// written (an error status, not logged: that is the helper's rule, not a fault); a failed
    /// write is logged and an error status.
    [[nodiscard]] static engine::Status WriteXml(const std::string& filepath, const engine::xml::Element& xml_doc);

    /// The document as text: declaration, then two-space indented elements with their
    /// attributes ("\n" line ends).
    static std::string ToText(const engine::xml::Element& xml_doc) { return engine::xml::WriteDocument(xml_doc); }
};
