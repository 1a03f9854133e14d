#pragma once
// What the level-end screen asks of the game services (achievements, the in-app review and the
// feedback form), which live above no floor of ours yet. The services install these when they
// start; until then each fallback beside the hook applies and the screen keeps working.
#include <functional>
#include <map>
#include <string>

struct LevelEndLinks {
    // Reports an achievement to the game services (not awaited). Fallback: one log line.
    static inline std::function<void(const std::string& id)> unlockAchievement;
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
// The achievement through the services when they are connected, else a log line.
void UnlockAchievement(const std::string& id);
// Remote-configuration integers of these screens: the service's value when it has one, a value
// a script set, else the built-in default.
int RemoteInt(const std::string& key, int builtIn);
std::string RemoteString(const std::string& key);
// Values a headless script gave in place of a fetch (`levelend remote KEY VALUE`).
std::map<std::string, std::string>& RemoteOverrides();
}  // namespace levelend
