// CLevelEndPlatformSectionBase: one multiplier platform of a level-end row: shows its value,
// lights up when activated and announces the player's entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class Text;
}

class CLevelEndPlatformSectionBase : public engine::Component {
    SA_COMPONENT(CLevelEndPlatformSectionBase)
public:
    /// tag of the object whose entry counts
    static constexpr const char* EnteringTag = "Player";

    // Seams to the renderer and particle components, which come with the renderer. Empty ones
    // skip the call; DisplayedMaterial keeps what the platform shows.
    static inline std::function<void(engine::SceneObject& renderer, const std::string& material)> SetMaterial;
    static inline std::function<void(engine::SceneObject& particles)> PlayParticles;

    /// material names
    std::string PassiveMaterial;
    std::string ActiveMaterial;
    /// text around the value on the label
    std::string Prefix;
    std::string Postfix;
    /// the label showing the value
    engine::Ref<engine::Text> LevelCountText;
    /// the renderer object of the platform
    engine::Ref<engine::SceneObject> Platform;
    /// effects played by Activate
    std::vector<engine::Ref<engine::SceneObject>> ParticleSystems;
    /// keep the authored Multiplier instead of the row's value
    bool OverrideMultiplier = false;
    /// decimals of the shown value (a whole number, 0 .. 9); typically 1
    float DecimalCount = 1.0f;
    float Multiplier = 0.0f;

    /// what the label shows now (also without a label)
    std::string DisplayedText;
    /// the material the platform shows now
    std::string DisplayedMaterial;

    void VisitFields(engine::FieldVisitor& v) override;

    /// empty
    void Awake() override {}
    /// The collider bounds of the platform, world units: the object's engine::MeshBounds size
    /// times its scale; zero without bounds.
    virtual engine::Vec3 GetSize() const;
    /// Entry of an object tagged "Player": publishes LevenEndPlatformSectionEnter naming this
    /// platform. The trigger dispatch calls it with the other object.
    virtual void OnTriggerContact(engine::SceneObject& other);
    /// Multiplier := level (unless OverrideMultiplier), the label shows Prefix + Multiplier
    /// with DecimalCount decimals + Postfix, the platform shows PassiveMaterial.
    virtual void SetEndSection(float level);
    /// The platform shows ActiveMaterial and every effect plays.
    virtual void Activate();

    /// `value` with `decimals` digits after the point, as the "F<decimals>" format writes it.
    static std::string FormatFixed(float value, float decimals);

private:
    void ShowMaterial(const std::string& material);
};
