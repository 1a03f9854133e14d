#include "level/car_spawn.hpp"

#include <filesystem>

#include "platform/core/object.hpp"
#include "platform/core/paths.hpp"
#include "vehicle/car_rig.hpp"
#include "world/cars/car_model.hpp"

namespace level_cars {

km::Object* SpawnCar(const std::string& prefabPath, km::Transform* slot, km::Transform* parent) {
    const glm::vec3 at = slot ? slot->position() : glm::vec3(0);
    const glm::quat facing = slot ? slot->rotation() : glm::quat(1, 0, 0, 0);
    return vehicle::SpawnCar(prefabPath, at, facing, parent);
}

bool PackCarAvailable(const std::string& carName) {
    if (!km::Paths::IsSafeFileName(carName)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(km::Paths::Data(carName), ec) && world::CarModelFor(carName).has_value();
}

}  // namespace level_cars
