// The level-end screens' remote values: a script's value, else the service's (within its range),
// else the built-in default.
#include <cstdlib>
#include <map>
#include <string>

#include "engine/services/remote_config.hpp"
#include "levelend/level_end_links.hpp"
#include "state/remote_values.hpp"

namespace levelend {

std::map<std::string, std::string>& RemoteOverrides() {
    static std::map<std::string, std::string> m;
    return m;
}

int RemoteInt(const std::string& key, int builtIn) {
    if (auto it = RemoteOverrides().find(key); it != RemoteOverrides().end()) return std::atoi(it->second.c_str());
    return remote_values::Int(key, km::RemoteConfig::Instance().GetValue(key), builtIn);
}

std::string RemoteString(const std::string& key) {
    if (auto it = RemoteOverrides().find(key); it != RemoteOverrides().end()) return it->second;
    return km::RemoteConfig::Instance().GetValue(key).AsString();
}

}  // namespace levelend
