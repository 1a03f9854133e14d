#pragma once
// What the game state asks of parts that are built after it (the car catalogue, the level
// controller, remote configuration, the localisation facility) or of device facilities that
// the platform offers elsewhere. Each owner installs its function when it starts; until then
// the fallback stated beside each one applies, so the game state works on its own.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/localization.hpp"
#include "state/date_time.hpp"

struct DisplayMetrics {
    int WidthPixels = 1280;
    int HeightPixels = 720;
    float XDPI = 96.f;   // physical dots per inch across
    float YDPI = 96.f;   // physical dots per inch down
};

struct StateLinks {
    // Localised text of a key; the interface toolkit's string tables unless replaced.
    static inline std::function<std::string(std::string_view key)> localise;
    // Native alert with one button; logged as a warning while none is installed.
    static inline std::function<void(const std::string& title, const std::string& message,
                                     const std::string& button)> nativeAlert;
    // Remote configuration's integer for a key; 0 while remote configuration is absent.
    static inline std::function<int(std::string_view key)> remoteInt;
    // The level result record's next level number; empty before any level was played.
    static inline std::function<std::optional<int>()> nextLevelNumber;
    // Switches the player car's low-engine sound; false when no level controller exists.
    static inline std::function<bool(bool enabled)> playerLowEngineSound;
    // Car catalogue and garage, for the category the garage opens with.
    static inline std::function<bool(std::string_view car)> popularCategoryHasCar;
    static inline std::function<std::string(std::string_view car)> categoryOfCar;
    static inline std::function<bool()> garageMyCarTutorialPending;
    // The platform's review prompt (ask after 0 launches, first after 1 hour, then every 24 hours).
    static inline std::function<void(const std::string& title, const std::string& message)> reviewPrompt;
    // The advertising facade's free-coins video time (write) and ad-free end time (read; the
    // zero date while the facade is absent).
    static inline std::function<void(const DateTime&)> setNextVideoTapTime;
    static inline std::function<DateTime()> adEnableTime;
    // Crash reporter custom keys; dropped while none is installed.
    static inline std::function<void(std::string_view key, std::string_view value)> crashKey;
    // Screen size in pixels and density, as the window reports them.
    static inline DisplayMetrics display;
    // Keeps `display` equal to the window's size and density from now on (the game's start-up).
    static void FollowScreen();
    // The engine's target frame rate (frames per second); 0 means unlimited.
    static inline int targetFrameRate = 0;
    // Asks the window for a rendering resolution; a log line while the app layer offers none.
    static inline std::function<void(int width, int height, bool fullScreen)> setResolution;

    static std::string Localise(std::string_view key) { return localise ? localise(key) : km::Localization::Get(key); }
    static int RemoteInt(std::string_view key) { return remoteInt ? remoteInt(key) : 0; }
};
