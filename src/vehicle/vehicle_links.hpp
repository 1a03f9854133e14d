#pragma once
// What the car and its cameras ask of the floors above them: the running level (its controller,
// state and description), the in-level interface and the garage. Each is an interface that its
// owner binds while it can answer; until then the fallback stated beside each applies, so a car
// drives on its own (garage, tests) as it would with no level controller.
#include <string>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/port.hpp"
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

// The running level, bound by its controller (or the garage's test track) while it runs. What a
// level leaves unanswered keeps the body given here.
class DrivenLevel {
public:
    virtual ~DrivenLevel() = default;
    // The level is over (won or finally lost).
    virtual bool GameOver() const { return false; }
    virtual LevelFacts Facts() const { return {}; }
    // Clears the level's ignored-rule flag on a contact.
    virtual void ClearIgnoredRule() {}
    // The player's car, and writing it (the car switch). A level that keeps none of its own
    // answers with the car spawned last.
    virtual VehicleControl* MyCar() const;
    virtual void SetMyCar(VehicleControl* car, km::Rigidbody* body) {}
    // The level controller's time to start (whole seconds since the level loaded).
    virtual void SetTimeToStartGame(int seconds) {}
    // Multi-car levels: the next hand-over (false: no switch), and counting it done.
    virtual bool NextCarSwitch(CarSwitchFacts& facts) { return false; }
    virtual void CarSwitchDone() {}
    // The level controller's audio source, enabled by the control-choice panel.
    virtual void EnableLevelAudio() {}
};

// The in-level interface, bound while it is the live one.
class DrivingInterface {
public:
    // Desktop controls that the interface can take through its own pedal and button paths.
    enum class Control { Accelerator, Brake, Horn, Headlights, IndicatorLeft, IndicatorRight,
                         CameraSwitch, ReverseView, Wipers, GearUp, GearDown, Handbrake };

    virtual ~DrivingInterface() = default;
    // The engine was started on the interface.
    virtual bool EngineStarted() const = 0;
    // The headlight button's sprite (0 off, 1 dipped, 2 full beam).
    virtual void HeadlightSprite(int beam) = 0;
    // The interface's dipper toggle, which calls the car's ToggleUpperDipper.
    virtual void ToggleDipperLights() = 0;
    // The night chapter's headlight notice, raised by every headlight switch.
    virtual void ChangeHeadlightNotification() = 0;
    // Shows / hides the on-screen driving controls.
    virtual void ShowOnScreenUIPanel() = 0;
    virtual void HideOnScreenUI() = 0;
    // The manual gearbox display follows the reverse view.
    virtual void CheckAndUpdateManualDriveGear() = 0;
    // Lays the controls out again from the "drive" preference.
    virtual void UpdateDrive() = 0;
    virtual void ShowSeatbeltNotification(const std::string& message) = 0;
    // A desktop control through the interface's own path; false: not taken, drive the car.
    virtual bool DesktopControl(Control control, bool down) = 0;
    // The driving controls are on the screen (the driver is seated and the interface revealed).
    virtual bool DrivingControlsShown() const = 0;
};

// The garage.
class GarageScene {
public:
    virtual ~GarageScene() = default;
    // Its controller exists.
    virtual bool Shown() const = 0;
    // The customisation camera rig, when one is up.
    virtual km::Object* CustomisationCameraRig() const { return nullptr; }
};

struct VehicleLinks {
    // Unbound: no level runs; the car drives as in the garage, the car spawned last is the player's.
    static inline km::Port<DrivenLevel> level;
    // Unbound: no interface; the engine counts as started, the controls as shown, the car's own
    // dipper toggle and direct driving apply, notices go to the log.
    static inline km::Port<DrivingInterface> hud;
    // Unbound: the garage is shown when the active scene is "Garage"; no customisation rig.
    static inline km::Port<GarageScene> garage;

    using Control = DrivingInterface::Control;

    // The driving interface is to be revealed: raised by the chase camera and the view switcher
    // once their opening is done. The in-level interface forwards it to its own show event.
    static inline km::Event<> hudElementsShow;

    // Fallback-aware calls.
    static bool LevelRunning() { return static_cast<bool>(level); }
    static bool GameOver() { return level && level->GameOver(); }
    static LevelFacts Level() { return level ? level->Facts() : LevelFacts{}; }
    static VehicleControl* MyCar();
    static void SetMyCar(VehicleControl* car, km::Rigidbody* body);
    static bool UiExists() { return static_cast<bool>(hud); }
    static bool EngineStarted() { return !hud || hud->EngineStarted(); }
    static bool DrivingControlsShown() { return !hud || hud->DrivingControlsShown(); }
    // One analytics event with name/value pairs, as an information line in the log.
    static void LogEvent(const std::string& name, const std::vector<std::string>& pairs);
    static void ScreenButtonTap(const std::string& button);   // "screen_button_tap", ingame source
    static bool GarageShown();
    // The device's memory in MB: the desktop counts as a large device.
    static int DeviceMemoryMB() { return 4096; }
    // Seconds of game time since the last single scene load (the level's clock).
    static double TimeSinceLevelLoad();
    // Every port unbound and the fallbacks back (tests).
    static void Reset();

    static inline km::Ref<VehicleControl> fallbackCar;   // see DrivenLevel::MyCar
};
