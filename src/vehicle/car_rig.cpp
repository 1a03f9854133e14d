#include "vehicle/car_rig.hpp"

#include <cmath>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"
#include "vehicle/car_parts.hpp"
#include "vehicle/drive_input.hpp"
#include "vehicle/vehicle_control.hpp"
#include "world/cars/car_model.hpp"

namespace vehicle {

namespace {

constexpr std::string_view kPrefixes[] = {"CarsPrefab/", "Extra55/"};

km::Object* Child(km::Object* parent, std::string name, glm::vec3 localPos = {0, 0, 0}) {
    km::Object* o = km::CreateObject(std::move(name), parent);
    o->transform().SetLocalPosition(localPos);
    return o;
}

km::Light* AddLight(km::Object* o, km::LightType type, km::Color c, float intensity, float range, float angle = 30.f) {
    auto* l = o->AddComponent<km::Light>();
    l->type = type;
    l->color = c;
    l->intensity = intensity;
    l->range = range;
    l->spotAngle = angle;
    return l;
}

km::AudioSource* Source(km::Object* parent, std::string name, std::string_view clip, bool loop, float volume) {
    km::Object* o = Child(parent, std::move(name));
    auto* s = o->AddComponent<km::AudioSource>();
    s->clip = km::AudioClip::Find(clip);
    s->loop = loop;
    s->playOnAwake = loop;
    s->volume = volume;
    return s;
}

// Tyre noises of the surfaces: a squeal for sliding on tarmac, a roar for rolling on it, a
// crunch for loose ground. The roads, kerbs and pavements of every town, the car park and the
// tunnel are one collider tagged "Street"; the test track's is "street".
void Surfaces(CarSetting& s) {
    auto squeal = km::AudioClip::Find("synth:skid");
    auto hiss = km::AudioClip::Find("synth:roll");
    auto rumble = km::AudioClip::Find("synth:gravel");
    s.hitGround = {
        {"street", false, squeal, hiss, {0.75f, 0.75f, 0.75f, 0.6f}},
        {"Untagged", false, squeal, hiss, {0.75f, 0.75f, 0.75f, 0.6f}},
        {"grass", true, rumble, rumble, {0.45f, 0.55f, 0.3f, 0.7f}},
        {"dirt", true, rumble, rumble, {0.6f, 0.5f, 0.35f, 0.7f}},
        {"Street", false, squeal, hiss, {0.75f, 0.75f, 0.75f, 0.6f}},
    };
}

// The wheel effect template: smoke or dust, hidden; the car copies it per wheel.
km::Object* WheelEffect(km::Object* root) {
    km::Object* o = Child(root, "WheelEffect");
    auto* ps = o->AddComponent<km::ParticleSystem>();
    ps->playOnAwake = true;
    ps->looping = true;
    ps->rateOverTime = 0.f;
    ps->startLifetime = {0.6f, 1.2f};
    ps->startSpeed = {0.3f, 1.0f};
    ps->startSize = {0.3f, 0.7f};
    ps->maxParticles = 60;
    ps->simulationSpace = km::ParticleSimulationSpace::World;
    o->SetActive(false);
    return o;
}

}  // namespace

bool IsValidCarName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.find("..") != std::string_view::npos) return false;
    for (unsigned char ch : name)
        if (!std::isalnum(ch) && ch != '_' && ch != '-' && ch != '.' && ch != ' ') return false;
    return true;
}

std::string CarNameOfPrefab(std::string_view path) {
    for (auto p : kPrefixes)
        if (path.substr(0, p.size()) == p) return std::string(path.substr(p.size()));
    return std::string(path);
}

km::Object* SpawnCar(std::string_view nameOrPrefabPath, const glm::vec3& position, const glm::quat& rotation,
                     km::Transform* parent) {
    const std::string name = CarNameOfPrefab(nameOrPrefabPath);
    if (!IsValidCarName(name)) {
        km::Log::Error("car rig: refused car name '" + name + "'");
        return nullptr;
    }
    const std::optional<world::CarModelSpec> spec = world::CarModelFor(name);
    if (!spec) {
        km::Log::Error("car rig: no model for '" + name + "'");
        return nullptr;
    }
    const world::CarModelSpec& s = *spec;
    km::Object* root = km::CreateObject(name + "(Clone)", parent ? parent->gameObject() : nullptr);
    root->SetActive(false);   // every part in place before anything wakes
    root->transform().SetPositionAndRotation(position, rotation);

    auto* body = root->AddComponent<km::Rigidbody>();
    body->mass = s.mass;
    body->drag = 0.f;
    body->angularDrag = 0.05f;

    world::BuildCarModel(name, root);

    // The body's collider, two levels below the root, where rule zones and parking corners look.
    km::Object* shell = Child(Child(root, "Colliders"), "Body");
    shell->tag = "Car";
    auto* box = shell->AddComponent<km::BoxCollider>();
    const float floor = s.wheelRadius * 0.75f;
    box->SetSize({s.bodySize.x, s.bodySize.y - floor, s.bodySize.z});
    box->SetCenter({0.f, floor + box->size().y * 0.5f, 0.f});

    auto* car = root->AddComponent<MyCarControl>();
    // The models name their wheels in full; the short names are the plain stand-in's.
    const char* wheelNames[4] = {"FrontRight", "FrontLeft", "BackRight", "BackLeft"};
    const char* shortNames[4] = {"FR", "FL", "RR", "RL"};
    km::Ref<km::Object>* slots[4] = {&car->carWheels.wheels.frontRight, &car->carWheels.wheels.frontLeft,
                                     &car->carWheels.wheels.backRight, &car->carWheels.wheels.backLeft};
    const int specIndex[4] = {world::FR, world::FL, world::RR, world::RL};
    km::Object* wheelsRoot = FindChildDeep(root, "Wheels");
    if (!wheelsRoot) wheelsRoot = Child(root, "Wheels");
    for (int i = 0; i < 4; ++i) {
        km::Object* w = FindChildDeep(wheelsRoot, wheelNames[i]);
        if (!w) w = FindChildDeep(wheelsRoot, shortNames[i]);
        if (!w) w = Child(wheelsRoot, wheelNames[i], s.wheelPositions[specIndex[i]]);
        *slots[i] = w;
    }
    car->carWheels.setting.Radius = s.wheelRadius;
    // A small road car drives its front wheels.
    car->carWheels.wheels.backWheelDrive = false;
    // The centre of mass sits 0.8 m below the wheels' suspension tops: low, so the car corners
    // flat and never rolls over, whatever its body shape.
    car->carSetting.shiftCentre = {0.f, s.wheelPositions[0].y - 0.8f, s.centreOfMass.z};
    Surfaces(car->carSetting);
    car->carParticles.brakeParticlePerfab = WheelEffect(root);

    BuildLights(*car, root, s);
    BuildEngineSounds(*car, root);
    root->AddComponent<DriveInput>();
    BuildCarParts(*car, root, s);

    root->SetActive(true);
    return root;
}

void BuildLights(VehicleControl& car, km::Object* root, const world::CarModelSpec& s) {
    // The model carries its lamps under "Body": glow meshes shaped to the body, hidden until lit.
    // The car switches those; only the light that the glow alone cannot give is added here. A
    // model without a lamp gets an empty stand-in so every light path stays valid.
    km::Object* body = FindChildDeep(root, "Body");
    km::Object* spare = nullptr;
    auto lamp = [&](km::Object* under, const char* name) {
        return ModelPart(under, name, s.name, [&] { return spare ? spare : spare = Child(root, "Lights"); });
    };
    // Beams: the full beam reaches far and narrow, the dipped beam near and wide.
    auto aim = [](km::Object* set, float range, float angle, float intensity) {
        for (auto* l : set->GetComponentsInChildren<km::Light>(true)) {
            l->range = range;
            l->spotAngle = angle;
            l->intensity = intensity;
        }
    };
    km::Object* full = lamp(body, "Headlights");
    km::Object* dipped = lamp(body, "dipper headlights");
    aim(full, 70.f, 40.f, 2.5f);
    aim(dipped, 30.f, 70.f, 1.6f);
    car.headLights = {full};
    car.dipperLights = {dipped};

    // Tail and reverse lamps throw a little light on the ground behind the car.
    auto glowLight = [&](km::Object* set, km::Color c, float range) {
        const glm::vec3 mid = (s.tailLightPositions[0] + s.tailLightPositions[1]) * 0.5f;
        km::Object* l = Child(set, "Light", mid + glm::vec3(0, 0, -0.3f));
        AddLight(l, km::LightType::Point, c, 1.f, range);
    };
    km::Object* tail = lamp(body, "Tail_Lights");
    km::Object* reverse = lamp(body, "Reverse_Lights");
    glowLight(tail, {1.f, 0.05f, 0.03f, 1.f}, 4.f);
    glowLight(reverse, {1.f, 1.f, 1.f, 1.f}, 5.f);
    car.brakeLightsObj = {tail};
    car.reverseLights = {reverse};

    // Each side's indicator blinks by itself while it is shown.
    km::Object* blinkers = lamp(body, "Blinkers");
    car.leftBlinker = {lamp(blinkers, "Blinker_left")};
    car.rightBlinker = {lamp(blinkers, "Blinker_right")};
    for (auto* set : {full, dipped, tail, reverse, car.leftBlinker[0].get(), car.rightBlinker[0].get()})
        set->SetActive(false);
}

void BuildEngineSounds(VehicleControl& car, km::Object* root) {
    km::Object* sounds = Child(root, "Sounds");
    car.carSounds.IdleEngine = Source(sounds, "IdleEngine", "synth:engine_idle", true, 1.f);
    car.carSounds.LowEngine = Source(sounds, "LowEngine", "synth:engine_low", true, 0.5f);
    car.carSounds.HighEngine = Source(sounds, "HighEngine", "synth:engine_high", true, 0.f);
    car.carSounds.switchGear = Source(sounds, "switchGear", "synth:gear", false, 0.8f);
    car.carSounds.CrashSound = Source(sounds, "CrashSound", "synth:crash", false, 1.f);
    for (auto* s : {car.carSounds.IdleEngine.get(), car.carSounds.LowEngine.get(), car.carSounds.HighEngine.get()})
        s->SetParameter("rpm", 900.f);
}

}  // namespace vehicle
