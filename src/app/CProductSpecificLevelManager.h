// CProductSpecificLevelManager: the game's level manager; the base serves as it is.
#pragma once

#include "app/CLevelManagerBase.h"

class CProductSpecificLevelManager : public CLevelManagerBase {
    SA_COMPONENT(CProductSpecificLevelManager)
};
