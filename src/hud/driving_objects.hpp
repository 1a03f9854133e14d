#pragma once
// The level's objects that the interface's buttons drive themselves: the chase camera, the
// on-screen wheel and the windscreen rain's wiper event. Each may be missing (an interface scene
// on its own, a level without rain); callers test for it.
class CarCameras;
class Steering;
namespace km {
template <class...> class Event;
}

namespace hud {

// The chase camera on the main camera.
CarCameras* ChaseCamera();
// The live interface's on-screen wheel.
Steering* LiveWheel();
// The windscreen-rain effect's wiper event (a level without rain has none).
km::Event<>* WiperEvent();

}  // namespace hud
