// JSON values for the layers above the engine: parse text with limits, read fields, build values
// and write them out. No library type appears here; the parsing behind it is the one the content
// loader uses, with the same limits.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Status.h"

namespace engine {

/// JSON nested deeper than this many arrays and objects is refused before it is parsed, so no
/// file can exhaust the stack or the memory. Each content object level takes 2 (the object and
/// its children list); a hierarchy 10 deep with list-of-record fields uses about 30.
inline constexpr int kMaxContentDepth = 64;
/// JSON texts longer than this many bytes are refused before they are parsed (16 MiB; the
/// largest content file today is under 100 KB).
inline constexpr size_t kMaxContentBytes = size_t{16} << 20;

/// The first place `text` nests arrays and objects deeper than `max_depth`, as an error
/// "line L, column C: nested deeper than N levels"; Ok otherwise. A scan without recursion or
/// allocation, meant to run before any parser.
[[nodiscard]] Status CheckJsonDepth(std::string_view text, int max_depth = kMaxContentDepth);

namespace json {

/// What a parse accepts; the defaults are the content loader's.
struct Limits {
    size_t max_bytes = kMaxContentBytes;
    int max_depth = kMaxContentDepth;
};

/// A JSON value. Numbers keep whether they were integers: an integer in the int64 range reads
/// back as one (IsInteger), any other number (2.5, 1e3, 2.0, integers beyond int64) as a double.
/// Object members keep their order; a key appears at most once in a parsed object.
class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, Value>;

    Value() = default;
    Value(std::nullptr_t) {}                        // NOLINT: implicit, as the literal reads
    Value(bool b) : kind_(Kind::Bool), bool_(b) {}  // NOLINT
    template <std::integral I>
    requires(!std::same_as<I, bool>) Value(I i) : kind_(Kind::Number) {  // NOLINT
        if (std::is_unsigned_v<I> &&
            static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            number_ = static_cast<double>(i);
        } else {
            integer_ = true;
            int_ = static_cast<int64_t>(i);
            number_ = static_cast<double>(i);
        }
    }
    Value(double d) : kind_(Kind::Number), number_(d) {}  // NOLINT
    /// Written with the float's own shortest digits (0.1f as 0.1).
    Value(float f) : kind_(Kind::Number), single_(true), number_(f) {}    // NOLINT
    Value(std::string s) : kind_(Kind::String), string_(std::move(s)) {}  // NOLINT
    Value(std::string_view s) : kind_(Kind::String), string_(s) {}        // NOLINT
    Value(const char* s) : kind_(Kind::String), string_(s) {}             // NOLINT

    static Value Array() { return Value(Kind::Array); }
    static Value Object() { return Value(Kind::Object); }

    Kind GetKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsBool() const { return kind_ == Kind::Bool; }
    bool IsNumber() const { return kind_ == Kind::Number; }
    /// A number that is an integer in the int64 range.
    bool IsInteger() const { return kind_ == Kind::Number && integer_; }
    bool IsString() const { return kind_ == Kind::String; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsObject() const { return kind_ == Kind::Object; }

    // Reading a value as a kind it is not is a broken invariant (check the kind first).
    bool AsBool() const;
    /// Any number, as a double.
    double AsDouble() const;
    /// An integer number (IsInteger).
    int64_t AsInt() const;
    const std::string& AsString() const;

    /// Array items.
    const std::vector<Value>& Items() const;
    size_t Size() const;  ///< items of an array, members of an object
    const Value& operator[](size_t index) const;
    void Push(Value item);

    /// Object members in order.
    const std::vector<Member>& Members() const;
    /// The member named `key`, or nullptr (also for a value that is not an object).
    const Value* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    /// Sets the member `key`: replaces the value of one already there (a search through the
    /// members), else adds it last.
    void Set(std::string_view key, Value value);
    /// Adds a member last without looking for one of that name: constant time, for building
    /// objects whose keys are already known to differ (a duplicate would be written twice).
    void Append(std::string key, Value value);

    /// The value as JSON text: `indent` < 0 writes it on one line with no spaces; otherwise each
    /// item and member goes on its own line, indented `indent` spaces per level. Strings are
    /// written as UTF-8 with `"`, `\` and control characters escaped; a byte that is not part of
    /// valid UTF-8 becomes U+FFFD, so any text gives valid JSON. Non-finite numbers are written
    /// as null; a non-integer number always has a point or an exponent (2.0, not 2).
    std::string Dump(int indent = -1) const;

    bool operator==(const Value&) const = default;

private:
    explicit Value(Kind kind) : kind_(kind) {}
    void DumpTo(std::string& out, int indent, int depth) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    bool integer_ = false;  // an int64 integer: int_ holds it
    bool single_ = false;   // a float: written with its own shortest digits
    int64_t int_ = 0;
    double number_ = 0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<Member> members_;
};

/// Parses one JSON text (UTF-8). Errors: longer than `limits.max_bytes`, nested deeper than
/// `limits.max_depth` (both checked before parsing), malformed JSON ("parse error at line L,
/// column C: ..."), a key given twice in one object.
[[nodiscard]] Result<Value> Parse(std::string_view text, const Limits& limits = {});

}  // namespace json
}  // namespace engine
