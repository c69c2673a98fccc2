// EUpgradeItemType: the kinds of upgradable. The numbers are stored in scenes, compared and
// published on the bus, so they never change; 1..4 are the framework's, 100 and up the games'.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

enum class EUpgradeItemType : int32_t {
    Invalid = 0,
    Width = 1,
    Magnet = 2,   ///< the collectors' pull radius (XP collector, coin collector)
    Earning = 3,  ///< multiplies coin earnings
    MainPlayerStack = 4,
    BrickMachineSpeed = 100,
    Durability = 101,  ///< the saw's cooling
    Damage = 102,
    Size = 103,
    BounceableSaw = 104,
    RotatingSaw = 105,
    Drone = 106,
    Speed = 107,
    SecondChance = 108,  ///< full heats the saw survives by venting (bought in the workshop)
};

SA_ENUM_NAMES(EUpgradeItemType, {EUpgradeItemType::Invalid, "Invalid"}, {EUpgradeItemType::Width, "Width"},
              {EUpgradeItemType::Magnet, "Magnet"}, {EUpgradeItemType::Earning, "Earning"},
              {EUpgradeItemType::MainPlayerStack, "MainPlayerStack"},
              {EUpgradeItemType::BrickMachineSpeed, "BrickMachineSpeed"}, {EUpgradeItemType::Durability, "Durability"},
              {EUpgradeItemType::Damage, "Damage"}, {EUpgradeItemType::Size, "Size"},
              {EUpgradeItemType::BounceableSaw, "BounceableSaw"}, {EUpgradeItemType::RotatingSaw, "RotatingSaw"},
              {EUpgradeItemType::Drone, "Drone"}, {EUpgradeItemType::Speed, "Speed"},
              {EUpgradeItemType::SecondChance, "SecondChance"});
