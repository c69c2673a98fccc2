// Parsing and playback of input scripts.
#include "game/InputScript.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Json.h"
#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/files/Files.h"

namespace game {

namespace {

using Json = engine::json::Value;

// Strips spaces, tabs and line ends from both ends; text made only of these gives an empty string.
// Dropping the "\r" lets scripts with Windows line ends parse like any other.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

/// Reads a [x, y] pair of finite numbers.
std::optional<engine::Vec2> ReadPair(const Json& j) {
    // Finiteness is tested on the doubles, before they are narrowed to float. Each caller turns
    // the empty result into its own message.
    if (!j.IsArray() || j.Size() != 2 || !j[0].IsNumber() || !j[1].IsNumber()) return std::nullopt;
    double x = j[0].AsDouble(), y = j[1].AsDouble();
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return engine::Vec2{static_cast<float>(x), static_cast<float>(y)};
}

/// Parses one event object; the error is the reason.
engine::Status ParseEvent(const Json& j, ScriptEvent& ev) {
    using engine::Status;
    if (!j.IsObject()) return Status::Error("expected a JSON object");
    const Json* at = j.Find("at");
    if (!at || !at->IsNumber()) return Status::Error("needs a number \"at\" (seconds)");
    ev.at = at->AsDouble();
    // NaN must not get through: the sort by time in ParseInputScript needs a strict ordering,
    // which a NaN would break.
    if (!std::isfinite(ev.at) || ev.at < 0) return Status::Error("\"at\" must be a number of seconds >= 0");

    // "pos" is not counted as a kind, since it only accompanies "pointer". An event with none or
    // with two of the four is refused here, so the branches below may be tested in any order.
    int kinds = 0;
    for (const char* k : {"pointer", "joystick", "key", "press"}) kinds += j.Contains(k) ? 1 : 0;
    if (kinds != 1) return Status::Error("needs exactly one of \"pointer\", \"joystick\", \"key\", \"press\"");
    // Refusing unknown keys turns a misspelling such as "possition" into an error instead of an
    // event that silently lacks its position.
    for (const auto& [k, value] : j.Members()) {
        if (k != "at" && k != "pointer" && k != "pos" && k != "joystick" && k != "key" && k != "press")
            return Status::Error("unknown key \"" + k + "\"");
    }

    if (const Json* p = j.Find("pointer")) {
        if (!p->IsString()) return Status::Error("\"pointer\" must be \"down\", \"up\" or \"move\"");
        const std::string& what = p->AsString();
        // "up" is settled first because its position is optional, while "down" and "move" cannot
        // do without one.
        if (what == "up") {
            ev.kind = ScriptEvent::Kind::PointerUp;
            if (const Json* pos = j.Find("pos")) {
                auto xy = ReadPair(*pos);
                if (!xy) return Status::Error("\"pos\" must be [x, y] in viewport units");
                ev.pos = *xy;
            }
            return Status::Ok();
        }
        if (what != "down" && what != "move") return Status::Error("\"pointer\" must be \"down\", \"up\" or \"move\"");
        ev.kind = what == "down" ? ScriptEvent::Kind::PointerDown : ScriptEvent::Kind::PointerMove;
        const Json* pos = j.Find("pos");
        if (!pos) return Status::Error("pointer " + what + " needs \"pos\": [x, y]");
        auto xy = ReadPair(*pos);
        if (!xy) return Status::Error("\"pos\" must be [x, y] in viewport units");
        ev.pos = *xy;
        return Status::Ok();
    }
    // Every pointer event has returned by now, so a "pos" found here belongs to another kind.
    if (j.Contains("pos")) return Status::Error("\"pos\" goes with \"pointer\" only");
    if (const Json* js = j.Find("joystick")) {
        ev.kind = ScriptEvent::Kind::Joystick;
        // A null stick is valid and leaves ev.joystick as it was constructed; Feed hands that
        // value to SetJoystickOverride.
        if (js->IsNull()) return Status::Ok();
        auto xy = ReadPair(*js);
        if (!xy || std::fabs(xy->x) > 1 || std::fabs(xy->y) > 1)
            return Status::Error("\"joystick\" must be [horizontal, vertical], each in [-1, 1], or null");
        ev.joystick = *xy;
        return Status::Ok();
    }
    if (const Json* key = j.Find("key")) {
        ev.kind = ScriptEvent::Kind::Keys;
        if (!key->IsString() || key->AsString().empty())
            return Status::Error("\"key\" must be a text such as \"LeftShift+S\"");
        const std::string& text = key->AsString();
        size_t start = 0;
        // Splits at each plus sign: for "LeftShift+S" the first pass takes characters 0 to 8 and
        // moves start to 10, the second finds no further plus, takes "S" and breaks. Names are
        // trimmed, so "LeftShift + S" reads the same.
        while (start <= text.size()) {
            size_t plus = text.find('+', start);
            std::string name = Trim(
                std::string_view(text).substr(start, plus == std::string::npos ? std::string::npos : plus - start));
            engine::Key k = engine::KeyFromName(name);
            if (k == engine::Key::None) return Status::Error("unknown key \"" + name + "\"");
            ev.keys.push_back(k);
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        return Status::Ok();
    }
    // No null check is needed: exactly one kind is present and the other three have returned
    // above.
    const Json* press = j.Find("press");
    if (!press->IsString() || press->AsString().empty()) return Status::Error("\"press\" must be a button object name");
    ev.kind = ScriptEvent::Kind::Press;
    ev.name = press->AsString();
    return Status::Ok();
}

}  // namespace

// Reads one JSON object per line and returns the events in ascending time. The first bad line
// fails the whole script, with a message that starts with the file name and line number, as in
// "run.txt:3: ".
engine::Result<std::vector<ScriptEvent>> ParseInputScript(std::string_view text, std::string_view file_name) {
    using R = engine::Result<std::vector<ScriptEvent>>;
    std::vector<ScriptEvent> events;
    int line_no = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = Trim(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        ++line_no;
        // Going one past the end stops the loop after a last line without a newline. Text that
        // ends in a newline gets one more pass over an empty line, which is skipped.
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Blank and comment lines are skipped after being counted, so reported numbers match the
        // file. A comment must start its line; one after an event is handed to the JSON parser.
        if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0) continue;
        auto where = std::string(file_name) + ":" + std::to_string(line_no) + ": ";
        // Each line gets the content files' limits, so one hostile line cannot take the memory.
        engine::Result<Json> j = engine::json::Parse(line);
        if (!j) return R::Error(where + "not a JSON object: " + j.Message());
        ScriptEvent ev;
        ev.line = line_no;
        if (engine::Status why = ParseEvent(*j, ev); !why) return R::Error(where + why.Message());
        events.push_back(std::move(ev));
    }
    // Playback goes by time; keep file order among events of the same time.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    return events;
}

// The path doubles as the file name in parse errors; a failed read returns the reader's own
// message.
engine::Result<std::vector<ScriptEvent>> LoadInputScript(const std::string& path) {
    auto text = engine::ReadFile(path);
    if (!text) return engine::Result<std::vector<ScriptEvent>>::Error(text.Message());
    return ParseInputScript(*text, path);
}

// The events must already be in ascending time, as ParseInputScript returns them, because Feed
// stops at the first one not yet due. An empty press function is accepted: each press event then
// ends as a logged error.
InputScriptPlayer::InputScriptPlayer(std::vector<ScriptEvent> events, PressFn press)
    : events_(std::move(events)), press_(std::move(press)) {
    held_.reserve(8);
    pending_presses_.reserve(8);
}

// Plays every event that has come due since the last call, in order, so a long frame may deliver
// several at once. Button presses are only queued here and wait for RunPresses.
void InputScriptPlayer::Feed(engine::EngineContext& ctx, double unscaled_now) {
    engine::Input& in = ctx.input;
    // Scripted keys stay down from one Feed to the next. Releasing them before new events are
    // played keeps this from undoing a press made in the same call.
    for (engine::Key k : held_) in.ReleaseKey(k);
    held_.clear();
    // A tiny tolerance so an event at 1.5 s lands in the frame starting at 1.5 s despite float sums.
    while (next_ < events_.size() && events_[next_].at <= unscaled_now + 1e-6) {
        const ScriptEvent& ev = events_[next_++];
        // Positions are fractions of the screen, scaled at playback so they follow its current
        // size: [0.5, 0.25] on 1080 x 1920 becomes pixel (540, 480).
        engine::Vec2 px{ev.pos.x * static_cast<float>(ctx.screen.width),
                        ev.pos.y * static_cast<float>(ctx.screen.height)};
        switch (ev.kind) {
            case ScriptEvent::Kind::PointerDown: in.PointerDown(px); break;
            case ScriptEvent::Kind::PointerMove: in.PointerMove(px); break;
            case ScriptEvent::Kind::PointerUp: in.PointerUp(); break;
            case ScriptEvent::Kind::Joystick: in.SetJoystickOverride(ev.joystick); break;
            case ScriptEvent::Kind::Keys:
                for (engine::Key k : ev.keys) {
                    in.PressKey(k);
                    held_.push_back(k);
                }
                break;
            // The queue holds pointers into events_, so that vector must not be changed while
            // presses are pending.
            case ScriptEvent::Kind::Press: pending_presses_.push_back(&ev); break;
        }
    }
}

// Runs the presses queued by Feed in script order. A failed one is logged with its script line and
// dropped, not tried again, and the rest still run.
void InputScriptPlayer::RunPresses(engine::EngineContext& ctx) {
    for (const ScriptEvent* ev : pending_presses_) {
        const engine::Status pressed =
            press_ ? press_(ev->name) : engine::Status::Error("no UI to press \"" + ev->name + "\" in");
        if (!pressed) ctx.log.Error("Input script line " + engine::NumberText(ev->line) + ": " + pressed.Message());
    }
    pending_presses_.clear();
}

}  // namespace game
