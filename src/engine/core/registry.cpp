/*
 * Converts JSON values to typed fields and back, converts message arguments between types, and
 * keeps the table of component types. A codec's Read returns false for a value it does not accept
 * and leaves its output as it was. References to other objects are queued by DeferRef during
 * loading and settled together by ResolveRefs. Lookups on a TypeInfo try its own entries first and
 * then climb through its bases by way of the registry.
 */
#include "engine/core/registry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace km {

// LoadContext ----------------------------------------------------------------------------

void LoadContext::Error(std::string_view msg) {
    // A full message reads: file: object 'A', field 'f': text. An empty object or field name is
    // left out.
    ++errors;
    std::string where = file_;
    if (!object_.empty()) where += ": object '" + object_ + "'";
    if (!field_.empty()) where += ", field '" + field_ + "'";
    Log::Error(where + ": " + std::string(msg));
}

void LoadContext::DeferRef(const Json& value, std::function<void(Object*)> assign) {
    std::string path;
    if (value.is_string()) path = value.get<std::string>();
    else if (value.is_object() && value.contains("$ref") && value["$ref"].is_string()) path = value["$ref"].get<std::string>();
    else {
        Error("a reference must be a path string or {\"$ref\": path}");
        return;
    }
    // The object and field are recorded with the path so that ResolveRefs can still name them
    // after loading has moved on.
    pending_.push_back({path, file_, object_, field_, std::move(assign)});
}

void LoadContext::ResolveRefs(const std::function<Object*(std::string_view)>& lookup) {
    for (auto& p : pending_) {
        Object* o = lookup(p.path);
        if (!o) {
            // Error reads the current object and field, so the recorded ones are swapped in for
            // the message and the current ones put back.
            std::string saveObj = object_, saveField = field_;
            object_ = p.object;
            field_ = p.field;
            Error("reference to '" + p.path + "' does not resolve");
            object_ = saveObj;
            field_ = saveField;
        }
        // A reference that did not resolve is still assigned, as null, so assign must accept null.
        p.assign(o);
    }
    pending_.clear();
}

namespace json_access {
bool IsArray(const Json& j) { return j.is_array(); }
bool IsNull(const Json& j) { return j.is_null(); }
size_t Size(const Json& j) { return j.size(); }
// The caller must keep i below Size(j), as the library does not check the index of a const array.
const Json& At(const Json& j, size_t i) { return j[i]; }
// A value that is not an array is replaced by an empty one and lost. The returned reference points
// into the array, so a later Append may leave it dangling.
Json& Append(Json& j) {
    if (!j.is_array()) j = Json::array();
    j.push_back(nullptr);
    return j.back();
}
void MakeArray(Json& j) { j = Json::array(); }
bool GetString(const Json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}
void SetString(Json& j, std::string_view s) { j = std::string(s); }
void SetNull(Json& j) { j = nullptr; }
}  // namespace json_access

std::string PathOf(const Object* o) { return o ? o->path() : std::string(); }

Component* FindComponentByTypeName(Object* o, std::string_view typeName) {
    return o ? o->GetComponent(typeName) : nullptr;
}

// Codecs ---------------------------------------------------------------------------------

bool FieldCodec<bool>::Read(const Json& j, bool& out, LoadContext&) {
    // Whole numbers are accepted too, with 0 as false and the rest as true. A float or a string is
    // refused.
    if (j.is_boolean()) out = j.get<bool>();
    else if (j.is_number_integer()) out = j.get<int64_t>() != 0;
    else return false;
    return true;
}
void FieldCodec<bool>::Write(const bool& v, Json& out) { out = v; }

bool FieldCodec<int>::Read(const Json& j, int& out, LoadContext&) {
    // Whole numbers only, and only those an int holds: a larger one would wrap (or, from a
    // float, be undefined) rather than read as what the file says.
    constexpr int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Unsigned values must be tested first, because is_number_integer is true for them as well:
    // 18446744073709551615 read as int64_t would turn into -1 and pass the range check.
    if (j.is_number_unsigned()) {
        if (j.get<uint64_t>() > static_cast<uint64_t>(hi)) return false;
        out = static_cast<int>(j.get<uint64_t>());
    } else if (j.is_number_integer()) {
        int64_t v = j.get<int64_t>();
        if (v < lo || v > hi) return false;
        out = static_cast<int>(v);
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // 3.0 reads as 3 and 3.5 is refused. NaN fails the first test and infinity the range
        // tests. A double holds both int limits exactly, so the comparisons need no margin.
        if (std::floor(d) != d || d < static_cast<double>(lo) || d > static_cast<double>(hi)) return false;
        out = static_cast<int>(d);
    } else {
        return false;
    }
    return true;
}
void FieldCodec<int>::Write(const int& v, Json& out) { out = v; }

bool FieldCodec<int64_t>::Read(const Json& j, int64_t& out, LoadContext&) {
    // Floats are refused even when whole: 2.0 fails here, though the int codec takes it.
    if (!j.is_number_integer()) return false;
    out = j.get<int64_t>();
    return true;
}
void FieldCodec<int64_t>::Write(const int64_t& v, Json& out) { out = v; }

// The depth limit bounds the recursion. Containers at depths 0 to 7 are opened, so a number at
// depth 8 is still checked, while a container at depth 8 is not opened.
static bool HoldsWildNumberWithin(const Json& j, int depth) {
    if (j.is_number_float() || j.is_number_integer()) {
        double d = j.get<double>();
        return !std::isfinite(d) || std::abs(d) > kMaxFieldMagnitude;
    }
    if ((j.is_array() || j.is_object()) && depth < 8)
        for (auto& e : j)
            if (HoldsWildNumberWithin(e, depth + 1)) return true;
    return false;
}

bool HoldsWildNumber(const Json& j) { return HoldsWildNumberWithin(j, 0); }

// Floats from files: finite and within kMaxFieldMagnitude, or the field keeps its default. A
// value past a float's range would otherwise read as infinity and poison every sum it enters.
static bool ReadSaneFloat(const Json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::abs(d) > kMaxFieldMagnitude) return false;
    out = static_cast<float>(d);
    return true;
}

bool FieldCodec<float>::Read(const Json& j, float& out, LoadContext&) { return ReadSaneFloat(j, out); }
void FieldCodec<float>::Write(const float& v, Json& out) { out = v; }

bool FieldCodec<double>::Read(const Json& j, double& out, LoadContext&) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::abs(d) > kMaxFieldMagnitude) return false;
    out = d;
    return true;
}
void FieldCodec<double>::Write(const double& v, Json& out) { out = v; }

bool FieldCodec<std::string>::Read(const Json& j, std::string& out, LoadContext&) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}
void FieldCodec<std::string>::Write(const std::string& v, Json& out) { out = v; }

// Needs exactly N elements. They are gathered in a local array first, so one bad element leaves
// out untouched and a caller can try another length. The vector codecs pass the address of x,
// which relies on glm storing the components side by side.
template <int N>
static bool ReadFloats(const Json& j, float* out) {
    if (!j.is_array() || static_cast<int>(j.size()) != N) return false;
    float v[N];
    for (int i = 0; i < N; ++i)
        if (!ReadSaneFloat(j[i], v[i])) return false;
    for (int i = 0; i < N; ++i) out[i] = v[i];
    return true;
}

bool FieldCodec<glm::vec2>::Read(const Json& j, glm::vec2& out, LoadContext&) { return ReadFloats<2>(j, &out.x); }
// The braces make a JSON array because the elements are plain numbers and not key and value pairs.
void FieldCodec<glm::vec2>::Write(const glm::vec2& v, Json& out) { out = {v.x, v.y}; }
bool FieldCodec<glm::vec3>::Read(const Json& j, glm::vec3& out, LoadContext&) { return ReadFloats<3>(j, &out.x); }
void FieldCodec<glm::vec3>::Write(const glm::vec3& v, Json& out) { out = {v.x, v.y, v.z}; }
bool FieldCodec<glm::vec4>::Read(const Json& j, glm::vec4& out, LoadContext&) { return ReadFloats<4>(j, &out.x); }
void FieldCodec<glm::vec4>::Write(const glm::vec4& v, Json& out) { out = {v.x, v.y, v.z, v.w}; }

bool FieldCodec<glm::quat>::Read(const Json& j, glm::quat& out, LoadContext&) {
    float f[4];
    // The length alone decides the meaning: three numbers are Euler angles in degrees, four are a
    // quaternion in x, y, z, w order.
    if (ReadFloats<3>(j, f)) {
        out = EulerToQuat({f[0], f[1], f[2]});
        return true;
    }
    if (ReadFloats<4>(j, f)) {
        // The glm constructor takes w first, so the file's [0, 0, 0, 1] becomes quat(1, 0, 0, 0),
        // the identity. Normalizing absorbs the rounding of numbers in a file.
        out = glm::normalize(glm::quat(f[3], f[0], f[1], f[2]));
        return true;
    }
    return false;
}
// Four numbers are written in the order Read expects, so a saved rotation does not pass through
// Euler angles.
void FieldCodec<glm::quat>::Write(const glm::quat& v, Json& out) { out = {v.x, v.y, v.z, v.w}; }

bool FieldCodec<Color>::Read(const Json& j, Color& out, LoadContext&) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.empty() || s[0] != '#' || (s.size() != 7 && s.size() != 9)) return false;
        unsigned v[4] = {0, 0, 0, 255};
        // Seven characters give (7 - 1) / 2 = 3 bytes and nine give 4. "#FF8000" yields 255, 128
        // and 0, stored as 1, about 0.502 and 0, and alpha keeps its preset 255, which is fully
        // opaque.
        for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            char* end = nullptr;
            std::string byte = s.substr(1 + 2 * i, 2);
            v[i] = static_cast<unsigned>(std::strtoul(byte.c_str(), &end, 16));
            // strtoul stops at a character that is not a hex digit, so "1G" leaves end on the G
            // and the colour is refused.
            if (*end) return false;
        }
        out = {v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f};
        return true;
    }
    float f[4];
    // Array components are taken as they stand, with no division by 255, and may exceed 1. Three
    // of them mean an alpha of 1.
    if (ReadFloats<4>(j, f)) {
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    if (ReadFloats<3>(j, f)) {
        out = {f[0], f[1], f[2], 1.f};
        return true;
    }
    return false;
}
void FieldCodec<Color>::Write(const Color& v, Json& out) { out = {v.r, v.g, v.b, v.a}; }

// Arguments ------------------------------------------------------------------------------

template <> bool ArgAs<bool>(const Arg& a) {
    if (auto* b = std::get_if<bool>(&a)) return *b;
    if (auto* i = std::get_if<int>(&a)) return *i != 0;
    // The match is exact, so "True" and "yes" give false.
    if (auto* s = std::get_if<std::string>(&a)) return *s == "true" || *s == "1";
    return false;
}
template <> int ArgAs<int>(const Arg& a) {
    if (auto* i = std::get_if<int>(&a)) return *i;
    // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (auto* f = std::get_if<float>(&a)) return static_cast<int>(*f);
    if (auto* b = std::get_if<bool>(&a)) return *b ? 1 : 0;
    // atoi reads leading digits and gives 0 when there are none: "12px" is 12 and "abc" is 0.
    if (auto* s = std::get_if<std::string>(&a)) return std::atoi(s->c_str());
    return 0;
}
template <> float ArgAs<float>(const Arg& a) {
    if (auto* f = std::get_if<float>(&a)) return *f;
    if (auto* i = std::get_if<int>(&a)) return static_cast<float>(*i);
    if (auto* s = std::get_if<std::string>(&a)) return static_cast<float>(std::atof(s->c_str()));
    return 0.f;
}
template <> std::string ArgAs<std::string>(const Arg& a) {
    if (auto* s = std::get_if<std::string>(&a)) return *s;
    if (auto* i = std::get_if<int>(&a)) return std::to_string(*i);
    // std::to_string prints six decimals, so 0.5 becomes "0.500000".
    if (auto* f = std::get_if<float>(&a)) return std::to_string(*f);
    if (auto* b = std::get_if<bool>(&a)) return *b ? "true" : "false";
    return {};
}
template <> Object* ArgAs<Object*>(const Arg& a) {
    if (auto* o = std::get_if<Object*>(&a)) return *o;
    return nullptr;
}

// Registry -------------------------------------------------------------------------------

namespace {
struct RegistryData {
    // Owns the TypeInfo objects, which byType only points at. Holding them by pointer keeps their
    // addresses fixed, and std::less<> lets Find search with a string_view without building a
    // string.
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
    std::map<std::type_index, TypeInfo*> byType;
};
// Built on first use, so types can be declared from static initializers whatever order those run
// in.
RegistryData& R() {
    static RegistryData r;
    return r;
}
}  // namespace

TypeInfo& Registry::Declare(std::string name, std::type_index cpp) {
    auto& r = R();
    // A repeated name reuses its TypeInfo, so pointers handed out earlier stay valid. The lookup
    // and the warning both need name, so they come before it is moved from.
    auto& slot = r.byName[name];
    if (!slot) slot = std::make_unique<TypeInfo>();
    else Log::Warning("component type '" + name + "' registered twice");
    slot->name = std::move(name);
    slot->cpp = cpp;
    r.byType[cpp] = slot.get();
    return *slot;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& r = R();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::For(std::type_index cpp) {
    auto& r = R();
    auto it = r.byType.find(cpp);
    return it == r.byType.end() ? nullptr : it->second;
}

// The order is alphabetical by name, since byName is a sorted map.
std::vector<const TypeInfo*> Registry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : R().byName) out.push_back(t.get());
    return out;
}

// A type's own field hides one of the same name in a base. The result points into the field list,
// so it should not be held while fields are still being added.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    // Bases are resolved at the time of the call, so a base may be declared after the types built
    // on it. One that is not registered is skipped.
    for (auto& b : bases)
        if (auto* bt = Registry::For(b))
            if (auto* f = bt->FindField(n)) return f;
    return nullptr;
}

// Bases are searched depth first in their listed order, and the first match wins.
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    for (auto& b : bases)
        if (auto* bt = Registry::For(b))
            if (auto* m = bt->FindMethod(n)) return m;
    return nullptr;
}

// A type counts as itself. If C lists B and B lists A, asking C for "A" goes through C, B and A.
bool TypeInfo::IsA(std::string_view typeName) const {
    if (name == typeName) return true;
    for (auto& b : bases)
        if (auto* bt = Registry::For(b); bt && bt->IsA(typeName)) return true;
    return false;
}

}  // namespace km
