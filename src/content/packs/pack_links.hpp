#pragma once
// Who receives a loaded car pack. The screens that show or drive a pack car sit above content:
// each binds its receiver while it can show a car, and an unbound receiver means the screen is
// not open, so the car is dropped with a log line.
#include <memory>
#include <string>

#include "engine/core/event.hpp"
#include "engine/core/port.hpp"

namespace km { struct Model; }

// A finished load: the car model read from its verified pack.
struct PackAssetRequest {
    std::string assetName;                      // the car's name
    std::shared_ptr<const km::Model> asset;     // null: the pack held no model
};
using PackRequest = std::shared_ptr<const PackAssetRequest>;

// The screen a request is for, fixed when the request is made.
enum class PackReceiver { Level = 0, Garage = 1, LevelEnd = 2, Revive = 3 };

// The garage (BaseGarage) while its controller is open.
class GaragePackView {
public:
    virtual ~GaragePackView() = default;
    virtual bool IsOpen() const = 0;
    virtual std::string ShownCarName() const = 0;                  // empty: no car shown
    virtual void InstantiateAssetBundleCar(const PackRequest& request) = 0;            // onto the turntable
    virtual void InstantiateAssetBundleCarDependency(const PackRequest& request) = 0;  // a pack arrived
    virtual void RedownloadStarted() = 0;   // a lost pack file is fetched again (the panel shows "0/1 Car")
};

// A screen that shows a car it has on display (the level end, the revive pop-up); false when the
// screen is gone or shows another car.
class PackCarShow {
public:
    virtual ~PackCarShow() = default;
    virtual bool ShowTheCar(const PackRequest& request) = 0;
};

// The level controller's car, dressed in its downloaded model.
class LevelPackCar {
public:
    virtual ~LevelPackCar() = default;
    virtual void Instantiate(const PackRequest& request) = 0;
};

struct PackLinks {
    static inline km::Port<GaragePackView> garage;
    static inline km::Port<PackCarShow> levelEnd;
    static inline km::Port<PackCarShow> revive;
    static inline km::Port<LevelPackCar> level;

    // A pack could not be fetched or was refused (car name, reason). Raised on the main thread.
    static inline km::Event<std::string, std::string> packFailed;
    // A manifest routine ended (true: a manifest is loaded).
    static inline km::Event<bool> manifestDone;

    // The open garage, or null.
    static GaragePackView* OpenGarage() { return garage && garage->IsOpen() ? garage.get() : nullptr; }
    static bool GarageShown() { return OpenGarage() != nullptr; }
};
