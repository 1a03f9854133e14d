#pragma once
// What the level-end screen asks of the services that are not in the game yet (the feedback form
// and the promotion cache). They install these when they start; until then each fallback beside
// the hook applies and the screen keeps working.
#include <functional>
#include <map>
#include <string>

struct LevelEndLinks {
    // Opens the feedback form with the screen that asked ("rateus_popup", "levelend"). Fallback:
    // the level-end screen's own feedback panel is shown.
    static inline std::function<void(const std::string& source)> openFeedbackForm;
    // True while the services' feedback form is open (the back key closes it first).
    static inline std::function<bool()> feedbackFormOpen;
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
