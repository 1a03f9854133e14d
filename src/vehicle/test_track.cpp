// The proving ground: a flat street with markings, kerbs, a few buildings and street lamps, a
// main camera with the chase camera and the rig's brain, and the current car, started as a level
// would start it. Scripts and pictures of the car use it ("VehicleTestTrack", and
// "VehicleTestTrackNight" at night in the rain); TrackSession stands in for a level controller
// only while no level controller is bound.
#include <string>

#include "engine/audio/audio_source.hpp"
#include "engine/camera/camera_rig.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/car_rig.hpp"
#include "vehicle/car_sound_settings.hpp"
#include "vehicle/my_car_camera.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

// Stands as the level, puts a car on the street and wakes the cameras and sound. It binds itself
// before the car is spawned, so start-up code in the car that asks VehicleLinks for a level can
// find one. The cameras wait for Start, when the car has already been handed to SetMyCar.
// OnDestroy gives up the binding.
class TrackSession : public km::Component, public DrivenLevel {
public:
    bool rain = false;
    std::string car = "Mini_Cooper";

    // Fills in the rain alone; the other facts keep the defaults of LevelFacts. Because rain is
    // read on each call, BuildTrack may set it after the component has been added.
    LevelFacts Facts() const override {
        LevelFacts f;
        f.isRainOn = rain;
        return f;
    }

    void Awake() override {
        if (!VehicleLinks::level) VehicleLinks::level.Bind(*this);
        VrelGameConstants::IsDrivableCar = true;
        // The street's top lies at y = 0, so the car starts 0.2 above it and unrotated. Without an
        // object there is no car to announce, and SetMyCar is skipped.
        km::Object* o = vehicle::SpawnCar(car, {0.f, 0.2f, 0.f}, glm::quat(1, 0, 0, 0));
        if (o) VehicleLinks::SetMyCar(o->GetComponent<VehicleControl>(), o->GetComponent<km::Rigidbody>());
    }
    void Start() override {
        // What the level's intro does when play starts.
        if (CarCameras::instance) CarCameras::instance->StartCam();
        if (MyCarCamera::instance) MyCarCamera::instance->StartActiveCameraNow();
        if (auto* s = km::FindObjectOfType<CarSoundSettings>(true)) s->SetupASandParams();
    }
    void OnDestroy() override { VehicleLinks::level.Unbind(*this); }
};

KM_COMPONENT(TrackSession) { t.Field("rain", &TrackSession::rain).Field("car", &TrackSession::car); }

namespace {

// Emission is set only when glow has some colour in it, so with the default black the material
// keeps its own emission setting.
std::shared_ptr<km::Material> Paint(km::Color c, float gloss = 0.2f, km::Color glow = km::Color::Black()) {
    auto m = km::Material::Create("Standard");
    m->SetColor(c);
    m->SetFloat("_Glossiness", gloss);
    if (glow.r + glow.g + glow.b > 0.f) m->SetColor("_EmissionColor", glow);
    return m;
}

// Makes a scaled cube with pos at its centre: the street at y = -0.5 with height 1 has its top at
// 0. Pass solid = false for paint and lamp heads, which then get no collider for wheels to meet.
km::Object* Block(const char* name, glm::vec3 pos, glm::vec3 size, const std::shared_ptr<km::Material>& m, const char* tag = nullptr,
                  bool solid = true) {
    km::Object* o = km::CreateObject(name);
    if (tag) o->tag = tag;
    o->transform().SetPosition(pos);
    o->transform().SetLocalScale(size);
    o->AddComponent<km::MeshFilter>()->meshName = "Cube";
    o->AddComponent<km::MeshRenderer>()->SetMaterial(m);
    if (solid) o->AddComponent<km::BoxCollider>();
    return o;
}

void BuildTrack(bool night) {
    km::Object* env = km::CreateObject("Environment");
    auto* rs = env->AddComponent<km::SceneRenderSettings>();
    if (night) {
        rs->ambientLight = {0.05f, 0.06f, 0.09f, 1.f};
        rs->skyTopColor = {0.01f, 0.015f, 0.04f, 1.f};
        rs->skyHorizonColor = {0.05f, 0.06f, 0.1f, 1.f};
        rs->skyGroundColor = {0.02f, 0.02f, 0.03f, 1.f};
    }
    km::Object* sun = km::CreateObject("Sun");
    sun->transform().SetEulerAngles({50.f, -30.f, 0.f});
    auto* l = sun->AddComponent<km::Light>();
    l->type = km::LightType::Directional;
    l->intensity = night ? 0.08f : 1.1f;
    l->color = night ? km::Color{0.6f, 0.7f, 1.f, 1.f} : km::Color{1.f, 0.96f, 0.9f, 1.f};
    l->shadows = km::LightShadows::Soft;

    // The higher gloss at night, 0.7 against 0.15, makes the asphalt shine as if wet.
    auto asphalt = Paint({0.17f, 0.17f, 0.18f, 1.f}, night ? 0.7f : 0.15f);
    auto line = Paint({0.92f, 0.92f, 0.88f, 1.f});
    auto kerb = Paint({0.6f, 0.6f, 0.58f, 1.f});
    auto grass = Paint({0.22f, 0.38f, 0.16f, 1.f});
    Block("Street", {0.f, -0.5f, 0.f}, {24.f, 1.f, 800.f}, asphalt, "street");
    // A verge 60 wide centred at 42 runs from 12 to 72, so it meets the edge of the 24-wide
    // street. Its top is at 0.05, slightly above the asphalt.
    Block("Verge_L", {-42.f, -0.45f, 0.f}, {60.f, 1.f, 800.f}, grass, "grass");
    Block("Verge_R", {42.f, -0.45f, 0.f}, {60.f, 1.f, 800.f}, grass, "grass");
    for (int side = -1; side <= 1; side += 2) Block(side < 0 ? "Kerb_L" : "Kerb_R", {side * 12.2f, 0.06f, 0.f}, {0.4f, 0.12f, 800.f}, kerb);
    // Eighty dashes 4 long at every 10 units leave gaps of 6. They rise 0.01 above the street so
    // that the two surfaces do not coincide.
    for (int i = -40; i < 40; ++i)
        Block("Dash", {0.f, 0.005f, i * 10.f}, {0.15f, 0.01f, 4.f}, line, nullptr, false);
    for (int side = -1; side <= 1; side += 2) Block("Edge", {side * 10.5f, 0.005f, 0.f}, {0.15f, 0.01f, 800.f}, line, nullptr, false);
    const km::Color walls[] = {{0.75f, 0.62f, 0.5f, 1.f}, {0.55f, 0.6f, 0.68f, 1.f}, {0.8f, 0.78f, 0.7f, 1.f}};
    auto pole = Paint({0.3f, 0.3f, 0.32f, 1.f}, 0.5f);
    auto lamp = Paint({1.f, 0.9f, 0.7f, 1.f}, 0.5f, {2.f, 1.7f, 1.2f, 1.f});
    for (int i = 0; i < 12; ++i) {
        const float z = -60.f + i * 25.f;
        for (int side = -1; side <= 1; side += 2) {
            // Height and centre change together, 8 with 4 and 12 with 6, so the base stays on y =
            // 0. The colour index is shifted by one on the right, so facing buildings differ.
            Block("Building", {side * (22.f + (i % 3) * 2.f), 4.f + (i % 2) * 2.f, z}, {10.f, 8.f + (i % 2) * 4.f, 16.f},
                  Paint(walls[(i + (side > 0)) % 3]));
            // Lamps stand at every second row, 50 apart. A building reaches 8 past z and the next
            // begins at 17, so a post at z + 12 stands in the gap.
            if (i % 2 == 0) {
                km::Object* p = Block("LampPost", {side * 13.f, 3.f, z + 12.f}, {0.2f, 6.f, 0.2f}, pole);
                km::Object* head = Block("LampHead", {side * 12.2f, 6.f, z + 12.f}, {1.2f, 0.15f, 0.4f}, lamp, nullptr, false);
                if (night) {
                    auto* pl = head->AddComponent<km::Light>();
                    pl->type = km::LightType::Point;
                    pl->color = {1.f, 0.85f, 0.6f, 1.f};
                    pl->intensity = 1.6f;
                    pl->range = 16.f;
                }
                (void)p;
            }
        }
    }
    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPosition({0.f, 3.f, -8.f});
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 60.f;
    if (night) c->backgroundColor = {0.02f, 0.02f, 0.04f, 1.f};
    cam->AddComponent<km::AudioListener>();
    cam->AddComponent<km::CameraBrain>()->blendTime = 1.f;
    cam->AddComponent<CarCameras>();
    // Created last, so the camera and CarCameras are already in the scene when the session is
    // added.
    km::Object* session = km::CreateObject("TrackSession");
    session->AddComponent<TrackSession>()->rain = night;
}

// The constant exists for its initialiser, which registers both scene builders during static
// initialisation; its value is not read.
[[maybe_unused]] const bool kTracks = [] {
    km::SceneManager::RegisterBuilder("VehicleTestTrack", [](km::Scene&) { BuildTrack(false); });
    km::SceneManager::RegisterBuilder("VehicleTestTrackNight", [](km::Scene&) { BuildTrack(true); });
    return true;
}();

}  // namespace
