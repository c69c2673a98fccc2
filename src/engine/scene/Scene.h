// Scene: the set of objects loaded together from one scene file. It owns its objects; the
// engine runs their lifecycle. Three kinds exist: gameplay scenes (one active at a time), the
// persistent scene (objects kept across loads) and the template scene (authored objects that
// are only copied, never run).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/SceneObject.h"

namespace engine {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name, int build_index, bool running);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& GetName() const { return name_; }
    /// position in the build list; -1 for the persistent and template scenes
    int GetBuildIndex() const { return build_index_; }
    /// false for the template scene: its components are never awoken or updated
    bool IsRunning() const { return running_; }
    Engine& GetEngine() const { return engine_; }

    /// A new active object at the origin, as a root or under `parent` (which must be in this scene).
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);

    /// Every object of the scene (roots and children) in creation order.
    const std::vector<std::unique_ptr<SceneObject>>& Objects() const { return objects_; }
    void RootObjects(std::vector<SceneObject*>& out) const;
    /// first object with this name (any depth, active or not)
    SceneObject* Find(std::string_view name) const;
    /// first object active in the hierarchy with this tag
    SceneObject* FindWithTag(std::string_view tag) const;
    void FindObjectsWithTag(std::string_view tag, std::vector<SceneObject*>& out) const;

private:
    friend class Engine;
    friend class SceneObject;
    /// Moves `root` and its subtree out of this scene (for another scene to adopt).
    void TakeSubtree(SceneObject& root, std::vector<std::unique_ptr<SceneObject>>& out);
    void Adopt(std::vector<std::unique_ptr<SceneObject>>& objects);
    /// Frees one object already detached from the hierarchy and out of the engine's lists.
    void Free(SceneObject* object);

    Engine& engine_;
    std::string name_;
    int build_index_;
    bool running_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
};

}  // namespace engine
