#pragma once
// Parking spots and checkpoints: a spot is done when the car rests inside its four corner
// volumes (two in rain), a checkpoint when the car touches it; the spot then reports to the
// level controller. A corner can also watch for an AI car that reaches the spot first.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km { class Object; class Transform; class Rigidbody; }
class GameManager;

class MainParker : public km::Component {
public:
    int checks = 0;                 // corners the car touches now
    bool noVelo = false;            // the car was measured at rest in the spot
    int myParkingNumber = 0;
    std::string notificationText;
    bool _checkpoint = false;
    bool reverseDirection = false;
    bool canChangeCar = false;
    bool isEndSpot = false;
    bool canToggleCam = false;
    km::Ref<km::Object> cameraBtn;
    bool hadBlinkAnimation = false;
    bool changedCam = false;
    km::Ref<km::Object> tickMark;
    bool isVALQCheckpoint = false;
    km::Ref<km::Object> checkPointTextureObject;
    km::Ref<km::Object> myCheckPoint;
    km::Ref<km::Object> refrence_for_compass;
    bool showReversePointer = false;
    km::Ref<km::Object> yellowLines, parkHereText;
    km::Ref<GameManager> gm;
    // The car's body the corners found.
    km::Ref<km::Rigidbody> carBody;

    void Awake() override;
    void Start() override;
    void Update() override;

    km::Routine fullParked();
    void SingleColliderPark();
    void AIwin();
    void ToggleCam();

    static constexpr float kRestSpeed = 0.4f;       ///< m/s of the car body
    static constexpr float kReverseDot = -0.8f;
    static constexpr float kCheckInterval = 0.1f;   ///< s

private:
    void Report(bool isCheckpoint);
    void CameraReturn(const char* animation);
    void ShowTick();
    float BodySpeed() const;
};

class ParkCheck : public km::Component {
public:
    km::Ref<MainParker> mp;
    km::Ref<km::Rigidbody> r;
    bool checkForAi = false;
    static inline int count = 0;   // AI-car entries, shared by every corner of the level

    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    km::Routine CheckVelo();
    km::Routine _AIWon();

    static constexpr float kAiDelay = 1.8f;   ///< s
};
