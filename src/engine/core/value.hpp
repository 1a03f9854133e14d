#pragma once
// Arguments of named methods (messages, delayed calls, button bindings, animation events).
#include <string>
#include <variant>

namespace km {

class Object;

using Arg = std::variant<std::monostate, bool, int, float, std::string, Object*>;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
    static Color White() { return {1, 1, 1, 1}; }
    static Color Black() { return {0, 0, 0, 1}; }
    static Color Clear() { return {0, 0, 0, 0}; }
};

}  // namespace km
