/*
 * Answers questions from the vehicle, store, state and analytics code out of the level controller,
 * so those parts need no direct access to it. Bind and Unbind attach this object, which reads and
 * changes the live controller through level_. BindRecord instead attaches static objects that go
 * through the GameManager::gameManager handle and so do not depend on one controller's lifetime. A
 * car switch takes two calls: NextCarSwitch supplies the cars, then CarSwitchDone advances the
 * index.
 */
#include "level/level_ports.hpp"

#include "level/game_manager.hpp"
#include "engine/core/object.hpp"
#include "services/analytics_helper.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "engine/audio/audio_source.hpp"
#include "vehicle/vehicle_control.hpp"

void LevelPorts::Bind() {
    VehicleLinks::level.Bind(*this);
    StoreLinks::level.Bind(*this);
}

void LevelPorts::Unbind() {
    VehicleLinks::level.Unbind(*this);
    StoreLinks::level.Unbind(*this);
}

namespace {
struct ResultRecord final : LevelRecord {
    std::optional<int> NextLevelNumber() const override {
        // everSet lets the numbers be answered after the level is gone; empty means no level has
        // been set yet.
        if (!GameManager::gameManager.everSet()) return std::nullopt;
        return GameManager::gameManager.nextLevelNumber();
    }
    std::optional<int> ThisLevelNumber() const override {
        if (!GameManager::gameManager.everSet()) return std::nullopt;
        return GameManager::gameManager.thisLevelNumber();
    }
    bool PlayerLowEngineSound(bool on) override {
        GameManager* gm = GameManager::gameManager.get();
        // False tells the caller that nothing was switched, because the level, its car or the
        // LowEngine sound is missing.
        if (!gm || !gm->myCar || !gm->myCar->carSounds.LowEngine) return false;
        gm->myCar->carSounds.LowEngine->SetEnabled(on);
        return true;
    }
};
// The running level's number for the analytics events.
struct RunningLevelAnswer final : LevelNumberSource {
    std::optional<int> RunningLevelNumber() const override {
        // Tests the handle itself rather than everSet, so the answer is empty once the level is no
        // longer present.
        if (!GameManager::gameManager) return std::nullopt;
        return GameManager::gameManager.thisLevelNumber();
    }
};
}  // namespace

void LevelPorts::BindRecord() {
    static ResultRecord record;
    StateLinks::level.Bind(record);
    static RunningLevelAnswer number;
    AnalyticsHelper::runningLevel.Bind(number);
}

bool LevelPorts::GameOver() const { return GameManager::gameOver; }

LevelFacts LevelPorts::Facts() const {
    LevelFacts f;
    f.isRainOn = level_.isRainOn;
    f.isFogOn = level_.isFogOn;
    f.isTimetrial = level_.isTimetrial;
    f.multiParkingLevel = level_.multiParkingLevel;
    f.thisLevelNumber = level_.thisLevelNumber;
    f.currentDriveLocal = static_cast<int>(level_.currentDriveLocal);
    return f;
}

void LevelPorts::ClearIgnoredRule() { level_.ignoredRule = false; }

VehicleControl* LevelPorts::MyCar() const { return level_.myCar.get(); }

void LevelPorts::SetMyCar(VehicleControl* car, km::Rigidbody* body) {
    level_.myCar = car;
    level_.myCarRigidbody = body;
    // A null car clears the driven car and its body but leaves temp on the last car object.
    if (car) level_.temp = car->gameObject();
}

// The car parked last hands over to the next of the level's list. Past the end of the list there
// is no next car, and the parked one stays the driven car.
bool LevelPorts::NextCarSwitch(CarSwitchFacts& facts) {
    const int n = level_.currentVehicleNum;
    // With two cars listed, index 1 gives the second; after CarSwitchDone it is 2 and the next
    // request returns false.
    if (n < 0 || n >= static_cast<int>(level_.vehicleChangeList.size())) return false;
    km::Object* next = level_.vehicleChangeList[n].get();
    if (!next) return false;
    facts.previousCar = level_.currentParkCarTransform.get();
    facts.nextCar = next;
    if (n < static_cast<int>(level_.vehicleNewCameraPos.size()))
        if (km::Object* pose = level_.vehicleNewCameraPos[n].get()) facts.newCameraPose = &pose->transform();
    // Recorded only once a next car is found, so a refused switch leaves the earlier value. The
    // index does not move here, and asking again before CarSwitchDone gives the same next car.
    level_.prevCarToDisable = level_.currentParkCarTransform;
    return true;
}

void LevelPorts::CarSwitchDone() { ++level_.currentVehicleNum; }

void LevelPorts::ReviveCar() { level_.ReviveByVideo(); }

void LevelPorts::StartCar() { level_.StartCar(); }

// Holds during a chapter preview and while the level waits in REVIVE; either one is enough.
bool LevelPorts::FreeDriveBreakHeld() const {
    return VrelGameConstants::LevelPreviewInfo.state == VrelGameConstants::LevelPreviewState::Preview ||
           level_.currentGameState == AllGameStates::REVIVE;
}
