/*
 * Turns pedal, steering and gear requests into wheel torque, steering angles, lights and engine
 * sound for a four-wheeled car. Awake scales the steering lock and builds a collider for each
 * wheel model, while the pedal methods store demands that FixedUpdate works off in a fixed order:
 * inputs, gear choice, lights, two passes over the wheels, then sound. The first pass produces
 * slip, motorRPM and curTorque, which the second needs for drive and steering. Contacts with other
 * cars come in through slip2, which weakens grip until it fades. Level, HUD and game settings are
 * reached through VehicleLinks and VrelGameConstants.
 */
#include "vehicle/vehicle_control.hpp"

#include <algorithm>
#include <cmath>

#include "content/car_dynamic_data.hpp"
#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/audio/audio_mixer.hpp"
#include "engine/physics/physics_types.hpp"
#include "sound/audio_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/vehicle_links.hpp"
#include "vehicle/vehicle_math.hpp"

using vmath::Blend;
using vmath::MoveTowards;

namespace {
// The tyre stiffness divides by the slip; a car braking from its very first step has none yet.
constexpr float kMinSlip = 0.01f;

// std::to_string writes six decimals, so 1.2 arrives as "1.200000" and leaves as "1.2". For 500
// the zeros are stripped only as far as the point, which then goes too, leaving "500".
std::string Num(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// A null object, a missing child and a child without a light all end in null, so callers need a
// single test.
km::Light* ChildLight(km::Object* o, std::string_view child) {
    if (!o) return nullptr;
    km::Transform* t = o->transform().Find(child);
    return t ? t->gameObject()->GetComponentInChildren<km::Light>(true) : nullptr;
}
}  // namespace

// Falls back to 0.4 while there is no catalogue. StepInputs multiplies it by half the forward
// limit to find the speed at which anti-skid may act.
float CatalogueDragFactor() {
    auto& cat = CarDynamicData::carDynamicData;
    return cat ? cat->dragfactor : 0.4f;
}

// The group assigned in the audio manager wins over the lookup by name. Without a manager or a
// master mixer the result is null, so callers must cope with having no group.
km::AudioMixerGroup* InGameEffectsGroup() {
    AudioManager* a = AudioManager::aud.get();
    if (!a || !a->_audioMaster) return nullptr;
    return a->SFXInGameAudioMixerGroup ? a->SFXInGameAudioMixerGroup : a->_audioMaster->FindGroup("SFXInGame");
}

bool VehicleControl::HasLevel() const { return VehicleLinks::LevelRunning(); }

// --- Start-up ---------------------------------------------------------------------------------

void VehicleControl::Awake() {
    // Keeps the lock as it was before the multiplier below changes maxSteerAngle.
    carSetting.defaultSteerAngle = carSetting.maxSteerAngle;
    const std::string mode = VrelGameConstants::GameMode.get();
    // Night and License use the car's own multiplier, other modes 1.2: a lock of 30 becomes 36.
    const float mult = (mode == "Night" || mode == "License") ? maxSteerMultiplier : 1.2f;
    carSetting.maxSteerAngle *= mult;
    VrelGameConstants::maxSteerMultiplier.set(mult);
    km::Log::Info("Max Steer Miltiplier" + Num(mult));
    controMode = ControlMode::touch;
    // Cars with any other object name have their shift points and power replaced by these fixed
    // values. The comparison is exact, so renaming the object changes how the car drives.
    if (gameObject()->name != "kq_czy_007(Clone)") {
        carSetting.shiftDownRPM = 500.f;
        carSetting.shiftUpRPM = 1000.f;
        carSetting.carPower = 150.f;
        carSetting.shiftPower = 500.f;
    }
    // The method is given by name, so renaming it means changing this string and its entry in
    // DescribeCar.
    Invoke("DelayedLightSetup", 0.2f);
    // NeutralGear blocks motor torque in the second wheel pass, so an automatic car must not begin
    // with it set.
    if (carSetting.automaticGear) NeutralGear = false;
    myRigidbody = GetComponent<km::Rigidbody>();
    if (myRigidbody) {
        myRigidbody->interpolation = km::RigidbodyInterpolation::None;
        // CarAccelBack returns to this drag when the pedal is released.
        defaultDragValue = myRigidbody->drag;
    }
    // Must follow the scaling of maxSteerAngle, because each front wheel copies that value into
    // its maxSteer. The loop further down then tunes the colliders made here.
    CreateWheels();
    // The steering wheel's rest pose; FixedUpdate adds the turn for the current steer to it.
    if (carSetting.carSteer) steerCurAngle = carSetting.carSteer->transform().localEulerAngles();
    for (auto& w : wheels) {
        km::WheelCollider* c = w.collider.get();
        if (!c) continue;
        c->suspensionDistance = carWheels.setting.Distance;
        c->suspensionSpring.spring = carSetting.springs;
        c->suspensionSpring.damper = carSetting.dampers;
        c->radius = carWheels.setting.Radius;
        c->mass = carWheels.setting.Weight;
        c->forwardFriction.asymptoteValue = 5000.f;
        c->forwardFriction.extremumSlip = 2.f;
        c->forwardFriction.asymptoteSlip = 20.f;
        c->forwardFriction.stiffness = carSetting.stiffness;
        c->sidewaysFriction.asymptoteValue = 7500.f;
        c->sidewaysFriction.asymptoteSlip = 2.f;
        c->sidewaysFriction.stiffness = carSetting.stiffness;
    }
}

// The order front right, front left, back right, back left is relied on elsewhere: indices 0 and 1
// steer, 2 and 3 count as rear. One missing model empties the list, and FixedUpdate then does
// nothing because it requires four wheels.
void VehicleControl::CreateWheels() {
    wheels.clear();
    const ConnectWheel& cw = carWheels.wheels;
    const km::Ref<km::Object>* models[4] = {&cw.frontRight, &cw.frontLeft, &cw.backRight, &cw.backLeft};
    km::Transform& car = transform();
    for (int i = 0; i < 4; ++i) {
        km::Object* model = models[i]->get();
        if (!model) {
            km::Log::Error("VehicleControl: " + gameObject()->name + " lacks a wheel model; it cannot be driven");
            wheels.clear();
            return;
        }
        km::Object* o = km::CreateObject(model->name + "WheelCollider", gameObject());
        // Placed at the model but turned like the car, so a wheel model with a rotation of its own
        // does not tilt the collider.
        o->transform().SetPositionAndRotation(model->transform().position(), car.rotation());
        WheelComponent w;
        w.wheel = model;
        w.collider = o->AddComponent<km::WheelCollider>();
        w.startPos = o->transform().localPosition();
        // The upper limit for the model's local height when the first wheel pass moves it with the
        // suspension.
        w.pos_y = w.startPos.y;
        // A rear wheel gets a lock of 0, so steer * maxSteer keeps it straight.
        w.maxSteer = i < 2 ? carSetting.maxSteerAngle : 0.f;
        w.drive = i < 2 ? cw.frontWheelDrive : cw.backWheelDrive;
        wheels.push_back(w);
    }
}

void VehicleControl::OnEnable() {
    SetLightsShown(leftBlinker, false);
    SetLightsShown(rightBlinker, false);
}

void VehicleControl::Start() {
    active = true;
    InitialiseAudio();
    manualGearDrive = VrelGameConstants::IsManualDriveOn.get();
    const bool nightFreeDrive =
        VrelGameConstants::GameMode.get() == "FreeDrive" && !VrelGameConstants::IsPlayingFreeDriveDay.get();
    for (auto& h : headLights) {
        if (!nightFreeDrive) {
            if (h) h->SetActive(false);
        } else {
            // Two steps of the switch: a car with one headlight object starts on full beam.
            for (int i = 0; i < 2; ++i) {
                if (VehicleLinks::hud) VehicleLinks::hud->ToggleDipperLights();
                else ToggleUpperDipper();
            }
        }
        // Without a running level the headlights stay dark, whatever the switch did above.
        if (!HasLevel() && h) h->SetActive(false);
    }
    SetLightsShown(dipperLights, false);
    if (!reverseLights.empty() && reverseLights[0]) reverseLights[0]->SetActive(false);
}

void VehicleControl::DelayedLightSetup() {
    // Night is recognised by the name of any loaded scene. StepLights reads the flag to choose
    // between lamps that stay lit and lamps that follow the brake.
    isnightScene = false;
    for (km::Scene* s : km::SceneManager::LoadedScenes()) {
        const std::string& n = s->name();
        if (n == "citynight" || n == "citynightrain" || n == "citysnownight" || n == "roadsignsnight") isnightScene = true;
    }
    brakeLightRenderers.clear();
    // A missing lamp still adds a null entry, so StepLights must test each renderer before use.
    for (auto& b : brakeLightsObj) brakeLightRenderers.push_back(b ? b->GetComponentInChildren<km::MeshRenderer>(true) : nullptr);
    // Sets the headlights afresh: lit for free drive by night with a level running, dark
    // otherwise.
    const bool show = VrelGameConstants::GameMode.get() == "FreeDrive" && !VrelGameConstants::IsPlayingFreeDriveDay.get();
    for (auto& h : headLights)
        if (h) h->SetActive(show && HasLevel());
}

// --- Pedals, steering and gears -----------------------------------------------------------------

void VehicleControl::CarAccelForward(float amount) {
    // Even a demand of zero clears the brake flag.
    brake = false;
    accelFwd = amount;
}

void VehicleControl::CarAccelBack(float amount) {
    km::Log::Info("Brake..... " + Num(amount));
    // In manual drive with reverse engaged this pedal is purely a brake. Otherwise accelBack
    // serves for both braking and reversing, and the later steps decide which from gear and speed.
    if (manualGearDrive && reverseGearActive) {
        brake = true;
        SetTailLights(true);
    } else {
        accelBack = amount;
    }
    float drag = defaultDragValue;
    if (amount != 0.f) {
        km::Log::Info("Drag Hack " + Num(dragValueWhenBraking));
        drag = dragValueWhenBraking;
    }
    // Remembered as well as applied, because with ABSOn set StepInputs writes the body's drag
    // again on each step.
    appliedDragValue = drag;
    if (myRigidbody) myRigidbody->drag = drag;
}

void VehicleControl::CarAccelBackWithDelay(float amount) {
    // A car that is almost still takes the demand at once. The test uses the body's raw velocity,
    // not the scaled speed field.
    if (!myRigidbody || glm::length(myRigidbody->velocity()) < 0.4f) {
        CarAccelBack(amount);
        return;
    }
    StartRoutine(BrakeWithDelay(amount));
}

km::Routine VehicleControl::BrakeWithDelay(float amount) {
    // A zero amount leaves pedals and drag as they are.
    if (amount == 0.f) co_return;
    if (manualGearDrive && reverseGearActive) {
        brake = true;
        SetTailLights(true);
        co_return;
    }
    // A light brake first: full brake torque, but almost no demand to reverse.
    accelBack = -0.001f;
    appliedDragValue = dragValueWhenBraking;
    if (myRigidbody) myRigidbody->drag = appliedDragValue;
    co_await km::WaitSeconds{1.f};
    // The pedal may have been let go during the second's wait, so the full demand is applied only
    // if it is still held.
    if (isBrakeButtonPressed) {
        accelBack = amount;
        appliedDragValue = dragValueWhenBraking;
        if (myRigidbody) myRigidbody->drag = appliedDragValue;
    }
}

// Brakes for one second by itself. The tiny negative demand is enough, since the first wheel pass
// looks at the sign of accel and applies the full brakePower for any value below zero.
void VehicleControl::autoBrakeWhileSampling() {
    accelBack = -0.001f;
    appliedDragValue = dragValueWhenBraking;
    if (myRigidbody) myRigidbody->drag = appliedDragValue;
    StartRoutine(ReleaseSamplingBrake());
}

km::Routine VehicleControl::ReleaseSamplingBrake() {
    co_await km::WaitSeconds{1.f};
    accelBack = 0.f;   // the braking drag stays: the car rolls out against it
}

void VehicleControl::PlayGearSound() {
    if (carSounds.switchGear) {
        // InitialiseAudio disables the sources in the garage, and the test keeps such a car from
        // clicking.
        if (auto* src = carSounds.switchGear->GetComponent<km::AudioSource>(); src && src->isActiveAndEnabled()) src->Play();
    }
}

// In manual the ladder is reverse, neutral, first, and neutral is gear 0 with NeutralGear set, so
// leaving reverse takes two calls. An automatic car goes from 0 straight to 1.
void VehicleControl::ShiftUp() {
    const double t = VehicleLinks::TimeSinceLevelLoad();
    // shiftDelay is the level time before which neither ShiftUp nor ShiftDown acts.
    // StepGearSelection may ask on each physics step, so without it the box would race through the
    // gears.
    if (t < shiftDelay) return;
    if (currentGear < static_cast<int>(carSetting.gears.size()) - 1) {
        PlayGearSound();
        if (carSetting.automaticGear || currentGear != 0) {
            ++currentGear;
        } else if (!NeutralGear) {
            NeutralGear = true;   // reverse -> neutral
        } else {
            currentGear = 1;      // neutral -> first
            NeutralGear = false;
        }
        // A shift up at 10 s blocks the next shift until 11 s; ShiftDown blocks for only 0.1 s.
        shiftDelay = static_cast<float>(t + 1.0);
        // Starts the countdown during which StepEngineSound keeps to the low engine loop.
        shiftTime = ShiftTimeValue;
    }
    if (currentGear != 0) SetReverseLights(false);
}

void VehicleControl::ShiftDown() {
    const double t = VehicleLinks::TimeSinceLevelLoad();
    if (t < shiftDelay) return;
    // Gear 0 without NeutralGear is reverse, the bottom of the ladder, so there is nothing left to
    // shift to.
    if (currentGear > 0 || NeutralGear) {
        if (carSetting.automaticGear) {
            if (currentGear > 0) --currentGear;
        } else if (currentGear == 0) {
            NeutralGear = false;  // neutral -> reverse
        } else if (currentGear == 1) {
            currentGear = 0;      // first -> neutral
            NeutralGear = true;
        } else {
            --currentGear;
        }
        shiftDelay = static_cast<float>(t + 0.1);
        shiftTime = ShiftTimeValue;
    }
    if (currentGear == 0) SetReverseLights(true);
}

// Start takes this setting once; call this after it changes so that the car follows.
void VehicleControl::UpdateManualDrive() { manualGearDrive = VrelGameConstants::IsManualDriveOn.get(); }

// Scales the present lock rather than defaultSteerAngle, so calls build on each other.
void VehicleControl::UpdateMaxSteerAngle() {
    carSetting.maxSteerAngle *= VrelGameConstants::maxSteerMultiplier.get();
}

void VehicleControl::StopVehicle() {
    // With active false FixedUpdate skips StepInputs, so the pedals no longer reach accel.
    active = false;
    if (!myRigidbody) return;
    // The velocities are cleared while the body is still dynamic, before it is made kinematic.
    myRigidbody->SetVelocity({0, 0, 0});
    myRigidbody->SetAngularVelocity({0, 0, 0});
    myRigidbody->isKinematic = true;
}

void VehicleControl::StartVehicle() {
    active = true;
    if (myRigidbody) myRigidbody->isKinematic = false;
}

void VehicleControl::MoveVehicleToPosition(const glm::vec3& pos) {
    if (myRigidbody) myRigidbody->MovePosition(pos);
}

// --- Lights -------------------------------------------------------------------------------------

void VehicleControl::SetLightsShown(const std::vector<km::Ref<km::Object>>& lights, bool on) {
    // StepLights calls this on each physics step, so objects already in the wanted state are left
    // alone.
    for (auto& l : lights)
        if (l && l->activeSelf() != on) l->SetActive(on);
}

void VehicleControl::HeadlightsOn(bool on) {
    for (auto& h : headLights) {
        if (!h) continue;
        if (on) {
            // Attached to the car before being lit, so that the beam travels with it.
            h->transform().SetParent(&transform(), true);
            h->SetActive(true);
        } else {
            h->SetActive(false);
        }
    }
}

// Cycles off, dipped, full beam and back to off as 0, 1, 2, 0. The sprite number sent to the HUD
// equals the new state.
void VehicleControl::ToggleUpperDipper() {
    if (VehicleLinks::hud) VehicleLinks::hud->ChangeHeadlightNotification();
    const bool night = VrelGameConstants::GameMode.get() == "Night";
    auto sprite = [](int i) {
        if (VehicleLinks::hud) VehicleLinks::hud->HeadlightSprite(i);
    };
    switch (isUpperHeadlight) {
    case 0:
        isUpperHeadlight = 1;
        SetLightsShown(headLights, false);
        SetLightsShown(dipperLights, true);
        // The Night mode also sets the lamps themselves: dipped is short and wide, range 30 at 120
        // degrees, and full beam reaches 80 at 107 degrees.
        if (night)
            for (auto& d : dipperLights)
                for (const char* side : {"Headlight_L", "Headlight_R"})
                    if (km::Light* l = ChildLight(d.get(), side)) {
                        l->intensity = 1.f;
                        l->range = 30.f;
                        l->spotAngle = 120.f;
                    }
        sprite(1);
        break;
    case 1:
        isUpperHeadlight = 2;
        SetLightsShown(headLights, true);
        if (night && !headLights.empty() && headLights[0])
            for (const char* side : {"Headlight_L", "Headlight_R"}) {
                km::Transform* t = headLights[0]->transform().Find(side);
                if (!t) continue;
                if (auto* l = t->gameObject()->GetComponentInChildren<km::Light>(true)) {
                    l->range = 80.f;
                    l->spotAngle = 107.f;
                    l->intensity = 1.f;
                }
                if (km::Transform* beam = t->Find("LightBeamColor"))
                    if (auto* r = beam->gameObject()->GetComponent<km::MeshRenderer>(); r && lightbeamMaterial)
                        r->sharedMaterials = {lightbeamMaterial, lightbeamMaterial};
            }
        SetLightsShown(dipperLights, false);
        sprite(2);
        break;
    case 2:
        isUpperHeadlight = 0;
        SetLightsShown(headLights, false);
        SetLightsShown(dipperLights, false);
        sprite(0);
        break;
    default:
        break;
    }
}

void VehicleControl::SetBlinker(bool left, bool start) {
    auto& mine = left ? leftBlinker : rightBlinker;
    auto& other = left ? rightBlinker : leftBlinker;
    bool& flag = left ? isLeftBlinkerOn : isRightBlinkerOn;
    // A side without lamps returns here with its flag unchanged.
    if (mine.empty()) return;
    if (start) {
        // One side on hides the other side's lamps; its flag is the buttons' to clear.
        for (size_t i = 0; i < mine.size(); ++i) {
            if (mine[i]) mine[i]->SetActive(true);
            if (i < other.size() && other[i]) other[i]->SetActive(false);
        }
    } else {
        SetLightsShown(mine, false);
    }
    flag = start;
}

void VehicleControl::SetTailLights(bool on) { SetLightsShown(brakeLightsObj, on); }
void VehicleControl::SetReverseLights(bool on) { SetLightsShown(reverseLights, on); }

void VehicleControl::StepLights() {
    const bool level = HasLevel();
    // The night branch ignores whether a level is running; by day the tail lights follow the pedal
    // and brake flag only while there is one.
    if (isnightScene) {
        // Tail lights always lit at night, brighter while the brake is held.
        SetLightsShown(brakeLightsObj, true);
        // Read from the pedal's demand, so the lamps react before accel does. The red emission is
        // twice this value: 0.94 while braking, 0.38 otherwise.
        const float v = accelBack != 0.f ? 0.47f : 0.19f;
        for (auto& r : brakeLightRenderers) {
            if (!r) continue;
            km::Material* m = r->material();
            if (!m) continue;
            m->SetColor("_TintColor", km::Color{v, v, v, 0.47f});
            m->SetColor("_EmissionColor", km::Color{v * 2.f, 0.f, 0.f, 1.f});
        }
    } else if (level) {
        SetLightsShown(brakeLightsObj, accelBack != 0.f || brake);
    }
    if (!level || VehicleLinks::GameOver()) {
        SetLightsShown(brakeLightsObj, true);
        SetLightsShown(leftBlinker, true);
        SetLightsShown(rightBlinker, true);
        // This comes after StepInputs and before the wheel passes, so the front wheels aim
        // straight whatever steerAmount asks for.
        steer = 0.f;
    }
}

// --- Sounds ---------------------------------------------------------------------------------------

void VehicleControl::InitialiseAudio() {
    km::AudioSource* all[5] = {carSounds.IdleEngine.get(), carSounds.LowEngine.get(), carSounds.HighEngine.get(),
                               carSounds.switchGear.get(), carSounds.CrashSound.get()};
    // The five sources are set up together or not at all: one missing source leaves the others as
    // they are.
    for (auto* s : all)
        if (!s) return;
    if (km::AudioMixerGroup* g = InGameEffectsGroup())
        for (auto* s : all) s->outputAudioMixerGroup = g;
    if (VehicleLinks::GarageShown())
        for (auto* s : all) s->SetEnabled(false);
}

void VehicleControl::CarCrashed() {
    if (carSounds.LowEngine && carSounds.HighEngine) {
        // The loops are cut at once; while FixedUpdate runs, StepEngineSound blends them in again
        // from silence.
        carSounds.LowEngine->volume = 0.f;
        carSounds.HighEngine->volume = 0.f;
    }
    if (carSounds.CrashSound && carSounds.CrashSound->isActiveAndEnabled()) carSounds.CrashSound->Play();
}

void VehicleControl::StepEngineSound() {
    const float span = carSetting.shiftUpRPM - carSetting.idleRPM;
    // Pitch rises from initialPitch by one for each span of revs above idle. With idle 500,
    // shift-up 1000 and initialPitch 1, 750 rev/min gives 1.5. A zero span is replaced by 1 to
    // avoid dividing by zero.
    Pitch = std::clamp(initialPitch + (motorRPM - carSetting.idleRPM) / (span != 0.f ? span : 1.f), 1.f, 10.f);
    // Counted in physics steps, not seconds: a value of 1 runs out after ten steps.
    shiftTime = MoveTowards(shiftTime, 0.f, 0.1f);
    km::AudioSource* idle = carSounds.IdleEngine.get();
    km::AudioSource* low = carSounds.LowEngine.get();
    km::AudioSource* high = carSounds.HighEngine.get();
    if (!idle || !low || !high) return;
    // The clamp returns exactly 1 at its lower end, so this equality is a reliable test for
    // idling.
    if (Pitch == 1.f) {
        idle->volume = Blend(idle->volume, 1.f, 0.1f);
        low->volume = Blend(low->volume, 0.5f, 0.1f);
        high->volume = Blend(high->volume, 0.f, 0.1f);
        return;
    }
    idle->volume = Blend(idle->volume, 1.8f - Pitch, 0.1f);
    // The high loop takes over when the pitch is rising or the throttle is open, but not until the
    // shift countdown is over; otherwise the low loop carries the sound.
    if ((Pitch > PitchDelay || accel > 0.f) && shiftTime == 0.f) {
        low->volume = Blend(low->volume, 0.f, 0.2f);
        high->volume = Blend(high->volume, 1.f, 0.1f);
    } else {
        low->volume = Blend(low->volume, 0.5f, 0.1f);
        high->volume = Blend(high->volume, 0.f, 0.2f);
    }
    low->pitch = Pitch;
    high->pitch = Pitch;
    // Kept for the next step, where comparing with it shows whether the pitch is rising.
    PitchDelay = Pitch;
    // The synthesised loops also hear how hard the engine works.
    const float load = accel > 0.f ? 1.f : 0.2f;
    low->SetParameter("load", load);
    high->SetParameter("load", load);
    // The engine bounces between 5200 and 5500 rev/min at full revs: there it stutters on the
    // fuel cut, as a limiter does.
    const float limiter = motorRPM > 5150.f && accel > 0.f ? 1.f : 0.f;
    low->SetParameter("limiter", limiter);
    high->SetParameter("limiter", limiter);
}

void VehicleControl::StepWheelEffect(int j, WheelComponent& w, const km::WheelHit& hit, float dt) {
    km::Object* tmpl = carParticles.brakeParticlePerfab.get();
    if (!tmpl || !w.wheel) return;
    // The emitter and its tyre sound are made on the wheel's first ground contact and reused
    // afterwards. As a child of the car it moves along with it.
    if (!Particle[j]) {
        km::Object* p = km::Instantiate(tmpl, w.wheel->transform().position(), glm::quat(1, 0, 0, 0), &transform());
        p->name = "WheelParticle";
        p->SetActive(true);
        auto* src = p->AddComponent<km::AudioSource>();
        src->loop = true;
        src->playOnAwake = false;
        src->volume = 0.f;
        src->outputAudioMixerGroup = InGameEffectsGroup();   // the tyres follow the effects volume
        Particle[j] = p;
    }
    km::Object* p = Particle[j].get();
    auto* src = p->GetComponent<km::AudioSource>();
    auto* ps = p->GetComponentInChildren<km::ParticleSystem>(true);
    const float side = std::fabs(hit.sidewaysSlip);
    // Stays false when no surface tag matches. If several entries match, the last one decides.
    bool grounded = false;
    for (auto& g : carSetting.hitGround) {
        if (!hit.collider || !hit.collider->CompareTag(g.tag)) continue;
        if (src) {
            if ((brake || side > 0.5f) && speed > 1.f) {
                if (src->clip != g.brakeSound) src->clip = g.brakeSound;
            } else if (src->clip != g.groundSound && !src->isPlaying()) {
                // The rolling sound waits until the source is silent, so it does not cut off a
                // skid that is still playing.
                src->clip = g.groundSound;
            }
        }
        if (ps) ps->startColor = ps->startColor2 = g.brakeColor;
        grounded = g.grounded;
    }
    auto emit = [&](bool on) {
        if (ps) ps->rateOverTime = on ? 40.f : 0.f;
    };
    auto startSound = [&] {
        // A source already playing is left alone, so calling this on each step does not restart
        // the loop.
        if (src && src->clip && src->isActiveAndEnabled() && !src->isPlaying()) src->Play();
    };
    // Surfaces marked grounded throw up particles from plain rolling above speed 5, without a
    // skid.
    if (grounded && speed > 5.f && !brake) {
        emit(true);
        if (src) src->volume = 0.5f;
        startSound();
        return;
    }
    const bool skidding = brake || side > 0.6f;
    if (!skidding || speed <= 1.f) {
        emit(false);
        // Fades by 10 a second rather than stopping dead: from 0.5 to silence takes about 0.05 s.
        if (src) src->volume = MoveTowards(src->volume, 0.f, 10.f * dt);
    } else if (accel < 0.f || j >= 2) {
        // Rear wheels get here in any skid, front wheels only while accel is negative.
        startSound();
        emit(true);
        // Loudness follows speed: 30 gives half volume, 60 and above full volume.
        if (src) src->volume = std::clamp(speed / 60.f, 0.f, 1.f);
    }
}

// --- The physics step -----------------------------------------------------------------------------

void VehicleControl::StepInputs() {
    if (!VrelGameConstants::ABSOn.get()) {
        // Throttle wins when both pedals are pressed. At 0.45 a step, full throttle from rest
        // takes three steps: 0.45, 0.9, 1.
        if (accelFwd != 0.f) accel = MoveTowards(accel, accelFwd, 0.45f);
        else accel = -MoveTowards(accel, -accelBack, 0.75f);
        steer = MoveTowards(steer, steerAmount, 0.07f);
        return;
    }
    // Steering moves 0.07 a step, so going from straight to full lock takes fifteen steps.
    steer = MoveTowards(steer, steerAmount, 0.07f);
    // With a factor of 0.4 and a forward limit of 200 this begins above speed 40. The branch
    // leaves accel untouched and raises drag by 0.5 a step, up to 5 or the pedal's drag if that is
    // higher.
    if (std::fabs(steer) > 0.2f && speed > CatalogueDragFactor() * carSetting.LimitForwardSpeed * 0.5f) {
        // Anti-skid: hard steering at speed bleeds speed and holds the pedal where it was.
        myRigidbody->drag = std::clamp(myRigidbody->drag + 0.5f, appliedDragValue, std::max(appliedDragValue, 5.f));
    } else {
        myRigidbody->drag = appliedDragValue;
        if (accelFwd != 0.f) accel = MoveTowards(accel, accelFwd, 0.45f);
        else accel = -MoveTowards(accel, -accelBack, 0.45f);
    }
}

void VehicleControl::StepGearSelection() {
    // Manual reverse overrides the gearbox: gear 0 is forced, and accel is made negative whichever
    // pedal produced it.
    if (manualGearDrive && reverseGearActive) {
        currentGear = 0;
        accel = -std::fabs(accel);
        SetReverseLights(true);
        return;
    }
    if (!carSetting.automaticGear) return;
    if (currentGear == 0 && accel > 0.f) {
        // Changing between reverse and first waits until speed is below 5, in both directions.
        if (speed < 5.f) ShiftUp();
    } else if (currentGear == 1 && accel < 0.f) {
        // In manual drive the box does not drop into reverse by itself; reverseGearActive does
        // that above.
        if (!manualGearDrive && speed < 5.f) ShiftDown();
    } else if (motorRPM > carSetting.shiftUpRPM && accel > 0.f && speed > 10.f && !brake) {
        // Shifting up on revs also needs open throttle, speed above 10 and no brake, so revs alone
        // do not change gear.
        ShiftUp();
    } else if (motorRPM < carSetting.shiftDownRPM && currentGear >= 2) {
        ShiftDown();
    }
}

// Reads each collider, then sets its brake, friction and model pose, and ends with the new
// motorRPM. slip, powerShift and wantedRPM belong to the car but are updated inside the loop, so
// they move once per wheel, up to four times a step.
void VehicleControl::StepWheelsFirstPass(float dt) {
    float sum = 0.f;
    int driven = 0;
    km::Transform& car = transform();
    const glm::vec3 up = car.up();
    const float scaleX = car.lossyScale().x != 0.f ? car.lossyScale().x : 1.f;
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelComponent& w = wheels[i];
        km::WheelCollider* col = w.collider.get();
        if (!col) continue;
        const float rpm = col->rpm();
        if (w.drive) {
            // In neutral, or when braking in reverse or first, the revs follow the pedal instead
            // of the wheels.
            sum += (NeutralGear || (brake && currentGear < 2)) ? accel * carSetting.idleRPM : rpm;
            ++driven;
        }
        const bool rear = i >= 2;
        if (!brake && accel >= 0.f) {
            col->brakeTorque = accel != 0.f ? 0.f : 1000.f;   // a standing car is held
            const float target = speed > 100.f ? std::fabs(steer) + 1.f : (speed > 0.f ? 1.5f : 0.01f);
            slip = Blend(slip, target, 0.02f);
            w_rotate = w.rotation;
        } else if (accel < 0.f || (brake && rear)) {
            // Negative accel brakes all four wheels; the brake flag alone brakes the rear pair and
            // leaves the front wheels' brake torque as it was. Throttle against the brake pushes
            // slip towards 5, which loosens the tyres.
            if (accel > 0.f) slip = Blend(slip, 5.f, accel * 0.01f);
            else if (speed > 1.f) slip = Blend(slip, 1.f, 0.002f);
            else slip = Blend(slip, 0.f, 0.02f);
            // With no revs wanted, the second pass gives a turning wheel no motor torque, so
            // engine and brake do not fight.
            wantedRPM = 0.f;
            col->brakeTorque = carSetting.brakePower;
            w.rotation = w_rotate;   // a braked wheel stops rolling
        }
        // More slip means less grip. With stiffness 2 and slip 1 the result is 2; a crash that
        // sets slip2 to 10 brings it down to 2 / 11, about 0.18.
        const float stiff = carSetting.stiffness / std::max(slip + slip2, kMinSlip);
        col->forwardFriction.asymptoteValue = 5000.f;
        col->forwardFriction.extremumSlip = 2.f;
        col->forwardFriction.asymptoteSlip = 20.f;
        col->forwardFriction.stiffness = stiff;
        col->sidewaysFriction.stiffness = stiff;
        col->sidewaysFriction.extremumSlip = std::fabs(steer) + 0.2f;

        // The boost draws on powerShift. With four wheels stepping it, it drains 40 a second and
        // refills 20, so a full 100 lasts 2.5 s. Once empty, shifmotor bars the boost until the
        // store is above 20 again.
        if (shift && currentGear >= 2 && speed > 50.f && shifmotor && std::fabs(steer) < 0.2f) {
            if (powerShift == 0.f) shifmotor = false;
            powerShift = MoveTowards(powerShift, 0.f, 10.f * dt);
            curTorque = powerShift > 0.f ? carSetting.shiftPower : carSetting.carPower;
        } else {
            if (powerShift > 20.f) shifmotor = true;
            powerShift = MoveTowards(powerShift, 100.f, 5.f * dt);
            curTorque = carSetting.carPower;
        }

        km::Object* model = w.wheel.get();
        // 60 rev/min is 360 degrees a second, or 7.2 degrees in a 0.02 s step. The next line
        // brings negative angles back into 0 to 360.
        w.rotation = std::fmod(w.rotation + dt * rpm * 360.f / 60.f, 360.f);
        if (w.rotation < 0.f) w.rotation += 360.f;
        w.rotation2 = Blend(w.rotation2, col->steerAngle, 0.1f);
        if (model) model->transform().SetLocalEulerAngles({w.rotation, w.rotation2, 0.f});

        km::WheelHit hit;
        if (col->GetGroundHit(hit)) {
            StepWheelEffect(static_cast<int>(i), w, hit, dt);
            if (model) {
                km::Transform& mt = model->transform();
                glm::vec3 lp = mt.localPosition();
                // Height of the hub above the contact point along the car's up axis, divided by
                // the scale to get local units. If it is 0.5 and the radius 0.35, the model drops
                // by 0.15 so that the tyre touches the ground.
                const float d = glm::dot(mt.position() - hit.point, up) / scaleX;
                lp.y = std::clamp(lp.y - (d - col->radius), -10.f, w.pos_y);
                mt.SetLocalPosition(lp);
            }
        } else {
            if (Particle[i])
                if (auto* ps = Particle[i]->GetComponentInChildren<km::ParticleSystem>(true)) ps->rateOverTime = 0.f;
            // Each wheel off the ground presses the car down, so with all four in the air the
            // force is 20000.
            if (myRigidbody) myRigidbody->AddForce(-up * 5000.f);
            if (model) {
                glm::vec3 lp = model->transform().localPosition();
                // With no ground under it the wheel hangs at the full suspension travel.
                lp.y = w.startPos.y - carWheels.setting.Distance;
                model->transform().SetLocalPosition(lp);
            }
        }
    }
    // With one driven wheel or none the sum is already the answer, which also avoids dividing by
    // zero.
    const float avg = driven > 1 ? sum / driven : sum;
    const int g = std::clamp(currentGear, 0, static_cast<int>(carSetting.gears.size()) - 1);
    // Moves 5% of the way each step: at 1000 with 3000 wanted, the next value is 1100. The
    // absolute value keeps revs positive in a gear with a negative ratio.
    motorRPM = 0.95f * motorRPM + 0.05f * std::fabs(avg * carSetting.gears[g]);
    // Dropping back to 5200 produces the bounce that the limiter sound in StepEngineSound listens
    // for.
    if (motorRPM > 5500.f) motorRPM = 5200.f;
}

// Needs curTorque, motorRPM and wantedRPM from the first pass, so the two cannot be swapped.
// Steering is applied to all wheels, drive only to those marked for it.
void VehicleControl::StepWheelsSecondPass(float baseTorque) {
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelComponent& w = wheels[i];
        km::WheelCollider* col = w.collider.get();
        if (!col) continue;
        if (w.drive) {
            // A wheel already turning faster than wanted gets no more drive.
            if (std::fabs(col->rpm()) > std::fabs(wantedRPM)) {
                col->motorTorque = 0.f;
            } else if (brake || accel == 0.f || NeutralGear) {
                col->motorTorque = 0.f;
            } else if ((speed < carSetting.LimitForwardSpeed && currentGear > 0) ||
                       (speed < carSetting.LimitBackwardSpeed && currentGear == 0)) {
                // Torque builds up over the steps: a base of 100 gives 100, then 190, and settles
                // near 1000, ten times the base.
                col->motorTorque = baseTorque + 0.9f * col->motorTorque;
            } else {
                col->motorTorque = 0.f;
                // Above the speed limit the wheel is braked; with the throttle open, the next
                // first pass releases it again.
                col->brakeTorque = 2000.f;
            }
        }
        const float wanted = steer * w.maxSteer;
        if (brake || slip2 > 2.f) {
            // Under braking or after a hard knock the wheels turn in slowly, 2% of the way per
            // step, instead of following steer at once.
            col->steerAngle = Blend(col->steerAngle, wanted, 0.02f);
        } else {
            const float m = carSetting.maxSteerAngle;
            // The lock shrinks with speed: with m = 36 it is full up to speed 36 and halved at 72.
            // The inner max keeps the clamp's bounds in order when m is below 1.
            col->steerAngle = wanted / std::clamp(speed / m, 1.f, std::max(m, 1.f));
        }
    }
}

void VehicleControl::FixedUpdate() {
    // The steps below use myRigidbody and wheel indices 0 to 3 without further checks, so this
    // guard must stay first.
    if (!myRigidbody || wheels.size() != 4) return;
    const float dt = km::Time::fixedDeltaTime();
    // 1. Extra wheels copy a real wheel.
    if (!secondaryWheels.empty() && wheels[2].wheel) {
        km::Transform& rr = wheels[2].wheel->transform();
        km::Transform* fr = wheels[0].wheel ? &wheels[0].wheel->transform() : &rr;
        for (auto& s : secondaryWheels) {
            if (!s) continue;
            glm::vec3 lp = s->transform().localPosition();
            // Only height and rotation are copied; an extra wheel keeps its own place along and
            // across the car.
            lp.y = rr.localPosition().y;
            s->transform().SetLocalPosition(lp);
            s->transform().SetLocalRotation(secondarywheelFollowFront ? fr->localRotation() : rr.localRotation());
        }
    }
    // 2-6.
    speed = glm::length(myRigidbody->velocity()) * 2.7f;
    const bool level = HasLevel();
    if (!level) SetLightsShown(reverseLights, false);
    // Losing more than 10 in one step is taken as an impact and loosens the tyres: falling from 90
    // to 75 sets slip to 6.
    if (speed < lastSpeed - 10.f && slip < 10.f) slip = lastSpeed / 15.f;
    lastSpeed = speed;
    // Fades by 0.1 a step, so a knock of 10 is felt for about a hundred steps.
    if (slip2 != 0.f) slip2 = MoveTowards(slip2, 0.f, 0.1f);
    myRigidbody->SetCenterOfMass(carSetting.shiftCentre);
    // 7-9.
    if (active) StepInputs();
    if (!carWheels.wheels.frontWheelDrive && !carWheels.wheels.backWheelDrive) accel = 0.f;
    if (carSetting.carSteer)
        carSetting.carSteer->transform().SetLocalEulerAngles(steerCurAngle + glm::vec3(0.f, 0.f, -120.f * steer));
    // 10-11.
    StepGearSelection();
    // Backward is set once the car has almost stopped and holds only in gear 0, so a car still
    // rolling forward brakes before it can drive backwards.
    if (speed < 1.f) Backward = true;
    if (currentGear != 0) Backward = false;
    // Reversing turns the negative pedal value positive, so the wheel passes treat it as drive
    // instead of braking, and the ratio of gear 0 supplies the direction. A ratio of -10 allows
    // this below speed 100.
    if (currentGear == 0 && Backward && speed < carSetting.gears[0] * -10.f) accel = -accel;
    // 12-13.
    StepLights();
    // Approaches accel * 5500 by a tenth each step: at full throttle 550, then 1045. It has to
    // come before the first pass, which may reset it to zero for a braked wheel.
    wantedRPM = accel * 5500.f * 0.1f + wantedRPM * 0.9f;
    // 14-17.
    StepWheelsFirstPass(dt);
    const int n = static_cast<int>(efficiencyTable.size());
    // With a table step of 250, 1100 rev/min falls in band 4. Revs beyond the table use its last
    // entry, and an empty table gives a factor of 1.
    const int band = n > 0 ? std::clamp(static_cast<int>(motorRPM / efficiencyTableStep), 0, n - 1) : 0;
    const float e = n > 0 ? efficiencyTable[band] : 1.f;
    const int g = std::clamp(currentGear, 0, static_cast<int>(carSetting.gears.size()) - 1);
    StepWheelsSecondPass(curTorque * carSetting.gears[g] * e);
    // 18.
    StepEngineSound();
}

// --- Contacts -------------------------------------------------------------------------------------

namespace {
// Looks on the root object, so touching any part of a car finds its VehicleControl.
VehicleControl* CarOf(const km::Collision& c) {
    km::Object* o = c.gameObject;
    if (!o) return nullptr;
    return o->transform().root()->gameObject()->GetComponent<VehicleControl>();
}
}  // namespace

void VehicleControl::OnCollisionEnter(const km::Collision& c) {
    if (VehicleControl* other = CarOf(c); other && other != this) {
        // The knock is written to the other car, and its strength is the impact speed capped at
        // 10.
        other->slip2 = std::clamp(glm::length(c.relativeVelocity), 0.f, 10.f);
        if (myRigidbody) {
            // Pitch and roll are reversed and halved, yaw is only halved: a spin of (2, 1, 0)
            // becomes (-1, 0.5, 0). Together with the halved vertical speed this damps the
            // tumbling after a hit.
            myRigidbody->SetAngularVelocity(myRigidbody->angularVelocity() * glm::vec3(-0.5f, 0.5f, -0.5f));
            glm::vec3 v = myRigidbody->velocity();
            v.y *= 0.5f;
            myRigidbody->SetVelocity(v);
        }
    }
    // Runs for contact with anything, not just cars.
    if (VehicleLinks::level) VehicleLinks::level->ClearIgnoredRule();
}

void VehicleControl::OnCollisionStay(const km::Collision& c) {
    // Holds the other car at 5 while they touch. That is above the limit of 2 in the second pass,
    // so its steering stays slow as well.
    if (VehicleControl* other = CarOf(c); other && other != this) other->slip2 = 5.f;
}

// --- The player's car -----------------------------------------------------------------------------

int MyCarControl::Direction() const {
    // Tested first, because neutral in a manual box shares gear 0 with reverse.
    if (NeutralGear) return 0;
    return currentGear == 0 ? -1 : 1;
}

void MyCarControl::LateUpdate() {
    const int d = Direction();
    if (d != lastDirection) {
        // Stored before the event is raised, so a handler that reads lastDirection sees the new
        // value. Several shifts between two frames raise at most one event.
        lastDirection = d;
        OnDirectionChanged.Raise(d);
    }
}

// --- Registration ---------------------------------------------------------------------------------

namespace {
// The strings are the names under which fields and methods are registered, separate from the C++
// identifiers, so renaming a member does not rename its entry.
template <class T>
void DescribeCar(km::TypeBuilder<T>& t) {
    t.Field("active", &T::active)
        .Field("steer", &T::steer)
        .Field("accel", &T::accel)
        .Field("brake", &T::brake)
        .Field("speed", &T::speed)
        .Field("motorRPM", &T::motorRPM)
        .Field("wantedRPM", &T::wantedRPM)
        .Field("currentGear", &T::currentGear)
        .Field("NeutralGear", &T::NeutralGear)
        .Field("Backward", &T::Backward)
        .Field("slip", &T::slip)
        .Field("slip2", &T::slip2)
        .Field("steerAmount", &T::steerAmount)
        .Field("accelFwd", &T::accelFwd)
        .Field("accelBack", &T::accelBack)
        .Field("manualGearDrive", &T::manualGearDrive)
        .Field("reverseGearActive", &T::reverseGearActive)
        .Field("isBrakeButtonPressed", &T::isBrakeButtonPressed)
        .Field("appliedDragValue", &T::appliedDragValue)
        .Field("speedMultiplier", &T::speedMultiplier)
        .Field("isLeftBlinkerOn", &T::isLeftBlinkerOn)
        .Field("isRightBlinkerOn", &T::isRightBlinkerOn)
        .Field("isUpperHeadlight", &T::isUpperHeadlight)
        .Field("isnightScene", &T::isnightScene)
        .Field("dragValueWhenBraking", &T::dragValueWhenBraking)
        .Field("maxSteerMultiplier", &T::maxSteerMultiplier)
        .Field("initialPitch", &T::initialPitch)
        .Field("ShiftTimeValue", &T::ShiftTimeValue)
        .Field("Pitch", &T::Pitch)
        .Field("shiftTime", &T::shiftTime)
        .Field("headLights", &T::headLights)
        .Field("dipperLights", &T::dipperLights)
        .Field("brakeLightsObj", &T::brakeLightsObj)
        .Field("reverseLights", &T::reverseLights)
        .Field("leftBlinker", &T::leftBlinker)
        .Field("rightBlinker", &T::rightBlinker)
        .Field("secondaryWheels", &T::secondaryWheels)
        .Field("secondarywheelFollowFront", &T::secondarywheelFollowFront);
    t.Method("ShiftUp", &T::ShiftUp)
        .Method("ShiftDown", &T::ShiftDown)
        .Method("StopVehicle", &T::StopVehicle)
        .Method("StartVehicle", &T::StartVehicle)
        .Method("ToggleUpperDipper", &T::ToggleUpperDipper)
        .Method("UpdateManualDrive", &T::UpdateManualDrive)
        .Method("UpdateMaxSteerAngle", &T::UpdateMaxSteerAngle)
        .Method("InitialiseAudio", &T::InitialiseAudio)
        .Method("CarCrashed", &T::CarCrashed)
        .Method("autoBrakeWhileSampling", &T::autoBrakeWhileSampling)
        .Method("DelayedLightSetup", &T::DelayedLightSetup)
        .Method("CarAccelForward", &T::CarAccelForward)
        .Method("CarAccelBack", &T::CarAccelBack)
        .Method("CarAccelBackWithDelay", &T::CarAccelBackWithDelay)
        .Method("CarSteer", &T::CarSteer)
        .Method("CarHandBrake", &T::CarHandBrake)
        .Method("CarShift", &T::CarShift)
        .Method("ReverGearOn", &T::ReverGearOn)
        .Method("HeadlightsOn", &T::HeadlightsOn)
        .Method("StartLeftBlinker", &T::StartLeftBlinker)
        .Method("StartRightBlinker", &T::StartRightBlinker)
        .Method("SetTailLights", &T::SetTailLights)
        .Method("SetReverseLights", &T::SetReverseLights);
}
}  // namespace

KM_COMPONENT(VehicleControl) { DescribeCar(t); }
KM_COMPONENT(MyCarControl) {
    // Takes over the list registered for VehicleControl, so only what MyCarControl adds is named
    // here.
    t.template Base<VehicleControl>();
    t.Field("lastDirection", &MyCarControl::lastDirection);
}
