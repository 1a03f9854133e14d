/*
 * Keeps a car's sound set switched off from waking until SetupASandParams is called, then puts its
 * engine and crash sources into the car's carSounds and copies its gearbox values into the car.
 * Start copies the values too, so that step has to bear repeating. BuildSoundSettings makes the
 * set under the car's root, with one child object per source.
 */
#include "vehicle/car_sound_settings.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "sound/audio_manager.hpp"
#include "vehicle/vehicle_control.hpp"

void CarSoundSettings::Awake() {
    if (!myCarControl) myCarControl = GetComponentInParent<VehicleControl>();
    // The sources built for the set are children of this object, so switching it off silences them
    // as well.
    gameObject()->SetActive(false);
}

void CarSoundSettings::Start() { SetupValues(); }

void CarSoundSettings::SetupASandParams() {
    gameObject()->SetActive(true);
    SetupSources();
    SetupValues();
}

void CarSoundSettings::SetupSources() {
    // Without an audio manager the car keeps its own loops, though SetupValues still gives it the
    // set's gearbox values.
    if (!myCarControl || !AudioManager::aud) return;
    if (auto* l = AudioManager::aud->GetComponent<km::AudioListener>()) l->SetEnabled(false);
    for (km::AudioSource* s : {Idle.get(), Low.get(), High.get(), Gear.get(), Crash.get()})
        if (s) s->outputAudioMixerGroup = InGameEffectsGroup();
    // On a second call these slots already hold the set's sources, and the comparison in the loop
    // keeps those from being stopped.
    CarSounds& cs = myCarControl->carSounds;
    // The car's own loops give way to the set's.
    for (km::AudioSource* s : {cs.IdleEngine.get(), cs.LowEngine.get(), cs.HighEngine.get()})
        if (s && s != Idle.get() && s != Low.get() && s != High.get()) s->Stop();
    cs.IdleEngine = Idle;
    cs.LowEngine = Low;
    cs.HighEngine = High;
    cs.CrashSound = Crash;
}

void CarSoundSettings::SetupValues() {
    if (!myCarControl) return;
    CarSetting& c = myCarControl->carSetting;
    c.idleRPM = idleRPM;
    c.shiftUpRPM = shiftUpRPM;
    c.shiftDownRPM = shiftDownRPM;
    c.gears = Gears;
    myCarControl->initialPitch = initialPitch;
    myCarControl->ShiftTimeValue = ShiftTimeValue;
    // Adding ControlSFX only where it is absent keeps repeated calls from stacking copies on a
    // source.
    for (km::AudioSource* s : {Idle.get(), Low.get(), High.get(), Gear.get(), Crash.get()})
        if (s && !s->GetComponent<ControlSFX>()) s->gameObject()->AddComponent<ControlSFX>();
}

namespace vehicle {

void BuildSoundSettings(VehicleControl& car, km::Object* root) {
    km::Object* o = km::CreateObject("CarSoundSettings", root);
    auto* set = o->AddComponent<CarSoundSettings>();
    // Set here so that Awake finds the car already known and skips its search through the parents.
    set->myCarControl = &car;
    auto source = [&](const char* name, const char* clip, bool loop, float volume) {
        km::Object* c = km::CreateObject(name, o);
        auto* s = c->AddComponent<km::AudioSource>();
        s->clip = km::AudioClip::Find(clip);
        s->loop = loop;
        s->playOnAwake = loop;
        s->volume = volume;
        if (loop) s->SetParameter("rpm", 900.f);
        return s;
    };
    set->Idle = source("Idle", "synth:engine_idle", true, 1.f);
    set->Low = source("Low", "synth:engine_low", true, 0.5f);
    set->High = source("High", "synth:engine_high", true, 0.f);
    set->Gear = source("Gear", "synth:gear", false, 0.8f);
    set->Crash = source("Crash", "synth:crash", false, 1.f);
    // A small road car: up at 1800 rev/min, down at 900, idling at 800.
    set->idleRPM = 800.f;
    // The gap between the two speeds prevents hunting: at equal road speed, going from ratio 9 to
    // 6 at 1800 drops the engine to 1800 * 6 / 9 = 1200, still above 900.
    set->shiftUpRPM = 1800.f;
    set->shiftDownRPM = 900.f;
}

}  // namespace vehicle

KM_COMPONENT(CarSoundSettings) {
    t.Field("myCarControl", &CarSoundSettings::myCarControl)
        .Field("Idle", &CarSoundSettings::Idle)
        .Field("Low", &CarSoundSettings::Low)
        .Field("High", &CarSoundSettings::High)
        .Field("Gear", &CarSoundSettings::Gear)
        .Field("Crash", &CarSoundSettings::Crash)
        .Field("shiftDownRPM", &CarSoundSettings::shiftDownRPM)
        .Field("shiftUpRPM", &CarSoundSettings::shiftUpRPM)
        .Field("idleRPM", &CarSoundSettings::idleRPM)
        .Field("Gears", &CarSoundSettings::Gears)
        .Field("initialPitch", &CarSoundSettings::initialPitch)
        .Field("ShiftTimeValue", &CarSoundSettings::ShiftTimeValue);
    // The two halves of the setup are private, so outside callers get sources and values together,
    // in that order.
    t.Method("SetupASandParams", &CarSoundSettings::SetupASandParams);
}
