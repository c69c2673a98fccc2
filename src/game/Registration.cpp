// Every component type that content files may name, registered once at start-up.
#include "engine/content/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CProductSpecificCurrencyManager.h"
#include "framework/CBehaviourBase.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CObjectTransformSaverLoader.h"
#include "framework/CPlayTimeStatistics.h"
#include "framework/CSubjectCreator.h"
#include "framework/CUserPersistentData.h"
#include "game/Program.h"
#include "gameplay/CObjectPoolingSystem.h"

namespace game {

void RegisterGameComponents(engine::TypeRegistry& registry) {
    // engine
    registry.Register<engine::Camera>();
    // framework foundations
    registry.Register<CSubjectCreator>();
    registry.Register<CErrorManagerBase>();
    registry.Register<CBehaviourBase>();
    registry.Register<CUserPersistentData>();
    registry.Register<CPlayTimeStatistics>();
    registry.Register<CObjectTransformSaverLoader>();
    // economy
    registry.Register<CCurrencyBase>();
    registry.Register<CCurrencyManagerBase>();
    registry.Register<CProductSpecificCurrencyManager>();
    // gameplay
    registry.Register<CObjectPoolingSystem>();
}

}  // namespace game
