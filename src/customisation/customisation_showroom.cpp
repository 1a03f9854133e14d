// The customisation showroom: the current car on a turntable under a studio light, the garage's
// classic camera with the car's own customisation rig, and the customisation screen over them.
// The garage adds the screen to its own scene; the showroom opens it on its own
// ("CustomisationShowroom", and "CustomisationShowroomNight" for the neon at night).
#include <string>

#include "content/car_dynamic_data.hpp"
#include "customisation/car_camera_system.hpp"
#include "customisation/car_customisation.hpp"
#include "customisation/car_customisation_tester.hpp"
#include "engine/app/app.hpp"
#include "customisation/car_customisation_ui.hpp"
#include "engine/camera/camera_rig.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/event_system.hpp"
#include "state/vrel_game_constants.hpp"
#include "world/cars/car_model.hpp"

namespace {

// Puts the car on the turntable with its customisation component and camera rig.
class ShowroomTurntable : public km::Component {
public:
    // Left empty by BuildShowroom, which means the car named in VrelGameConstants::CurrentCar.
    std::string car;
    void Awake() override {
        std::string name = car.empty() ? VrelGameConstants::CurrentCar.get() : car;
        // A name without a model falls back to this car, so the turntable is not left empty by a
        // stale or unknown setting.
        if (!world::CarModelFor(name)) name = "Mini_Cooper";
        km::Object* model = km::CreateObject(name, gameObject());
        world::BuildCarModel(name, model);
        auto* c = model->AddComponent<CarCustomisation>();
        // Provisional flags, worked out from the model alone; when there is no screen, Start
        // replaces them with the ones in the catalogue record.
        c->_modes = static_cast<int>(world::OfferedOptions(name));
        CarCameraSystem::AddTo(model);
        car_ = c;
        name_ = name;
    }
    // What the garage's vehicle-changed event does: the screen takes the car's record.
    void Start() override {
        // This waits for Start because BuildShowroom creates the screen after the turntable, so
        // Awake would look for it too early.
        CarRecord record;
        if (auto& cat = CarDynamicData::carDynamicData) record = cat->GetCarProperties(name_);
        // Without a catalogue record the car stays as BuildCarModel made it and the screen is not
        // opened for it.
        if (!record || !car_) return;
        car_->thisCar = record;
        if (auto* ui = CarCustomisationUI::instance.get()) {
            ui->ConfigureCarCustomisation(record);
            ui->ShowCustomiseOptions();
        } else {
            car_->_modes = static_cast<int>(record->_CustomiseOption);
        }
        // Runs with or without a screen, once the record has been handed to the component.
        car_->ApplyCustomOptions();
    }

private:
    km::Ref<CarCustomisation> car_;
    std::string name_;
};
KM_COMPONENT(ShowroomTurntable) { t.Field("car", &ShowroomTurntable::car); }

// Builds the whole scene in code for both variants; night changes colours and light strength only,
// so the layout and camera framing are the same in both.
void BuildShowroom(bool night) {
    // Opened on its own (by scripts), the showroom brings the catalogue the boot scenes would.
    if (!CarDynamicData::carDynamicData) km::CreateObject("CarDynamicData")->AddComponent<CarDynamicData>();
    km::Object* env = km::CreateObject("Environment");
    auto* rs = env->AddComponent<km::SceneRenderSettings>();
    // At night the ambient colour drops to about a quarter of the day's and the directional light
    // from 1.15 to 0.05, which leaves the car's neon to stand out.
    rs->ambientLight = night ? km::Color{0.09f, 0.1f, 0.14f, 1.f} : km::Color{0.42f, 0.44f, 0.5f, 1.f};
    rs->skyTopColor = night ? km::Color{0.01f, 0.012f, 0.03f, 1.f} : km::Color{0.35f, 0.45f, 0.62f, 1.f};
    rs->skyHorizonColor = night ? km::Color{0.03f, 0.035f, 0.06f, 1.f} : km::Color{0.8f, 0.84f, 0.9f, 1.f};
    rs->skyGroundColor = night ? km::Color{0.01f, 0.01f, 0.015f, 1.f} : km::Color{0.25f, 0.25f, 0.28f, 1.f};

    km::Object* sun = km::CreateObject("StudioLight");
    sun->transform().SetEulerAngles({45.f, -40.f, 0.f});
    auto* l = sun->AddComponent<km::Light>();
    l->type = km::LightType::Directional;
    l->intensity = night ? 0.05f : 1.15f;
    l->shadows = km::LightShadows::Soft;

    km::Object* floor = km::CreateObject("Floor");
    floor->transform().SetLocalScale({3.f, 1.f, 3.f});
    floor->AddComponent<km::MeshFilter>()->meshName = "Plane";
    auto floorMat = km::Material::Create("Standard");
    floorMat->SetColor(night ? km::Color{0.3f, 0.3f, 0.32f, 1.f} : km::Color{0.55f, 0.56f, 0.6f, 1.f});
    floorMat->SetFloat("_Glossiness", 0.35f);
    floor->AddComponent<km::MeshRenderer>()->sharedMaterials = {floorMat};

    km::Object* table = km::CreateObject("Turntable");
    // No car name is set, so the current car is used. The car becomes a child of this object,
    // which lets the camera below aim at the turntable without knowing which model was built.
    table->AddComponent<ShowroomTurntable>();

    km::Object* classic = km::CreateObject("ClassicCamera");
    auto* vc = classic->AddComponent<km::VirtualCamera>();
    // The garage gives its own classic camera the same priority, so the customisation rig's
    // cameras are ranked against the same number in both places.
    vc->priority = 10;
    vc->binding = km::VirtualCamera::Binding::WorldSpace;
    vc->follow = table;
    vc->lookAt = table;
    // The Main Camera below starts at these same coordinates with the same field of view of 40.
    // With the turntable at the origin the view therefore begins where this camera puts it, about
    // 7.25 units from the centre, instead of blending in from elsewhere. A change here needs the
    // same change there.
    vc->followOffset = {-4.6f, 2.1f, 5.2f};
    vc->lookAtOffset = {0.f, 0.2f, 0.f};
    vc->lens.fieldOfView = 40.f;
    km::Object* sw = km::CreateObject("GarageCameraSwitcher");
    sw->AddComponent<GarageCameraSwitcher>()->ClassicCamera = classic;

    km::Object* cam = km::CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().SetPosition({-4.6f, 2.1f, 5.2f});
    auto* c = cam->AddComponent<km::Camera>();
    c->fieldOfView = 40.f;
    c->backgroundColor = night ? km::Color{0.01f, 0.01f, 0.02f, 1.f} : km::Color{0.6f, 0.65f, 0.72f, 1.f};
    auto* brain = cam->AddComponent<km::CameraBrain>();
    brain->blendTime = 0.8f;
    // Camera blends keep moving even when the game's time scale is zero. The garage uses the same
    // two settings when it has to add a brain itself.
    brain->ignoreTimeScale = true;

    // The screen's buttons and colour pickers get their taps and drags through an event system,
    // and the showroom has no other scene to supply one.
    km::CreateObject("EventSystem")->AddComponent<km::EventSystem>();
    km::CreateObject("CarCustomisationUI")->AddComponent<CarCustomisationUI>();
    // The tester is added in developer runs only.
    if (km::App::options().developer) km::CreateObject("CarCustomisationTester")->AddComponent<CarCustomisationTester>();
}

// Registers both scene names during static initialisation, so they can be loaded by name later.
// The constant's value is not read; it exists to run the lambda.
[[maybe_unused]] const bool kShowrooms = [] {
    km::SceneManager::RegisterBuilder("CustomisationShowroom", [](km::Scene&) { BuildShowroom(false); });
    km::SceneManager::RegisterBuilder("CustomisationShowroomNight", [](km::Scene&) { BuildShowroom(true); });
    return true;
}();

}  // namespace
