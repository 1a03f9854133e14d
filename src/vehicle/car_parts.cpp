#include "vehicle/car_parts.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/render/render_components.hpp"
#include "engine/core/log.hpp"
#include "vehicle/car_sounds.hpp"
#include "vehicle/car_sound_settings.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/driver_walk.hpp"
#include "vehicle/vehicle_control.hpp"

namespace vehicle {

km::Object* FindChildDeep(km::Object* o, std::string_view name) {
    for (km::Transform* c : o->transform().children()) {
        if (c->gameObject()->name == name) return c->gameObject();
        if (km::Object* f = FindChildDeep(c->gameObject(), name)) return f;
    }
    return nullptr;
}

km::Object* ModelPart(km::Object* under, std::string_view name, std::string_view carName,
                      const std::function<km::Object*()>& standInParent) {
    if (km::Object* o = under ? FindChildDeep(under, name) : nullptr) return o;
    km::Log::Warning("car model '" + std::string(carName) + "' has no '" + std::string(name) + "'");
    return km::CreateObject(std::string(name), standInParent());
}

void BuildCarParts(VehicleControl& car, km::Object* root, const world::CarModelSpec& s) {
    auto* model = root->AddComponent<Cars>();
    model->carName = s.name;
    if (km::Object* body = FindChildDeep(root, "Body")) model->body = body->GetComponentInChildren<km::MeshRenderer>(true);
    if (km::Object* l = FindChildDeep(root, "Door_Left")) model->leftDoor = l->GetComponentInChildren<km::MeshRenderer>(true);
    if (km::Object* r = FindChildDeep(root, "Door_Right")) model->rightDoor = r->GetComponentInChildren<km::MeshRenderer>(true);
    if (model->body) model->myMaterials = model->body->sharedMaterials;
    if (km::Object* d = FindChildDeep(root, "Driver")) model->character = d;

    // The model's cockpit, shown only in the interior and bonnet views, with its wheel and the
    // needles of its gauges; its camera points are measured per car.
    auto Need = [&](km::Object* parent, const char* name) {
        return ModelPart(parent, name, s.name, [parent] { return parent; });
    };
    model->interior = Need(root, "Interior");
    model->steeringWheel = Need(model->interior.get(), "SteeringWheel");
    model->speedometer = Need(model->interior.get(), "Speedometer");
    model->tacometer = Need(model->interior.get(), "Tachometer");
    km::Object* points = Need(root, "CameraPoints");
    model->interiorPoint = Need(points, "InteriorPoint");
    model->interiorPoint2 = Need(points, "BonnetPoint");
    model->cameraLookAt = Need(points, "CameraLookAt");

    // Lamp glows sit on the body's outside; with the body hidden in the cockpit views they would
    // float in front of the driver. Their objects are switched by the light code, so only their
    // drawing is held back.
    if (model->body)
        for (const char* lampName : {"Headlights", "dipper headlights", "Tail_Lights", "Reverse_Lights", "Blinkers"})
            if (km::Object* lampSet = FindChildDeep(model->body->gameObject(), lampName))
                for (auto* r : lampSet->GetComponentsInChildren<km::MeshRenderer>(true))
                    model->glowsHiddenInCockpit.push_back(r);

    // The walk's entry point stands out from the driver's door by the figures' walk to it
    // (assets/anim/WalkFigure.controller.json walks 2.4 m), the door a step off the body's side.
    auto* walk = root->AddComponent<VehicleCharacterSettings>();
    walk->distanceToDoor = 2.4f;
    walk->initialPos = {s.bodySize.x * 0.5f + 0.3f + walk->distanceToDoor, 1.f, -0.2f};

    BuildSoundSettings(car, root);
    const glm::vec3 door(-walk->initialPos.x + walk->distanceToDoor, 0.8f, walk->initialPos.z);
    BuildCarSounds(root, door, model, s.name.find("Police") != std::string::npos);
}

}  // namespace vehicle
