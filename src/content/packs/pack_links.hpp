#pragma once
// Who receives a loaded car pack. The screens that show or drive a pack car sit above content
// and install their receiver when they start (and reset it when they end); an absent receiver
// means the screen is not open and the car is dropped with a log line.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/event.hpp"

namespace km { struct Model; }

// A finished load: the car model read from its verified pack.
struct PackAssetRequest {
    std::string assetName;                      // the car's name
    std::shared_ptr<const km::Model> asset;     // null: the pack held no model
};
using PackRequest = std::shared_ptr<const PackAssetRequest>;

// The screen a request is for, fixed when the request is made.
enum class PackReceiver { Level = 0, Garage = 1, LevelEnd = 2, Revive = 3 };

struct PackLinks {
    // The garage (BaseGarage): its controller is open; its shown car's name; a model ready to go
    // on the turntable; a downloaded pack (progress step and dependency load); a lost pack file
    // being fetched again (the panel shows "0/1 Car").
    static inline std::function<bool()> garageShown;
    static inline std::function<std::string()> garageShownCar;
    static inline std::function<void(const PackRequest&)> garageInstantiate;
    static inline std::function<void(const PackRequest&)> garageDependency;
    static inline std::function<void()> garageRedownloadStarted;
    // The level-end screen and the revive pop-up: show the car; false when the screen is gone.
    static inline std::function<bool(const PackRequest&)> levelEndShowTheCar;
    static inline std::function<bool(const PackRequest&)> reviveShowTheCar;
    // The level controller: the driven car's model.
    static inline std::function<void(const PackRequest&)> levelInstantiate;

    // A pack could not be fetched or was refused (car name, reason). Raised on the main thread.
    static inline km::Event<std::string, std::string> packFailed;
    // A manifest routine ended (true: a manifest is loaded).
    static inline km::Event<bool> manifestDone;

    static bool GarageShown() { return garageShown && garageShown(); }
};
