// SceneObject: a named, tagged node of a scene with a Transform and the components it owns.
// Objects belong to their scene; Engine::Destroy removes them at the end of the frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class SceneObject;

/// A transform's local values as its writes leave them, in a table its keeper reads densely (the
/// renderer culls a horde from these without visiting the objects). `alive` falls when the
/// transform goes or changes parent. Written by whoever writes the transform (the crowd's
/// workers write distinct objects at once, each its own).
struct PoseMirror {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    bool alive = false;
};

/// Position, rotation and scale relative to the parent, and the parent/child links.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vec3 GetLocalPosition() const { return local_position_; }
    Quat GetLocalRotation() const { return local_rotation_; }
    Vec3 GetLocalScale() const { return local_scale_; }
    Vec3 GetLocalEulerAngles() const { return local_rotation_.EulerAngles(); }
    void SetLocalPosition(Vec3 p) {
        local_position_ = p;
        Written();
    }
    void SetLocalRotation(Quat q) {
        local_rotation_ = q.Normalized();
        Written();
    }
    void SetLocalScale(Vec3 s) {
        local_scale_ = s;
        Written();
    }
    void SetLocalEulerAngles(Vec3 deg) { SetLocalRotation(Quat::Euler(deg)); }

    Vec3 GetPosition() const;
    Quat GetRotation() const;
    /// approximate world scale (product of the local scales up the chain)
    Vec3 GetLossyScale() const;
    Vec3 GetEulerAngles() const { return GetRotation().EulerAngles(); }
    void SetPosition(Vec3 world);
    void SetRotation(Quat world);
    void SetEulerAngles(Vec3 deg) { SetRotation(Quat::Euler(deg)); }
    void SetPositionAndRotation(Vec3 p, Quat q) {
        SetPosition(p);
        SetRotation(q);
    }

    Vec3 Forward() const { return GetRotation() * Vec3::Forward(); }
    Vec3 Right() const { return GetRotation() * Vec3::Right(); }
    Vec3 Up() const { return GetRotation() * Vec3::Up(); }
    void Translate(Vec3 world_delta) { SetPosition(GetPosition() + world_delta); }
    void Rotate(Vec3 euler_deg) { SetLocalRotation(local_rotation_ * Quat::Euler(euler_deg)); }
    void LookAt(Vec3 world_target, Vec3 up = Vec3::Up());

    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vec3 TransformPoint(Vec3 local) const { return LocalToWorld().MultiplyPoint3x4(local); }
    Vec3 InverseTransformPoint(Vec3 world) const { return WorldToLocal().MultiplyPoint3x4(world); }

    SceneObject* GetParent() const { return parent_; }
    /// Re-parents; with `keep_world` the world pose stays, otherwise the local values do.
    void SetParent(SceneObject* parent, bool keep_world = true);
    const std::vector<SceneObject*>& Children() const { return children_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    SceneObject* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
    int GetSiblingIndex() const;
    SceneObject& GetSceneObject() const { return owner_; }
    /// first descendant (depth-first) named `name`, or nullptr
    SceneObject* Find(std::string_view name) const;

    /// Keeps `mirror` (null: none) up to date from now on; it is filled at once. A new parent
    /// or the transform's end marks it dead and lets it go.
    void SetPoseMirror(PoseMirror* mirror);
    PoseMirror* GetPoseMirror() const { return mirror_; }

private:
    void Written() {
        if (mirror_) PublishWrite();
    }
    void PublishWrite();

    friend class SceneObject;
    friend class Scene;
    friend class Engine;
    SceneObject& owner_;
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    SceneObject* parent_ = nullptr;
    PoseMirror* mirror_ = nullptr;
    std::vector<SceneObject*> children_;
};

class SceneObject final : public Object {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& GetTag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int GetLayer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    Scene& GetScene() const { return *scene_; }

    bool GetActiveSelf() const { return active_self_; }
    bool GetActiveInHierarchy() const { return active_in_hierarchy_; }
    /// Activation runs OnEnable / OnDisable (and a pending Awake) on the whole subtree.
    void SetActive(bool active);

    /// Adds a component. In a running scene an active object's new component is awoken and
    /// enabled at once; its Start comes before its first Update.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AttachComponent(std::move(c));
        return ref;
    }
    Component& AttachComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyPending()) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyPending()) out.push_back(t);
    }
    /// this object first, then descendants depth-first; with `include_inactive` false only
    /// objects active in the hierarchy are searched
    template <class T>
    T* GetComponentInChildren(bool include_inactive = false) const {
        if (include_inactive || active_in_hierarchy_)
            if (T* t = GetComponent<T>()) return t;
        for (SceneObject* child : transform_.children_)
            if (T* t = child->GetComponentInChildren<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool include_inactive = false) const {
        if (include_inactive || active_in_hierarchy_) GetComponents(out);
        for (SceneObject* child : transform_.children_) child->GetComponentsInChildren(out, include_inactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->transform_.parent_)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class Transform;
    friend class Scene;
    friend class Engine;
    void RefreshActiveInHierarchy();
    bool UpdateActiveFlags();   // true when this object's state changed
    void RunActivationHooks();  // OnEnable/OnDisable (and a pending Awake) of a changed subtree
    void RemoveComponent(Component* c);

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool activation_pending_ = false;  // state changed, hooks not yet run
    Transform transform_{*this};
    std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::GetTransform() const { return owner_->GetTransform(); }

}  // namespace engine
