#include "level/car_spawn.hpp"

#include <filesystem>

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/resources.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "world/cars/car_model.hpp"

namespace level_cars {

namespace {
// The plain car: a body on the root, the collider tagged "Car" two levels below it (where the
// rule zones look for the car's root), and the shaped model for the eye.
km::Object* PlainCar(const std::string& carName, km::Transform* parent) {
    auto spec = world::CarModelFor(carName);
    if (!spec) {
        km::Log::Error("level: no model for car '" + carName + "'");
        return nullptr;
    }
    km::Object* root = km::CreateObject(carName, parent ? parent->gameObject() : nullptr);
    auto* rb = root->AddComponent<km::Rigidbody>();
    rb->mass = spec->mass;
    rb->angularDrag = 0.05f;
    km::Object* body = km::CreateObject("Body", root);
    km::Object* hull = km::CreateObject("Collider", body);
    hull->tag = "Car";
    auto* box = hull->AddComponent<km::BoxCollider>();
    box->size = spec->bodySize;
    box->center = glm::vec3(0, spec->bodySize.y * 0.5f, 0);
    world::BuildCarModel(carName, root);
    return root;
}
}  // namespace

km::Object* SpawnCar(const std::string& carName, const std::string& prefabPath, km::Transform* slot, km::Transform* parent) {
    km::Object* car = nullptr;
    const std::string prefab = "prefabs/" + prefabPath + ".prefab.json";
    if (km::Resources::Exists(prefab)) car = km::InstantiatePrefab(prefab, parent);
    if (!car) car = PlainCar(carName, parent);
    if (!car) return nullptr;
    if (slot) car->transform().SetPositionAndRotation(slot->position(), slot->rotation());
    return car;
}

bool PackCarAvailable(const std::string& carName) {
    if (!km::Paths::IsSafeFileName(carName)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(km::Paths::Data(carName), ec) && world::CarModelFor(carName).has_value();
}

}  // namespace level_cars
