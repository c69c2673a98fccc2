// Authored fields of Text and Image.
#include "engine/ui/Graphics.h"

#include "engine/scene/SceneFields.h"

namespace engine {

void Text::VisitFields(FieldVisitor& v) {
    v("text", text);
    v("font_size", font_size);
    v("color", color);
    v("alignment", alignment);
    v("outline_color", outline_color);
    v("outline_width", outline_width);
}

void Image::VisitFields(FieldVisitor& v) {
    v("color", color);
    v("sprite", sprite);
    v("type", type);
    v("outline_color", outline_color);
    v("outline_width", outline_width);
    v("fill_method", fill_method);
    v("fill_origin", fill_origin);
    v("fill_amount", fill_amount_);
    v("raycast_target", raycast_target);
    fill_amount_ = Clamp01(fill_amount_);  // authored values are held to 0..1 like set ones
}

}  // namespace engine
