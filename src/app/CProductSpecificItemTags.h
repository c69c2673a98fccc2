// CProductSpecificItemTags: the framework's tag names plus the arena's own.
#pragma once

#include "app/CItemTags.h"

class CProductSpecificItemTags : public CItemTags {
public:
    static constexpr const char* Zombie = "Zombie";
    static constexpr const char* XP = "XP";
    static constexpr const char* Magnet = "Magnet";
};
