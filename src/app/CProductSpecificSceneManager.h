// CProductSpecificSceneManager: the saw game's scene manager. The framework's sequence serves
// the game unchanged; the class exists so the game's scenes name a game type.
#pragma once

#include "app/CSceneManagerBase.h"

class CProductSpecificSceneManager : public CSceneManagerBase {
    SA_COMPONENT(CProductSpecificSceneManager)
};
