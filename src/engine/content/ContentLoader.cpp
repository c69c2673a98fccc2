// Reading scene files, template files and the build list: JSON text to scene objects, with
// component fields filled through a FieldVisitor and references resolved in a second pass.
#include "engine/content/ContentLoader.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/files/Files.h"
#include "engine/scene/SceneFields.h"

namespace engine {

namespace {

// Ordered, so "unknown key" errors name the first such key in file order.
using Json = nlohmann::ordered_json;

/// A value as quoted in a message, cut short so a huge value cannot flood the log.
std::string Show(const Json& value) {
    // Replacing bad UTF-8 keeps dump from throwing while an error message is being built; -1 puts
    // the value on one line.
    std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // 37 characters plus the three dots make 40, so a cut value is as long as the longest uncut
    // one.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

/// The first key given twice in one object of `text` (already known to be valid JSON), as
/// "line N: key "k" given twice", or Ok. The parser itself keeps the last value silently, which
/// would hide an author's copy-paste slip. One pass over the characters, one set per open object.
Status CheckDuplicateKeys(std::string_view text) {
    // One entry for each open object or list. A list's set stays empty but keeps this stack level
    // with is_object, so a closing bracket pops both.
    std::vector<std::set<std::string, std::less<>>> open;  // keys seen in each open object; empty for lists
    std::vector<bool> is_object;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            is_object.push_back(c == '{');
            open.emplace_back();
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back(), is_object.pop_back();
        } else if (c == '"') {
            const size_t start = i;
            bool escaped = false;
            // A backslash skips the character after it, so \" does not end the string. The loop
            // stops on the closing quote, and brackets or colons inside the string are not seen by
            // the outer loop.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') escaped = true, ++i;
            }
            const std::string_view quoted = text.substr(start, i + 1 - start);
            // A separate cursor looks past blanks for the colon. The outer loop still walks those
            // blanks itself, so newlines there are counted once and the error gives the line of
            // the key.
            size_t next = i + 1;
            while (next < text.size() &&
                   (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n'))
                ++next;
            // In a list, or in an object without a colon after it, the string is a value.
            const bool is_key = !is_object.empty() && is_object.back() && next < text.size() && text[next] == ':';
            if (!is_key) continue;
            // Escapes spell one key several ways ("a" and "\u0061"): compare decoded keys.
            std::string key =
                escaped ? Json::parse(quoted).get<std::string>() : std::string(quoted.substr(1, quoted.size() - 2));
            // open.back() belongs to the innermost object, so the same key in a nested or sibling
            // object is no clash.
            if (!open.back().insert(key).second)
                return Status::Error("line " + std::to_string(line) + ": key " + Quote(key) + " given twice");
        }
    }
    return Status::Ok();
}

/// Parses a whole file; errors carry the parser's line and column.
Result<Json> ParseJson(std::string_view text) {
    if (text.size() > kMaxContentBytes) {
        return Result<Json>::Error("the file is " + std::to_string(text.size()) + " bytes, more than the limit of " +
                                   std::to_string(kMaxContentBytes));
    }
    // Runs on the raw text before a document is built: later ReadObject calls itself once for each
    // nested level of children.
    if (Status deep = CheckJsonDepth(text); !deep) return Result<Json>::Error(deep);
    try {
        Json doc = Json::parse(text.begin(), text.end());
        // Comes after the parse because the scan relies on valid JSON, and inside the try because
        // it may call Json::parse on a key.
        if (Status dup = CheckDuplicateKeys(text); !dup) return Result<Json>::Error(dup);
        return doc;
    } catch (const Json::exception& e) {
        // Drop the "[json.exception.parse_error.101] " prefix: it means nothing to an author.
        std::string what = e.what();
        if (size_t end = what.find("] "); what.rfind("[json.", 0) == 0 && end != std::string::npos)
            what = what.substr(end + 2);
        return Result<Json>::Error(what);
    }
}

/// Checks that every key of `object` is one of `allowed`; fails naming the first other key.
Status UnknownKey(const Json& object, std::initializer_list<std::string_view> allowed) {
    // Presence is not checked: an object with none of the allowed keys passes, and the callers
    // test for the keys they require.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (std::string_view a : allowed) known = known || it.key() == a;
        if (!known) return Status::Error("unknown key " + Quote(it.key()));
    }
    return Status::Ok();
}

// Value conversions shared by object properties and component fields. Each fails with what is
// wrong with the value.

Status ReadInt(const Json& j, int32_t& out) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
    // too, so this case must come first: read as int64_t, 18446744073709551615 would turn into -1
    // and pass the range test.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(kMax)) return Status::Error("integer " + Show(j) + " is out of the int32 range");
        out = static_cast<int32_t>(u);
        return Status::Ok();
    }
    if (j.is_number_integer()) {
        int64_t i = j.get<int64_t>();
        if (i < kMin || i > kMax) return Status::Error("integer " + Show(j) + " is out of the int32 range");
        out = static_cast<int32_t>(i);
        return Status::Ok();
    }
    // A number with a fraction or exponent lands here, so 1.0 is refused for an integer field.
    return Status::Error("expected an integer, got " + Show(j));
}

Status ReadFloat(const Json& j, float& out) {
    if (!j.is_number()) return Status::Error("expected a number, got " + Show(j));
    double d = j.get<double>();
    // The range is tested before the cast, since converting a double beyond the float range is
    // undefined. 1e39 is refused; FLT_MAX is about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX))
        return Status::Error("number " + Show(j) + " is out of the float range");
    out = static_cast<float>(d);
    return Status::Ok();
}

/// An array of exactly `n` numbers; `form` names the expected shape, e.g. "[x, y, z]".
Status ReadFloats(const Json& j, float* out, size_t n, std::string_view form) {
    if (!j.is_array() || j.size() != n) return Status::Error("expected " + std::string(form) + ", got " + Show(j));
    // Stops at the first bad number, leaving earlier ones written to `out`; callers pass a local
    // array so that a half-read value goes no further. The message shows the whole array, not the
    // one element.
    for (size_t i = 0; i < n; ++i)
        if (Status why = ReadFloat(j[i], out[i]); !why)
            return Status::Error("expected " + std::string(form) + ", got " + Show(j));
    return Status::Ok();
}

Status ReadVec3(const Json& j, Vec3& out) {
    float f[3];
    if (Status why = ReadFloats(j, f, 3, "[x, y, z]"); !why) return why;
    out = {f[0], f[1], f[2]};
    return Status::Ok();
}

// -1 marks a character that is not a hex digit; ReadColor tests for it before combining the two
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Status ReadColor(const Json& j, Color& out) {
    constexpr std::string_view kForms = "[r, g, b], [r, g, b, a], \"#RRGGBB\" or \"#RRGGBBAA\"";
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // 7 is '#' and three pairs, 9 is '#' and four. With no other length let through, s[i + 1]
        // below stays inside the string.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            return Status::Error("expected " + std::string(kForms) + ", got " + Show(j));
        float channel[4] = {1, 1, 1, 1};
        for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) return Status::Error("expected " + std::string(kForms) + ", got " + Show(j));
            // For "#FF8000": FF is 15 * 16 + 15 = 255, giving 1; 80 is 8 * 16 + 0 = 128, giving
            // about 0.502; 00 gives 0. Alpha keeps its initial 1.
            channel[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {channel[0], channel[1], channel[2], channel[3]};
        return Status::Ok();
    }
    // List channels are taken as they stand, neither divided by 255 nor clamped: [1, 0.5, 0] is
    // the scale here.
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float f[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i)
            if (!ReadFloat(j[i], f[i])) return Status::Error("expected " + std::string(kForms) + ", got " + Show(j));
        out = {f[0], f[1], f[2], f[3]};
        return Status::Ok();
    }
    return Status::Error("expected " + std::string(kForms) + ", got " + Show(j));
}

/// Keys are [time, value, in_tangent, out_tangent], or [time, value] for a key on straight
/// segments: its tangents are the slopes to its neighbours (both the one slope at an end).
Status ReadCurve(const Json& j, AnimationCurve& out) {
    constexpr std::string_view kKeyForms = "[time, value, in_tangent, out_tangent] or [time, value]";
    if (!j.is_array()) return Status::Error("expected a list of keys " + std::string(kKeyForms) + ", got " + Show(j));
    const size_t n = j.size();
    // Keys are built aside and passed to `out` only once the whole list is good, so a failed read
    // leaves the curve as it was. `linear` marks the keys whose tangents are still to be worked
    // out.
    std::vector<Keyframe> keys(n);
    std::vector<bool> linear(n);
    for (size_t i = 0; i < n; ++i) {
        const Json& k = j[i];
        std::string at = "key " + std::to_string(i) + ": ";
        if (!k.is_array() || (k.size() != 2 && k.size() != 4))
            return Status::Error(at + "expected " + std::string(kKeyForms) + ", got " + Show(k));
        float f[4] = {0, 0, 0, 0};
        for (size_t c = 0; c < k.size(); ++c)
            if (Status why = ReadFloat(k[c], f[c]); !why) return Status::Error(at + why.Message());
        // Evaluation needs keys in time order; a key out of order is an authoring slip.
        if (i > 0 && f[0] < keys[i - 1].time)
            return Status::Error(at + "time " + Show(k[0]) + " is before the previous key's");
        keys[i] = {f[0], f[1], f[2], f[3]};
        linear[i] = k.size() == 2;
    }
    auto slope = [&](size_t a, size_t b) {
        // Equal times are allowed by the order check above, so the slope of such a pair is taken
        // as 0 rather than dividing by zero.
        float dt = keys[b].time - keys[a].time;
        return dt != 0.0f ? (keys[b].value - keys[a].value) / dt : 0.0f;
    };
    // A second loop, since an outgoing slope needs the next key. For [0, 0], [1, 2], [3, 2] the
    // slopes are 2 and 0: the first key gets 2 and 2, the middle one 2 in and 0 out, the last 0
    // and 0. A lone key gets 0 for both.
    for (size_t i = 0; i < n; ++i) {
        // Four-number keys keep their own tangents, even beside a two-number key.
        if (!linear[i]) continue;
        float in = i > 0 ? slope(i - 1, i) : (i + 1 < n ? slope(i, i + 1) : 0.0f);
        float out_slope = i + 1 < n ? slope(i, i + 1) : in;
        keys[i].in_tangent = in;
        keys[i].out_tangent = out_slope;
    }
    out.SetKeys(std::move(keys));
    return Status::Ok();
}

/// A reference field waiting for the second pass: every object of the file exists by then.
struct PendingRef {
    RefField field;
    bool to_template;
    std::string target;  // an object path, or a template name
    std::string where;   // "Controller/Panel: CButton.Target", for messages
};

/// Reads a component's "fields" object into the component through its VisitFields. Stops at
/// the first error; later calls are no-ops apart from keeping the bracket calls balanced.
class FieldReader final : public FieldVisitor {
public:
    explicit FieldReader(std::vector<PendingRef>& refs) : refs_(refs) {}

    /// Fails with "CType.Field[1].Sub: what is wrong".
    Status Read(Component& component, const Json& fields, const std::string& object_path) {
        // One reader serves every component of a file: the state of the last component is cleared
        // here, while refs_ goes on collecting for the whole file.
        error_.clear();
        frames_.clear();
        object_path_ = object_path;
        path_ = std::string(component.TypeName());
        // The bottom frame stands for the "fields" object itself and is not popped, so its path
        // length is not used to restore anything. Frames hold pointers into the JSON document,
        // which must outlive the call.
        frames_.push_back({Kind::Record, &fields, {}, path_.size()});
        component.VisitFields(*this);
        // No EndRecord comes for the bottom frame, so its unknown keys are looked for here, once
        // VisitFields has asked for all its names.
        CheckUnknownFields(frames_.back());
        return error_.empty() ? Status::Ok() : Status::Error(error_);
    }

    void Visit(std::string_view name, bool& v) override {
        if (const Json* j = Lookup(name)) {
            if (!j->is_boolean()) return Fail(name, "expected true or false, got " + Show(*j));
            v = j->get<bool>();
        }
    }
    void Visit(std::string_view name, int32_t& v) override {
        // ReadInt writes v only on success, so a bad value leaves the field as it was.
        if (const Json* j = Lookup(name)) Check(name, ReadInt(*j, v));
    }
    void VisitAtLeast(std::string_view name, int32_t& v, int32_t min) override {
        const Json* j = Lookup(name);
        if (!j) return;
        // Read into a copy so that a number below `min` does not reach the component.
        int32_t read = v;
        if (Status why = ReadInt(*j, read); !why) return Fail(name, why.Message());
        if (read < min) return Fail(name, "must be at least " + std::to_string(min) + ", got " + Show(*j));
        v = read;
    }
    void Visit(std::string_view name, float& v) override {
        if (const Json* j = Lookup(name)) Check(name, ReadFloat(*j, v));
    }
    void Visit(std::string_view name, std::string& v) override {
        if (const Json* j = Lookup(name)) {
            if (!j->is_string()) return Fail(name, "expected a string, got " + Show(*j));
            v = j->get<std::string>();
        }
    }
    void Visit(std::string_view name, Vec2& v) override {
        if (const Json* j = Lookup(name)) {
            float f[2];
            if (Status why = ReadFloats(*j, f, 2, "[x, y]"); !why) return Fail(name, why.Message());
            v = {f[0], f[1]};
        }
    }
    void Visit(std::string_view name, Vec3& v) override {
        if (const Json* j = Lookup(name)) Check(name, ReadVec3(*j, v));
    }
    void Visit(std::string_view name, Color& v) override {
        if (const Json* j = Lookup(name)) Check(name, ReadColor(*j, v));
    }
    void Visit(std::string_view name, AnimationCurve& v) override {
        if (const Json* j = Lookup(name)) Check(name, ReadCurve(*j, v));
    }
    void VisitEnum(std::string_view name, int64_t& value, const EnumNames& names) override {
        const Json* j = Lookup(name);
        if (!j) return;
        if (!j->is_string()) return Fail(name, "expected an enum name (a string), got " + Show(*j));
        std::optional<int64_t> v = names.from_name(j->get_ref<const std::string&>());
        if (!v) return Fail(name, "unknown enum name " + Show(*j));
        value = *v;
    }
    void VisitRef(std::string_view name, const RefField& ref) override {
        const Json* j = Lookup(name);
        if (!j) return;
        // An explicit null clears the field at once and needs no second pass; a field left out
        // keeps what it had.
        if (j->is_null()) return ref.Assign(nullptr);
        // Exactly one key, so "ref" and "template" together are refused, as is an empty name.
        if (j->is_object() && j->size() == 1) {
            auto it = j->begin();
            bool is_ref = it.key() == "ref", is_template = it.key() == "template";
            if ((is_ref || is_template) && it.value().is_string() &&
                !it.value().get_ref<const std::string&>().empty()) {
                // The target may stand later in the file, so the name is only queued. The location
                // is written out now because path_ will have changed by the time ResolveRefs
                // reports a failure.
                refs_.push_back(
                    {ref, is_template, it.value().get<std::string>(), object_path_ + ": " + FieldPath(name)});
                return;
            }
        }
        Fail(name, "expected null, {\"ref\": \"Path/To/Object\"} or {\"template\": \"Name\"}, got " + Show(*j));
    }

    // False means no frame was pushed: EndRecord must then not be called, or it would pop the
    // enclosing frame. After an error Lookup gives nullptr, so further records and lists are
    // skipped whole.
    bool BeginRecord(std::string_view name) override {
        const Json* j = Lookup(name);
        if (!j) return false;
        if (!j->is_object()) {
            Fail(name, "expected an object {...}, got " + Show(*j));
            return false;
        }
        Push(Kind::Record, j, name);
        return true;
    }
    void EndRecord() override {
        // Must precede Pop, which drops the list of names asked for and shortens the path used in
        // the message.
        CheckUnknownFields(frames_.back());
        Pop();
    }
    bool BeginList(std::string_view name, size_t& count) override {
        const Json* j = Lookup(name);
        if (!j) return false;
        if (!j->is_array()) {
            Fail(name, "expected a list [...], got " + Show(*j));
            return false;
        }
        count = j->size();
        Push(Kind::List, j, name);
        return true;
    }
    void BeginElement(size_t index) override {
        // The list frame must be on top, so the previous element, and whatever was opened inside
        // it, must be closed by now.
        const Json* list = frames_.back().value;
        assert(frames_.back().kind == Kind::List && index < list->size());
        // Length before the index is added: EndElement cuts "CType.Field[1]" back to
        // "CType.Field", ready for "[2]".
        size_t len = path_.size();
        path_ += "[" + std::to_string(index) + "]";
        frames_.push_back({Kind::Element, &(*list)[index], {}, len});
    }
    void EndElement() override { Pop(); }
    void EndList() override { Pop(); }

private:
    enum class Kind { Record, List, Element };
    struct Frame {
        Kind kind;
        const Json* value;              // the record's object, the list's array, or the element
        std::vector<std::string> seen;  // field names the component asked for (records)
        size_t path_len;                // path_ length to restore on pop
    };

    /// The JSON value of field `name` (empty name: the current list element), or nullptr when
    /// the file leaves it out (the field keeps its default) or an error was met.
    const Json* Lookup(std::string_view name) {
        // The first error ends the reading: later fields find nothing and keep their values, while
        // frames already open can still be closed in turn.
        if (!error_.empty()) return nullptr;
        Frame& f = frames_.back();
        // Inside a list element the value itself is meant, whether a plain number or a whole
        // record.
        if (name.empty()) {
            assert(f.kind == Kind::Element && "a field without a name outside a list");
            return f.value;
        }
        assert(f.kind == Kind::Record && "a named field directly inside a list");
        // Noted even when the file lacks the key, and before the search, since `seen` tells
        // CheckUnknownFields which names the component knows.
        f.seen.emplace_back(name);
        auto it = f.value->find(std::string(name));
        return it == f.value->end() ? nullptr : &*it;
    }

    // An empty name adds nothing to the path, so a record that is itself a list element stays
    // "CType.Field[1]" and its member Sub is reported as "CType.Field[1].Sub".
    void Push(Kind kind, const Json* value, std::string_view name) {
        size_t len = path_.size();
        if (!name.empty()) path_ += "." + std::string(name);
        frames_.push_back({kind, value, {}, len});
    }
    void Pop() {
        // The saved length is from before the name was appended, so one resize removes the name,
        // dot or index included.
        path_.resize(frames_.back().path_len);
        frames_.pop_back();
    }

    /// Keys the component never asked for are errors: most are typos of a field name.
    void CheckUnknownFields(const Frame& f) {
        // After an error Lookup returns before noting names, so valid fields would look unknown.
        if (!error_.empty() || f.kind != Kind::Record) return;
        for (auto it = f.value->begin(); it != f.value->end(); ++it) {
            bool asked = false;
            for (const std::string& s : f.seen) asked = asked || s == it.key();
            if (!asked) {
                error_ = path_ + "." + it.key() + ": unknown field";
                return;
            }
        }
    }

    std::string FieldPath(std::string_view name) const {
        return name.empty() ? path_ : path_ + "." + std::string(name);
    }
    void Fail(std::string_view name, const std::string& why) {
        // The earliest failure is kept; a later one cannot overwrite it.
        if (error_.empty()) error_ = FieldPath(name) + ": " + why;
    }
    void Check(std::string_view name, const Status& why) {
        if (!why) Fail(name, why.Message());
    }

    std::vector<PendingRef>& refs_;
    std::vector<Frame> frames_;
    std::string path_;
    std::string object_path_;
    std::string error_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// One file's load: pass 1 builds the objects and reads the fields, pass 2 sets the references.
// ---------------------------------------------------------------------------------------------

class ContentLoader::FileLoad {
public:
    FileLoad(ContentLoader& loader, Engine& engine, Scene& scene, const std::string& file, bool is_template)
        : loader_(loader), engine_(engine), scene_(scene), file_(file), is_template_(is_template), reader_(refs_) {}

    Status Run() {
        // A Status is true on success, so !error means failure. A template file's failure already
        // begins with that file's name and is returned without adding this one's.
        if (Status error = RunInner(); !error) return named_ ? error : Status::Error(file_ + ": " + error.Message());
        return Status::Ok();
    }

private:
    Status RunInner() {
        Result<std::string> text = ReadFile(loader_.content_dir_ + "/" + file_);
        if (!text) return text.AsStatus();
        Result<Json> parsed = ParseJson(*text);
        if (!parsed) return parsed.AsStatus();
        const Json& doc = *parsed;
        if (!doc.is_object())
            return Status::Error("expected an object {\"templates\": [...], \"objects\": [...]}, got " + Show(doc));
        // Both keys may be missing; that reads as an empty list.
        if (Status bad = UnknownKey(doc, {"templates", "objects"}); !bad) return bad;

        // Names are gathered and checked before the first template file is loaded, so a malformed
        // list loads none of them.
        std::vector<std::string> uses;
        if (auto it = doc.find("templates"); it != doc.end()) {
            if (!it->is_array())
                return Status::Error("templates: expected a list of template file names, got " + Show(*it));
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& name = (*it)[i];
                std::string at = "templates[" + std::to_string(i) + "]: ";
                if (!name.is_string()) return Status::Error(at + "expected a file name (a string), got " + Show(name));
                uses.push_back(name.get<std::string>());
            }
        }
        // Recorded before the listed files load; CollectVisible later follows these lists from
        // file to file. A scene file keeps its list only in visible_.
        if (is_template_) loader_.template_files_[file_].uses = uses;
        for (size_t i = 0; i < uses.size(); ++i) {
            // If A lists B and B lists A, A is still marked loading when B gets here, so B fails.
            // A file that lists itself is caught the same way.
            auto known = loader_.template_files_.find(uses[i]);
            if (known != loader_.template_files_.end() && known->second.loading)
                return Status::Error("templates[" + std::to_string(i) + "]: " + Quote(uses[i]) +
                                     " is still loading: template files cannot list each other in a cycle");
            // Passed on as it is: it names the template file at fault, not this one.
            if (Status s = loader_.LoadTemplateFile(engine_, uses[i]); !s) {
                named_ = true;
                return s;
            }
        }
        // Holds only the files named directly; FindTemplate adds what those list in turn. A
        // template file also sees its own templates.
        visible_ = uses;
        if (is_template_) visible_.push_back(file_);

        if (auto it = doc.find("objects"); it != doc.end()) {
            if (!it->is_array()) return Status::Error("objects: expected a list of objects, got " + Show(*it));
            // Each root reads its whole subtree depth first; a null parent and an empty path mark
            // it as a root.
            for (size_t i = 0; i < it->size(); ++i)
                if (Status error = ReadObject((*it)[i], nullptr, "", "objects[" + std::to_string(i) + "]"); !error)
                    return error;
        }
        // Runs once all objects exist, so a reference may point forward in the file, and before
        // activation, so hooks find references set.
        if (Status error = ResolveRefs(); !error) return error;
        // Only now may components wake up: every field and reference is set. Every root takes its
        // authored state before any hook runs, so an Awake finds the whole file's objects active.
        {
            // The inner block ends this deferral before IsDeferringAwake is asked below, so the
            // answer there tells of a caller's deferral, not of this one.
            Engine::DeferAwakeScope defer(engine_);
            for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->SetActive(root_active_[i]);
        }
        // Inside a scene load the engine wakes the whole scene itself, in order, afterwards.
        if (!engine_.IsDeferringAwake() && scene_.IsRunning())
            for (SceneObject* root : roots_) engine_.WakeSubtree(*root);
        return Status::Ok();
    }

    /// Builds one object and its subtree. `slot` locates it when it has no usable name yet.
    Status ReadObject(const Json& j, SceneObject* parent, const std::string& parent_path, const std::string& slot) {
        // Before the name is known a root is located as "objects[2]: " and a child as
        // "Controller/Panel: children[0]: "; once it is known the full path takes over.
        std::string at = parent_path.empty() ? slot + ": " : parent_path + ": " + slot + ": ";
        if (!j.is_object()) return Status::Error(at + "expected an object, got " + Show(j));
        auto name_it = j.find("name");
        if (name_it == j.end()) return Status::Error(at + "name: missing");
        if (!name_it->is_string()) return Status::Error(at + "name: expected a string, got " + Show(*name_it));
        const std::string& name = name_it->get_ref<const std::string&>();
        // Paths in references are names joined by '/': a name must be one whole segment.
        if (name.empty()) return Status::Error(at + "name: must not be empty");
        if (name.find('/') != std::string::npos)
            return Status::Error(at + "name: " + Quote(name) + " must not contain '/'");
        const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
        at = path + ": ";
        if (Status bad = UnknownKey(j, {"name", "instance", "tag", "layer", "active", "position", "rotation", "scale",
                                        "components", "children"});
            !bad)
            return Status::Error(at + bad.Message());

        // An instance is a copy of a template; the entry's other keys override or add to it.
        SceneObject* source = nullptr;
        if (auto it = j.find("instance"); it != j.end()) {
            if (!it->is_string() || it->get_ref<const std::string&>().empty())
                return Status::Error(at + "instance: expected a template name, got " + Show(*it));
            if (is_template_) return Status::Error(at + "instance: templates cannot hold instances of other templates");
            if (Status why = FindTemplate(it->get<std::string>(), source); !why)
                return Status::Error(at + "instance: " + why.Message());
        }
        const Transform* from = source ? &source->GetTransform() : nullptr;

        // Precedence is the entry's own key, then the template's value, then the default. All of
        // them are read before the object is made, so a bad value here creates nothing.
        std::string tag = source ? source->GetTag() : "Untagged";
        int32_t layer = source ? source->GetLayer() : 0;
        bool active = source ? source->GetActiveSelf() : true;
        Vec3 position = from ? from->GetLocalPosition() : Vec3{};
        Vec3 rotation = from ? from->GetLocalEulerAngles() : Vec3{};
        Vec3 scale = from ? from->GetLocalScale() : Vec3{1, 1, 1};
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string()) return Status::Error(at + "tag: expected a string, got " + Show(*it));
            tag = it->get<std::string>();
        }
        if (auto it = j.find("layer"); it != j.end()) {
            if (Status why = ReadInt(*it, layer); !why) return Status::Error(at + "layer: " + why.Message());
            if (layer < 0 || layer > 31) return Status::Error(at + "layer: expected 0 to 31, got " + Show(*it));
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean()) return Status::Error(at + "active: expected true or false, got " + Show(*it));
            active = it->get<bool>();
        }
        if (auto it = j.find("position"); it != j.end())
            if (Status why = ReadVec3(*it, position); !why) return Status::Error(at + "position: " + why.Message());
        if (auto it = j.find("rotation"); it != j.end())
            if (Status why = ReadVec3(*it, rotation); !why) return Status::Error(at + "rotation: " + why.Message());
        if (auto it = j.find("scale"); it != j.end())
            if (Status why = ReadVec3(*it, scale); !why) return Status::Error(at + "scale: " + why.Message());

        // Only root objects of a template file are registered, since their bare names are what
        // files ask for. A name whose object no longer exists may be defined again.
        if (is_template_ && !parent) {
            auto known = loader_.templates_.find(name);
            if (known != loader_.templates_.end() && known->second.object)
                return Status::Error(at + "template " + Quote(name) + " is already defined in " + known->second.file);
        }

        SceneObject* made = nullptr;
        if (source) {
            // No hook may run before the copy's fields and the file's references are in place.
            Engine::DeferAwakeScope defer(engine_);
            made = &engine_.Instantiate(*source, scene_, parent);
            // FindPath matches on names, so the copy takes the entry's name.
            made->SetName(name);
        } else {
            made = &scene_.CreateObject(name, parent);
        }
        SceneObject& o = *made;
        if (parent) {
            // No component is attached yet and the root is inactive: no hook runs here.
            o.SetActive(active);
        } else {
            // Roots wait inactive until RunInner restores the authored state; root_active_ keeps
            // that state at the same index as roots_. After an error they stay inactive.
            o.SetActive(false);
            roots_.push_back(&o);
            root_active_.push_back(active);
            if (is_template_) loader_.templates_[name] = {file_, Ref<SceneObject>(&o)};
        }
        o.SetTag(std::move(tag));
        o.SetLayer(layer);
        o.GetTransform().SetLocalPosition(position);
        // An instance keeps its template's exact rotation unless the entry gives one.
        if (!source || j.contains("rotation")) o.GetTransform().SetLocalEulerAngles(rotation);
        o.GetTransform().SetLocalScale(scale);

        if (auto it = j.find("components"); it != j.end()) {
            if (!it->is_array())
                return Status::Error(at + "components: expected a list of components, got " + Show(*it));
            // For an instance these are new components beside the copied ones; an entry here does
            // not edit a component that came with the template.
            for (size_t i = 0; i < it->size(); ++i)
                if (Status error = ReadComponent((*it)[i], o, path, i); !error) return error;
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) return Status::Error(at + "children: expected a list of objects, got " + Show(*it));
            // Children read here join those an instance already has from its template.
            for (size_t i = 0; i < it->size(); ++i)
                if (Status error = ReadObject((*it)[i], &o, path, "children[" + std::to_string(i) + "]"); !error)
                    return error;
        }
        return Status::Ok();
    }

    Status ReadComponent(const Json& j, SceneObject& o, const std::string& path, size_t index) {
        std::string at = path + ": components[" + std::to_string(index) + "]: ";
        if (!j.is_object())
            return Status::Error(at + "expected an object {\"type\": ..., \"fields\": {...}}, got " + Show(j));
        if (Status bad = UnknownKey(j, {"type", "enabled", "fields"}); !bad) return Status::Error(at + bad.Message());
        auto type_it = j.find("type");
        if (type_it == j.end()) return Status::Error(at + "type: missing");
        if (!type_it->is_string())
            return Status::Error(at + "type: expected a component type name, got " + Show(*type_it));
        const std::string& type = type_it->get_ref<const std::string&>();
        std::unique_ptr<Component> c = loader_.registry_.Create(type);
        if (!c) return Status::Error(path + ": unknown component type " + Quote(type));
        at = path + ": " + type + ": ";
        if (auto it = j.find("enabled"); it != j.end()) {
            if (!it->is_boolean()) return Status::Error(at + "enabled: expected true or false, got " + Show(*it));
            c->SetEnabled(it->get<bool>());
        }
        // Without a "fields" key the component is still visited, with an empty object in which
        // Lookup finds nothing. Static, so one object serves all calls.
        static const Json kNoFields = Json::object();
        const Json* fields = &kNoFields;
        if (auto it = j.find("fields"); it != j.end()) {
            if (!it->is_object())
                return Status::Error(at + "fields: expected an object {\"Name\": value}, got " + Show(*it));
            fields = &*it;
        }
        // On error the component is dropped; the load stops before pass 2 looks at its refs.
        if (Status error = reader_.Read(*c, *fields, path); !error) return Status::Error(path + ": " + error.Message());
        // Attached only after a good read. Moving the pointer hands over ownership without moving
        // the component, so the fields queued in refs_ still belong to a live object.
        o.AttachComponent(std::move(c));
        return Status::Ok();
    }

    Status ResolveRefs() {
        for (const PendingRef& p : refs_) {
            SceneObject* target = nullptr;
            Status why = p.to_template ? FindTemplate(p.target, target) : FindPath(p.target, target);
            if (!why) return Status::Error(p.where + ": " + why.Message());
            // A field that takes an object gets the target itself; other fields need a component
            // found on it, and a target without one is an error.
            if (p.field.is_object) {
                p.field.Assign(target);
                continue;
            }
            Component* c = p.field.find_on(*target);
            if (!c) {
                std::string_view type = loader_.registry_.NameOf(*p.field.component_type);
                return Status::Error(
                    p.where + ": " + Quote(p.target) + " has no " +
                    (type.empty() ? std::string("component of the field's type") : std::string(type) + " component"));
            }
            p.field.Assign(c);
        }
        return Status::Ok();
    }

    Status FindTemplate(const std::string& name, SceneObject*& out) const {
        auto it = loader_.templates_.find(name);
        // An entry whose object is gone counts as missing.
        if (it == loader_.templates_.end() || !it->second.object)
            return Status::Error("missing template " + Quote(name));
        // Templates persist across loads, so an unlisted one may be there only by load order.
        bool listed = false;
        // One list shared by all the calls, so a file reached by two routes is followed once. If
        // this file lists A and A lists B, the result is A, B, and a template defined in B is
        // accepted.
        std::vector<std::string> visible;
        for (const std::string& f : visible_) loader_.CollectVisible(f, visible);
        for (const std::string& f : visible) listed = listed || f == it->second.file;
        if (!listed)
            return Status::Error("template " + Quote(name) + " is defined in " + it->second.file +
                                 ", which this file does not list");
        out = it->second.object.Get();
        return Status::Ok();
    }

    /// A path of names from one of this file's root objects, e.g. "Controller/Panel/Button".
    Status FindPath(const std::string& path, SceneObject*& out) const {
        // The search begins at the roots of this file, not of the whole scene, so objects made by
        // another file are out of reach.
        const std::vector<SceneObject*>* candidates = &roots_;
        std::string walked;
        size_t start = 0;
        while (true) {
            // For "Controller/Panel" the first slash is at 10, giving "Controller" and a next
            // start of 11; then no slash is found and the rest, "Panel", is the last segment.
            size_t slash = path.find('/', start);
            std::string_view segment =
                std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // A leading, trailing or doubled slash gives an empty segment.
            if (segment.empty()) return Status::Error("bad object path " + Quote(path));
            SceneObject* found = nullptr;
            // All siblings are counted, without stopping at the first match, so that a shared name
            // can be noticed.
            int matches = 0;
            for (SceneObject* o : *candidates)
                if (o->GetName() == segment) {
                    found = found ? found : o;
                    ++matches;
                }
            std::string here = walked.empty() ? std::string(segment) : walked + "/" + std::string(segment);
            if (matches == 0) return Status::Error("no object " + Quote(here) + " in this file");
            // Two objects of one name make the reference depend on file order: refuse it.
            if (matches > 1)
                return Status::Error("object path " + Quote(here) + " is ambiguous (" + std::to_string(matches) +
                                     " objects)");
            if (slash == std::string::npos) {
                out = found;
                return Status::Ok();
            }
            walked = here;
            // Descends a level. The children include those an instance copied from its template,
            // so a path may lead into a copy.
            candidates = &found->GetTransform().Children();
            start = slash + 1;
        }
    }

    ContentLoader& loader_;
    Engine& engine_;
    Scene& scene_;
    const std::string file_;
    bool is_template_;
    bool named_ = false;                // the error already starts with its file
    std::vector<std::string> visible_;  // template files whose templates this file may name
    std::vector<PendingRef> refs_;
    FieldReader reader_;
    std::vector<SceneObject*> roots_;
    std::vector<bool> root_active_;
};

// ---------------------------------------------------------------------------------------------
// ContentLoader
// ---------------------------------------------------------------------------------------------

ContentLoader::ContentLoader(std::string content_dir, const TypeRegistry& registry)
    : content_dir_(std::move(content_dir)), registry_(registry) {}

Status ContentLoader::LoadFile(Engine& engine, Scene& scene, const std::string& file, bool is_template) {
    assert((!engine_ || engine_ == &engine) && "one content loader serves one engine");
    // Templates live in one engine's template scene and are reused by later loads, so a loader is
    // tied to the first engine it sees.
    engine_ = &engine;
    // Each file gets its own FileLoad, so a template file loaded midway has its own roots and
    // pending references.
    FileLoad load(*this, engine, scene, file, is_template);
    return load.Run();
}

Status ContentLoader::LoadSceneFile(Engine& engine, Scene& scene, const std::string& file) {
    return LoadFile(engine, scene, file, false);
}

Status ContentLoader::LoadTemplateFile(Engine& engine, const std::string& file) {
    // A file is loaded once; the stored outcome answers later requests, so a file that failed
    // fails again with the same message without being read.
    if (auto it = template_files_.find(file); it != template_files_.end()) {
        assert(!it->second.loading && "cycles are caught by the file that lists the template file");
        return it->second.error.empty() ? Status::Ok() : Status::Error(it->second.error);
    }
    // Set before loading, so that a file listed further down can see the cycle.
    template_files_[file].loading = true;
    Status s = LoadFile(engine, engine.TemplateScene(), file, true);
    // Looked up afresh because nested loads may have added entries in the meantime.
    TemplateFile& entry = template_files_[file];
    entry.loading = false;
    // An empty text stands for success, so each failure must carry a message.
    entry.error = s.Message();
    return s;
}

void ContentLoader::CollectVisible(const std::string& file, std::vector<std::string>& out) const {
    // Stops at a file already gathered, which also ends the recursion if lists ever form a ring.
    for (const std::string& seen : out)
        if (seen == file) return;
    out.push_back(file);
    if (auto it = template_files_.find(file); it != template_files_.end())
        for (const std::string& used : it->second.uses) CollectVisible(used, out);
}

// ---------------------------------------------------------------------------------------------
// Build list and the engine's scene loader
// ---------------------------------------------------------------------------------------------

Result<std::vector<SceneEntry>> LoadBuildList(const std::string& content_dir) {
    using R = Result<std::vector<SceneEntry>>;
    const std::string kFile = "build.json";
    Result<std::string> text = ReadFile(content_dir + "/" + kFile);
    if (!text) return R::Error(kFile + ": " + text.Message());
    Result<Json> parsed = ParseJson(*text);
    if (!parsed) return R::Error(kFile + ": " + parsed.Message());
    const Json& doc = *parsed;
    if (!doc.is_object()) return R::Error(kFile + ": expected an object {\"scenes\": [...]}, got " + Show(doc));
    if (Status bad = UnknownKey(doc, {"scenes"}); !bad) return R::Error(kFile + ": " + bad.Message());
    auto scenes = doc.find("scenes");
    // A missing list and an empty one are both refused, so a successful result has at least one
    // scene.
    if (scenes == doc.end() || !scenes->is_array() || scenes->empty())
        return R::Error(kFile + ": scenes: expected a non-empty list of {\"name\": ..., \"file\": ...}");
    std::vector<SceneEntry> out;
    std::set<std::string, std::less<>> names;
    for (size_t i = 0; i < scenes->size(); ++i) {
        const Json& s = (*scenes)[i];
        std::string at = kFile + ": scenes[" + std::to_string(i) + "]";
        if (!s.is_object()) return R::Error(at + ": expected an object {\"name\": ..., \"file\": ...}, got " + Show(s));
        if (Status bad = UnknownKey(s, {"name", "file"}); !bad) return R::Error(at + ": " + bad.Message());
        SceneEntry entry;
        // Both keys go through the same checks, each pair tying a key to the member it fills. A
        // failure reads like "build.json: scenes[1].file: expected a non-empty string, got
        // nothing".
        for (auto [key, field] : {std::pair{"name", &entry.name}, std::pair{"file", &entry.path}}) {
            auto it = s.find(key);
            if (it == s.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
                return R::Error(at + "." + key + ": expected a non-empty string" +
                                (it == s.end() ? std::string(", got nothing") : ", got " + Show(*it)));
            *field = it->get<std::string>();
        }
        // Scene names must be unique, but two names may share one file.
        if (!names.insert(entry.name).second)
            return R::Error(at + ".name: scene " + Quote(entry.name) + " is listed twice");
        out.push_back(std::move(entry));
    }
    return out;
}

SceneLoader MakeContentSceneLoader(std::string content_dir, const TypeRegistry& registry) {
    // Shared: std::function copies its target, and every copy must see the same loaded templates.
    auto loader = std::make_shared<ContentLoader>(std::move(content_dir), registry);
    // The lambda holds the loader by shared pointer, so templates loaded for one scene stay known
    // for the next, as long as some copy of the function lives.
    return [loader](Engine& engine, Scene& scene, const SceneEntry& entry) -> Status {
        return loader->LoadSceneFile(engine, scene, entry.path);
    };
}

}  // namespace engine
