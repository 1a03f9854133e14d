#pragma once
// The drivable car: four wheel colliders made from the model's wheels, pedal and steering
// values written by the interface and the level controller, an automatic gearbox (with the
// reverse it falls into when braking to a stand, or the manual reverse of the player's manual
// drive), a manual gearbox with neutral, engine speed from the wheels, and the motor, brake,
// friction and steer of every wheel each physics step. The same component switches the car's
// lights and plays its engine, gear, crash and tyre sounds.
//
// Units: speed is |body velocity| in m/s x 2.7 (the game's speed unit, shown on the
// instruments); engine and wheel speeds in rev/min; torques in N m; angles in degrees.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"

class MyCarCamera;
namespace km { class AudioMixerGroup; }

enum class ControlMode { simple = 1, touch = 2 };

struct ConnectWheel {
    bool frontWheelDrive = true;
    km::Ref<km::Object> frontRight, frontLeft;
    bool backWheelDrive = true;
    km::Ref<km::Object> backRight, backLeft;
};

struct WheelSetting {
    float Radius = 0.4f;     ///< m
    float Weight = 1000.f;   ///< kg, the wheel's mass (its spin inertia is 0.5 m r^2)
    float Distance = 0.2f;   ///< m of suspension travel
};

struct CarWheels {
    ConnectWheel wheels;
    WheelSetting setting;
};

// One ground surface: its collider tag, whether rolling on it raises dust, its tyre sounds and
// the colour of the wheel effect on it.
struct HitGround {
    std::string tag = "street";
    bool grounded = false;
    std::shared_ptr<km::AudioClip> brakeSound, groundSound;
    km::Color brakeColor = km::Color::White();
};

struct CarSetting {
    bool showNormalGizmos = false;
    km::Ref<km::Object> carSteer;          // cockpit steering wheel, may be unset
    std::vector<HitGround> hitGround;
    float springs = 25000.f;               ///< N/m
    float dampers = 1500.f;                ///< N s/m
    float carPower = 120.f;                ///< N m before gear ratio and efficiency
    float shiftPower = 150.f;              ///< N m during a power shift
    float brakePower = 8000.f;             ///< N m per braked wheel
    glm::vec3 shiftCentre{0.f, -0.8f, 0.f};   ///< m, centre of mass in body coordinates
    float maxSteerAngle = 25.f;            ///< degrees, multiplied at start-up
    float defaultSteerAngle = 25.f;        ///< degrees, before the multiplication
    float shiftDownRPM = 1500.f;           ///< rev/min
    float shiftUpRPM = 2500.f;             ///< rev/min
    float idleRPM = 500.f;                 ///< rev/min
    float stiffness = 2.f;                 ///< base tyre stiffness, divided by the slip
    bool automaticGear = true;
    std::vector<float> gears{-10.f, 9.f, 6.f, 4.5f, 3.f, 2.5f};   // [0] reverse, then forward
    float LimitForwardSpeed = 220.f;       ///< game speed units
    float LimitBackwardSpeed = 60.f;       ///< game speed units
};

struct CarSounds {
    km::Ref<km::AudioSource> IdleEngine, LowEngine, HighEngine, nitro, switchGear, CrashSound;
};

struct CarParticles {
    km::Ref<km::Object> brakeParticlePerfab;   // the wheel effect template; unset: no effects
    km::Ref<km::ParticleSystem> shiftParticle1, shiftParticle2;
    std::vector<km::Ref<km::Object>> wheelParticle = std::vector<km::Ref<km::Object>>(4);
};

struct CarLights {
    std::vector<km::Ref<km::Light>> brakeLights, reverseLights;
};

struct WheelComponent {
    km::Ref<km::Object> wheel;            // the wheel model moved and turned
    km::Ref<km::WheelCollider> collider;
    glm::vec3 startPos{0.f};              ///< m, car-local position of the physics wheel
    float rotation = 0.f;                 ///< degrees, rolling angle of the model
    float rotation2 = 0.f;                ///< degrees, smoothed steer shown on the model
    float maxSteer = 0.f;                 ///< degrees
    bool drive = false;
    float pos_y = 0.f;                    ///< m, highest local height of the model
};

class VehicleControl : public km::Component {
public:
    // Scene set.
    CarWheels carWheels;
    CarSetting carSetting;
    CarSounds carSounds;
    CarParticles carParticles;
    CarLights carLights;
    std::vector<km::Ref<km::Object>> secondaryWheels;
    bool secondarywheelFollowFront = false;

    // Tuning.
    ControlMode controMode = ControlMode::simple;
    float dragValueWhenBraking = 1.f;     ///< 1/s body drag while braking
    float maxSteerMultiplier = 1.5f;      // "Night" and "License"
    std::vector<float> efficiencyTable{0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 1.0f, 1.0f, 0.95f, 0.8f,
                                       0.7f, 0.6f, 0.5f, 0.45f, 0.4f, 0.36f, 0.33f, 0.3f, 0.2f, 0.1f, 0.05f};
    float efficiencyTableStep = 250.f;    ///< rev/min per band
    float ShiftTimeValue = 2.f;
    float initialPitch = 1.2f;
    float speedMultiplier = 1.f;          // written by slow zones; the step does not use it

    // Lights (scene set).
    std::vector<km::Ref<km::Object>> headLights, dipperLights, brakeLightsObj, reverseLights;
    std::vector<km::Ref<km::Object>> leftBlinker, rightBlinker;
    std::shared_ptr<km::Material> lightbeamMaterial;
    std::vector<km::Ref<km::MeshRenderer>> brakeLightRenderers;
    bool isLeftBlinkerOn = false, isRightBlinkerOn = false;
    int isUpperHeadlight = 0;             // 0 off, 1 dipped, 2 full beam
    bool isnightScene = false;

    // Sounds and effects.
    std::vector<km::Ref<km::Object>> Particle = std::vector<km::Ref<km::Object>>(4);
    float Pitch = 0.f, PitchDelay = 0.f;
    float shiftTime = 0.f;

    // Run-time state.
    bool active = false;
    float steer = 0.f;
    float accel = 0.f;
    bool brake = false;
    bool shift = false;
    bool shifmotor = false;
    float curTorque = 100.f;
    float powerShift = 100.f;
    float speed = 0.f;
    float lastSpeed = -10.f;
    int currentGear = 0;
    bool NeutralGear = true;
    bool Backward = false;
    float shiftDelay = 4.f;               ///< s of level time
    float motorRPM = 0.f;
    float wantedRPM = 0.f;
    float slip = 0.f;
    float slip2 = 0.f;
    float w_rotate = 0.f;
    glm::vec3 steerCurAngle{0.f};
    float defaultDragValue = 0.f;
    float appliedDragValue = 0.f;         ///< 1/s, the body drag chosen by the pedals
    bool manualGearDrive = false;
    bool reverseGearActive = false;
    float accelFwd = 0.f;
    float accelBack = 0.f;
    float steerAmount = 0.f;
    bool isBrakeButtonPressed = false;
    std::vector<WheelComponent> wheels;   // front right, front left, rear right, rear left

    float acc() const { return accel; }
    km::Rigidbody* MyRigidbody() const { return myRigidbody.get(); }

    // Pedals, steering and gears.
    void CarAccelForward(float amount);
    void CarAccelBack(float amount);
    void CarAccelBackWithDelay(float amount);
    void autoBrakeWhileSampling();
    void CarSteer(float amount) { steerAmount = amount; }
    void CarHandBrake(bool on) { brake = on; }
    void CarShift(bool on) { shift = on; }
    void ShiftUp();
    void ShiftDown();
    void ReverGearOn(bool on) { reverseGearActive = on; }
    void UpdateManualDrive();
    void UpdateMaxSteerAngle();
    void StopVehicle();
    void StartVehicle();
    void MoveVehicleToPosition(const glm::vec3& pos);

    // Lights.
    void HeadlightsOn(bool on);
    void ToggleUpperDipper();
    void StartLeftBlinker(bool start) { SetBlinker(true, start); }
    void StartRightBlinker(bool start) { SetBlinker(false, start); }
    void SetTailLights(bool on);
    void SetReverseLights(bool on);

    // Sounds.
    void InitialiseAudio();
    void CarCrashed();

    // Engine entry points.
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const km::Collision& c) override;
    void OnCollisionStay(const km::Collision& c) override;

    // Delayed steps called by name.
    void DelayedLightSetup();

protected:
    km::Ref<km::Rigidbody> myRigidbody;

private:
    void CreateWheels();
    void StepInputs();
    void StepGearSelection();
    void StepLights();
    void StepWheelsFirstPass(float dt);
    void StepWheelsSecondPass(float baseTorque);
    void StepEngineSound();
    void StepWheelEffect(int j, WheelComponent& w, const km::WheelHit& hit, float dt);
    void SetLightsShown(const std::vector<km::Ref<km::Object>>& lights, bool on);
    void SetBlinker(bool left, bool start);
    km::Routine BrakeWithDelay(float amount);
    km::Routine ReleaseSamplingBrake();
    void PlayGearSound();
    bool HasLevel() const;
    km::RoutineHandle brakeRoutine_;
};

// The player's car in a level: reports its direction of travel (-1 reverse, 0 neutral,
// 1 forward) to the view switcher at the end of every frame.
class MyCarControl : public VehicleControl {
public:
    km::Ref<MyCarCamera> Camera;
    km::Event<int> OnDirectionChanged;
    int lastDirection = 1;

    int Direction() const;
    void LateUpdate() override;
};

// Anti-skid drag factor of the catalogue, 0.4 without one.
float CatalogueDragFactor();
// The audio manager's in-game effects group ("SFXInGame" of its mixer); null without one.
km::AudioMixerGroup* InGameEffectsGroup();
