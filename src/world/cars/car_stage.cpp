/*
 * Fills a scene with what a car needs to be looked at: BuildStage adds the light and ground,
 * PlaceCar a model under its own root, and StageCamera a view of a chosen point. The three share
 * no state, so their order is free.
 */
#include "world/cars/car_stage.hpp"

#include <cmath>
#include <string>

#include "engine/core/object.hpp"
#include "engine/render/render_components.hpp"
#include "world/cars/car_model.hpp"

namespace world {

void BuildStage(float groundSize) {
    auto* sun = km::CreateObject("Sun");
    sun->transform().SetEulerAngles({48.f, -35.f, 0.f});
    auto* l = sun->AddComponent<km::Light>();
    l->type = km::LightType::Directional;
    l->intensity = 1.1f;
    l->color = {1.f, 0.97f, 0.92f, 1};
    l->shadows = km::LightShadows::Hard;
    if (groundSize > 0.f) {
        auto* g = km::CreateObject("Ground");
        // The division takes the plane mesh as 10 m across: 50 m of ground gives a scale of 5.
        g->transform().SetLocalScale(glm::vec3(groundSize / 10.f, 1.f, groundSize / 10.f));
        g->AddComponent<km::MeshFilter>()->meshName = "Plane";
        auto m = km::Material::Create();
        m->name = "StageGround";
        m->SetColor({0.42f, 0.43f, 0.45f, 1});
        m->SetFloat("_Glossiness", 0.15f);
        g->AddComponent<km::MeshRenderer>()->SetMaterial(m);
    }
}

km::Object* PlaceCar(std::string_view name, const glm::vec3& pos, float yaw) {
    auto* root = km::CreateObject(std::string(name));
    root->transform().SetPosition(pos);
    root->transform().SetEulerAngles({0.f, yaw, 0.f});
    if (!BuildCarModel(name, root)) {
        // Without this a failed build would leave an empty root in the scene.
        km::DestroyImmediate(root);
        return nullptr;
    }
    return root;
}

km::Camera* StageCamera(const glm::vec3& target, float azimuth, float elevation, float distance, float fov) {
    auto* o = km::CreateObject("Main Camera");
    o->tag = "MainCamera";
    float az = glm::radians(azimuth), el = glm::radians(elevation);
    // A unit vector, so distance holds at any angle: azimuth 90, elevation 30 and 10 m put the
    // camera 8.66 m along x and 5 m up.
    glm::vec3 dir(std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el));
    o->transform().SetPosition(target + dir * distance);
    o->transform().LookAt(target);
    auto* c = o->AddComponent<km::Camera>();
    c->fieldOfView = fov;
    c->nearClipPlane = 0.1f;
    c->farClipPlane = 500.f;
    return c;
}

}  // namespace world
