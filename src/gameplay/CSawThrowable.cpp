// The drone's thrown saw: its flight, its energy and its return to the pool.
#include "gameplay/CSawThrowable.h"

#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

CSawThrowable::CSawThrowable(const CSawThrowable& other) : CSaw(other), MaxEnergy(other.MaxEnergy) {}

void CSawThrowable::VisitFields(engine::FieldVisitor& v) {
    CSaw::VisitFields(v);
    v("MaxEnergy", MaxEnergy);
}

void CSawThrowable::Update() {
    CSaw::Update();
    if (TotalGivenDamage <= MaxEnergy) return;
    CurrentMoveRoutine.Stop();
    ReturnToPool();
}

void CSawThrowable::OnRepooled(engine::SceneObject& obj) {
    CSaw::OnRepooled(obj);
    CurrentMoveTween.Kill(false);
}

void CSawThrowable::StartMove(engine::Vec3 direction) {
    CurrentMoveTween.Kill(false);
    const engine::Vec3 target =
        GetTransform().GetPosition() + direction.Normalized() * FlightDistance + engine::Vec3::Down() * FlightDrop;
    // A transform tween dies silently with its object, so the callback may hold `this` (and
    // a pointer fits the callback's own storage: a launch allocates no callback).
    CurrentMoveTween = GetEngine()
                           .Get<engine::TweenManager>()
                           .Move(GetTransform(), target, FlightSec)
                           .SetEase(engine::Ease::Linear)
                           .OnComplete([this] { ReturnToPool(); });
}

void CSawThrowable::ReturnToPool() {
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        CEngineUtil::Destroy(&GetSceneObject(), *pool, true);
    else GetSceneObject().SetActive(false);
}
