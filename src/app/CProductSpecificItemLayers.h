// CProductSpecificItemLayers: the game's layer names; the arena needs none beyond the framework's.
#pragma once

#include "app/CItemLayers.h"

class CProductSpecificItemLayers : public CItemLayers {};
