// Component: the base of every behaviour on a scene object. The engine calls its lifecycle hooks
// in this order: Awake (at creation, once the object is active), OnEnable, Start (before its
// first Update), then Update / FixedUpdate / LateUpdate each frame, OnDisable, OnDestroy.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "engine/scene/Object.h"

namespace engine {

class SceneObject;
class Transform;
class Scene;
class Engine;
class FieldVisitor;
class Collider;

/// Bits naming the per-frame hooks a component type overrides; only those are dispatched.
enum HookBits : uint32_t {
    kHookUpdate = 1u << 0,
    kHookFixedUpdate = 1u << 1,
    kHookLateUpdate = 1u << 2,
};

class Component : public Object {
public:
    Component() = default;
    /// Copies what a clone keeps (the enabled flag); owner and lifecycle state start fresh.
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
    ~Component() override = default;

    SceneObject& GetSceneObject() const { return *owner_; }
    Transform& GetTransform() const;
    Scene& GetScene() const;
    Engine& GetEngine() const;

    /// The component's own switch; an inactive object runs none of its components either way.
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// enabled, and its object is active in the hierarchy, and OnEnable has run
    bool IsActiveAndEnabled() const { return live_; }
    bool HasAwoken() const { return awoken_; }
    bool HasStarted() const { return started_; }

    virtual std::string_view TypeName() const = 0;
    /// A copy of this component with the same field values, not yet attached to any object.
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    virtual uint32_t HookMask() const = 0;
    /// Lists the authored fields (content loading, clone reference fix-up, diagnostics).
    virtual void VisitFields(FieldVisitor&) {}

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class SceneObject;
    friend class Engine;
    friend class Scene;
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable ran and OnDisable has not
    bool start_queued_ = false;
    bool destroyed_ = false;                // OnDestroy ran
    int32_t list_index_[3] = {-1, -1, -1};  // positions in the engine's per-frame lists
};

/// Which per-frame hooks `T` overrides, worked out from the member pointers' class.
template <class T>
constexpr uint32_t ComputeHookMask() {
    uint32_t mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) mask |= kHookFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) mask |= kHookLateUpdate;
    return mask;
}

}  // namespace engine

/// Declares the engine plumbing of a concrete component class: its type name, its clone and the
/// per-frame hooks it overrides. Put it at the top of the class body.
#define SA_COMPONENT(Type)                                                                                         \
public:                                                                                                            \
    static constexpr std::string_view kTypeName = #Type;                                                           \
    std::string_view TypeName() const override { return kTypeName; }                                               \
    std::unique_ptr<::engine::Component> CloneComponent() const override { return std::make_unique<Type>(*this); } \
    uint32_t HookMask() const override { return ::engine::ComputeHookMask<Type>(); }                               \
                                                                                                                   \
private:
