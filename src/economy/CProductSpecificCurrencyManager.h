// The game's currency manager: the framework's manager as it is, as its own component type so
// the game can extend it without touching the framework.
#pragma once

#include "economy/CCurrencyManagerBase.h"

class CProductSpecificCurrencyManager : public CCurrencyManagerBase {
    SA_COMPONENT(CProductSpecificCurrencyManager)
};
