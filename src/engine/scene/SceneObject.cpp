// Scene objects, their transforms and their activation.
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/Engine.h"
#include "engine/scene/Scene.h"

namespace engine {

// --- Component ---

Scene& Component::GetScene() const { return owner_->GetScene(); }
Engine& Component::GetEngine() const { return owner_->GetScene().GetEngine(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!owner_ || !owner_->GetScene().IsRunning() || !owner_->GetActiveInHierarchy()) return;
    Engine& engine = GetEngine();
    if (enabled) engine.ActivateComponent(*this);
    else engine.DeactivateComponent(*this);
}

// --- Transform ---

Transform::~Transform() {
    if (mirror_) mirror_->alive = false;
}

void Transform::SetPoseMirror(PoseMirror* mirror) {
    if (mirror_ && mirror_ != mirror) mirror_->alive = false;
    mirror_ = mirror;
    if (mirror_) {
        mirror_->alive = true;
        PublishWrite();
    }
}

void Transform::PublishWrite() {
    mirror_->position = local_position_;
    mirror_->rotation = local_rotation_;
    mirror_->scale = local_scale_;
}

Mat4 Transform::LocalToWorld() const {
    Mat4 local = Mat4::TRS(local_position_, local_rotation_, local_scale_);
    return parent_ ? parent_->GetTransform().LocalToWorld() * local : local;
}

Vec3 Transform::GetPosition() const {
    return parent_ ? parent_->GetTransform().LocalToWorld().MultiplyPoint3x4(local_position_) : local_position_;
}

Quat Transform::GetRotation() const {
    return parent_ ? (parent_->GetTransform().GetRotation() * local_rotation_).Normalized() : local_rotation_;
}

Vec3 Transform::GetLossyScale() const {
    return parent_ ? Scale(parent_->GetTransform().GetLossyScale(), local_scale_) : local_scale_;
}

void Transform::SetPosition(Vec3 world) {
    local_position_ = parent_ ? parent_->GetTransform().WorldToLocal().MultiplyPoint3x4(world) : world;
    Written();
}

void Transform::SetRotation(Quat world) {
    local_rotation_ =
        parent_ ? (parent_->GetTransform().GetRotation().Inverse() * world).Normalized() : world.Normalized();
    Written();
}

void Transform::LookAt(Vec3 world_target, Vec3 up) {
    Vec3 dir = world_target - GetPosition();
    if (dir.SqrLength() < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, up));
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->GetTransform().children_;
    auto it = std::find(siblings.begin(), siblings.end(), &owner_);
    return static_cast<int>(it - siblings.begin());
}

SceneObject* Transform::Find(std::string_view name) const {
    for (SceneObject* child : children_) {
        if (child->GetName() == name) return child;
        if (SceneObject* found = child->GetTransform().Find(name)) return found;
    }
    return nullptr;
}

void Transform::SetParent(SceneObject* parent, bool keep_world) {
    if (parent == parent_) return;
    // A cycle would make the hierarchy walk forever: refuse it.
    for (SceneObject* p = parent; p; p = p->GetTransform().parent_)
        assert(p != &owner_ && "cannot parent an object under itself");
    assert((!parent || &parent->GetScene() == &owner_.GetScene()) && "parent must be in the same scene");
    Vec3 world_pos = GetPosition();
    Quat world_rot = GetRotation();
    Vec3 world_scale = GetLossyScale();
    if (mirror_) {  // what its keeper derived through the old parent is gone
        mirror_->alive = false;
        mirror_ = nullptr;
    }
    if (parent_) {
        auto& siblings = parent_->GetTransform().children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &owner_), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->GetTransform().children_.push_back(&owner_);
    if (keep_world) {
        SetPosition(world_pos);
        SetRotation(world_rot);
        Vec3 ps = parent_ ? parent_->GetTransform().GetLossyScale() : Vec3::One();
        auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
        local_scale_ = {div(world_scale.x, ps.x), div(world_scale.y, ps.y), div(world_scale.z, ps.z)};
    }
    owner_.RefreshActiveInHierarchy();
}

// --- SceneObject ---

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {
    scene.GetEngine().JoinObject(*this);
}

SceneObject::~SceneObject() = default;

Component& SceneObject::AttachComponent(std::unique_ptr<Component> component) {
    assert(component && !component->owner_);
    component->owner_ = this;
    Component& c = *component;
    components_.push_back(std::move(component));
    scene_->GetEngine().JoinObject(c);
    scene_->GetEngine().OnComponentAttached(c);
    return c;
}

void SceneObject::RemoveComponent(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(), [&](const auto& p) { return p.get() == c; });
    if (it != components_.end()) components_.erase(it);
}

void SceneObject::SetActive(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    RefreshActiveInHierarchy();
}

void SceneObject::RefreshActiveInHierarchy() {
    // Two passes, so that every hook of the change sees the whole subtree's final state (a
    // parent's Awake already finds its children active): first the flags, then the hooks.
    if (!UpdateActiveFlags()) return;
    RunActivationHooks();
}

bool SceneObject::UpdateActiveFlags() {
    SceneObject* parent = transform_.parent_;
    bool now = active_self_ && (!parent || parent->active_in_hierarchy_);
    if (now == active_in_hierarchy_) return false;
    active_in_hierarchy_ = now;
    activation_pending_ = true;
    // Children whose own switch is off stay inactive either way; the rest follow this object.
    for (SceneObject* child : transform_.children_) child->UpdateActiveFlags();
    return true;
}

void SceneObject::RunActivationHooks() {
    if (!activation_pending_) return;
    activation_pending_ = false;
    // While a load or a copy is being built no hook runs; its builder wakes the objects after.
    if (scene_->IsRunning() && !scene_->GetEngine().IsDeferringAwake()) {
        Engine& engine = scene_->GetEngine();
        const bool now = active_in_hierarchy_;
        for (size_t i = 0; i < components_.size(); ++i) {
            Component& c = *components_[i];
            if (c.IsDestroyPending()) continue;
            if (now) engine.ActivateComponent(c);  // Awake even when disabled, as engines do
            else engine.DeactivateComponent(c);
            // A hook switched this object again; that change ran its own hooks.
            if (active_in_hierarchy_ != now) return;
        }
        if (!now) engine.ObjectDeactivated(*this);
    }
    // Children follow in order; indexed, since a hook may add children during the walk.
    for (size_t i = 0; i < transform_.children_.size(); ++i) transform_.children_[i]->RunActivationHooks();
}

}  // namespace engine
