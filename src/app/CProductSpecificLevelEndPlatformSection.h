// CProductSpecificLevelEndPlatformSection: the game's level-end platform; the base serves as it is.
#pragma once

#include "app/CLevelEndPlatformSectionBase.h"

class CProductSpecificLevelEndPlatformSection : public CLevelEndPlatformSectionBase {
    SA_COMPONENT(CProductSpecificLevelEndPlatformSection)
};
