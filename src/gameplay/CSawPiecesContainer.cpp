// The saw's fragments: gathering, showing and freeing them at the explosion.
#include "gameplay/CSawPiecesContainer.h"

#include "engine/scene/SceneObject.h"

// Gathers the rigid bodies at and below its object into one list, which the calls to show, free
// and push the pieces then walk. Each of them runs Init first, so whichever comes first fills the
// list.
void CSawPiecesContainer::Init() {
    if (initialised_) return;
    initialised_ = true;
    std::vector<engine::Rigidbody*> bodies;
    GetSceneObject().GetComponentsInChildren(bodies, true);
    Pieces.clear();
    for (engine::Rigidbody* b : bodies) Pieces.emplace_back(b);
}

void CSawPiecesContainer::SetActive(bool is_active) {
    Init();
    for (const auto& r : Pieces)
        if (engine::Rigidbody* b = r.Get()) b->GetSceneObject().SetActive(is_active);
}

void CSawPiecesContainer::Activate() {
    Init();
    GetTransform().SetParent(nullptr, true);
    SetActive(true);
    ActivatePhysics(true);
}

void CSawPiecesContainer::ActivatePhysics(bool is_active) {
    Init();
    for (const auto& r : Pieces) {
        engine::Rigidbody* b = r.Get();
        if (!b) continue;
        // Detached before physics takes over, so a moving parent no longer carries the piece
        // along. Deactivating later does not attach it again.
        if (is_active) b->DetachFromParent();
        b->is_kinematic = !is_active;
        b->use_gravity = is_active;
    }
}

void CSawPiecesContainer::AddExplosionForce(float force, engine::Vec3 center, float radius) {
    Init();
    for (const auto& r : Pieces)
        if (engine::Rigidbody* b = r.Get()) b->AddExplosionForce(force, center, radius);
}
