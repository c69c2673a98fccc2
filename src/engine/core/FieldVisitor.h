// FieldVisitor: the one place a component lists its authored fields. The content loader fills
// them from JSON, Instantiate re-points references inside a copied subtree, diagnostics print
// them. Components override `VisitFields(FieldVisitor& v)` and call `v("Name", field)` for each
// field, in declaration order; records nested in fields use the same `VisitFields` template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Curve.h"
#include "engine/math/Math.h"

namespace engine {

/// Type-erased access to one enumeration's names.
struct EnumNames {
    std::string_view (*to_name)(int64_t value);
    std::optional<int64_t> (*from_name)(std::string_view name);
};

/// Type-erased access to one Ref<T> field (engine/scene/SceneFields.h, with the Ref<T> fields).
struct RefField;

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    // Primitive fields. An empty name means "the current list element".
    virtual void Visit(std::string_view name, bool& v) = 0;
    virtual void Visit(std::string_view name, int32_t& v) = 0;
    virtual void Visit(std::string_view name, float& v) = 0;
    virtual void Visit(std::string_view name, std::string& v) = 0;
    virtual void Visit(std::string_view name, Vec2& v) = 0;
    virtual void Visit(std::string_view name, Vec3& v) = 0;
    virtual void Visit(std::string_view name, Color& v) = 0;
    virtual void Visit(std::string_view name, AnimationCurve& v) = 0;
    virtual void VisitEnum(std::string_view name, int64_t& value, const EnumNames& names) = 0;
    virtual void VisitRef(std::string_view name, const RefField& ref) = 0;
    /// An integer with a lower bound (counts, indices): a reader refuses a smaller authored
    /// value; every other visitor sees a plain integer.
    virtual void VisitAtLeast(std::string_view name, int32_t& v, int32_t /*min*/) { Visit(name, v); }

    /// Returns false to skip the record. EndRecord follows only a true.
    virtual bool BeginRecord(std::string_view name) = 0;
    virtual void EndRecord() = 0;
    /// `count` holds the list's size; a reader sets it to the authored size. Returns false to
    /// skip the list. Each element is bracketed by BeginElement / EndElement.
    virtual bool BeginList(std::string_view name, size_t& count) = 0;
    virtual void BeginElement(size_t index) = 0;
    virtual void EndElement() = 0;
    virtual void EndList() = 0;

    // The entry point components use: v("Name", field).
    void operator()(std::string_view name, bool& v) { Visit(name, v); }
    void operator()(std::string_view name, int32_t& v) { Visit(name, v); }
    /// v("Count", count, 0): the authored value must be >= min.
    void operator()(std::string_view name, int32_t& v, int32_t min) { VisitAtLeast(name, v, min); }
    void operator()(std::string_view name, float& v) { Visit(name, v); }
    void operator()(std::string_view name, std::string& v) { Visit(name, v); }
    void operator()(std::string_view name, Vec2& v) { Visit(name, v); }
    void operator()(std::string_view name, Vec3& v) { Visit(name, v); }
    void operator()(std::string_view name, Color& v) { Visit(name, v); }
    void operator()(std::string_view name, AnimationCurve& v) { Visit(name, v); }

    template <NamedEnum E>
    void operator()(std::string_view name, E& v) {
        static const EnumNames names{[](int64_t raw) { return EnumToName(static_cast<E>(raw)); },
                                     [](std::string_view n) -> std::optional<int64_t> {
                                         if (auto e = EnumFromName<E>(n)) return static_cast<int64_t>(*e);
                                         return std::nullopt;
                                     }};
        int64_t raw = static_cast<int64_t>(v);
        VisitEnum(name, raw, names);
        v = static_cast<E>(raw);
    }

    /// A field kind a module above core adds (Ref<T> in scene): its `VisitField(v, name, field)`,
    /// found next to the field's type.
    template <class T>
    requires requires(FieldVisitor& v, std::string_view n, T& f) { VisitField(v, n, f); }
    void operator()(std::string_view name, T& field) { VisitField(*this, name, field); }

    template <class R>
    requires requires(R& r, FieldVisitor& fv) { r.VisitFields(fv); }
    void operator()(std::string_view name, R& record) {
        if (!BeginRecord(name)) return;
        record.VisitFields(*this);
        EndRecord();
    }

    template <class T>
    void operator()(std::string_view name, std::vector<T>& list) {
        size_t count = list.size();
        if (!BeginList(name, count)) return;
        if constexpr (std::is_same_v<T, bool>) {
            // vector<bool> has no bool&: go through a temporary per element.
            list.resize(count);
            for (size_t i = 0; i < count; ++i) {
                bool b = list[i];
                BeginElement(i);
                Visit(std::string_view{}, b);
                EndElement();
                list[i] = b;
            }
        } else {
            list.resize(count);
            for (size_t i = 0; i < count; ++i) {
                BeginElement(i);
                (*this)(std::string_view{}, list[i]);
                EndElement();
            }
        }
        EndList();
    }
};

}  // namespace engine
