// Slot bookkeeping of engine objects.
#include "engine/scene/Object.h"

#include <cassert>

namespace engine {

namespace {
int64_t g_next_instance_id = 1;
}

std::vector<ObjectTable::Entry>& ObjectTable::Entries() {
    static std::vector<Entry> entries(1);  // slot 0 is the null slot
    return entries;
}

std::vector<uint32_t>& ObjectTable::FreeSlots() {
    static std::vector<uint32_t> free_slots;
    return free_slots;
}

Object* ObjectTable::Resolve(uint32_t slot, uint32_t generation) {
    auto& entries = Entries();
    if (slot == 0 || slot >= entries.size()) return nullptr;
    const Entry& e = entries[slot];
    return e.generation == generation ? e.object : nullptr;
}

uint32_t ObjectTable::CurrentGeneration(uint32_t slot) {
    auto& entries = Entries();
    return slot < entries.size() ? entries[slot].generation : 0;
}

size_t ObjectTable::LiveCount() {
    return Entries().size() - 1 - FreeSlots().size();
}

Object::Object() : instance_id_(g_next_instance_id++) {
    auto& entries = ObjectTable::Entries();
    auto& free_slots = ObjectTable::FreeSlots();
    if (!free_slots.empty()) {
        slot_ = free_slots.back();
        free_slots.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(entries.size());
        entries.emplace_back();
    }
    entries[slot_].object = this;
    generation_ = entries[slot_].generation;
}

Object::Object(const Object&) : Object() {}

Object::~Object() {
    auto& entries = ObjectTable::Entries();
    assert(entries[slot_].object == this);
    entries[slot_].object = nullptr;
    ++entries[slot_].generation;
    ObjectTable::FreeSlots().push_back(slot_);
}

}  // namespace engine
