// Constant-velocity motion.
#include "gameplay/Movement.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

// Steps by velocity times frame time: 5 m/s over 0.02 s adds 0.1 m.
void Movement::Update() {
    engine::Transform& t = GetTransform();
    t.SetPosition(t.GetPosition() + movementVector * engine::Ctx().time.GetDeltaTime());
}
