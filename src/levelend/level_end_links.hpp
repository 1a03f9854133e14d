#pragma once
// What the level-end screen asks of the promotion cache, which is not in the game yet. It installs
// this when it starts; until then the fallback beside the hook applies and the screen keeps working.
#include <functional>
#include <map>
#include <string>

struct LevelEndLinks {
    // True once the promotion cache stored or confirmed a promotion in this run; its files are then
    // in the data folder. Fallback: false (the game's own clips beside its assets are played).
    static inline std::function<bool()> promotionsCached;
};

namespace levelend {
// Remote-configuration integers of these screens: the service's value when it has one, a value
// a script set, else the built-in default.
int RemoteInt(const std::string& key, int builtIn);
std::string RemoteString(const std::string& key);
// Values a headless script gave in place of a fetch (`levelend remote KEY VALUE`).
std::map<std::string, std::string>& RemoteOverrides();
}  // namespace levelend
