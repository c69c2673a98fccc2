// CCollectableDropManager: the magnet drop.
#include "gameplay/CPickupDropManager.h"

#include <cmath>
#include <vector>

#include "engine/core/Context.h"
#include "engine/scene/Engine.h"
#include "gameplay/CExperience.h"
#include "util/CObjectPoolingSystem.h"
#include "util/CEngineUtil.h"

// Reads the player's level from Experience at each update and, once that level and the wait are
// both reached, puts one magnet into the scene. Start has to settle Experience first, since Update
// goes no further without it. MagnetDropped then latches and ends the polling.
void CCollectableDropManager::VisitFields(engine::FieldVisitor& v) {
    v("MagnetDropLevel", MagnetDropLevel);
    v("WaitDurationAfterMagnetDropped", WaitDurationAfterMagnetDropped);
    v("CollectableMagnet", CollectableMagnet);
    v("Experience", Experience);
}

void CCollectableDropManager::Start() {
    if (Experience) return;
    std::vector<engine::SceneObject*> players;
    GetEngine().FindObjectsWithTag("MainPlayer", players);
    for (engine::SceneObject* o : players)
        if (auto* e = o->GetComponent<CExperience>()) {
            Experience = e;
            return;
        }
}

void CCollectableDropManager::Update() {
    const CExperience* experience = Experience.Get();
    if (!experience || experience->GetCurrentLevel() < MagnetDropLevel || MagnetDropped) return;
    const double now = engine::Ctx().time.GetTime();
    // RefTime starts near -3.4e38, so the first drop passes this test whatever the clock reads.
    if (now - RefTime <= WaitDurationAfterMagnetDropped) return;
    // Latched before the template is looked up, so a missing template is logged once and not at
    // every update.
    MagnetDropped = true;
    RefTime = now;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        DroppedMagnet = CEngineUtil::Clone(CollectableMagnet.Get(), *pool, true);
    else if (CollectableMagnet) DroppedMagnet = &CEngineUtil::Clone(*CollectableMagnet);
    else engine::Ctx().log.Error("CCollectableDropManager: no CollectableMagnet template to drop");
}

engine::Vec3 CCollectableDropManager::GetRandomPointOnCircle(engine::Vec3 target, float distance) const {
    // 0 and 360 degrees give the same point. The offset has no height: 90 degrees at distance 2
    // gives target + (0, 0, 2).
    const float a = static_cast<float>(CEngineUtil::GetRandomRange(0, 360)) * 3.14159265358979f / 180.0f;
    return target + engine::Vec3{std::cos(a), 0.0f, std::sin(a)} * distance;
}
