#include "world/cars/car_model.hpp"

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/render/render_components.hpp"

namespace world {

// A plain body and four wheels until the shaped models are in.
std::optional<CarModelSpec> CarModelFor(std::string_view carName) {
    if (carName.empty()) return std::nullopt;
    CarModelSpec s;
    s.name = std::string(carName);
    return s;
}

bool BuildCarModel(std::string_view carName, km::Object* root) {
    auto spec = CarModelFor(carName);
    if (!spec || !root) {
        km::Log::Warning("car model: no model for '" + std::string(carName) + "'");
        return false;
    }
    auto* body = km::CreateObject("Body", root);
    body->transform().SetLocalPosition({0.f, spec->wheelRadius + spec->bodySize.y * 0.3f, 0.f});
    body->transform().SetLocalScale({spec->bodySize.x, spec->bodySize.y * 0.6f, spec->bodySize.z});
    body->AddComponent<km::MeshFilter>()->meshName = "Cube";
    body->AddComponent<km::MeshRenderer>();
    auto* wheels = km::CreateObject("Wheels", root);
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        auto* w = km::CreateObject(names[i], wheels);
        w->transform().SetLocalPosition(spec->wheelPositions[i]);
        w->transform().SetLocalScale({spec->wheelWidth, spec->wheelRadius * 2, spec->wheelRadius * 2});
        w->AddComponent<km::MeshFilter>()->meshName = "Cylinder";
        w->AddComponent<km::MeshRenderer>();
    }
    return true;
}

}  // namespace world
