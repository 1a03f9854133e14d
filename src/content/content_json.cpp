/*
 * Looks up one member of a JSON object and reports whether it was absent, read or of the wrong
 * type. The output argument is written only on Ok, so a caller can preload a default and ignore
 * Missing. Object and Array hand out pointers into the caller's document, which must outlive them.
 */
#include "content/content_json.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace content_json {

using nlohmann::json;

// The limits are tested before the cast because converting an out-of-range double to int32_t is
// undefined. So 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647, and NaN, which no comparison
// would catch, gives 0.
int32_t TruncateToInt(double v) {
    if (std::isnan(v)) return 0;
    double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

namespace {
const json* Member(const json& object, std::string_view key) {
    // A value that is not an object has no members, so the readers report Missing for it, not
    // WrongType.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

Got Double(const json& object, std::string_view key, double& out) {
    const json* m = Member(object, key);
    if (!m) return Got::Missing;
    if (!m->is_number()) return Got::WrongType;
    out = m->get<double>();
    return Got::Ok;
}

Got Int(const json& object, std::string_view key, int32_t& out) {
    double d = 0;
    Got g = Double(object, key, d);
    if (g == Got::Ok) out = TruncateToInt(d);
    return g;
}

Got String(const json& object, std::string_view key, std::string& out) {
    const json* m = Member(object, key);
    if (!m) return Got::Missing;
    if (!m->is_string()) return Got::WrongType;
    out = m->get<std::string>();
    return Got::Ok;
}

Got Object(const json& object, std::string_view key, const json*& out) {
    const json* m = Member(object, key);
    if (!m) return Got::Missing;
    if (!m->is_object()) return Got::WrongType;
    out = m;
    return Got::Ok;
}

Got Array(const json& object, std::string_view key, const json*& out) {
    const json* m = Member(object, key);
    if (!m) return Got::Missing;
    if (!m->is_array()) return Got::WrongType;
    out = m;
    return Got::Ok;
}

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

std::string WrongType(std::string_view key, std::string_view expected) {
    return "\"" + std::string(key) + "\" is not " + std::string(expected);
}

}  // namespace content_json
