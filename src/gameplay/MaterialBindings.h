// What the gameplay computes, carried onto what is drawn: the blade's heat colours into its mesh
// renderer's material, and a zombie's brief glow while the saw cuts it.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CSawReddening;
class CZombieController;

/// Every frame (LateUpdate, after the heat step) sets the blade's CurrentBaseColor and
/// CurrentEmissionColor on `Renderer` under the reddening's own property names
/// (BaseColorPropertyName, EmissionColorPropertyName). Without a renderer it does nothing.
class CSawHeatMaterial : public engine::Component {
    SA_COMPONENT(CSawHeatMaterial)
public:
    /// the blade's mesh (usually a child of the blade, so the collider keeps its own size)
    engine::Ref<engine::MeshRenderer> Renderer;
    /// the heat; null: the CSawReddening on this object
    engine::Ref<CSawReddening> Reddening;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void LateUpdate() override;
};

/// A zombie glows while it is being cut and fades back over FadeSec after the last hit: the
/// emission of `Renderer` (its whole-body mesh) goes to HitColor * (1 - age / FadeSec).
/// It runs only while a glow fades: once back at black it disables itself, and the zombie's next
/// hit enables it again (a horde's unhurt thousands cost no frame work).
class CZombieHitTint : public engine::Component {
    SA_COMPONENT(CZombieHitTint)
public:
    engine::Ref<engine::MeshRenderer> Renderer;
    /// null: the CZombieController on this object
    engine::Ref<CZombieController> Zombie;
    engine::Color HitColor{0.55f, 0.22f, 0.12f, 1.0f};
    /// seconds of game time, > 0
    float FadeSec = 0.15f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void LateUpdate() override;
};
