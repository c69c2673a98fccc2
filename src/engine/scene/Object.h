// The base of every engine object (scene objects and components): a name, an instance id and
// a generational slot, through which Ref<T> handles tell a live object from a destroyed one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object& other);
    Object& operator=(const Object&) = delete;

    /// unique for the whole process run, never reused (> 0)
    int64_t GetInstanceId() const { return instance_id_; }
    uint32_t Slot() const { return slot_; }
    uint32_t Generation() const { return generation_; }

    /// true once Destroy has been asked for (the object lives until the end of the frame)
    bool IsDestroyPending() const { return destroy_pending_; }

protected:
    friend class Scene;
    friend class Engine;
    void MarkDestroyPending() { destroy_pending_ = true; }

private:
    int64_t instance_id_;
    uint32_t slot_;
    uint32_t generation_;
    bool destroy_pending_ = false;
};

/// Process-wide table of live objects, indexed by slot. Freed slots get a new generation, so a
/// handle to a destroyed object never resolves to the object that later takes its slot.
class ObjectTable {
public:
    static Object* Resolve(uint32_t slot, uint32_t generation);
    static uint32_t CurrentGeneration(uint32_t slot);
    static size_t LiveCount();

private:
    friend class Object;
    struct Entry {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Entry>& Entries();
    static std::vector<uint32_t>& FreeSlots();
};

}  // namespace engine
