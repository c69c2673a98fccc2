// EEntityType (what an entity reports as its type) and EEntityQueryArg (which lock state an
// entity query searches). The numbers are compared and authored, so they never change.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

/// 0 .. 6 are the framework's kinds, 50 and up this game's.
enum class EEntityType : int32_t {
    None = 0,
    MainPlayer = 1,
    AIBot = 2,
    UpgradePort = 3,
    ResourceTruck = 4,
    ItemPurchaser = 5,
    ResourceGenerator = 6,
    CoinGenerator = 50,
    StoneGenerator = 51,
    BrickGenerator = 52,
    HouseBuilder = 53,
    SawPlayer = 54,
    Zombie = 55,
    ZombieBlue = 56,
};
SA_ENUM_NAMES(EEntityType, {EEntityType::None, "None"}, {EEntityType::MainPlayer, "MainPlayer"},
              {EEntityType::AIBot, "AIBot"}, {EEntityType::UpgradePort, "UpgradePort"},
              {EEntityType::ResourceTruck, "ResourceTruck"}, {EEntityType::ItemPurchaser, "ItemPurchaser"},
              {EEntityType::ResourceGenerator, "ResourceGenerator"}, {EEntityType::CoinGenerator, "CoinGenerator"},
              {EEntityType::StoneGenerator, "StoneGenerator"}, {EEntityType::BrickGenerator, "BrickGenerator"},
              {EEntityType::HouseBuilder, "HouseBuilder"}, {EEntityType::SawPlayer, "SawPlayer"},
              {EEntityType::Zombie, "Zombie"}, {EEntityType::ZombieBlue, "ZombieBlue"});

enum class EEntityQueryArg : int32_t {
    Locked = 0,
    Unlocked = 1,
    Any = 2,
};
SA_ENUM_NAMES(EEntityQueryArg, {EEntityQueryArg::Locked, "Locked"}, {EEntityQueryArg::Unlocked, "Unlocked"},
              {EEntityQueryArg::Any, "Any"});
