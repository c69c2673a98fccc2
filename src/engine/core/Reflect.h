// The small reflection the engine uses for records and enumerations, shared by the content
// loader (JSON) and the XML records.
//
// A record lists its fields once, in declaration order:
//     struct SEntry {
//         static constexpr std::string_view kTypeName = "SEntry";
//         std::string Name; int Count = 0; EKind Kind = EKind::A; std::vector<SItem> Items;
//         template <class V> void VisitFields(V& v) {
//             v("Name", Name); v("Count", Count); v("Kind", Kind); v("Items", Items);
//         }
//     };
// An enumeration lists its names once:
//     SA_ENUM_NAMES(EKind, {EKind::A, "A"}, {EKind::B, "B"});
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace engine {

template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
};

/// Specialised (through SA_ENUM_NAMES) for every enumeration that is stored or authored by name.
template <class E>
struct EnumInfo;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumInfo<E>::kEntries;
};

template <class T>
concept Record = requires(T& t) {
    { T::kTypeName } -> std::convertible_to<std::string_view>;
};

template <NamedEnum E>
std::string_view EnumToName(E value) {
    for (const auto& e : EnumInfo<E>::kEntries)
        if (e.value == value) return e.name;
    return {};
}

template <NamedEnum E>
std::optional<E> EnumFromName(std::string_view name) {
    for (const auto& e : EnumInfo<E>::kEntries)
        if (e.name == name) return e.value;
    return std::nullopt;
}

}  // namespace engine

#define SA_ENUM_NAMES(EnumType, ...)                                                         \
    template <>                                                                              \
    struct engine::EnumInfo<EnumType> {                                                      \
        static constexpr engine::EnumEntry<EnumType> kEntriesArr[] = {__VA_ARGS__};          \
        static constexpr std::span<const engine::EnumEntry<EnumType>> kEntries{kEntriesArr}; \
    }
