#pragma once
// Small components that work with the chase camera: the duck under "Obstacle" volumes, the wall
// guard, an animation stop, and the camera's fog and clip planes as a component of their own.
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

class CarCameras;
namespace km { class ScreenFog; }

namespace vehicle {
// Moves one of the chase camera's framing values by a tenth of the way per step, every `wait`
// seconds, while it is still on the start's side of the goal; it ends without landing on it.
km::Routine GlideField(km::Ref<CarCameras> cam, float CarCameras::*field, float from, float to, float wait);
}

class CameraDuck : public km::Component {
public:
    km::Ref<CarCameras> cam;
    bool canChangeCam = true;
    int obstructors = 0;
    float duckDistance = 6.f, duckHeight = 2.5f, duckPitch = -1.f;
    float normDistance = 13.33f, normHeight = 6.5f, normPitch = -4.93f;

    km::Routine OnStart();
    void LerpHeight(float from, float to);
    void LerpDistance(float from, float to);
    void LerpPitch(float from, float to);

    void Start() override;
    void OnEnable() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;

private:
    km::Routine Duck();
    void RestartFraming(float height, float pitch);
    km::RoutineHandle height_, pitch_;
};

class Chaser : public km::Component {
public:
    km::Ref<CarCameras> cam;
    static inline km::Event<> startChaserEvent;
    bool startTrigger = false;

    void StartChase() { Invoke("StartTrigger", 4.f); }
    void StartTrigger() { startTrigger = true; }
    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerStay(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;

private:
    void HoldIfMovingForward();
    int token_ = 0;
};

class CamAutoStop : public km::Component {
public:
    void Start() override { Invoke("Stop", 5.f); }
    void Stop();
    void StartIenumeratoe() { StartRoutine(stopenim()); }

private:
    km::Routine stopenim();
};

class CarCameraClimateController : public km::Component {
public:
    km::Ref<km::ScreenFog> fog;
    bool headlightsOn = false;
    bool HackStart();
    void Start() override { HackStart(); }
    void LateUpdate() override;
};
