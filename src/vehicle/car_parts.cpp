#include "vehicle/car_parts.hpp"

#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/time.hpp"
#include "platform/render/render_components.hpp"
#include "platform/render/material.hpp"
#include "vehicle/car_sound_settings.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/driver_walk.hpp"
#include "vehicle/vehicle_control.hpp"

void IndicatorFlash::Update() {
    phase_ += km::Time::deltaTime();
    if (phase_ >= period) phase_ -= period * static_cast<int>(phase_ / period);
    Apply();
}

void IndicatorFlash::Apply() {
    const bool lit = phase_ < period * 0.5f;
    for (auto* r : gameObject()->GetComponentsInChildren<km::MeshRenderer>(true))
        if (r->enabled() != lit) r->SetEnabled(lit);
}

KM_COMPONENT(IndicatorFlash) { t.Field("period", &IndicatorFlash::period); }

namespace vehicle {

namespace {
km::Object* Part(km::Object* parent, const char* name, glm::vec3 pos, glm::vec3 scale, const char* mesh,
                 const std::shared_ptr<km::Material>& m) {
    km::Object* o = km::CreateObject(name, parent);
    o->transform().SetLocalPosition(pos);
    o->transform().SetLocalScale(scale);
    if (mesh) {
        o->AddComponent<km::MeshFilter>()->meshName = mesh;
        auto* r = o->AddComponent<km::MeshRenderer>();
        r->SetMaterial(m);
    }
    return o;
}

std::shared_ptr<km::Material> Matte(km::Color c, km::Color glow = km::Color::Black()) {
    auto m = km::Material::Create("Standard");
    m->SetColor(c);
    m->SetFloat("_Glossiness", 0.2f);
    if (glow.r + glow.g + glow.b > 0.f) m->SetColor("_EmissionColor", glow);
    return m;
}
}  // namespace

km::Object* FindChildDeep(km::Object* o, std::string_view name) {
    for (km::Transform* c : o->transform().children()) {
        if (c->gameObject()->name == name) return c->gameObject();
        if (km::Object* f = FindChildDeep(c->gameObject(), name)) return f;
    }
    return nullptr;
}

void BuildCarParts(VehicleControl& car, km::Object* root, const world::CarModelSpec& s) {
    auto* model = root->AddComponent<Cars>();
    model->carName = s.name;
    if (km::Object* body = FindChildDeep(root, "Body")) model->body = body->GetComponentInChildren<km::MeshRenderer>(true);
    if (km::Object* l = FindChildDeep(root, "Door_Left")) model->leftDoor = l->GetComponentInChildren<km::MeshRenderer>(true);
    if (km::Object* r = FindChildDeep(root, "Door_Right")) model->rightDoor = r->GetComponentInChildren<km::MeshRenderer>(true);
    if (model->body) model->myMaterials = model->body->sharedMaterials;
    if (km::Object* d = FindChildDeep(root, "Driver")) model->character = d;

    // The cockpit, shown only in the interior and bonnet views: seat height, dashboard, wheel, gauges.
    const float seatY = s.wheelRadius + s.bodySize.y * 0.45f;
    const float dashZ = s.bodySize.z * 0.12f;
    km::Object* interior = km::CreateObject("Interior", root);
    model->interior = interior;
    auto dark = Matte({0.08f, 0.08f, 0.09f, 1.f});
    auto dial = Matte({0.9f, 0.9f, 0.85f, 1.f}, {0.25f, 0.25f, 0.22f, 1.f});
    auto red = Matte({0.9f, 0.1f, 0.05f, 1.f}, {0.6f, 0.05f, 0.f, 1.f});
    Part(interior, "Dashboard", {0.f, seatY - 0.12f, dashZ + 0.3f}, {s.bodySize.x * 0.9f, 0.2f, 0.4f}, "Cube", dark);
    const float driverX = -s.bodySize.x * 0.22f;
    km::Object* wheel = Part(interior, "SteeringWheel", {driverX, seatY + 0.02f, dashZ}, {1, 1, 1}, nullptr, dark);
    wheel->transform().SetLocalEulerAngles({-25.f, 0.f, 0.f});
    km::Object* rim = Part(wheel, "Rim", {0, 0, 0}, {0.38f, 0.02f, 0.38f}, "Cylinder", dark);
    rim->transform().SetLocalEulerAngles({90.f, 0.f, 0.f});
    Part(wheel, "Spoke", {0, 0, 0.01f}, {0.36f, 0.04f, 0.02f}, "Cube", dark);
    model->steeringWheel = wheel;
    auto gauge = [&](const char* name, float dx) {
        km::Object* face = Part(interior, name, {driverX + dx, seatY + 0.02f, dashZ + 0.12f}, {1, 1, 1}, nullptr, dial);
        km::Object* disc = Part(face, "Face", {0, 0, 0}, {0.12f, 0.005f, 0.12f}, "Cylinder", dial);
        disc->transform().SetLocalEulerAngles({90.f, 0.f, 0.f});
        km::Object* needle = Part(face, "Needle", {0, 0, -0.01f}, {1, 1, 1}, nullptr, red);
        Part(needle, "Bar", {0.f, 0.03f, 0.f}, {0.006f, 0.06f, 0.004f}, "Cube", red);
        return needle;
    };
    model->speedometer = gauge("Speedometer", -0.07f);
    model->tacometer = gauge("Tachometer", 0.07f);

    // Camera mounts: the driver's eyes and the bonnet's leading edge, both looking ahead.
    km::Object* eyes = km::CreateObject("InteriorPoint", root);
    eyes->transform().SetLocalPosition({driverX, seatY + 0.5f, -s.bodySize.z * 0.05f});
    model->interiorPoint = eyes;
    km::Object* bonnet = km::CreateObject("BonnetPoint", root);
    bonnet->transform().SetLocalPosition({0.f, s.wheelRadius + s.bodySize.y * 0.62f, s.bodySize.z * 0.2f});
    model->interiorPoint2 = bonnet;
    km::Object* lookAt = km::CreateObject("CameraLookAt", root);
    lookAt->transform().SetLocalPosition({0.f, s.wheelRadius + s.bodySize.y * 0.4f, 0.f});
    model->cameraLookAt = lookAt;

    // The lamps' lenses would float in the cockpit views, where the body is hidden.
    if (km::Object* lights = FindChildDeep(root, "Lights"))
        for (auto* r : lights->GetComponentsInChildren<km::MeshRenderer>(true)) model->ToHide.push_back(r->gameObject());

    // The walk's entry point stands beside the driver's door.
    auto* walk = root->AddComponent<VehicleCharacterSettings>();
    walk->initialPos = {s.bodySize.x * 0.5f + 0.4f, 1.f, -0.2f};
    walk->distanceToDoor = 0.4f;

    BuildSoundSettings(car, root);
}

}  // namespace vehicle
