// The field visitor's scene half: Ref<T> fields (a scene object, or a component of a type on one).
// Components include this rather than core's FieldVisitor.h, which knows no scene type.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "engine/core/FieldVisitor.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine {

/// Type-erased access to one Ref<T> field.
struct RefField {
    /// the current target, or nullptr
    Object* target;
    /// true for Ref<SceneObject>; false for a reference to a component of type `component_type`
    bool is_object;
    const std::type_info* component_type;
    /// the component of the referenced type on `object` (component references), or nullptr
    Component* (*find_on)(SceneObject& object);
    /// points the field at `target` (a SceneObject, or a component of the right type, or null)
    void (*assign)(void* ref, Object* target);
    void* ref;
    void Assign(Object* t) const { assign(ref, t); }
};

/// v("Name", ref): what FieldVisitor calls for a Ref<T> field.
template <class T>
void VisitField(FieldVisitor& v, std::string_view name, Ref<T>& r) {
    RefField f{};
    f.target = r.Get();
    f.ref = &r;
    f.assign = [](void* ref, Object* t) { static_cast<Ref<T>*>(ref)->Reset(dynamic_cast<T*>(t)); };
    if constexpr (std::is_same_v<T, SceneObject>) {
        f.is_object = true;
        f.component_type = nullptr;
        f.find_on = nullptr;
    } else {
        f.is_object = false;
        f.component_type = &typeid(T);
        f.find_on = [](SceneObject& o) -> Component* { return o.GetComponent<T>(); };
    }
    v.VisitRef(name, f);
}

}  // namespace engine
