// CCoinGroup: staggering the child coins' phases.
#include "economy/CCoinGroup.h"

#include "engine/scene/SceneObject.h"

// Walks the direct children once, offsetting and listing those with a CCoin; k advances only for
// them, so other children leave no gap.
void CCoinGroup::Awake() {
    Coins.clear();
    int k = 0;
    for (engine::SceneObject* child : GetTransform().Children()) {
        CCoin* coin = child->GetComponent<CCoin>();
        if (!coin) continue;
        coin->PhaseAngleDeg += CoinPhaseAngleDeg * static_cast<float>(k);
        Coins.emplace_back(coin);
        ++k;
    }
}
