// The base of every engine object (scene objects and components): an instance id and a slot in
// its engine's object table, through which Ref<T> handles tell a live object from a destroyed one.
#pragma once

#include <cstdint>

#include "engine/core/SlotPool.h"

namespace engine {

class Object;

/// One per engine: the slots of its live objects. Freed slots get a new generation, so a handle
/// to a destroyed object never resolves to the object that later takes its slot, and the objects
/// of two engines never share a table.
using ObjectTable = SlotPool<Object>;

class Object {
public:
    Object() = default;
    virtual ~Object();
    /// A copy is a new object: it joins an engine (gets a slot and an id) on its own.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) = delete;

    /// unique among one engine's objects for the engine's whole run, never reused (> 0); 0 until
    /// the object joins an engine (a scene object at creation, a component when attached)
    int64_t GetInstanceId() const { return instance_id_; }
    /// a weak handle to this object (what Ref<T> holds); the null handle until it joins an engine
    SlotHandle Handle() const { return table_ ? table_->Handle(slot_) : SlotHandle(); }

    /// true once Destroy has been asked for (the object lives until the end of the frame)
    bool IsDestroyPending() const { return destroy_pending_; }

protected:
    friend class Scene;
    friend class Engine;
    void MarkDestroyPending() { destroy_pending_ = true; }

private:
    /// Takes a slot in the engine's table; once per object. The table must outlive the object.
    void JoinTable(ObjectTable& table, int64_t instance_id);

    ObjectTable* table_ = nullptr;
    uint32_t slot_ = 0;
    int64_t instance_id_ = 0;
    bool destroy_pending_ = false;
};

}  // namespace engine
