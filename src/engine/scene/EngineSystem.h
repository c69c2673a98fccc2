// IEngineSystem: what a module with work in the frame implements to be stepped by the engine.
// Its own header, so a system's header (routines, tweens) need not pull in the whole engine.
#pragma once

namespace engine {

class Component;
class Scene;
class SceneObject;

/// An engine module with work in the frame (routines, tweens, physics, nav-mesh, UI, rendering).
/// The engine calls its systems in the order they joined, in the numbered stages of `Tick`.
class IEngineSystem {
public:
    virtual ~IEngineSystem() = default;
    /// stage 4, after every FixedUpdate pass: physics step, then trigger dispatch
    virtual void FixedStep(float /*fixed_dt*/) {}
    /// stages 7-9, after Update: routines resumed, tweens, then nav-mesh crowd and animation
    virtual void PostUpdate(float /*dt*/) {}
    /// stage 11, after LateUpdate: rendering and UI
    virtual void Render() {}
    /// just before a scene's objects are torn down
    virtual void OnSceneUnloading(Scene&) {}
    /// a component is going away (destroyed, or its scene torn down), after its OnDisable and
    /// before its OnDestroy: what it owns in the system ends (its routines)
    virtual void OnComponentRetired(Component&) {}
    /// an object went inactive, after its components' OnDisable (their routines stop)
    virtual void OnObjectDeactivated(SceneObject&) {}
    /// the engine is being destroyed: every scene has quit, none is freed yet
    virtual void OnEngineDestroying() {}
};

}  // namespace engine
