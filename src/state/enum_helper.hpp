#pragma once
// Enumeration members by name. An enumeration that is parsed or saved by name specialises
// EnumNames with its table of (name, member) pairs.
#include <optional>
#include <string>
#include <string_view>

template <class E> struct EnumNames;   // static constexpr std::array<std::pair<std::string_view, E>, N> names

struct EnumHelper {
    // The member whose name equals text exactly (case-sensitive), else defaultValue.
    template <class E>
    static E ToEnum(std::string_view text, E defaultValue) {
        for (const auto& [name, value] : EnumNames<E>::names)
            if (name == text) return value;
        return defaultValue;
    }
    template <class E>
    static E ToEnum(const std::optional<std::string>& text, E defaultValue) {
        return text ? ToEnum(std::string_view(*text), defaultValue) : defaultValue;
    }
    // The member's name; empty for a value outside the table.
    template <class E>
    static std::string_view NameOf(E value) {
        for (const auto& [name, v] : EnumNames<E>::names)
            if (v == value) return name;
        return {};
    }
};
