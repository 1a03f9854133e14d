#pragma once
// What the game state asks of parts that are built after it (the car catalogue, the garage, the
// level controller, remote configuration, the advertising facade) or of device facilities that
// the platform offers elsewhere. Each is an interface whose owner binds an object when it starts;
// until then the fallback stated beside each one applies, so the game state works on its own.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/port.hpp"
#include "engine/ui/localization.hpp"
#include "state/date_time.hpp"

struct DisplayMetrics {
    int WidthPixels = 1280;
    int HeightPixels = 720;
    float XDPI = 96.f;   // physical dots per inch across
    float YDPI = 96.f;   // physical dots per inch down
};

// Remote configuration's integer values.
class RemoteNumbers {
public:
    virtual ~RemoteNumbers() = default;
    virtual int FetchIntValue(std::string_view key, int editorValue = 0) = 0;
};

// The level controller's result record and the player car it drives.
class LevelRecord {
public:
    virtual ~LevelRecord() = default;
    virtual std::optional<int> NextLevelNumber() const = 0;   // empty before any level was played
    virtual std::optional<int> ThisLevelNumber() const = 0;   // the running or last level; empty before any
    virtual bool PlayerLowEngineSound(bool enabled) = 0;      // false when no player car exists
};

// The car catalogue's categories.
class CarCategories {
public:
    virtual ~CarCategories() = default;
    virtual bool PopularCategoryHasCar(std::string_view car) const = 0;
    virtual std::string CategoryOfCar(std::string_view car) const = 0;
};

// The open garage.
class GarageTutorial {
public:
    virtual ~GarageTutorial() = default;
    virtual bool MyCarTutorialPending() const = 0;
};

// The advertising facade's free-coins video time (write) and ad-free end time (read).
class AdTimes {
public:
    virtual ~AdTimes() = default;
    virtual void SetNextVideoTapTime(const DateTime& t) = 0;
    virtual DateTime AdEnableTime() const = 0;
};

// Device facilities: a native alert with one button, the platform's review prompt (ask after 0
// launches, first after 1 hour, then every 24 hours), crash reporter custom keys, and a rendering
// resolution for the window.
class DeviceFacilities {
public:
    virtual ~DeviceFacilities() = default;
    virtual void NativeAlert(const std::string& title, const std::string& message, const std::string& button) = 0;
    virtual void ReviewPrompt(const std::string& title, const std::string& message) = 0;
    virtual void CrashKey(std::string_view key, std::string_view value) = 0;
    virtual void SetResolution(int width, int height, bool fullScreen) = 0;
};

// The message dialog over every screen: the no-internet message with its icon.
class MessageDialog {
public:
    virtual ~MessageDialog() = default;
    virtual void ShowNoInternetNetworkPanel(const std::string& message) = 0;
};

struct StateLinks {
    static inline km::Port<RemoteNumbers> remote;       // unbound: 0
    static inline km::Port<LevelRecord> level;          // unbound: no record, no car
    static inline km::Port<CarCategories> catalogue;    // unbound: the stored category stands
    static inline km::Port<GarageTutorial> garage;      // unbound: no tutorial pending
    static inline km::Port<AdTimes> ads;                // unbound: the time is dropped; the zero date
    static inline km::Port<MessageDialog> dialog;       // unbound: nothing is shown
    // Unbound: the alert is logged as a warning, the prompt, keys and resolution are dropped.
    static inline km::Port<DeviceFacilities> device;

    // Screen size in pixels and density, as the window reports them.
    static inline DisplayMetrics display;
    // Keeps `display` equal to the window's size and density from now on (the game's start-up).
    static void FollowScreen();
    // The engine's target frame rate (frames per second); 0 means unlimited.
    static inline int targetFrameRate = 0;

    // Localised text of a key, from the interface toolkit's string tables.
    static std::string Localise(std::string_view key) { return km::Localization::Get(key); }
    static int RemoteInt(std::string_view key) { return remote ? remote->FetchIntValue(key) : 0; }
};
