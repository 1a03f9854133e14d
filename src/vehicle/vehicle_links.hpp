#pragma once
// What the car and its cameras ask of the floors above them: the running level (its controller,
// state and description), the in-level interface and the analytics hub. Each owner installs its
// function when it starts; until then the fallback stated beside each one applies, so a car
// drives on its own (garage, tests) as it would with no level controller.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; class Transform; class Rigidbody; }
class VehicleControl;

// The running level's description as the car and the cameras read it.
struct LevelFacts {
    bool isRainOn = false;
    bool isFogOn = false;
    bool isTimetrial = false;
    bool multiParkingLevel = false;
    int thisLevelNumber = 0;
    int currentDriveLocal = 0;   // 0 on-screen wheel, 1 buttons, 2 tilt
};

// One hand-over of the driven car in a level with several cars.
struct CarSwitchFacts {
    km::Object* previousCar = nullptr;        // the car parked last (root)
    km::Object* nextCar = nullptr;            // the car to drive next (root)
    km::Transform* newCameraPose = nullptr;   // where the camera turns to
};

struct VehicleLinks {
    // --- The level controller -------------------------------------------------------------
    // A level controller is running. Absent: false (the car drives as in the garage).
    static inline std::function<bool()> levelRunning;
    // The level is over (won or finally lost). Absent: false.
    static inline std::function<bool()> gameOver;
    // The level's description. Absent: all false, level 0, the on-screen wheel.
    static inline std::function<LevelFacts()> levelFacts;
    // Clears the level's ignored-rule flag on a contact. Absent: nothing.
    static inline std::function<void()> clearIgnoredRule;
    // The player's car and writing it (the car switch). Absent: the car spawned last as the
    // player's, kept here.
    static inline std::function<VehicleControl*()> myCar;
    static inline std::function<void(VehicleControl*, km::Rigidbody*)> setMyCar;
    // Records the level controller's time to start (whole seconds since the level loaded).
    // Absent: nothing.
    static inline std::function<void(int)> setTimeToStartGame;
    // Multi-car levels: the next hand-over, and counting it done. Absent: no switch.
    static inline std::function<bool(CarSwitchFacts&)> carSwitchFacts;
    static inline std::function<void()> carSwitchDone;

    // --- The in-level interface -----------------------------------------------------------
    // The interface controller exists. Absent: false.
    static inline std::function<bool()> uiExists;
    // The engine was started on the interface. Absent: true.
    static inline std::function<bool()> engineStarted;
    // The headlight button's sprite (0 off, 1 dipped, 2 full beam). Absent: nothing.
    static inline std::function<void(int)> headlightSprite;
    // The interface's dipper toggle (which calls the car's ToggleUpperDipper). Absent: the car's
    // own toggle is called.
    static inline std::function<void()> toggleDipperLights;
    // The night chapter's headlight notice, raised by every headlight switch. Absent: nothing.
    static inline std::function<void()> changeHeadlightNotification;
    // Shows / hides the on-screen driving controls. Absent: nothing.
    static inline std::function<void()> showOnScreenUIPanel;
    static inline std::function<void()> hideOnScreenUI;
    // The manual gearbox display follows the reverse view. Absent: nothing.
    static inline std::function<void()> checkAndUpdateManualDriveGear;
    // The interface lays its controls out again from the "drive" preference. Absent: nothing.
    static inline std::function<void()> updateDrive;
    // The level controller's audio source, enabled by the control-choice panel. Absent: nothing.
    static inline std::function<void()> enableLevelAudio;
    // The seat-belt notice. Absent: a log line.
    static inline std::function<void(const std::string&)> showSeatbeltNotification;

    // Desktop controls go through the interface's own pedal and button paths when it offers
    // them (true: handled). Absent or false: the car is driven directly.
    enum class Control { Accelerator, Brake, Horn, Headlights, IndicatorLeft, IndicatorRight,
                         CameraSwitch, ReverseView, Wipers, GearUp, GearDown, Handbrake };
    static inline std::function<bool(Control, bool down)> desktopControl;
    // The driving controls are on the screen (the driver is in the seat and the interface is
    // revealed). Absent: true. The pedal keys count only while they are.
    static inline std::function<bool()> drivingControlsShown;

    // --- Services and devices -------------------------------------------------------------
    // One analytics event with name/value pairs. Absent: an information log line.
    static inline std::function<void(const std::string& name, const std::vector<std::string>& pairs)> logEvent;
    // The garage is shown (its controller exists). Absent: the active scene is "Garage".
    static inline std::function<bool()> garageShown;
    // The garage's customisation camera rig object (absent elsewhere). Absent: none.
    static inline std::function<km::Object*()> customisationCameraRig;
    // The device's memory in MB. Absent: 4096.
    static inline std::function<int()> deviceMemoryMB;

    // The driving interface is to be revealed: raised by the chase camera and the view switcher
    // once their opening is done. The in-level interface forwards it to its own show event.
    static inline km::Event<> hudElementsShow;

    // Fallback-aware calls.
    static bool LevelRunning() { return levelRunning && levelRunning(); }
    static bool GameOver() { return gameOver && gameOver(); }
    static LevelFacts Level() { return levelFacts ? levelFacts() : LevelFacts{}; }
    static VehicleControl* MyCar();
    static void SetMyCar(VehicleControl* car, km::Rigidbody* body);
    static bool UiExists() { return uiExists && uiExists(); }
    static bool EngineStarted() { return !engineStarted || engineStarted(); }
    static bool DrivingControlsShown() { return !drivingControlsShown || drivingControlsShown(); }
    static void LogEvent(const std::string& name, const std::vector<std::string>& pairs);
    static void ScreenButtonTap(const std::string& button);   // "screen_button_tap", ingame source
    static bool GarageShown();
    static int DeviceMemoryMB() { return deviceMemoryMB ? deviceMemoryMB() : 4096; }
    // Seconds of game time since the last single scene load (the level's clock).
    static double TimeSinceLevelLoad();
    // Every hook back to its fallback (tests).
    static void Reset();

    static inline km::Ref<VehicleControl> fallbackCar;   // see myCar
};
