// The game's currency id table: the same ids as the framework's, kept as a separate type so the
// game can add ids without touching the framework.
#pragma once

#include "economy/CCurrencyIdsBase.h"

class CProductSpecificCCurrencyIdsBase : public CCurrencyIdsBase {};
