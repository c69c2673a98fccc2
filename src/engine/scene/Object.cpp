// Slot bookkeeping of engine objects.
#include "engine/scene/Object.h"

#include <cassert>

namespace engine {

void Object::JoinTable(ObjectTable& table, int64_t instance_id) {
    assert(!table_ && "an object joins one engine, once");
    table_ = &table;
    slot_ = table.Allocate(this);
    instance_id_ = instance_id;
}

Object::~Object() {
    // An object that never joined has no slot to give back; for others, freeing it makes remaining
    // Refs read as null.
    if (table_) table_->Free(slot_);
}

}  // namespace engine
