// CCollectableDropManager: the magnet drop.
#include "gameplay/CCollectableDropManager.h"

#include <cmath>
#include <vector>

#include "engine/context/Context.h"
#include "engine/nav/NavWorld.h"
#include "engine/scene/Engine.h"
#include "gameplay/CExperience.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

void CCollectableDropManager::VisitFields(engine::FieldVisitor& v) {
    v("MagnetDropLevel", MagnetDropLevel);
    v("WaitDurationAfterMagnetDropped", WaitDurationAfterMagnetDropped);
    v("CollectableMagnet", CollectableMagnet);
    v("MagnetDropDistance", MagnetDropDistance);
    v("Experience", Experience);
}

void CCollectableDropManager::Start() {
    // A reference set in the scene wins over the search by tag.
    if (Experience) return;
    std::vector<engine::SceneObject*> players;
    GetEngine().FindObjectsWithTag("MainPlayer", players);
    // The first tagged object that has a CExperience is taken; tagged objects without one are
    // passed over.
    for (engine::SceneObject* o : players)
        if (auto* e = o->GetComponent<CExperience>()) {
            Experience = e;
            return;
        }
}

int32_t CCollectableDropManager::CurrentLevel() const {
    // When the level processor exists its level decides alone, and the saw's experience isn't
    // consulted.
    if (const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance)
        return lp->GetCurrentLevel();
    const CExperience* experience = Experience.Get();
    return experience ? experience->GetCurrentLevel() : 0;
}

void CCollectableDropManager::Update() {
    if (MagnetDropped || CurrentLevel() < MagnetDropLevel) return;
    const double now = engine::Ctx().time.GetTime();
    // RefTime starts hugely negative, so the first drop never waits here: the level alone decides
    // when it comes.
    if (now - RefTime <= WaitDurationAfterMagnetDropped) return;
    // Marked before the template is looked up, so a missing template logs its error once and not
    // on every frame.
    MagnetDropped = true;
    RefTime = now;
    engine::SceneObject* tpl = CollectableMagnet.Get();
    if (!tpl)
        if (const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance)
            tpl = dc->CollectableMagnet.Get();
    if (!tpl) {
        engine::Ctx().log.Error("CCollectableDropManager: no CollectableMagnet template to drop");
        return;
    }
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        DroppedMagnet = CEngineUtil::Clone(tpl, *pool, true);
    else DroppedMagnet = &CEngineUtil::Clone(*tpl);
    const engine::Transform* saw = nullptr;
    if (const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance)
        saw = lp->GetMainPlayer();
    // A scene without a level processor, or one whose processor has no player, falls back to the
    // object carrying the experience.
    if (!saw)
        if (CExperience* e = Experience.Get()) saw = &e->GetTransform();
    // With no saw found, the magnet still drops but stays where the clone was made.
    if (engine::SceneObject* magnet = DroppedMagnet.Get(); magnet && saw) {
        // On the walkable floor nearest the ring's point, so it never lands in a wall or off the
        // arena, where the saw could not reach it.
        engine::Vec3 at = GetRandomPointOnCircle(saw->GetPosition(), MagnetDropDistance);
        // If no walkable point is found, the raw point on the ring is used.
        if (const auto hit = GetEngine().Get<engine::NavWorld>().SamplePosition(at, MagnetDropDistance))
            at = hit->position;
        magnet->GetTransform().SetPosition(at);
    }
}

engine::Vec3 CCollectableDropManager::GetRandomPointOnCircle(engine::Vec3 target, float distance) const {
    // Bearing 0 points along +x and 90 along +z, so at distance 4 they give offsets (4, 0, 0) and
    // (0, 0, 4). The height stays the target's.
    const float a = static_cast<float>(CEngineUtil::GetRandomRange(0, 360)) * 3.14159265358979f / 180.0f;
    return target + engine::Vec3{std::cos(a), 0.0f, std::sin(a)} * distance;
}
