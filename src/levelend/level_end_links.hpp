#pragma once
// Remote values of the level-end screens.
#include <map>
#include <string>

namespace levelend {
// Remote-configuration integers of these screens: the service's value when it has one, a value
// a script set, else the built-in default.
int RemoteInt(const std::string& key, int builtIn);
std::string RemoteString(const std::string& key);
// Values a headless script gave in place of a fetch (`levelend remote KEY VALUE`).
std::map<std::string, std::string>& RemoteOverrides();
}  // namespace levelend
