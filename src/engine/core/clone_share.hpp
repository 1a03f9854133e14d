#pragma once
// While Instantiate copies an object, the resources its fields hold (meshes, materials, textures)
// pass to the copy as the very same objects instead of through their file form. A copy then
// shares what its original draws with, as copies of one model must to draw together, and a
// resource that exists only in memory (a mesh or a palette built by code) is not lost on the way:
// its name alone would find nothing.
//
// A resource codec writes `{"$shared": n}` through WriteShared while a copy is being made, and
// reads it back through ReadShared. Outside a copy no token is written, and a token met in a file
// is refused.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <typeindex>

namespace km {

using Json = nlohmann::json;

namespace clone_share {

// Opened by Instantiate around its dump and rebuild; copies made inside one another keep their
// own tables.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

bool Active();
// Stores the resource for the copy and writes its token; false (out untouched) outside a copy.
bool Put(std::shared_ptr<void> resource, std::type_index type, Json& out);
// Whether j is a token at all.
bool IsToken(const Json& j);
// The resource a token stands for; null for a token of another copy, another type or a file.
std::shared_ptr<void> Get(const Json& j, std::type_index type);

}  // namespace clone_share

// For a codec's Write: true when the value went across as a shared token.
template <class T>
bool WriteShared(const std::shared_ptr<T>& v, Json& out) {
    return v && clone_share::Put(std::static_pointer_cast<void>(v), typeid(T), out);
}

// For a codec's Read: false when j is no token (read it as usual); otherwise true, with `ok`
// telling whether the token named a resource of this copy.
template <class T>
bool ReadShared(const Json& j, std::shared_ptr<T>& out, bool& ok) {
    if (!clone_share::IsToken(j)) return false;
    std::shared_ptr<void> p = clone_share::Get(j, typeid(T));
    ok = p != nullptr;
    if (ok) out = std::static_pointer_cast<T>(p);
    return true;
}

}  // namespace km
