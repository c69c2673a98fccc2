// CTaggedObjectCacher: collects, once, the scene objects (or their components) that carry a tag
// under a parent, and answers queries on them (the level manager finds its virtual cameras by
// the tag "CMCamera" this way).
//
// The cache only grows and holds handles: an object destroyed later leaves a dead entry, which
// reads as nullptr and is skipped by the operations over all entries. An index out of range
// throws std::out_of_range; an entry read as the wrong type throws std::bad_cast.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "util/CEngineUtil.h"

class CTaggedObjectCacher {
public:
    using Entries = std::vector<engine::Ref<engine::Object>>;

    /// The cached list for `tag`; an empty one is registered on first use.
    Entries& GetObjectsOfGivenTag(std::string_view tag) {
        auto it = ObjectsMap.find(tag);
        if (it == ObjectsMap.end()) it = ObjectsMap.emplace(std::string(tag), Entries{}).first;
        return it->second;
    }

    /// Appends every descendant of `parent` tagged `tag` that is active itself (depth-first).
    /// Calling it twice appends the same objects twice.
    void CacheChildObjectsForGivenTag(const engine::SceneObject& parent, std::string_view tag) {
        Entries& list = GetObjectsOfGivenTag(tag);
        for (engine::SceneObject* o : ActiveTaggedChildren(parent, tag)) list.emplace_back(o);
    }

    /// The same, appending each such object's T component (objects without one add nothing).
    template <class T>
    void CacheChildComponentsForGivenTag(const engine::SceneObject& parent, std::string_view tag) {
        Entries& list = GetObjectsOfGivenTag(tag);
        for (engine::SceneObject* o : ActiveTaggedChildren(parent, tag))
            if (T* c = o->GetComponent<T>()) list.emplace_back(c);
    }

    /// The entry at `ind` as a T; nullptr for a dead entry.
    template <class T>
    T* GetAt(std::string_view tag, size_t ind) {
        return As<T>(GetObjectsOfGivenTag(tag).at(ind).Get());
    }

    /// Every entry as a T, in cache order (dead entries as nullptr).
    template <class T>
    std::vector<T*> GetAll(std::string_view tag) {
        std::vector<T*> out;
        for (const auto& e : GetObjectsOfGivenTag(tag)) out.push_back(As<T>(e.Get()));
        return out;
    }

    engine::SceneObject* GetObjectAtForGivenTag(std::string_view tag, size_t ind) {
        return GetAt<engine::SceneObject>(tag, ind);
    }

    /// The T component of the cached object at `ind`; nullptr when dead or without one.
    template <class T>
    T* GetComponentOfObjectAtForGivenTag(std::string_view tag, size_t ind) {
        engine::SceneObject* o = GetObjectAtForGivenTag(tag, ind);
        return o ? o->GetComponent<T>() : nullptr;
    }

    /// The T component of every cached object, in cache order (nullptr where none).
    template <class T>
    std::vector<T*> GetComponentsOfObjectAtForGivenTag(std::string_view tag) {
        std::vector<T*> out;
        for (engine::SceneObject* o : GetAll<engine::SceneObject>(tag))
            out.push_back(o ? o->GetComponent<T>() : nullptr);
        return out;
    }

    /// Activates or deactivates the object of every cached component.
    void SetActiveAllComponentForGivenTag(std::string_view tag, bool val) {
        for (engine::Component* c : GetAll<engine::Component>(tag))
            if (c) c->GetSceneObject().SetActive(val);
    }

    /// Activates or deactivates every cached object.
    void SetActiveAllObjectForGivenTag(std::string_view tag, bool val) {
        for (engine::SceneObject* o : GetAll<engine::SceneObject>(tag)) CEngineUtil::SetActive(o, val);
    }

    /// Destroys (through the engine) every descendant of `parent` tagged `tag` that is active
    /// itself, found afresh rather than from the cache.
    static void DestroyAllActiveChildsObjectsForGivenTag(const engine::SceneObject& parent, std::string_view tag) {
        for (engine::SceneObject* o : ActiveTaggedChildren(parent, tag)) CEngineUtil::Destroy(o);
    }

    /// Clones the object of every cached component at its pose ("cloned " + name), sets the
    /// clone active or not and, when asked, gives it the source's parent. Returns the clones'
    /// T components.
    template <class T>
    std::vector<T*> CloneAllComponentForGivenTag(std::string_view tag, bool is_active,
                                                 bool make_sibling_cloned_object_with_source_object) {
        std::vector<T*> out;
        for (T* c : GetAll<T>(tag)) {
            if (!c) continue;
            engine::SceneObject& clone =
                CloneBeside(c->GetSceneObject(), is_active, make_sibling_cloned_object_with_source_object);
            out.push_back(clone.GetComponent<T>());
        }
        return out;
    }

    /// The same for cached objects; returns the clones.
    std::vector<engine::SceneObject*> CloneAllObjectsForGivenTag(std::string_view tag, bool is_active,
                                                                 bool make_sibling) {
        std::vector<engine::SceneObject*> out;
        for (engine::SceneObject* o : GetAll<engine::SceneObject>(tag))
            if (o) out.push_back(&CloneBeside(*o, is_active, make_sibling));
        return out;
    }

    /// tag -> cached entries (scene objects or components), in the order they were cached
    std::map<std::string, Entries, std::less<>> ObjectsMap;

private:
    template <class T>
    static T* As(engine::Object* o) {
        if (!o) return nullptr;
        T* t = dynamic_cast<T*>(o);
        if (!t) throw std::bad_cast();
        return t;
    }

    static std::vector<engine::SceneObject*> ActiveTaggedChildren(const engine::SceneObject& parent,
                                                                  std::string_view tag) {
        std::vector<engine::SceneObject*> found;
        CEngineUtil::GetChildObjectWithTag(parent, tag, found);
        std::erase_if(found, [](const engine::SceneObject* o) { return !o->GetActiveSelf(); });
        return found;
    }

    // Made under the source's parent rather than re-parented after, so a source in another
    // scene than the active one gets its sibling in its own scene.
    static engine::SceneObject& CloneBeside(engine::SceneObject& source, bool is_active, bool make_sibling) {
        const engine::Transform& t = source.GetTransform();
        engine::SceneObject* parent = make_sibling ? t.GetParent() : nullptr;
        engine::SceneObject& clone = CEngineUtil::Clone(source, t.GetPosition(), t.GetRotation(), parent);
        clone.SetActive(is_active);
        return clone;
    }
};
