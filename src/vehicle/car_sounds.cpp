/*
 * Gives a car its door sounds, a siren for police cars and weather beds, each on a named child of
 * the car's root. PlayDoor and AddRainSounds find these children again by path, so the names used
 * in building and in lookup must agree.
 */
#include "vehicle/car_sounds.hpp"

#include "engine/audio/audio_clip.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "world/scenes/ambience.hpp"

void CarDoorSound::Awake() {
    if (!source) source = GetComponent<km::AudioSource>();
}

void CarDoorSound::DoorOpen() {
    // A disabled source or an inactive door object makes the call do nothing.
    if (source && source->isActiveAndEnabled()) source->PlayOneShot(km::AudioClip::Find("synth:door_open"));
}

void CarDoorSound::DoorClose() {
    if (source && source->isActiveAndEnabled()) source->PlayOneShot(km::AudioClip::Find("synth:door_close"));
}

KM_COMPONENT(CarDoorSound) {
    t.Field("source", &CarDoorSound::source);
    t.Method("DoorOpen", &CarDoorSound::DoorOpen);
    t.Method("DoorClose", &CarDoorSound::DoorClose);
}

namespace vehicle {

void BuildCarSounds(km::Object* root, const glm::vec3& driverDoor, Cars* model, bool police) {
    km::Object* door = km::CreateObject("DoorSound", root);
    door->transform().SetLocalPosition(driverDoor);
    auto* src = door->AddComponent<km::AudioSource>();
    src->playOnAwake = false;
    src->clip = km::AudioClip::Find("synth:door_close");   // the one-shots name their own clips
    src->spatialBlend = 1.f;
    src->minDistance = 2.f;
    src->maxDistance = 40.f;
    src->outputAudioMixerGroup = InGameEffectsGroup();
    door->AddComponent<CarDoorSound>()->source = src;
    // The door sound above is made for every car; the siren also needs a model to hold its
    // reference.
    if (!police || !model) return;
    km::Object* siren = km::CreateObject("PoliceSiren", root);
    auto* wail = siren->AddComponent<km::AudioSource>();
    wail->clip = km::AudioClip::Find("synth:siren");
    wail->loop = true;
    // The siren stays silent until something plays it through the model's PoliceSiren.
    wail->playOnAwake = false;
    wail->outputAudioMixerGroup = InGameEffectsGroup();
    model->PoliceSiren = wail;
}

void PlayDoor(km::Object* carRoot, bool open) {
    if (!carRoot) return;
    km::Object* o = km::FindObject(carRoot->path() + "/DoorSound");
    // A car without the child or its component simply makes no door sound.
    if (auto* door = o ? o->GetComponent<CarDoorSound>() : nullptr) open ? door->DoorOpen() : door->DoorClose();
}

void AddRainSounds(km::Object* car) {
    // RainSound stands for both beds, so a repeated call adds neither a second time.
    if (!car || km::FindObject(car->path() + "/RainSound")) return;
    world::PlaceBed(car, "RainSound", "synth:rain", 0.7f);
    world::PlaceBed(car, "WindSound", "synth:wind", 0.4f);
}

}  // namespace vehicle
