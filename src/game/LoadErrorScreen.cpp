// The load-error screen: backdrop, plate, title, the wrapped message, a hint and a close button.
#include "game/LoadErrorScreen.h"

#include <utility>
#include <vector>

#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"

namespace game {

namespace {

// Above every canvas of the game, so nothing left in the persistent scene draws over it or
// takes its taps.
constexpr int32_t kSortOrder = 30000;
// characters a message line holds at the message's size on the plate (1080-pixel canvas)
constexpr size_t kLineChars = 50;
// A longer message ends in dots. 14 lines at font size 34 take 476 units before line spacing,
// against a message box 1240 - 420 = 820 high, so check this number again when the font or the
// plate changes.
constexpr size_t kMaxLines = 14;

// Each channel is the hex byte over 255: 0x11 is 17, and 17 / 255 gives 0.067.
constexpr engine::Color kBackdrop{0.067f, 0.075f, 0.098f, 1};  // #111319
constexpr engine::Color kPlate{0.118f, 0.133f, 0.188f, 1};     // #1E2230
// Also the face of the close button, so a change here recolours both.
constexpr engine::Color kTitle{1.0f, 0.835f, 0.290f, 1};       // #FFD54A
constexpr engine::Color kBody{0.961f, 0.969f, 0.980f, 1};      // #F5F7FA
constexpr engine::Color kButtonText{0.118f, 0.133f, 0.188f, 1};

// Anchors are fractions of the parent. Where they span it, `size` is added to the parent's extent,
// so a negative number is a margin: -80 across the 960 plate leaves 880. Where both anchors are
// one point, `size` is the size itself.
engine::SceneObject& Child(engine::Scene& scene, const char* name, engine::SceneObject& parent, engine::Vec2 anchor_min,
                           engine::Vec2 anchor_max, engine::Vec2 position, engine::Vec2 size) {
    engine::SceneObject& o = scene.CreateObject(name);
    o.GetTransform().SetParent(&parent, false);
    auto& rect = o.AddComponent<engine::RectTransform>();
    rect.SetAnchors(anchor_min, anchor_max);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
    return o;
}

void AddText(engine::SceneObject& o, std::string text, int32_t size, engine::Color color,
             engine::TextAlignment alignment) {
    auto& t = o.AddComponent<engine::Text>();
    t.text = std::move(text);
    t.font_size = size;
    t.color = color;
    t.alignment = alignment;
}

}  // namespace

// Words gather in `line`, which moves to `lines` when the next word does not fit. Runs of spaces
// shrink to one, while a newline ends the current line, so two in a row leave a blank one. Empty
// text gives an empty string, and a `max_lines` of 0 means no limit.
std::string WrapText(std::string_view text, size_t width, size_t max_lines) {
    // With a width of 0 no word would fit and remove_prefix(0) would take nothing off, so the
    // inner loop would never end.
    if (width == 0) width = 1;
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\n') {
            if (text[i] == '\n') {
                lines.push_back(std::move(line));
                line.clear();
            }
            ++i;
            continue;
        }
        size_t end = text.find_first_of(" \n", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        i = end;
        while (!word.empty()) {
            // The room left counts the joining space: at width 10, "hello" leaves 10 - 5 - 1 = 4,
            // so "wide" still fits. The test before the subtraction keeps the unsigned value from
            // wrapping when the line is full.
            const size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
            if (word.size() <= room) {
                if (!line.empty()) line += ' ';
                line += word;
                word = {};
            } else if (line.empty()) {
                line = word.substr(0, width);  // a word longer than a line is cut
                word.remove_prefix(width);
                lines.push_back(std::move(line));
                line.clear();
            } else {
                // The word is kept and tried again on an empty line, where it either fits or is
                // cut.
                lines.push_back(std::move(line));
                line.clear();
            }
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    if (max_lines > 0 && lines.size() > max_lines) {
        lines.resize(max_lines);
        std::string& last = lines.back();
        // Makes way for the dots: at width 50 a last line of 49 is cut to 47 and ends at 50, while
        // one of 40 just grows to 43.
        if (last.size() + 3 > width && last.size() >= 3) last.resize(width > 3 ? width - 3 : 0);
        last += "...";
    }
    std::string out;
    for (size_t k = 0; k < lines.size(); ++k) out += (k ? "\n" : "") + lines[k];
    return out;
}

void ShowLoadErrorScreen(engine::Engine& engine, std::string_view message, std::function<void()> on_close) {
    engine::Scene& scene = engine.CreateActiveScene(kLoadErrorScreenName);
    engine::SceneObject& root = scene.CreateObject(kLoadErrorScreenName);
    root.AddComponent<engine::RectTransform>();
    auto& canvas = root.AddComponent<engine::Canvas>();
    canvas.sort_order = kSortOrder;
    canvas.scale_mode = engine::CanvasScaleMode::Expand;

    // The backdrop covers the whole screen: whatever the broken scene left is hidden and untouchable.
    engine::SceneObject& backdrop = Child(scene, "LoadErrorBackdrop", root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    backdrop.AddComponent<engine::Image>().color = kBackdrop;

    // The texts and the button hang from the plate, so their anchors are fractions of these 960 by
    // 1240 units, not of the screen.
    engine::SceneObject& plate = Child(scene, "LoadErrorPlate", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {960, 1240});
    plate.AddComponent<engine::Image>().color = kPlate;

    AddText(Child(scene, "LoadErrorTitle", plate, {0, 1}, {1, 1}, {0, -90}, {-80, 110}), "THE LEVEL COULD NOT LOAD", 56,
            kTitle, engine::TextAlignment::MiddleCenter);
    AddText(Child(scene, "LoadErrorMessage", plate, {0, 0}, {1, 1}, {0, 20}, {-100, -420}),
            WrapText(message, kLineChars, kMaxLines), 34, kBody, engine::TextAlignment::UpperLeft);
    AddText(Child(scene, "LoadErrorHint", plate, {0, 0}, {1, 0}, {0, 250}, {-100, 80}),
            "Fix or restore the file named above, then start the game again.", 30, kBody,
            engine::TextAlignment::MiddleCenter);

    engine::SceneObject& close =
        Child(scene, kLoadErrorCloseButtonName, plate, {0.5f, 0}, {0.5f, 0}, {0, 120}, {480, 140});
    auto& face = close.AddComponent<engine::Image>();
    face.color = kTitle;
    face.sprite = "button";
    // ProgramRun passes a callback that only sets a flag, which its window loop reads between
    // frames, so nothing is torn down inside the click.
    close.AddComponent<engine::Button>().on_click.AddListener(std::move(on_close));
    AddText(Child(scene, "LoadErrorCloseLabel", close, {0, 0}, {1, 1}, {0, 0}, {0, 0}), "CLOSE", 48, kButtonText,
            engine::TextAlignment::MiddleCenter);
}

}  // namespace game
