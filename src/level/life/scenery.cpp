/*
 * Small scene behaviours: pulling particles to a point, scrolling textures, spinning props, facing
 * the camera, swapping materials, and switching objects on or off by game mode or player contact.
 * The registration blocks at the top bind fields and one method to name strings; the classes then
 * work on their own through engine callbacks. Most share no state with each other, but some reach
 * outside their object: one overrides the global shader detail limit until it is destroyed, and
 * another changes a traffic spawner's range.
 */
#include "level/life/scenery.hpp"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "level/game_manager.hpp"
#include "level/life/life_common.hpp"
#include "level/life/traffic.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(ParticleAttractor) {
    t.Field("systems", &ParticleAttractor::systems);
    t.Field("radius", &ParticleAttractor::radius);
    t.Field("power", &ParticleAttractor::power);
    t.Field("maxPower", &ParticleAttractor::maxPower);
    t.Field("speed", &ParticleAttractor::speed);
}
KM_COMPONENT(AnimatedTextures) {
    t.Field("uvAnimationSpeedX", &AnimatedTextures::uvAnimationSpeedX);
    t.Field("uvAnimationSpeedY", &AnimatedTextures::uvAnimationSpeedY);
}
KM_COMPONENT(AxisRotator) {
    t.Field("Axis", &AxisRotator::Axis);
    t.Field("smooth", &AxisRotator::smooth);
}
KM_COMPONENT(RotateObject) { t.Field("spinSpeed", &RotateObject::spinSpeed); }
KM_COMPONENT(TowardsCam) {}
KM_COMPONENT(MaterialHack) { t.Field("m", &MaterialHack::m); }
KM_COMPONENT(PlayAnim) {
    t.Field("isCheckpoint", &PlayAnim::isCheckpoint);
    t.Field("isParkticket", &PlayAnim::isParkticket);
}
KM_COMPONENT(DisableOnTOuch) {}
KM_COMPONENT(DisableGameobject) { t.Method("DisableObject", &DisableGameobject::DisableObject); }
KM_COMPONENT(DisableCaliberInGame) { t.Field("CaliberObject", &DisableCaliberInGame::CaliberObject); }
KM_COMPONENT(SelectiveEnablePlayerSystem) {
    t.Field("mainCamera", &SelectiveEnablePlayerSystem::mainCamera);
    t.Field("playerSystem", &SelectiveEnablePlayerSystem::playerSystem);
}
KM_COMPONENT(freeDriveRoadsignsDisable) {}
KM_COMPONENT(FreedriveCones) {}
KM_COMPONENT(ShaderLodLevel) {}
KM_COMPONENT(SkidSign) {}
KM_COMPONENT(DynamicRange) { t.Field("tst", &DynamicRange::tst); }
KM_COMPONENT(ForkliftBehaviour) {}
KM_COMPONENT(ObstacleHider) {}
KM_COMPONENT(AutoDestruct) {}
KM_COMPONENT(Caltime) {
    t.Field("distance", &Caltime::distance);
    t.Field("speed", &Caltime::speed);
}

void ParticleAttractor::Update() {
    const float dt = km::Time::deltaTime();
    for (auto& s : systems)
        if (s) Attract(*s, dt);
}

// Blends each particle's velocity towards a velocity of `speed` aimed at this object, editing the
// live particles in place. It sets no positions itself.
void ParticleAttractor::Attract(km::ParticleSystem& system, float dt) const {
    const glm::vec3 here = transform().position();
    for (km::Particle& p : system.particles()) {
        const glm::vec3 to = here - p.position;
        const float d = glm::length(to);
        // A particle exactly at the centre has no direction, so a zero vector stands in for a
        // division by zero.
        const glm::vec3 u = d > 0.f ? to / d : glm::vec3(0.f);
        // The pull fades linearly with distance. With power equal to maxPower, radius 100, d 50
        // and dt 0.02, t is 0.01, so the velocity closes 1% of the gap this frame. Past the radius
        // the value turns negative and the clamp makes it 0, leaving the particle alone.
        const float t = std::clamp(power * (1.f - d / radius) / maxPower * dt, 0.f, 1.f);
        p.velocity += (u * speed - p.velocity) * t;
        // The 20-unit limit is fixed and does not scale with `radius`, so particles this close end
        // even when the radius is smaller.
        if (glm::length(here - p.position) < 20.f) p.remainingLifetime = 0.f;
    }
}

void AnimatedTextures::Update() {
    auto* r = GetComponent<km::MeshRenderer>();
    if (!r || r->sharedMaterials.empty()) return;
    const float t = static_cast<float>(km::Time::time());
    // The offset comes from total time, not from a running sum, so objects with equal speeds
    // scroll in step: 0.5 at 10 s gives 5.
    r->material()->SetTextureOffset("_MainTex", {uvAnimationSpeedX * t, uvAnimationSpeedY * t});
}

void AxisRotator::Update() { transform().Rotate(Axis * km::Time::deltaTime() * smooth); }

void RotateObject::Update() { transform().Rotate({0.f, 0.f, km::Time::deltaTime() * static_cast<float>(spinSpeed)}); }

void TowardsCam::Update() {
    km::Camera* cam = km::Camera::main();
    if (!cam) return;
    const glm::vec3 to = cam->transform().position() - transform().position();
    // With the camera practically on top of the object there is no direction to look in, so the
    // rotation stays as it is.
    if (glm::length(to) < 1e-4f) return;
    // LookAt writes straight to the transform, so the old rotation is saved, the target read back,
    // and the old one restored as the start of the blend.
    const glm::quat was = transform().rotation();
    transform().LookAt(cam->transform().position());
    const glm::quat look = transform().rotation();
    transform().SetRotation(was);
    // Any frame of 2 ms or longer reaches 1 and snaps fully to the camera; at 60 frames per second
    // the raw value is about 8.3.
    const float f = std::clamp(km::Time::deltaTime() * 500.f, 0.f, 1.f);
    transform().SetRotation(glm::slerp(transform().rotation(), look, f));
    glm::vec3 e = transform().localEulerAngles();
    // Dropping the local x angle keeps the object from tilting up or down after the camera.
    e.x = 0.f;
    transform().SetLocalEulerAngles(e);
}

void TowardsCam::OnTriggerExit(km::Collider& other) {
    if (!life::IsPlayerCar(other) || transform().childCount() == 0) return;
    transform().GetChild(0)->gameObject()->SetActive(true);
}

// The two parts are handled independently: a missing projector only logs, and the mesh renderer is
// still tried. A null `m` leaves the renderer's material unchanged.
void MaterialHack::Start() {
    if (auto* projector = GetComponent<km::Projector>()) projector->material = m;
    else km::Log::Warning("No projector found. Error: the object " + gameObject()->name + " has no projector");
    auto* r = GetComponent<km::MeshRenderer>();
    if (!r) {
        km::Log::Warning("No mesh renderer found. Error: the object " + gameObject()->name + " has no mesh renderer");
        return;
    }
    if (m) r->SetMaterial(m);
}

void PlayAnim::Start() {
    auto* a = GetComponent<km::Animator>();
    if (!a) return;
    a->SetEnabled(true);
    // The checkpoint clip wins when both flags are set; with neither, the animator is enabled but
    // no clip is chosen here.
    if (isCheckpoint) a->Play("CheckPoint_Rotation");
    else if (isParkticket) a->Play("GatePass_Rotation");
}

void DisableOnTOuch::OnTriggerEnter(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    // Hides only the mesh; the object itself stays active.
    if (auto* r = GetComponent<km::MeshRenderer>()) r->SetEnabled(false);
}

void DisableGameobject::DisableObject() { gameObject()->SetActive(false); }

void DisableCaliberInGame::OnEnable() {
    if (!CaliberObject) return;
    // The garage screen is its own scene; the car shown there keeps its calipers.
    CaliberObject->SetActive(life::SceneLoaded("Garage"));
}

// Free drive leaves both objects as the scene set them. Weather mode turns the camera on except at
// level 50, where it goes off, and never touches the player system. Other modes turn both on.
void SelectiveEnablePlayerSystem::Start() {
    const std::string mode = life::Mode();
    if (mode == "FreeDrive") return;
    if (mainCamera) mainCamera->SetActive(!(mode == "Weather" && life::LevelNumber() == 50));
    if (mode != "Weather" && playerSystem) playerSystem->SetActive(true);
}

void freeDriveRoadsignsDisable::Start() {
    // Without a game manager the object stays visible.
    if (GameManager::gameManager && GameManager::gameManager->isFreeMode) gameObject()->SetActive(false);
}

void FreedriveCones::Start() {
    if (life::Mode() == "FreeDrive") gameObject()->SetActive(false);
}

void ShaderLodLevel::Start() {
    // Saves the limit on the first run only, so a repeated Start cannot record 249 as the value to
    // restore.
    if (!set_) was_ = km::RenderSettings::globalMaximumLOD;
    set_ = true;
    km::RenderSettings::globalMaximumLOD = 249;
}

void ShaderLodLevel::OnDestroy() {
    // If Start never ran, `was_` holds nothing saved, so the global limit is left alone.
    if (set_) km::RenderSettings::globalMaximumLOD = was_;
}

void SkidSign::Start() { gameObject()->tag = "skid"; }

void DynamicRange::Start() {
    // A spawner assigned beforehand is kept; otherwise the one on this object is used.
    if (!tst) tst = GetComponent<TrafficSpawner>();
}

void DynamicRange::Update() {
    if (!life::Developer() || !tst) return;
    if (km::Input::GetKeyDown(km::KeyCode::W)) tst->maxSpawnDistance = 180.f;
    // Tested after W, so pressing both in one frame ends at 80.
    if (km::Input::GetKeyDown(km::KeyCode::S)) tst->maxSpawnDistance = 80.f;
}

void Caltime::Start() {
    // The check avoids dividing by zero; a distance of 1000 at speed 20 logs an ideal time of 50.
    if (speed > 0.f) VrelGameConstants::DebugLog("ideal time " + std::to_string(distance / speed));
}
