// MeshRenderer: draws its object's world transform with one of the procedural meshes and a
// named material, tinted by colour and float properties that game code may change every frame
// (the blade's base and emission colours follow its heat).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Meshes.h"
#include "engine/scene/Component.h"

namespace engine {

/// Shading of a material, chosen by the material's name.
enum class MaterialShading {
    Lit,     ///< "Lit" (and any other name): key light, sky/ground ambient, rim, specular, emission
    Unlit,   ///< "Unlit": base colour plus emission, no light (effects, markers)
    Ground,  ///< "Floor": lit, with faint grid lines in world units so motion reads on the floor
};
MaterialShading ShadingOfMaterial(std::string_view material_name);

class MeshRenderer final : public Component {
    SA_COMPONENT(MeshRenderer)
public:
    MeshKind mesh = MeshKind::Box;
    /// "Lit", "Unlit" or "Floor"; objects with the same mesh and material draw in one call
    std::string material = "Lit";
    /// "_BaseColor" (also "_Color"): the albedo, alpha unused
    Color base_color{0.78f, 0.8f, 0.83f, 1};
    /// "_EmissionColor": light the surface gives off, added after lighting (black: none)
    Color emission_color{0, 0, 0, 1};
    /// "_Smoothness": 0 matte .. 1 glossy highlight
    float smoothness = 0.3f;
    /// "_EmissionIntensity": multiplies the emission colour, >= 0
    float emission_intensity = 1.0f;
    /// a soft dark disc on the floor under the object (y = 0), so it sits on the ground
    bool cast_shadow = true;
    /// world units; 0 takes half the larger of the object's x and z scales
    float shadow_radius = 0.0f;

    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer&) = default;
    ~MeshRenderer() override;

    void VisitFields(FieldVisitor& v) override;
    /// joins / leaves its engine's list of renderers to draw (Engine::MeshRenderers)
    void OnEnable() override;
    void OnDisable() override;

    /// Named properties as materials name them. Unknown names are kept (and read back) but
    /// change nothing the renderer draws.
    void SetColor(std::string_view name, Color c);
    Color GetColor(std::string_view name) const;
    void SetFloat(std::string_view name, float f);
    float GetFloat(std::string_view name) const;
    bool HasProperty(std::string_view name) const;
    /// Texture properties by name ("_MainTex" the main one), as names of the content's art. The
    /// procedural meshes draw no textures yet: these are kept for the renderer that will.
    void SetTexture(std::string_view name, std::string texture);
    std::string_view GetTexture(std::string_view name) const;

private:
    struct NamedColor {
        std::string name;
        Color value;
    };
    struct NamedFloat {
        std::string name;
        float value;
    };
    std::vector<NamedColor> extra_colors_;
    std::vector<NamedFloat> extra_floats_;
    struct NamedTexture {
        std::string name;
        std::string texture;
    };
    std::vector<NamedTexture> textures_;
};

}  // namespace engine
