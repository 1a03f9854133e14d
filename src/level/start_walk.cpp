#include "level/start_walk.hpp"

#include "level/level_links.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "vehicle/driver_walk.hpp"
#include "vehicle/vehicle_control.hpp"

namespace {
DriverWalkIn* WalkOf(VehicleControl* car) { return car ? car->GetComponent<DriverWalkIn>() : nullptr; }

km::Routine WithoutInterface(km::Ref<DriverWalkIn> walk) {
    co_await walk->Run();
    if (walk) walk->ReleaseCamera();
}
}  // namespace

void StartWalk::CarReady(km::Component& owner, VehicleControl* car, bool prepare, bool fromParking) {
    if (prepare && car) DriverWalkIn::Prepare(car->gameObject(), fromParking);
    if (asked_) Begin(owner, car);
    carReady_ = true;
}

void StartWalk::Begin(km::Component& owner, VehicleControl* car) {
    DriverWalkIn* walk = WalkOf(car);
    asked_ = !walk && !carReady_;
    if (walk && !walk->Begun()) owner.StartRoutine(walk->Run());
}

void StartWalk::Frame(km::Component& owner, VehicleControl* car, bool playing) {
    if (LevelLinks::Intro()) introSeen_ = true;
    if (!playing || introSeen_) return;
    // Without intro pages to begin it, the walk-in starts with play and hands the view back as
    // soon as the driver is in.
    if (DriverWalkIn* walk = WalkOf(car); walk && !walk->Begun()) owner.StartRoutine(WithoutInterface(walk));
}

km::Routine StartWalk::BeforeControls() {
    // The walk-in comes first: the controls belong to a driver in the seat.
    walking_ = DriverWalkIn::current.get();
    if (walking_) co_await walking_->Run();
}

void StartWalk::HandBackCamera(bool atNextView) {
    if (!walking_) return;
    if (atNextView) walking_->ReleaseCameraAtNextView();
    else walking_->ReleaseCamera();
}

bool StartWalk::HoldsBackKey() { return DriverWalkIn::HoldsBackKey(); }
