// JSON values: parsing through nlohmann-json's event (SAX) interface straight into json::Value,
// so no library tree is built, and writing them out with the engine's number forms.
#include "engine/content/Json.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Format.h"

namespace engine {

// Turns JSON text into Value trees and writes them back out. Parse checks the text's size, runs
// CheckJsonDepth over the raw characters, then lets the nlohmann parser send its events to a
// Builder, which assembles the tree on a stack; Take hands over the result or the first error. The
// typed accessors assert the kind, so callers test it first, while Find and Size answer for any
// kind. Dump walks the tree recursively through DumpTo, with one output string shared by all
// levels.
Status CheckJsonDepth(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false, escaped = false;
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '\n':
                ++line;
                line_start = i + 1;
                break;
            case '[':
            case '{':
                if (++depth > max_depth) {
                    std::string message = "line ";
                    AppendNumber(message, line);
                    message += ", column ";
                    // Columns start at 1 and count bytes, so a two-byte character earlier on the
                    // line moves the column by two.
                    AppendNumber(message, i - line_start + 1);
                    message += ": nested deeper than ";
                    AppendNumber(message, max_depth);
                    message += " levels";
                    return Status::Error(std::move(message));
                }
                break;
            case ']':
            case '}':
                // Bracket kinds are not matched, and a stray closer cannot take the depth below
                // zero; malformed text is left for the parser to reject.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return Status::Ok();
}

namespace json {

bool Value::AsBool() const {
    assert(IsBool());
    return bool_;
}
double Value::AsDouble() const {
    assert(IsNumber());
    // Integers fill this field too, but beyond 2^53 it may be rounded; AsInt gives the exact
    // number.
    return number_;
}
int64_t Value::AsInt() const {
    assert(IsInteger());
    return int_;
}
const std::string& Value::AsString() const {
    assert(IsString());
    return string_;
}
const std::vector<Value>& Value::Items() const {
    assert(IsArray());
    return items_;
}
size_t Value::Size() const { return IsArray() ? items_.size() : IsObject() ? members_.size() : 0; }
const Value& Value::operator[](size_t index) const {
    assert(IsArray() && index < items_.size());
    return items_[index];
}
void Value::Push(Value item) {
    assert(IsArray());
    items_.push_back(std::move(item));
}
const std::vector<Value::Member>& Value::Members() const {
    assert(IsObject());
    return members_;
}
const Value* Value::Find(std::string_view key) const {
    if (!IsObject()) return nullptr;
    // The first match wins if Append has added a name twice. The pointer leads into members_, so
    // adding a member may invalidate it.
    for (const Member& m : members_)
        if (m.first == key) return &m.second;
    return nullptr;
}
void Value::Set(std::string_view key, Value value) {
    assert(IsObject());
    // Replacing keeps the member's position in the output. The search is linear, so building a
    // large object through Set costs quadratic time.
    for (Member& m : members_)
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    members_.emplace_back(std::string(key), std::move(value));
}
void Value::Append(std::string key, Value value) {
    assert(IsObject());
    members_.emplace_back(std::move(key), std::move(value));
}

namespace {

/// The length of the valid UTF-8 sequence at `s[i]`, or 0 when the bytes there are not one
/// (overlong forms, surrogates and code points beyond U+10FFFF included).
size_t Utf8Length(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b < 0x80) return 1;
    // C0 and C1 could only begin overlong two-byte forms, so the range starts at C2.
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // be a surrogate. ED A0 80, for example, would be U+D800 and gives 0.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        // The same narrowing for four bytes: F0 needs at least 90 to reach U+10000, and F4 at most
        // 8F to stay within U+10FFFF.
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the string gives 0
    // instead of reading past it.
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

void AppendString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const size_t n = Utf8Length(s, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
                // Only one byte is skipped, so the scan resumes at the very next one: a string
                // ending in the cut-off bytes E2 82 gets two replacement characters.
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void NewLine(std::string& out, int indent, int depth) {
    out += '\n';
    // Callers come here only with indent >= 0; a negative one would turn into a huge count in the
    // cast. Indent 2 at depth 3 gives 6 spaces.
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

}  // namespace

void Value::DumpTo(std::string& out, int indent, int depth) const {
    switch (kind_) {
        case Kind::Null: out += "null"; return;
        case Kind::Bool: out += bool_ ? "true" : "false"; return;
        case Kind::Number: {
            if (integer_) return AppendNumber(out, int_);
            // Marks where this number begins, so the search for a point below does not find one in
            // earlier output. The finite test there keeps null from becoming null.0.
            const size_t start = out.size();
            // The value came from a float, so narrowing it back loses nothing and gives the short
            // digits.
            if (single_) AppendNumber(out, static_cast<float>(number_), NonFinite::JsonNull);
            else AppendNumber(out, number_, NonFinite::JsonNull);
            // Keep a non-integer a non-integer for the reader: 2.0, not 2.
            if (std::isfinite(number_) && out.find_first_of(".e", start) == std::string::npos) out += ".0";
            return;
        }
        case Kind::String: return AppendString(out, string_);
        case Kind::Array:
        case Kind::Object: {
            const bool is_array = kind_ == Kind::Array;
            const size_t count = is_array ? items_.size() : members_.size();
            out += is_array ? '[' : '{';
            for (size_t i = 0; i < count; ++i) {
                if (i > 0) out += ',';
                if (indent >= 0) NewLine(out, indent, depth + 1);
                if (is_array) {
                    items_[i].DumpTo(out, indent, depth + 1);
                } else {
                    AppendString(out, members_[i].first);
                    out += indent >= 0 ? ": " : ":";
                    members_[i].second.DumpTo(out, indent, depth + 1);
                }
            }
            // An empty container skips this and stays together as [] or {}; otherwise the closing
            // bracket lines up with the container's own level.
            if (count > 0 && indent >= 0) NewLine(out, indent, depth);
            out += is_array ? ']' : '}';
            return;
        }
    }
}

std::string Value::Dump(int indent) const {
    std::string out;
    DumpTo(out, indent, 0);
    return out;
}

namespace {

/// Builds a Value from the parser's events. Depth is already checked, so the stack stays short.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    using Json = nlohmann::json;

    bool null() override { return Add(Value()); }
    bool boolean(bool v) override { return Add(Value(v)); }
    bool number_integer(Json::number_integer_t v) override { return Add(Value(static_cast<int64_t>(v))); }
    // The parser reports non-negative integers here. 7 stays an integer, while
    // 9223372036854775808, one past the int64 maximum, becomes a double in Value's constructor.
    bool number_unsigned(Json::number_unsigned_t v) override { return Add(Value(static_cast<uint64_t>(v))); }
    bool number_float(Json::number_float_t v, const Json::string_t&) override {
        return Add(Value(static_cast<double>(v)));
    }
    bool string(Json::string_t& v) override { return Add(Value(std::move(v))); }
    bool binary(Json::binary_t&) override { return Fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return Open(Value::Object()); }
    bool key(Json::string_t& v) override {
        // Waits here for its value: Add uses it for a finished value, and Open moves it onto the
        // stack.
        key_ = std::move(v);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Value::Array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Drop the "[json.exception.parse_error.101] " prefix: it means nothing to an author.
        std::string what = e.what();
        // rfind from position 0 matches only at the very start, so a message with "[json." further
        // in is kept whole.
        if (size_t end = what.find("] "); what.rfind("[json.", 0) == 0 && end != std::string::npos)
            what = what.substr(end + 2);
        return Fail(std::move(what));
    }

    Result<Value> Take() {
        // Errors come first because a stopped parse can leave containers open, which the assert
        // below would trip over. Both results are moved out, so call this once, after the parse.
        if (!error_.empty()) return Result<Value>::Error(std::move(error_));
        assert(stack_.empty());
        return std::move(root_);
    }

private:
    struct Open_ {
        Value value;
        std::string key;  // the key this container goes under in its parent object
    };

    bool Fail(std::string message) {
        // The first message is kept, and the false return tells the parser to stop.
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    bool Add(Value v) {
        // With no container open, the value is the whole document.
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Value& parent = stack_.back().value;
        if (parent.IsArray()) parent.Push(std::move(v));
        else parent.Append(std::move(key_), std::move(v));
        return true;
    }
    bool Open(Value container) {
        // An open container lives on the stack and joins its parent only in Close. Its key is
        // saved beside it because its own members will overwrite key_.
        stack_.push_back({std::move(container), std::move(key_)});
        return true;
    }
    bool Close() {
        Open_ done = std::move(stack_.back());
        // Popped before Add runs, so that the top of the stack is then the parent.
        stack_.pop_back();
        if (done.value.IsObject()) {
            // Append does not look for repeated names, so they are checked once here, when the
            // object is complete.
            if (std::string dup = DuplicateKey(done.value); !dup.empty())
                return Fail("key \"" + dup + "\" given twice");
        }
        // In {"a":{"b":1}}, key_ last held "b"; this brings back "a" for the inner object.
        key_ = std::move(done.key);
        return Add(std::move(done.value));
    }
    /// A key that appears twice among the members, or empty; sorting keeps it n log n.
    static std::string DuplicateKey(const Value& object) {
        const auto& members = object.Members();
        if (members.size() < 2) return {};
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const auto& m : members) keys.push_back(m.first);
        // Equal keys end up side by side: b, a, b becomes a, b, b. The views point into the
        // members' strings, so only the result is copied.
        std::sort(keys.begin(), keys.end());
        auto dup = std::adjacent_find(keys.begin(), keys.end());
        return dup == keys.end() ? std::string() : std::string(*dup);
    }

    Value root_;
    // Containers not yet closed, outermost first.
    std::vector<Open_> stack_;
    // Add ignores this when the parent is an array.
    std::string key_;
    std::string error_;
};

}  // namespace

Result<Value> Parse(std::string_view text, const Limits& limits) {
    // Checked first, so the depth scan only runs over text within the limit; a text of exactly
    // max_bytes passes.
    if (text.size() > limits.max_bytes) {
        std::string message = "the text is ";
        AppendNumber(message, text.size());
        message += " bytes, more than the limit of ";
        AppendNumber(message, limits.max_bytes);
        return Result<Value>::Error(std::move(message));
    }
    if (Status deep = CheckJsonDepth(text, limits.max_depth); !deep) return Result<Value>::Error(deep);
    Builder builder;
    // Strict mode makes anything but whitespace after the first value an error, so "1 2" fails.
    // Failures reach the caller through the builder's stored message.
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                              /*strict=*/true, /*ignore_comments=*/false);
    return builder.Take();
}

}  // namespace json
}  // namespace engine
