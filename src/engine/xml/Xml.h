// XML records: reflected records (engine/core/Reflect.h) written and read in the plain
// object-to-XML form general-purpose serializers use (the .NET XmlSerializer form), e.g.
//     <?xml version="1.0" encoding="utf-8"?>
//     <CSceneInfoData xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="...">
//       <SceneConfigEntries>
//         <CSceneConfigEntry>
//           <SceneName>Arena1</SceneName>
//           <SceneType>Regular</SceneType>
//           <HumanReadableName />
//         </CSceneConfigEntry>
//       </SceneConfigEntries>
//     </CSceneInfoData>
//
// Field types: int32_t, float, double, bool, std::string, named enums, engine::Vec3, records,
// and std::vector of any of those. Items of a vector are elements named after the item type:
// a record's kTypeName, "Vector3", "int", "float", "double", "boolean", "string", or the enum's
// type name given by EnumXmlName below.
//
// Reading is tolerant in the same way those serializers are: fields in any order, unknown
// elements and attributes ignored, a missing element keeps the field's default. A present
// vector element replaces the default items. Malformed XML, a bad number or an unknown enum name
// is an error whose message names the element path, e.g.
//     "CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[2]/SceneType: unknown value 'Foo'"
// (item indexes count from 1 among items of that name, as in XPath).
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/core/Status.h"
#include "engine/files/Files.h"
#include "engine/math/Math.h"

namespace engine::xml {

/// Documents nested deeper than this many elements (root = 1) are refused before being read, so
/// hostile input cannot exhaust the stack. Real records nest 3 to 6 levels.
inline constexpr int kMaxDepth = 64;

/// One attribute of an element, its value with entities and character references resolved.
struct Attribute {
    std::string name;
    std::string value;
    bool operator==(const Attribute&) const = default;
};

/// A parsed element: its name, the character data directly inside it (text and CDATA joined),
/// its child elements and its attributes, both in document order. Comments and processing
/// instructions are dropped.
struct Element {
    std::string name;
    std::string text;
    std::vector<Element> children;
    std::vector<Attribute> attributes;

    /// The first child of that name, or nullptr.
    const Element* Child(std::string_view child_name) const;
    /// The value of the attribute of that name, or nullptr when the element has none.
    const std::string* Attr(std::string_view attribute_name) const;
    /// Sets the attribute (replacing the value of one already there, else adding it last).
    void SetAttr(std::string_view attribute_name, std::string_view value);

    bool operator==(const Element&) const = default;
};

/// Parses a whole document (UTF-8, UTF-16 or UTF-32, with or without a byte-order mark) and
/// returns its root element. Errors: malformed XML (with line and column), no root element,
/// nesting deeper than kMaxDepth.
Result<Element> ParseDocument(std::string_view text);

/// `root` as a UTF-8 document: the declaration line, then the elements with their attributes
/// indented two spaces per level ("\n" line ends, a final newline); `<name />` for an element
/// with no text and no children. Text is written before the children (mixed content keeps its
/// characters, not their places). ParseDocument of the result gives `root` back, except that
/// whitespace-only text beside child elements is not kept. Names are written as they stand:
/// they must be valid XML names.
std::string WriteDocument(const Element& root);

namespace detail {

// Text conversions shared by every record type; defined in Xml.cpp.
void AppendEscaped(std::string& out, std::string_view text);
/// As AppendEscaped, for a double-quoted attribute value: also '"', and tab and line ends as
/// character references, which attribute-value normalisation would otherwise turn into spaces.
void AppendEscapedAttribute(std::string& out, std::string_view text);
void AppendInt(std::string& out, int32_t value);
void AppendFloat(std::string& out, float value);
void AppendDouble(std::string& out, double value);
/// Each fails with the reason (e.g. "not an integer: 'x'") and leaves `out` as it was.
Status ParseInt(std::string_view text, int32_t& out);
Status ParseFloat(std::string_view text, float& out);
Status ParseDouble(std::string_view text, double& out);
Status ParseBool(std::string_view text, bool& out);
std::string_view TrimXmlSpace(std::string_view text);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
inline constexpr bool kIsScalar = std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
                                  std::is_same_v<T, bool> || std::is_same_v<T, std::string> || NamedEnum<T>;

template <class T>
inline constexpr bool kIsSupported = kIsScalar<T> || std::is_same_v<T, Vec3> || Record<T>;

template <class T>
struct Always : std::false_type {};

}  // namespace detail

/// Enumerations stored as vector items need an element name; specialise with
/// `static constexpr std::string_view kName = "ESceneType";`. Enum fields do not need it.
template <class E>
struct EnumXmlName;

/// The element name of a vector item of type T.
template <class T>
std::string_view ItemName() {
    if constexpr (std::is_same_v<T, int32_t>) return "int";
    else if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (std::is_same_v<T, Vec3>) return "Vector3";
    else if constexpr (Record<T>) return T::kTypeName;
    else if constexpr (NamedEnum<T>) {
        static_assert(
            requires { EnumXmlName<T>::kName; }, "a vector of this enum needs engine::xml::EnumXmlName<E>::kName");
        return EnumXmlName<T>::kName;
    } else static_assert(detail::Always<T>::value, "no XML item name for this type");
}

namespace detail {

/// Vec3 reads and writes as a record with fields x, y, z.
template <class V>
void VisitVec3(Vec3& value, V& v) {
    v("x", value.x);
    v("y", value.y);
    v("z", value.z);
}

/// Writes fields as indented child elements, two spaces per level.
class Writer {
public:
    Writer(std::string& out, int depth) : out_(out), depth_(depth) {}

    template <class T>
    void operator()(std::string_view name, T& field) {
        Write(name, field);
    }

    template <class T>
    void Write(std::string_view name, const T& value) {
        if constexpr (IsVector<T>::value) {
            using Item = typename T::value_type;
            static_assert(kIsSupported<Item>, "unsupported vector item type for XML");
            if (value.empty()) return WriteEmpty(name);
            OpenLine(name);
            Writer items(out_, depth_ + 1);
            for (const Item& item : value) items.Write(ItemName<Item>(), item);
            CloseLine(name);
        } else if constexpr (std::is_same_v<T, Vec3>) {
            WriteRecordBody(name, [&](Writer& w) { VisitVec3(const_cast<Vec3&>(value), w); });
        } else if constexpr (Record<T>) {
            // VisitFields is not const because one visitor shape serves reading and writing;
            // a Writer never modifies a field.
            WriteRecordBody(name, [&](Writer& w) { const_cast<T&>(value).VisitFields(w); });
        } else if constexpr (kIsScalar<T>) {
            WriteScalar(name, value);
        } else {
            static_assert(Always<T>::value, "unsupported field type for XML");
        }
    }

    /// Writes `<name>` + fields + `</name>`, or `<name />` when nothing is inside.
    template <class Body>
    void WriteRecordBody(std::string_view name, Body body) {
        const size_t start = out_.size();
        OpenLine(name);
        const size_t after_open = out_.size();
        Writer fields(out_, depth_ + 1);
        body(fields);
        if (out_.size() == after_open) {
            out_.resize(start);
            return WriteEmpty(name);
        }
        CloseLine(name);
    }

private:
    template <class T>
    void WriteScalar(std::string_view name, const T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            if (value.empty()) return WriteEmpty(name);
        }
        Indent();
        out_ += '<';
        out_ += name;
        out_ += '>';
        if constexpr (std::is_same_v<T, std::string>) AppendEscaped(out_, value);
        else if constexpr (std::is_same_v<T, bool>) out_ += value ? "true" : "false";
        else if constexpr (std::is_same_v<T, int32_t>) AppendInt(out_, value);
        else if constexpr (std::is_same_v<T, float>) AppendFloat(out_, value);
        else if constexpr (std::is_same_v<T, double>) AppendDouble(out_, value);
        else {
            std::string_view enum_name = EnumToName(value);
            // Every value a program stores has a name; a nameless one is a bug upstream. The
            // number keeps the data, and reading it back reports the element.
            assert(!enum_name.empty() && "enum value without a name");
            if (enum_name.empty()) AppendInt(out_, static_cast<int32_t>(value));
            else out_ += enum_name;
        }
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    void Indent() { out_.append(static_cast<size_t>(depth_) * 2, ' '); }
    void OpenLine(std::string_view name) {
        Indent();
        out_ += '<';
        out_ += name;
        out_ += ">\n";
    }
    void CloseLine(std::string_view name) {
        Indent();
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }
    void WriteEmpty(std::string_view name) {
        Indent();
        out_ += '<';
        out_ += name;
        out_ += " />\n";
    }

    std::string& out_;
    int depth_;
};

/// One step of the element path, kept on the stack and only formatted when an error occurs.
struct PathStep {
    const PathStep* parent;
    std::string_view name;
    int index;  ///< 1-based item index, 0 for a field
};

std::string FormatPath(const PathStep& step);

/// Reads fields from the children of one element; stops at the first error.
class Reader {
public:
    Reader(const Element& element, const PathStep& path, Status& error)
        : element_(element), path_(path), error_(error) {}

    template <class T>
    void operator()(std::string_view name, T& field) {
        if (!error_) return;
        const Element* child = element_.Child(name);
        if (!child) return;
        PathStep step{&path_, name, 0};
        Read(*child, step, field, error_);
    }

    template <class T>
    static void Read(const Element& element, const PathStep& path, T& value, Status& error) {
        if constexpr (IsVector<T>::value) {
            using Item = typename T::value_type;
            static_assert(kIsSupported<Item>, "unsupported vector item type for XML");
            const std::string_view item_name = ItemName<Item>();
            value.clear();
            int index = 0;
            for (const Element& child : element.children) {
                if (child.name != item_name) continue;
                PathStep step{&path, item_name, ++index};
                Item item{};
                Read(child, step, item, error);
                if (!error) return;
                value.push_back(std::move(item));
            }
        } else if constexpr (std::is_same_v<T, Vec3>) {
            Reader fields(element, path, error);
            VisitVec3(value, fields);
        } else if constexpr (Record<T>) {
            Reader fields(element, path, error);
            value.VisitFields(fields);
        } else if constexpr (kIsScalar<T>) {
            if (Status problem = ReadScalar(element.text, value); !problem)
                error = Status::Error(FormatPath(path) + ": " + problem.Message());
        } else {
            static_assert(Always<T>::value, "unsupported field type for XML");
        }
    }

private:
    template <class T>
    static Status ReadScalar(const std::string& text, T& value) {
        if constexpr (std::is_same_v<T, std::string>) {
            value = text;
            return Status::Ok();
        } else if constexpr (std::is_same_v<T, bool>) {
            return ParseBool(text, value);
        } else if constexpr (std::is_same_v<T, int32_t>) {
            return ParseInt(text, value);
        } else if constexpr (std::is_same_v<T, float>) {
            return ParseFloat(text, value);
        } else if constexpr (std::is_same_v<T, double>) {
            return ParseDouble(text, value);
        } else {
            std::string_view name = TrimXmlSpace(text);
            auto parsed = EnumFromName<T>(name);
            if (!parsed) return Status::Error("unknown value '" + std::string(name) + "'");
            value = *parsed;
            return Status::Ok();
        }
    }

    const Element& element_;
    const PathStep& path_;
    Status& error_;  ///< the first error; reading stops there
};

/// The declaration line and the root element's opening, as general-purpose serializers write it.
void AppendRootOpen(std::string& out, std::string_view type_name, bool empty);

}  // namespace detail

/// What can be a whole document: a record (root named after its type), or a list of records or
/// scalars (root "ArrayOf" + the item name with a capital first letter, e.g.
/// "ArrayOfCObjectTransformEntry", "ArrayOfInt", holding one element per item).
template <class T>
concept Document = Record<T> ||(detail::IsVector<T>::value&& detail::kIsSupported<typename T::value_type>);

template <Document T>
std::string RootName() {
    if constexpr (Record<T>) {
        return std::string(T::kTypeName);
    } else {
        std::string item(ItemName<typename T::value_type>());
        if (!item.empty() && item[0] >= 'a' && item[0] <= 'z') item[0] = static_cast<char>(item[0] - 'a' + 'A');
        return "ArrayOf" + item;
    }
}

/// The record or list as an XML document (no trailing newline, "\n" line ends).
template <Document T>
std::string ToXmlString(const T& document) {
    const std::string root = RootName<T>();
    std::string out;
    detail::AppendRootOpen(out, root, false);
    const size_t after_open = out.size();
    detail::Writer fields(out, 1);
    if constexpr (Record<T>) {
        const_cast<T&>(document).VisitFields(fields);  // see Writer::Write on why the cast is safe
    } else {
        using Item = typename T::value_type;
        for (const Item& item : document) fields.Write(ItemName<Item>(), item);
    }
    if (out.size() == after_open) {
        out.clear();
        detail::AppendRootOpen(out, root, true);
        return out;
    }
    out += "</";
    out += root;
    out += '>';
    return out;
}

/// Reads a record or list from an already parsed root element (its name must be RootName<T>()).
template <Document T>
Result<T> FromElement(const Element& root) {
    const std::string expected = RootName<T>();
    if (root.name != expected) {
        return Result<T>::Error("expected root element '" + expected + "', found '" + root.name + "'");
    }
    T document{};
    Status error = Status::Ok();
    detail::PathStep path{nullptr, expected, 0};
    detail::Reader::Read(root, path, document, error);
    if (!error) return Result<T>::Error(std::move(error));
    return document;
}

/// Parses a document and reads a T from it. Fields the document lacks keep T's defaults.
template <Document T>
Result<T> FromXmlString(std::string_view text) {
    Result<Element> root = ParseDocument(text);
    if (!root) return Result<T>::Error(root.AsStatus());
    return FromElement<T>(*root);
}

/// Writes the document to `path` atomically, creating folders (see engine::WriteFileAtomic).
template <Document T>
Status WriteXmlFile(const std::string& path, const T& document) {
    return WriteFileAtomic(path, ToXmlString(document));
}

/// Reads the file and parses it; errors name the path: "cannot read '<path>': <reason>".
Result<Element> ReadXmlDocument(const std::string& path);

template <Document T>
Result<T> ReadXmlFile(const std::string& path) {
    Result<Element> root = ReadXmlDocument(path);
    if (!root) return Result<T>::Error(root.AsStatus());
    Result<T> record = FromElement<T>(*root);
    if (!record) return Result<T>::Error("cannot read '" + path + "': " + record.Message());
    return record;
}

}  // namespace engine::xml
