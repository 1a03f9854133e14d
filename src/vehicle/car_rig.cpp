#include "vehicle/car_rig.hpp"

#include <cmath>
#include <random>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/render/material.hpp"
#include "platform/render/particle_system.hpp"
#include "platform/render/render_components.hpp"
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

std::shared_ptr<km::Material> Glow(km::Color c, float strength) {
    auto m = km::Material::Create("Standard");
    m->SetColor(c);
    m->SetColor("_EmissionColor", km::Color{c.r * strength, c.g * strength, c.b * strength, 1.f});
    return m;
}

// A lamp's lit lens: a small emissive block, seen only while its light object is shown.
km::Object* Lens(km::Object* parent, std::string name, glm::vec3 pos, glm::vec3 size, const std::shared_ptr<km::Material>& m) {
    km::Object* o = Child(parent, std::move(name), pos);
    o->transform().SetLocalScale(size);
    o->AddComponent<km::MeshFilter>()->meshName = "Cube";
    auto* r = o->AddComponent<km::MeshRenderer>();
    r->SetMaterial(m);
    r->castShadows = false;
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

// A pair of headlamps aimed down the road: `pitch` degrees below level.
km::Object* Headlamps(km::Object* lights, std::string name, const world::CarModelSpec& s, float range, float angle,
                      float intensity, float pitch) {
    km::Object* set = Child(lights, std::move(name));
    const float y = s.wheelRadius + 0.35f, z = s.bodySize.z * 0.5f;
    static const auto lens = Glow({1.f, 0.97f, 0.85f, 1.f}, 3.f);
    for (int side = -1; side <= 1; side += 2) {
        km::Object* h = Child(set, side < 0 ? "Headlight_L" : "Headlight_R", {side * s.bodySize.x * 0.33f, y, z + 0.02f});
        h->transform().SetLocalEulerAngles({pitch, 0.f, 0.f});
        AddLight(h, km::LightType::Spot, {1.f, 0.96f, 0.85f, 1.f}, intensity, range, angle);
        Lens(h, "Lens", {0, 0, 0}, {0.28f, 0.12f, 0.04f}, lens);
    }
    return set;
}

// Rear and side lamps of one kind: lens blocks at the given corners, one light for the group.
km::Object* Lamps(km::Object* lights, std::string name, const std::vector<glm::vec3>& at, glm::vec3 size, km::Color c,
                  float glow, float lightRange) {
    km::Object* set = Child(lights, std::move(name));
    auto m = Glow(c, glow);
    for (size_t i = 0; i < at.size(); ++i) Lens(set, "Lens" + std::to_string(i), at[i], size, m);
    if (lightRange > 0.f) {
        glm::vec3 mid{0.f};
        for (auto& p : at) mid += p;
        km::Object* l = Child(set, "Light", mid / static_cast<float>(at.size()) + glm::vec3(0, 0, -0.3f));
        AddLight(l, km::LightType::Point, c, 1.f, lightRange);
    }
    return set;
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

// Tyre noises of the surfaces: a squeal for sliding on tarmac, a hiss for rolling on it, a
// rumble for loose ground. Made once, one second each, looping without a seam.
std::shared_ptr<km::AudioClip> TyreClip(const char* name, float tone, float noise, float lowpass) {
    static std::map<std::string, std::shared_ptr<km::AudioClip>> made;
    auto& c = made[name];
    if (c) return c;
    const int rate = 48000;
    std::vector<float> pcm(rate);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    float lp = 0.f;
    for (int i = 0; i < rate; ++i) {
        lp += lowpass * (u(rng) - lp);
        const float t = static_cast<float>(i) / rate;
        const float wobble = 1.f + 0.03f * std::sin(2.f * 3.14159265f * 6.f * t);
        pcm[i] = 0.5f * (noise * lp + tone * std::sin(2.f * 3.14159265f * std::round(900.f * wobble) * t));
    }
    c = km::AudioClip::Create(std::string("vehicle:") + name, 1, rate, std::move(pcm));
    return c;
}

void Surfaces(CarSetting& s) {
    auto squeal = TyreClip("tyre_squeal", 0.6f, 0.4f, 0.5f);
    auto hiss = TyreClip("tyre_road", 0.f, 0.5f, 0.15f);
    auto rumble = TyreClip("tyre_gravel", 0.f, 0.9f, 0.05f);
    s.hitGround = {
        {"street", false, squeal, hiss, {0.75f, 0.75f, 0.75f, 0.6f}},
        {"Untagged", false, squeal, hiss, {0.75f, 0.75f, 0.75f, 0.6f}},
        {"grass", true, rumble, rumble, {0.45f, 0.55f, 0.3f, 0.7f}},
        {"dirt", true, rumble, rumble, {0.6f, 0.5f, 0.35f, 0.7f}},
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
    box->size = {s.bodySize.x, s.bodySize.y - floor, s.bodySize.z};
    box->center = {0.f, floor + box->size.y * 0.5f, 0.f};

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
    km::Object* lights = Child(root, "Lights");
    const float y = s.wheelRadius + 0.4f, zb = -s.bodySize.z * 0.5f - 0.02f, zf = s.bodySize.z * 0.5f + 0.02f;
    const float xo = s.bodySize.x * 0.38f;
    car.headLights = {Headlamps(lights, "Headlights", s, 70.f, 40.f, 2.5f, 3.f)};
    car.dipperLights = {Headlamps(lights, "dipper headlights", s, 30.f, 70.f, 1.6f, 8.f)};
    car.brakeLightsObj = {Lamps(lights, "Tail_Lights", {{-xo, y, zb}, {xo, y, zb}}, {0.3f, 0.12f, 0.04f},
                                {1.f, 0.05f, 0.03f, 1.f}, 2.5f, 4.f)};
    car.reverseLights = {Lamps(lights, "Reverse_Lights", {{-xo * 0.6f, y - 0.12f, zb}, {xo * 0.6f, y - 0.12f, zb}},
                               {0.12f, 0.08f, 0.04f}, {1.f, 1.f, 1.f, 1.f}, 2.f, 5.f)};
    km::Object* blinkers = Child(lights, "Blinkers");
    const km::Color amber{1.f, 0.55f, 0.05f, 1.f};
    for (int side = -1; side <= 1; side += 2) {
        auto& list = side < 0 ? car.leftBlinker : car.rightBlinker;
        const char* n = side < 0 ? "left" : "right";
        for (int end = 0; end < 2; ++end) {
            const float z = end == 0 ? zf : zb;
            km::Object* b = Lamps(blinkers, std::string("Blinker_") + n + (end == 0 ? "_front" : "_rear"),
                                  {{side * s.bodySize.x * 0.47f, y - 0.05f, z}}, {0.1f, 0.08f, 0.05f}, amber, 3.f, 0.f);
            b->AddComponent<IndicatorFlash>();
            list.push_back(b);
        }
    }
    for (auto* set : {car.headLights[0].get(), car.dipperLights[0].get(), car.brakeLightsObj[0].get(),
                      car.reverseLights[0].get()})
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
