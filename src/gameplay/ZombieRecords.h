// Damage and zombie records the game declares for its kinds of damage taker and for the pieces
// a zombie could drop; nothing in this game uses them yet.
#pragma once

#include <cstdint>

#include "engine/math/Math.h"
#include "engine/scene/Ref.h"
#include "framework/CObserverArgs.h"

#include "gameplay/CZombieController.h"

/// Anything that can be damaged by an amount (health points).
class IDamagable {
public:
    virtual ~IDamagable() = default;
    virtual void GiveDamage(float damage_amount) = 0;
};

/// Which zombie took a blow.
struct CGivenDamageEntity {
    engine::Ref<CZombieController> Zombie;
};

/// The record for OnZombieDroppedThePieces, which nothing publishes in this game.
class CZombieDroppedPiecesObsArgs : public CObserverArgs {
public:
    int32_t ExperiencePoint = 0;
    /// world space, metres
    engine::Vec3 Position{};
};
