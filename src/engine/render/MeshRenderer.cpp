// MeshRenderer: authored fields and the named-property access.
#include "engine/render/MeshRenderer.h"

#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"

namespace engine {

// The match is exact and case-sensitive, so "floor" or an empty name shades as Lit.
MaterialShading ShadingOfMaterial(std::string_view name) {
    if (name == "Unlit") return MaterialShading::Unlit;
    if (name == "Floor") return MaterialShading::Ground;
    return MaterialShading::Lit;
}

MeshRenderer::~MeshRenderer() {
    // Normally OnDisable has unlisted it; this covers a renderer freed while still enabled.
    if (IsActiveAndEnabled()) GetEngine().MeshRenderers().Remove(this);
}

// Renderer::CollectInstances walks this list, so a renderer has to join it before it can be drawn.
void MeshRenderer::OnEnable() { GetEngine().MeshRenderers().Add(this); }

void MeshRenderer::OnDisable() { GetEngine().MeshRenderers().Remove(this); }

// Visits the public fields only; values kept in extra_colors_, extra_floats_ and textures_ are not
// passed to the visitor.
void MeshRenderer::VisitFields(FieldVisitor& v) {
    v("mesh", mesh);
    v("material", material);
    v("base_color", base_color);
    v("emission_color", emission_color);
    v("smoothness", smoothness);
    v("emission_intensity", emission_intensity);
    v("cast_shadow", cast_shadow);
    v("shadow_radius", shadow_radius);
}

void MeshRenderer::SetColor(std::string_view name, Color c) {
    // Both names write the one field, so a colour set as "_Color" reads back as "_BaseColor".
    if (name == "_BaseColor" || name == "_Color") base_color = c;
    else if (name == "_EmissionColor") emission_color = c;
    else {
        // Overwriting a match keeps one entry per name, so the first hit in GetColor is the only
        // one.
        for (NamedColor& e : extra_colors_)
            if (e.name == name) {
                e.value = c;
                return;
            }
        extra_colors_.push_back({std::string(name), c});
    }
}

Color MeshRenderer::GetColor(std::string_view name) const {
    if (name == "_BaseColor" || name == "_Color") return base_color;
    if (name == "_EmissionColor") return emission_color;
    for (const NamedColor& e : extra_colors_)
        if (e.name == name) return e.value;
    // A colour stored as black reads the same as an unknown name; HasProperty tells them apart.
    return Color::Black();
}

void MeshRenderer::SetFloat(std::string_view name, float f) {
    // Clamped on entry, so 1.7 is stored and read back as 1. Code may also write the field
    // directly, and the renderer clamps it again when it builds an instance.
    if (name == "_Smoothness") smoothness = Clamp01(f);
    else if (name == "_EmissionIntensity") emission_intensity = f < 0 ? 0 : f;
    else {
        for (NamedFloat& e : extra_floats_)
            if (e.name == name) {
                e.value = f;
                return;
            }
        extra_floats_.push_back({std::string(name), f});
    }
}

float MeshRenderer::GetFloat(std::string_view name) const {
    if (name == "_Smoothness") return smoothness;
    if (name == "_EmissionIntensity") return emission_intensity;
    for (const NamedFloat& e : extra_floats_)
        if (e.name == name) return e.value;
    return 0.0f;
}

// Colours, floats and textures are kept apart but answered together: true does not say which
// getter holds the name.
bool MeshRenderer::HasProperty(std::string_view name) const {
    if (name == "_BaseColor" || name == "_Color" || name == "_EmissionColor" || name == "_Smoothness" ||
        name == "_EmissionIntensity")
        return true;
    for (const NamedColor& e : extra_colors_)
        if (e.name == name) return true;
    for (const NamedFloat& e : extra_floats_)
        if (e.name == name) return true;
    for (const NamedTexture& e : textures_)
        if (e.name == name) return true;
    return false;
}

void MeshRenderer::SetTexture(std::string_view name, std::string texture) {
    for (NamedTexture& e : textures_)
        if (e.name == name) {
            e.texture = std::move(texture);
            return;
        }
    textures_.push_back({std::string(name), std::move(texture)});
}

// The view points into the stored string, so a later SetTexture may invalidate it, by replacing
// that texture or by growing the vector. Copy it to keep it longer.
std::string_view MeshRenderer::GetTexture(std::string_view name) const {
    for (const NamedTexture& e : textures_)
        if (e.name == name) return e.texture;
    return {};
}

}  // namespace engine
