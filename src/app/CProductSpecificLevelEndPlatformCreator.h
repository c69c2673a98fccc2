// CProductSpecificLevelEndPlatformCreator: the game's level-end row; the base serves as it is.
#pragma once

#include "app/CLevelEndPlatformCreatorBase.h"

class CProductSpecificLevelEndPlatformCreator : public CLevelEndPlatformCreatorBase {
    SA_COMPONENT(CProductSpecificLevelEndPlatformCreator)
};
