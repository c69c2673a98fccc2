// TypeRegistry: component type names to factories, so content files can name component types.
// The game registers each component type once at start-up, before the first content load.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/scene/Component.h"

namespace engine {

class TypeRegistry {
public:
    /// The registry the game fills at start-up and the content loader reads by default.
    static TypeRegistry& Global();

    /// Registers T under T::kTypeName (the SA_COMPONENT name). Registering the same type again
    /// does nothing; another type under a name already taken is a broken invariant.
    template <class T>
    void Register() {
        Add(T::kTypeName, typeid(T), [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }

    /// A new default-constructed component of that type, or nullptr for an unknown name.
    std::unique_ptr<Component> Create(std::string_view type_name) const;
    bool Has(std::string_view type_name) const;
    /// The registered name of a component class, or empty when it is not registered.
    std::string_view NameOf(const std::type_info& type) const;
    size_t Size() const { return by_name_.size(); }

private:
    using Factory = std::unique_ptr<Component> (*)();
    struct Entry {
        const std::type_info* type;
        Factory factory;
    };
    void Add(std::string_view name, const std::type_info& type, Factory factory);

    std::map<std::string, Entry, std::less<>> by_name_;
};

}  // namespace engine
