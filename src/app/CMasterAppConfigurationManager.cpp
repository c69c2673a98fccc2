// The master configuration's holder: registration of the first one and its survival across loads.
#include "app/CMasterAppConfigurationManager.h"

#include "engine/scene/Engine.h"

void CMasterAppConfigurationManager::Awake() {
    if (!Instance) Instance = this;
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

void CMasterAppConfigurationManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}
