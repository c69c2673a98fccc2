// Timed return of pooled effects.
#include "gameplay/CPoolReturnTimer.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

// Stamps the game time at each enable, so a reused object gets its full lifetime again, then
// returns it to the pool or, with no pool, deactivates it.
void CPoolReturnTimer::OnEnable() { EnabledAt = engine::Ctx().time.GetTime(); }

void CPoolReturnTimer::Update() {
    if (engine::Ctx().time.GetTime() - EnabledAt < LifetimeSec) return;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        CEngineUtil::Destroy(&GetSceneObject(), *pool, true);
    else GetSceneObject().SetActive(false);
}
