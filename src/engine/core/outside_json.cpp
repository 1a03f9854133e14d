/*
 * Measures bracket depth in the raw text with one loop and no recursion, then parses only what
 * passes. Text that nests too deeply and text that is not JSON both come back as a discarded
 * value, with no exception thrown.
 */
#include "engine/core/outside_json.hpp"

#include <nlohmann/json.hpp>

namespace km {

bool JsonNestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With maxDepth 2, [[1]] passes and [[[1]]] is refused at its third bracket.
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

nlohmann::json ParseOutsideJson(std::string_view text) {
    if (!JsonNestingWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace km
