// Returning finished particle effects to the pool.
#include "gameplay/CEffectDestroyer.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

// Looks up the effect's particle system once, then polls it at each physics step and gives the
// object up when nothing is alive any more.
void CEffectDestroyer::Awake() {
    engine::SceneObject& self = GetSceneObject();
    engine::ParticleSystem* ps = self.GetComponent<engine::ParticleSystem>();
    if (!ps) ps = self.GetComponentInChildren<engine::ParticleSystem>(true);
    mParticleSystem = ps;
    if (!ps) engine::Ctx().log.Error("CEffectDestroyer on '" + self.GetName() + "' has no ParticleSystem");
}

void CEffectDestroyer::FixedUpdate() {
    // An empty reference counts as finished, so an object without a particle system is not kept
    // for ever.
    if (const engine::ParticleSystem* ps = mParticleSystem.Get(); ps && ps->IsAlive()) return;
    // Without a pool the object is only switched off.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        CEngineUtil::Destroy(&GetSceneObject(), *pool, true);
    else GetSceneObject().SetActive(false);
}
