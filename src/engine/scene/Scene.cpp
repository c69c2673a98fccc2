// Scene object ownership and look-ups.
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/Engine.h"

namespace engine {

Scene::Scene(Engine& engine, std::string name, int build_index, bool running)
    : engine_(engine), name_(std::move(name)), build_index_(build_index), running_(running) {}

Scene::~Scene() {
    // Children hold raw links to parents: clear the links first so no destructor walks them.
    for (auto& o : objects_) {
        o->GetTransform().parent_ = nullptr;
        o->GetTransform().children_.clear();
    }
    objects_.clear();
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
    assert(!parent || &parent->GetScene() == this);
    // The SceneObject constructor already joins the engine, so the id and slot exist before any
    // parent link. Each object has its own heap allocation, so references to it survive growth of
    // the vector.
    objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    SceneObject& o = *objects_.back();
    if (parent) {
        o.GetTransform().parent_ = parent;
        parent->GetTransform().children_.push_back(&o);
        // Set directly, without hooks, because the new object has no components yet. Its own
        // switch stays on, so under an inactive parent it becomes active when the parent does.
        o.active_in_hierarchy_ = parent->GetActiveInHierarchy();
    }
    return o;
}

// Appends to `out` without clearing it, and unlike the look-ups below includes objects whose
// destruction is pending.
void Scene::RootObjects(std::vector<SceneObject*>& out) const {
    for (const auto& o : objects_)
        if (!o->GetTransform().GetParent()) out.push_back(o.get());
}

SceneObject* Scene::Find(std::string_view name) const {
    for (const auto& o : objects_)
        if (!o->IsDestroyPending() && o->GetName() == name) return o.get();
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects_)
        if (!o->IsDestroyPending() && o->GetActiveInHierarchy() && o->CompareTag(tag)) return o.get();
    return nullptr;
}

void Scene::FindObjectsWithTag(std::string_view tag, std::vector<SceneObject*>& out) const {
    for (const auto& o : objects_)
        if (!o->IsDestroyPending() && o->GetActiveInHierarchy() && o->CompareTag(tag)) out.push_back(o.get());
}

void Scene::TakeSubtree(SceneObject& root, std::vector<std::unique_ptr<SceneObject>>& out) {
    // Breadth-first over the subtree, moving each object's ownership out of this scene.
    std::vector<SceneObject*> work{&root};
    // Indexed because `work` grows during the walk. A root with children A and B, where A has
    // child C, yields root, A, B, C: parents come before their children.
    for (size_t i = 0; i < work.size(); ++i)
        for (SceneObject* child : work[i]->GetTransform().Children()) work.push_back(child);
    for (SceneObject* o : work) {
        auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == o; });
        assert(it != objects_.end());
        out.push_back(std::move(*it));
        // Erasing in place, not swapping with the last, keeps the remaining objects in creation
        // order, which decides the first match in Find.
        objects_.erase(it);
    }
}

void Scene::Adopt(std::vector<std::unique_ptr<SceneObject>>& objects) {
    for (auto& o : objects) {
        o->scene_ = this;
        objects_.push_back(std::move(o));
    }
    // The moves left only null pointers behind, so the caller gets back an empty vector.
    objects.clear();
}

void Scene::Free(SceneObject* object) {
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == object; });
    assert(it != objects_.end());
    // Destroys the object and its components; their destructors return their slots to the engine's
    // table.
    objects_.erase(it);
}

}  // namespace engine
