/*
 * Keeps the verbs in one name-sorted map and the assertion names in a separate set, each a static
 * local built on first call, so registering works even while other files' statics are still being
 * initialised. Find and FindCheck hand out pointers into the map, which stay valid because no
 * entry is ever erased. The two tables are independent: a name can be marked before its verb
 * exists.
 */
#include "engine/core/script_verbs.hpp"

#include <map>
#include <set>

namespace km {
namespace {
struct Entry {
    std::string usage;
    VerbHandler handler;
    VerbCheck check;
};
std::map<std::string, Entry, std::less<>>& Verbs() {
    static std::map<std::string, Entry, std::less<>> v;
    return v;
}
}  // namespace

void ScriptVerbs::Register(std::string name, std::string usage, VerbHandler handler, VerbCheck check) {
    // Assigns over the whole entry, so registering again without a check also drops the earlier
    // check.
    Verbs()[std::move(name)] = {std::move(usage), std::move(handler), std::move(check)};
}

const VerbCheck* ScriptVerbs::FindCheck(std::string_view name) {
    auto it = Verbs().find(name);
    return it == Verbs().end() || !it->second.check ? nullptr : &it->second.check;
}

const VerbHandler* ScriptVerbs::Find(std::string_view name) {
    auto it = Verbs().find(name);
    return it == Verbs().end() ? nullptr : &it->second.handler;
}

namespace {
std::set<std::string, std::less<>>& Assertions() {
    static std::set<std::string, std::less<>> names;
    return names;
}
}  // namespace

void ScriptVerbs::MarkAssertion(std::string name) { Assertions().insert(std::move(name)); }

bool ScriptVerbs::IsAssertion(std::string_view name) { return Assertions().count(name) > 0; }

std::vector<std::pair<std::string, std::string>> ScriptVerbs::List() {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [n, e] : Verbs()) out.emplace_back(n, e.usage);
    return out;
}

}  // namespace km
