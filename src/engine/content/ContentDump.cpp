// Writing objects back out in the scene-file format: a FieldVisitor that turns every field of a
// component into JSON, used for diagnostics and round-trip checks of the loader.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/content/ContentLoader.h"
#include "engine/core/Format.h"
#include "engine/scene/SceneFields.h"

namespace engine {

namespace {

// Ordered, so a dump lists fields in the order the component declares them.
using Json = nlohmann::ordered_json;

/// The shortest decimal that reads back as the same float, so 0.1f dumps as 0.1, not as the
/// double nearest to it (0.10000000149011612).
Json FloatJson(float f) {
    if (!std::isfinite(f)) return nullptr;
    return std::strtod(NumberText(f).c_str(), nullptr);
}

Json Vec3Json(Vec3 v) { return Json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z)}); }

/// Euler angles come back from the quaternion with float noise (89.99999): round to 0.001
/// degree, which no authored rotation needs finer.
Json EulerJson(Vec3 deg) {
    auto tidy = [](float a) {
        float r = std::round(a * 1000.0f) / 1000.0f;
        return FloatJson(r >= 360.0f ? r - 360.0f : r);
    };
    return Json::array({tidy(deg.x), tidy(deg.y), tidy(deg.z)});
}

std::string PathOf(const SceneObject& o) {
    const SceneObject* parent = o.GetTransform().GetParent();
    return parent ? PathOf(*parent) + "/" + o.GetName() : o.GetName();
}

class FieldWriter final : public FieldVisitor {
public:
    explicit FieldWriter(Json& root) { stack_.push_back(&root); }

    void Visit(std::string_view name, bool& v) override { Put(name, v); }
    void Visit(std::string_view name, int32_t& v) override { Put(name, v); }
    void Visit(std::string_view name, float& v) override { Put(name, FloatJson(v)); }
    void Visit(std::string_view name, std::string& v) override { Put(name, v); }
    void Visit(std::string_view name, Vec2& v) override { Put(name, Json::array({FloatJson(v.x), FloatJson(v.y)})); }
    void Visit(std::string_view name, Vec3& v) override { Put(name, Vec3Json(v)); }
    void Visit(std::string_view name, Color& v) override {
        Put(name, Json::array({FloatJson(v.r), FloatJson(v.g), FloatJson(v.b), FloatJson(v.a)}));
    }
    void Visit(std::string_view name, AnimationCurve& v) override {
        Json keys = Json::array();
        for (const Keyframe& k : v.Keys())
            keys.push_back(Json::array(
                {FloatJson(k.time), FloatJson(k.value), FloatJson(k.in_tangent), FloatJson(k.out_tangent)}));
        Put(name, std::move(keys));
    }
    void VisitEnum(std::string_view name, int64_t& value, const EnumNames& names) override {
        // A value without a name still shows, as its number.
        std::string_view n = names.to_name(value);
        if (n.empty()) Put(name, value);
        else Put(name, std::string(n));
    }
    void VisitRef(std::string_view name, const RefField& ref) override {
        const SceneObject* o = dynamic_cast<const SceneObject*>(ref.target);
        if (auto* c = dynamic_cast<const Component*>(ref.target)) o = &c->GetSceneObject();
        if (!o) {
            Put(name, nullptr);
            return;
        }
        // Template roots are named, not walked to: that is how files refer to them.
        Json j = Json::object();
        if (!o->GetScene().IsRunning() && !o->GetTransform().GetParent()) j["template"] = o->GetName();
        else j["ref"] = PathOf(*o);
        Put(name, std::move(j));
    }
    bool BeginRecord(std::string_view name) override {
        stack_.push_back(&Put(name, Json::object()));
        return true;
    }
    void EndRecord() override { stack_.pop_back(); }
    bool BeginList(std::string_view name, size_t&) override {
        stack_.push_back(&Put(name, Json::array()));
        return true;
    }
    void BeginElement(size_t) override {}
    void EndElement() override {}
    void EndList() override { stack_.pop_back(); }

private:
    /// Adds a value to the open record (by name) or list (empty name). Pointers on the stack
    /// stay valid: only the innermost container grows.
    Json& Put(std::string_view name, Json value) {
        Json& top = *stack_.back();
        if (name.empty()) {
            top.push_back(std::move(value));
            return top.back();
        }
        Json& slot = top[std::string(name)];
        slot = std::move(value);
        return slot;
    }

    std::vector<Json*> stack_;
};

Json DumpTree(const SceneObject& o) {
    Json j = Json::object();
    j["name"] = o.GetName();
    j["tag"] = o.GetTag();
    j["layer"] = o.GetLayer();
    j["active"] = o.GetActiveSelf();
    j["position"] = Vec3Json(o.GetTransform().GetLocalPosition());
    j["rotation"] = EulerJson(o.GetTransform().GetLocalEulerAngles());
    j["scale"] = Vec3Json(o.GetTransform().GetLocalScale());
    Json components = Json::array();
    for (const auto& c : o.Components()) {
        if (c->IsDestroyPending()) continue;
        Json entry = Json::object();
        entry["type"] = std::string(c->TypeName());
        entry["enabled"] = c->GetEnabled();
        Json fields = Json::object();
        FieldWriter writer(fields);
        c->VisitFields(writer);
        entry["fields"] = std::move(fields);
        components.push_back(std::move(entry));
    }
    j["components"] = std::move(components);
    Json children = Json::array();
    for (const SceneObject* child : o.GetTransform().Children())
        if (!child->IsDestroyPending()) children.push_back(DumpTree(*child));
    j["children"] = std::move(children);
    return j;
}

}  // namespace

std::string DumpObject(const SceneObject& object) {
    // Strings set by code may hold bad UTF-8; replace it rather than throw.
    return DumpTree(object).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine
