// Parsing and playback of input scripts.
#include "game/InputScript.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Context.h"
#include "engine/files/Files.h"

namespace game {

namespace {

using Json = nlohmann::json;

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

/// Reads a [x, y] pair of finite numbers.
std::optional<engine::Vec2> ReadPair(const Json& j) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return std::nullopt;
    double x = j[0].get<double>(), y = j[1].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return engine::Vec2{static_cast<float>(x), static_cast<float>(y)};
}

/// Parses one event object; returns the reason on error.
std::string ParseEvent(const Json& j, ScriptEvent& ev) {
    if (!j.is_object()) return "expected a JSON object";
    auto at = j.find("at");
    if (at == j.end() || !at->is_number()) return "needs a number \"at\" (seconds)";
    ev.at = at->get<double>();
    if (!std::isfinite(ev.at) || ev.at < 0) return "\"at\" must be a number of seconds >= 0";

    int kinds = 0;
    for (const char* k : {"pointer", "joystick", "key", "press"}) kinds += j.contains(k) ? 1 : 0;
    if (kinds != 1) return "needs exactly one of \"pointer\", \"joystick\", \"key\", \"press\"";
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k != "at" && k != "pointer" && k != "pos" && k != "joystick" && k != "key" && k != "press")
            return "unknown key \"" + k + "\"";
    }

    if (auto p = j.find("pointer"); p != j.end()) {
        if (!p->is_string()) return "\"pointer\" must be \"down\", \"up\" or \"move\"";
        const std::string what = p->get<std::string>();
        if (what == "up") {
            ev.kind = ScriptEvent::Kind::PointerUp;
            if (j.contains("pos")) {
                auto pos = ReadPair(j["pos"]);
                if (!pos) return "\"pos\" must be [x, y] in viewport units";
                ev.pos = *pos;
            }
            return {};
        }
        if (what != "down" && what != "move") return "\"pointer\" must be \"down\", \"up\" or \"move\"";
        ev.kind = what == "down" ? ScriptEvent::Kind::PointerDown : ScriptEvent::Kind::PointerMove;
        auto pos = j.find("pos");
        if (pos == j.end()) return "pointer " + what + " needs \"pos\": [x, y]";
        auto xy = ReadPair(*pos);
        if (!xy) return "\"pos\" must be [x, y] in viewport units";
        ev.pos = *xy;
        return {};
    }
    if (j.contains("pos")) return "\"pos\" goes with \"pointer\" only";
    if (auto js = j.find("joystick"); js != j.end()) {
        ev.kind = ScriptEvent::Kind::Joystick;
        if (js->is_null()) return {};
        auto xy = ReadPair(*js);
        if (!xy || std::fabs(xy->x) > 1 || std::fabs(xy->y) > 1)
            return "\"joystick\" must be [horizontal, vertical], each in [-1, 1], or null";
        ev.joystick = *xy;
        return {};
    }
    if (auto key = j.find("key"); key != j.end()) {
        ev.kind = ScriptEvent::Kind::Keys;
        if (!key->is_string() || key->get<std::string>().empty()) return "\"key\" must be a text such as \"LeftShift+S\"";
        const std::string text = key->get<std::string>();
        size_t start = 0;
        while (start <= text.size()) {
            size_t plus = text.find('+', start);
            std::string name = Trim(std::string_view(text).substr(start, plus == std::string::npos ? std::string::npos : plus - start));
            engine::Key k = engine::KeyFromName(name);
            if (k == engine::Key::None) return "unknown key \"" + name + "\"";
            ev.keys.push_back(k);
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        return {};
    }
    const Json& press = j["press"];
    if (!press.is_string() || press.get<std::string>().empty()) return "\"press\" must be a button object name";
    ev.kind = ScriptEvent::Kind::Press;
    ev.name = press.get<std::string>();
    return {};
}

}  // namespace

engine::Result<std::vector<ScriptEvent>> ParseInputScript(std::string_view text, std::string_view file_name) {
    using R = engine::Result<std::vector<ScriptEvent>>;
    std::vector<ScriptEvent> events;
    int line_no = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = Trim(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        ++line_no;
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0) continue;
        auto where = std::string(file_name) + ":" + std::to_string(line_no) + ": ";
        Json j = Json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (j.is_discarded()) return R::Error(where + "not a JSON object");
        ScriptEvent ev;
        ev.line = line_no;
        if (std::string why = ParseEvent(j, ev); !why.empty()) return R::Error(where + why);
        events.push_back(std::move(ev));
    }
    // Playback goes by time; keep file order among events of the same time.
    std::stable_sort(events.begin(), events.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    return events;
}

engine::Result<std::vector<ScriptEvent>> LoadInputScript(const std::string& path) {
    auto text = engine::ReadFile(path);
    if (!text) return engine::Result<std::vector<ScriptEvent>>::Error(text.Message());
    return ParseInputScript(*text, path);
}

InputScriptPlayer::InputScriptPlayer(std::vector<ScriptEvent> events, PressFn press)
    : events_(std::move(events)), press_(std::move(press)) {
    held_.reserve(8);
    pending_presses_.reserve(8);
}

void InputScriptPlayer::Feed(engine::EngineContext& ctx, double unscaled_now) {
    engine::Input& in = ctx.input;
    for (engine::Key k : held_) in.ReleaseKey(k);
    held_.clear();
    // A tiny tolerance so an event at 1.5 s lands in the frame starting at 1.5 s despite float sums.
    while (next_ < events_.size() && events_[next_].at <= unscaled_now + 1e-6) {
        const ScriptEvent& ev = events_[next_++];
        engine::Vec2 px{ev.pos.x * static_cast<float>(ctx.screen.width), ev.pos.y * static_cast<float>(ctx.screen.height)};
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
            case ScriptEvent::Kind::Press: pending_presses_.push_back(&ev); break;
        }
    }
}

void InputScriptPlayer::RunPresses(engine::EngineContext& ctx) {
    for (const ScriptEvent* ev : pending_presses_) {
        std::string error = press_ ? press_(ev->name) : "no UI to press \"" + ev->name + "\" in";
        if (!error.empty()) ctx.log.Error("Input script line " + std::to_string(ev->line) + ": " + error);
    }
    pending_presses_.clear();
}

}  // namespace game
