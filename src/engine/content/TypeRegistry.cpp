// Component type registry: name look-ups for the content loader.
#include "engine/content/TypeRegistry.h"

#include <cassert>

namespace engine {

// Maps component type names to factories through one shared registry, built on first use. Add
// fills the map, Create and Has look names up in it, and NameOf goes the other way, from class to
// name.
TypeRegistry& TypeRegistry::Global() {
    static TypeRegistry registry;
    return registry;
}

void TypeRegistry::Add(std::string_view name, const std::type_info& type, Factory factory) {
    auto it = by_name_.find(name);
    if (it != by_name_.end()) {
        assert(*it->second.type == type && "two component types share one type name");
        return;
    }
    by_name_.emplace(std::string(name), Entry{&type, factory});
}

std::unique_ptr<Component> TypeRegistry::Create(std::string_view type_name) const {
    auto it = by_name_.find(type_name);
    return it == by_name_.end() ? nullptr : it->second.factory();
}

bool TypeRegistry::Has(std::string_view type_name) const { return by_name_.find(type_name) != by_name_.end(); }

std::string_view TypeRegistry::NameOf(const std::type_info& type) const {
    // A linear scan, as the map is ordered by name. The returned view points into the map's key.
    for (const auto& [name, entry] : by_name_)
        if (*entry.type == type) return name;
    return {};
}

}  // namespace engine
