// CXmlUtil: XML documents from the engine's text resources, and writing a document back over a
// file that is already there.
#pragma once

#include <string>

#include "engine/xml/Xml.h"

/// Documents are engine::xml::Element trees: elements and their text. Attributes, comments and
/// processing instructions are not kept, so a written document carries none.
class CXmlUtil {
public:
    CXmlUtil() = delete;

    /// Parses the text resource `xml_file` (a name under the resources folder, e.g.
    /// "Languages/English"; ".xml" or ".txt" is tried after the bare name). A missing resource or
    /// a parse error logs "Error loading " + name + ":\n" + the reason and gives an empty
    /// element (no name, no children); "<name> loaded" is logged either way.
    static engine::xml::Element LoadXml(const std::string& xml_file);

    /// Writes `xml_doc` as UTF-8 over the file at `filepath`. Does nothing (false) when no file
    /// is there; a failed write is logged and also false.
    static bool WriteXml(const std::string& filepath, const engine::xml::Element& xml_doc);

    /// The document as text: declaration, then two-space indented elements ("\n" line ends).
    static std::string ToText(const engine::xml::Element& xml_doc);
};
