/*
 * Keeps a stack of tables, one for each open Scope, and holds a resource there while its index
 * travels through the JSON in its place. Put appends to the top table and Get reads from that same
 * one, so a token must be read back inside the Scope that wrote it.
 */
#include "engine/core/clone_share.hpp"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace km::clone_share {

namespace {

struct Entry {
    std::shared_ptr<void> resource;
    std::type_index type;
};
// One table per copy under way; the innermost is the one written and read.
std::vector<std::vector<Entry>>& Tables() {
    static std::vector<std::vector<Entry>> tables;
    return tables;
}

constexpr const char* kKey = "$shared";

}  // namespace

Scope::Scope() { Tables().emplace_back(); }
Scope::~Scope() { Tables().pop_back(); }

bool Active() { return !Tables().empty(); }

bool Put(std::shared_ptr<void> resource, std::type_index type, Json& out) {
    if (!Active() || !resource) return false;
    auto& table = Tables().back();
    out = Json::object();
    // The size before the push is the new entry's index: 0 for the first resource, 1 for the
    // second.
    out[kKey] = table.size();
    table.push_back({std::move(resource), type});
    return true;
}

bool IsToken(const Json& j) { return j.is_object() && j.size() == 1 && j.contains(kKey); }

std::shared_ptr<void> Get(const Json& j, std::type_index type) {
    if (!Active() || !IsToken(j) || !j[kKey].is_number_unsigned()) return nullptr;
    auto& table = Tables().back();
    size_t i = j[kKey].get<size_t>();
    if (i >= table.size() || table[i].type != type) return nullptr;
    return table[i].resource;
}

}  // namespace km::clone_share
