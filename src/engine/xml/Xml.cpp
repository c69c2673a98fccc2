// XML records: parsing through pugixml into engine::xml::Element, text escaping and the
// number forms (shortest round-trip floats, XML Schema spellings of infinities and NaN).
#include "engine/xml/Xml.h"
#include "engine/core/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <pugixml.hpp>

namespace engine::xml {

// The first match in stored order wins when several children share the name. The result points
// into this element rather than at a copy.
const Element* Element::Child(std::string_view child_name) const {
    for (const Element& child : children)
        if (child.name == child_name) return &child;
    return nullptr;
}

const std::string* Element::Attr(std::string_view attribute_name) const {
    for (const Attribute& a : attributes)
        if (a.name == attribute_name) return &a.value;
    return nullptr;
}

// Replacing a value keeps the attribute's place, while a new name goes to the end, so the written
// order stays stable across updates.
void Element::SetAttr(std::string_view attribute_name, std::string_view value) {
    for (Attribute& a : attributes)
        if (a.name == attribute_name) {
            a.value = value;
            return;
        }
    attributes.push_back({std::string(attribute_name), std::string(value)});
}

namespace {

using detail::TrimXmlSpace;

/// Walks the tree without recursion (pugixml nodes link to their parent), so a document of any
/// depth is measured safely before anything recursive touches it.
bool DeeperThan(pugi::xml_node root, int limit) {
    // The root counts as depth 1. Text nodes raise `depth` too, but only elements are tested
    // against the limit: with limit 2, a root holding a child that holds text reaches depth 3 at
    // the text and still passes.
    pugi::xml_node node = root;
    int depth = 1;
    for (;;) {
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            if (node.type() == pugi::node_element && depth > limit) return true;
            continue;
        }
        // Climbs until some node has a next sibling. Testing for `root` first keeps the walk
        // inside the subtree, since a node that follows the root must not be visited. Stepping
        // sideways afterwards leaves `depth` as it is.
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node == root) return false;
        node = node.next_sibling();
    }
}

/// Recursive, but only called on trees already known to be at most kMaxDepth deep.
void Convert(pugi::xml_node source, Element& target) {
    target.name = source.name();
    for (pugi::xml_attribute a : source.attributes()) target.attributes.push_back({a.name(), a.value()});
    for (pugi::xml_node child : source.children()) {
        switch (child.type()) {
            case pugi::node_element:
                // The child is added first and filled in place, which avoids copying subtrees. The
                // reference stays valid because the recursion only grows the child's own lists.
                target.children.emplace_back();
                Convert(child, target.children.back());
                break;
            case pugi::node_pcdata:
            // Appends, because text can arrive in several pieces around child elements or CDATA
            // sections. "x", a child, then "y" gives the text "xy"; where the child stood between
            // them is not kept.
            case pugi::node_cdata: target.text += child.value(); break;
            default: break;
        }
    }
}

std::string LineAndColumn(std::string_view text, ptrdiff_t offset) {
    size_t end = std::min(text.size(), static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)));
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

/// Strips one leading '+' (XML Schema allows it; std::from_chars does not), refusing "+-1".
std::string_view StripPlus(std::string_view text) {
    // A lone "+" and forms such as "+-1" keep their sign, so the number reader that follows
    // refuses them; "+5" becomes "5".
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

template <class F>
Status ParseReal(std::string_view text, F& out) {
    // The special spellings are matched exactly, including case, before any digits are read.
    std::string_view t = TrimXmlSpace(text);
    if (t == "INF" || t == "+INF") {
        out = std::numeric_limits<F>::infinity();
        return Status::Ok();
    }
    if (t == "-INF") {
        out = -std::numeric_limits<F>::infinity();
        return Status::Ok();
    }
    if (t == "NaN") {
        out = std::numeric_limits<F>::quiet_NaN();
        return Status::Ok();
    }
    std::string_view digits = StripPlus(t);
    // Reads into a local so that `out` keeps its old value on every failure. The messages quote
    // the trimmed text, with any plus sign still on it.
    F value{};
    const NumberRead read = ReadNumber(digits, value);
    if (read == NumberRead::OutOfRange) return Status::Error("number out of range: '" + std::string(t) + "'");
    if (read != NumberRead::Ok) return Status::Error("not a number: '" + std::string(t) + "'");
    out = value;
    return Status::Ok();
}

}  // namespace

Result<Element> ParseDocument(std::string_view text) {
    pugi::xml_document doc;
    // Keep whitespace-only text when it is an element's only content (a string of spaces);
    // indentation between elements has siblings and is dropped.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    // load_buffer parses a private copy, so the caller's text is neither modified nor needed by
    // `doc` afterwards.
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (!parsed) {
        return Result<Element>::Error("malformed XML at " + LineAndColumn(text, parsed.offset) + ": " +
                                      parsed.description());
    }
    pugi::xml_node root = doc.document_element();
    if (!root) return Result<Element>::Error("malformed XML: no root element");
    // Must run before Convert, which uses one stack frame per nesting level and has no limit of
    // its own.
    if (DeeperThan(root, kMaxDepth)) {
        return Result<Element>::Error("XML nested deeper than " + std::to_string(kMaxDepth) + " elements under '" +
                                      root.name() + "'");
    }
    Element element;
    Convert(root, element);
    return element;
}

namespace detail {

// Tab and newline pass through raw here, as element content keeps them; attribute values need the
// stricter function below.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // A raw CR would turn into LF on reading (XML line-end rules); the reference keeps it.
            case '\r': out += "&#xD;"; break;
            case '\t':
            case '\n': out += c; break;
            default:
                // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be
                // negative, compare below 0x20 and be escaped as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    out += "&#x";
                    // Writes the high digit only when it is not zero: 0x1F gives the digits "1F",
                    // 0x01 just "1".
                    if (c >= 0x10) out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                    out += ';';
                } else {
                    out += c;
                }
        }
    }
}

// XML parsers normalise a raw tab or newline in an attribute value to a space, so both are written
// as references to survive reading. Everything else is handed on one character at a time.
void AppendEscapedAttribute(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '\t': out += "&#x9;"; break;
            case '\n': out += "&#xA;"; break;
            default: AppendEscaped(out, std::string_view(&c, 1)); break;
        }
    }
}

void AppendInt(std::string& out, int32_t value) { AppendNumber(out, value); }
// The shortest text that reads back exactly, with XML Schema's spellings of NaN and infinities.
void AppendFloat(std::string& out, float value) { AppendNumber(out, value, NonFinite::XmlSchema); }
void AppendDouble(std::string& out, double value) { AppendNumber(out, value, NonFinite::XmlSchema); }

std::string_view TrimXmlSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    size_t first = text.find_first_not_of(kSpace);
    // Blank or empty input ends here; without this, substr would throw on the npos start.
    // Otherwise the result is a view into `text` and lives no longer than it does.
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

Status ParseInt(std::string_view text, int32_t& out) {
    std::string_view t = TrimXmlSpace(text);
    std::string_view digits = StripPlus(t);
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) return Status::Error("integer out of range: '" + std::string(t) + "'");
    // from_chars succeeds on a numeric prefix, so "12abc" is caught only by checking that it
    // stopped at the end. Overflow such as "2147483648" was already reported above as out of
    // range.
    if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty()) {
        return Status::Error("not an integer: '" + std::string(t) + "'");
    }
    out = value;
    return Status::Ok();
}

Status ParseFloat(std::string_view text, float& out) { return ParseReal(text, out); }
Status ParseDouble(std::string_view text, double& out) { return ParseReal(text, out); }

Status ParseBool(std::string_view text, bool& out) {
    std::string_view t = TrimXmlSpace(text);
    // Only these four lower-case spellings count; "True" is an error and leaves `out` untouched.
    if (t == "true" || t == "1") {
        out = true;
    } else if (t == "false" || t == "0") {
        out = false;
    } else {
        return Status::Error("not a boolean: '" + std::string(t) + "'");
    }
    return Status::Ok();
}

std::string FormatPath(const PathStep& step) {
    std::vector<const PathStep*> steps;
    // The steps link from the innermost outwards, so they are collected first and then written in
    // reverse.
    for (const PathStep* s = &step; s; s = s->parent) steps.push_back(s);
    std::string path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += (*it)->name;
        // An index of 0 or less adds no suffix: steps a, b with index 2 and c with index 0 give
        // "a/b[2]/c".
        if ((*it)->index > 0) path += "[" + std::to_string((*it)->index) + "]";
    }
    return path;
}

void AppendRootOpen(std::string& out, std::string_view type_name, bool empty) {
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<";
    out += type_name;
    out +=
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    // A non-empty root is left open, so the caller has to write the closing tag after the content.
    out += empty ? " />" : ">\n";
}

}  // namespace detail

namespace {

void AppendElement(std::string& out, const Element& e, int depth) {
    const size_t indent = static_cast<size_t>(depth) * 2;
    out.append(indent, ' ');
    out += '<';
    out += e.name;
    for (const Attribute& a : e.attributes) {
        out += ' ';
        out += a.name;
        out += "=\"";
        detail::AppendEscapedAttribute(out, a.value);
        out += '"';
    }
    // With neither text nor children the element closes itself, so an empty text is not told apart
    // from an absent one.
    if (e.text.empty() && e.children.empty()) {
        out += " />\n";
        return;
    }
    out += '>';
    detail::AppendEscaped(out, e.text);
    // Line breaks and indentation are added only around children. A text-only element stays on one
    // line, so no layout whitespace gets into its text when it is read back.
    if (!e.children.empty()) {
        out += '\n';
        for (const Element& child : e.children) AppendElement(out, child, depth + 1);
        out.append(indent, ' ');
    }
    out += "</";
    out += e.name;
    out += ">\n";
}

}  // namespace

std::string WriteDocument(const Element& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    AppendElement(out, root, 0);
    return out;
}

Result<Element> ReadXmlDocument(const std::string& path) {
    Result<std::string> bytes = ReadFile(path);
    // A failed read passes its own status on unchanged; only parse errors get the path put in
    // front here.
    if (!bytes) return Result<Element>::Error(bytes.AsStatus());
    Result<Element> root = ParseDocument(*bytes);
    if (!root) return Result<Element>::Error("cannot read '" + path + "': " + root.Message());
    return root;
}

}  // namespace engine::xml
