#pragma once
// Game services: sign-in, achievements and the leaderboard screen. The game-services service of
// this machine (`GameServices`) keeps unlocked achievements in the data folder's
// "achievements.json" and shows them in the game's own list screen ("Achievements", loaded over
// the current screen). Sign-in is silent and succeeds once the player has made the privacy
// choice and the device is online; its answer arrives on the next frame, as a service's would.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"

class GameServices {
public:
    struct Unlocked {
        std::string id;
        std::int64_t time = 0;   // ms since the epoch
    };
    static void SignInSilently(std::function<void(bool success)> done);
    static bool signedIn();
    // Records the achievement (once; an empty id is refused) and answers on the next frame.
    static void Unlock(const std::string& id, std::function<void(bool success)> done);
    static bool IsUnlocked(const std::string& id);
    static std::vector<Unlocked> UnlockedList();
    // Opens the list screen; `leaderboards` opens it on the leaderboard page.
    static void ShowScreen(bool leaderboards);
    static inline bool screenShowsLeaderboards = false;

    static inline std::function<std::int64_t()> clock;
    static void ResetRun();
};

struct GameServicesHelper {
    // When set at a successful sign-in it is cleared and the achievements screen opens.
    static inline bool shouldShowAchievement = false;

    // Silent sign-in when online; the answer arrives later.
    static void Authenticate();
    static bool isAuthenticated();
    static void ShowAchievements();
    // Handed to the service signed in or not; the answer is only logged.
    static void UnlockAchievement(const std::string& id);
    // The leaderboard list (every leaderboard; the id is not passed on).
    static void showLeaderboard(const std::string& id);
};

// Records the platform's API level in the game state; desktop systems have none, so it stays 0.
class DeviceAndroidVersionCheck : public km::Component {
public:
    static inline std::function<int()> apiLevel;
    void Awake() override;
};

class LocalNotificationManager : public km::Component {};
