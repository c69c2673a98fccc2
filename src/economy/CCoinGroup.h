// CCoinGroup: a parent whose child coins spin out of step, each CoinPhaseAngleDeg further on
// than the one before, so a pile of coins does not flash in unison.
#pragma once

#include <vector>

#include "economy/CCoin.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CCoinGroup : public engine::Component {
    SA_COMPONENT(CCoinGroup)
public:
    void VisitFields(engine::FieldVisitor& v) override { v("CoinPhaseAngleDeg", CoinPhaseAngleDeg); }

    /// The k-th direct child with a CCoin (k from 0, children in order) gets PhaseAngleDeg +=
    /// CoinPhaseAngleDeg * k, before the coins start; the coins are listed in Coins.
    void Awake() override;

    /// phase step between neighbouring coins, degrees
    float CoinPhaseAngleDeg = 15.0f;
    /// the group's coins, in child order
    std::vector<engine::Ref<CCoin>> Coins;
};
