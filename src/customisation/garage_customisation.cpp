/*
 * Adds the customisation screen to the garage scene and switches between the two. A scene-loaded
 * hook creates the component, which builds the screen hidden and connects it to the garage's
 * button, back key and vehicle-changed event. A newly placed car is given its customisation
 * component and camera rig and becomes CarCustomisation::instance, which the screen works on.
 * Opening saves the main camera's view and hides the garage interface; closing restores both, so
 * the two must stay paired.
 */
#include "customisation/garage_customisation.hpp"

#include "customisation/car_camera_system.hpp"
#include "customisation/car_customisation.hpp"
#include "customisation/car_customisation_ui.hpp"
#include "garage/base_garage.hpp"
#include "garage/garage_scrollers.hpp"
#include "garage/garage_camera.hpp"
#include "engine/camera/camera_rig.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"
#include "interface/back_button_helper.hpp"

namespace {

// Looked up by full scene path, in Awake to connect the tap and in Close to give the button focus;
// both skip it if the path finds nothing.
constexpr const char* kCustomiseButton = "/Canvas/SafeArea/Bottom/CustomiseButton";

}  // namespace

namespace {
// The garage's back key asks the open screen first.
struct BackStep final : CustomisationBack {
    // False when the component is gone or its screen is closed, so the caller can tell that the
    // key was not used here.
    bool Back() override {
        auto* c = GarageCustomisation::instance.get();
        return c && c->Back();
    }
};
// One function-local static serves both Bind and Unbind, and it outlives the component, so the
// bound reference does not dangle across garage loads.
BackStep& BackAnswers() {
    static BackStep answers;
    return answers;
}
}  // namespace

void GarageCustomisation::Awake() {
    instance = this;
    // The garage's own view, taken again each time the screen opens.
    classicCamera = km::CreateObject("ClassicCamera", gameObject());
    auto* classic = classicCamera->AddComponent<km::VirtualCamera>();
    classic->priority = 10;
    classic->binding = km::VirtualCamera::Binding::WorldSpace;
    // Off from the start, as Close also leaves it, so the garage keeps its own view while the
    // screen is closed.
    classic->SetEnabled(false);
    gameObject()->AddComponent<GarageCameraSwitcher>()->ClassicCamera = classicCamera;

    km::Object* ui = km::CreateObject("CarCustomisationUI", gameObject());
    screen = ui->AddComponent<CarCustomisationUI>();
    // The callbacks below hold this reference and test it before use, since they may be called
    // after the component is destroyed.
    km::Ref<GarageCustomisation> self = this;
    // The garage passes the back key on through BackStep; if the screen read it too, one press
    // could act twice.
    screen->ownBackKey = false;
    screen->onClose = [self] {
        if (self) self->Close();
    };
    // isOpen reads this active flag, so switching the object off is what makes the screen start
    // closed.
    ui->SetActive(false);

    if (BaseGarage* garage = BaseGarage::_inst.get())
        vehicleToken_ = garage->_vehicleChanged.AddListener(this, [self](CarRecord car) {
            if (self) self->CarPlaced(car);
        });
    if (km::Object* b = km::FindObject(kCustomiseButton))
        if (auto* button = b->GetComponent<km::Button>())
            button->onClick.AddListener(this, [self] {
                if (self) self->Open();
            });
    BackButtonLinks::customisation.Bind(BackAnswers());
}

void GarageCustomisation::OnDestroy() {
    // If a newer component has already taken over instance, the old one must not clear it or
    // unbind the back key the new one relies on.
    if (instance.get() != this) return;
    instance = nullptr;
    BackButtonLinks::customisation.Unbind(BackAnswers());
}

bool GarageCustomisation::isOpen() const { return screen && screen->gameObject()->activeSelf(); }

void GarageCustomisation::CarPlaced(const CarRecord& car) {
    BaseGarage* garage = BaseGarage::_inst.get();
    km::Object* model = garage ? garage->CurrentVisibleCar() : nullptr;
    if (!model || !car) return;
    // The component and rig come with the car the garage just placed; it is the current one at
    // once, so the screen never configures the car that is being replaced.
    auto* c = model->GetComponent<CarCustomisation>();
    // A model that was placed before keeps its component, and likewise its rig below, so repeated
    // placements do not stack duplicates.
    if (!c) c = model->AddComponent<CarCustomisation>();
    c->thisCar = car;
    c->_carName = car->_CarName;
    CarCustomisation::instance = c;
    if (!model->GetComponentInChildren<CarCameraSystem>()) CarCameraSystem::AddTo(model);
    if (screen) screen->ConfigureCarCustomisation(car);
}

// Hides the garage through a CanvasGroup rather than by deactivating the canvas, so its objects
// stay active. Interaction and raycasts go off together with the alpha, because invisible buttons
// would otherwise still catch taps meant for the customisation screen.
void GarageCustomisation::GarageInterface(bool shown) {
    if (!garageGroup_)
        if (km::Object* canvas = km::FindObject("/Canvas")) {
            garageGroup_ = canvas->GetComponent<km::CanvasGroup>();
            if (!garageGroup_) garageGroup_ = canvas->AddComponent<km::CanvasGroup>();
        }
    if (garageGroup_) {
        garageGroup_->alpha = shown ? 1.f : 0.f;
        garageGroup_->interactable = shown;
        garageGroup_->blocksRaycasts = shown;
    }
    // The turntable stands still under the customisation cameras.
    if (!orbit_) orbit_ = km::FindObjectOfType<MouseOrbitImproved>();
    if (orbit_) orbit_->SetEnabled(shown);
}

void GarageCustomisation::Open() {
    BaseGarage* garage = BaseGarage::_inst.get();
    const CarRecord car = garage ? garage->ShownCar() : nullptr;
    // Refuses a car whose option flags are 0, as it would have no category to show. The isOpen
    // test also protects the saved view: a second Open would overwrite it with the customisation
    // camera's.
    if (!screen || isOpen() || !car || static_cast<int>(car->_CustomiseOption) == 0) return;
    km::Object* model = garage->CurrentVisibleCar();
    if (!model) return;
    // Catches a car that was placed before the listener was added, or an instance that still
    // points at another car.
    if (!model->GetComponent<CarCustomisation>() || CarCustomisation::instance.get() != model->GetComponent<CarCustomisation>())
        CarPlaced(car);

    // The garage's view becomes the classic camera, and the rig's cameras blend from it.
    if (km::Camera* cam = km::Camera::main()) {
        // The local pose is kept for Close to put back; the classic camera has a different parent,
        // so it is given the world pose instead.
        cameraPosition_ = cam->transform().localPosition();
        cameraRotation_ = cam->transform().localRotation();
        cameraFov_ = cam->fieldOfView;
        classicCamera->transform().SetPositionAndRotation(cam->transform().position(), cam->transform().rotation());
        auto* classic = classicCamera->GetComponent<km::VirtualCamera>();
        classic->lens.fieldOfView = cam->fieldOfView;
        // Aimed at the car as the garage frames it: the point straight ahead at the car's distance.
        const glm::vec3 fromCar = cam->transform().position() - model->transform().position();
        const glm::vec3 ahead = cam->transform().position() + cam->transform().forward() * glm::length(fromCar);
        // Stored in the car's own axes. Example: car at the origin turned 180 degrees about y,
        // camera at (0, 0, -5) facing (0.6, 0, 0.8). The point 5 units ahead is (3, 0, -1), which
        // becomes (-3, 0, 1) for the car. Aiming at the car's origin instead would swing the view
        // on opening.
        classic->lookAtOffset = glm::inverse(model->transform().rotation()) * (ahead - model->transform().position());
        brain_ = cam->GetComponent<km::CameraBrain>();
        // A brain already on the camera keeps its own blend settings.
        if (!brain_) {
            brain_ = cam->gameObject()->AddComponent<km::CameraBrain>();
            brain_->blendTime = 0.8f;
            brain_->ignoreTimeScale = true;
        }
        brain_->SetEnabled(true);
    }
    GarageInterface(false);
    screen->gameObject()->SetActive(true);
    screen->ConfigureCarCustomisation(car);
    screen->ShowCustomiseOptions();
}

void GarageCustomisation::Close() {
    if (!isOpen()) return;
    screen->HideEntirePanel();
    screen->gameObject()->SetActive(false);
    if (auto* classic = classicCamera ? classicCamera->GetComponent<km::VirtualCamera>() : nullptr) classic->SetEnabled(false);
    // The brain goes off before the saved pose is written back, since while enabled it would move
    // the camera again.
    if (brain_) brain_->SetEnabled(false);
    if (km::Camera* cam = km::Camera::main()) {
        cam->transform().SetLocalPosition(cameraPosition_);
        cam->transform().SetLocalRotation(cameraRotation_);
        cam->fieldOfView = cameraFov_;
    }
    GarageInterface(true);
    // The strip shows the car as it leaves the screen.
    if (BaseGarage* garage = BaseGarage::_inst.get())
        if (GarageCarScrollController* strip = garage->carScrollController.get()) strip->RefreshPictures();
    // Returns focus to the button that opened the screen, for players who navigate by keys or
    // controller.
    if (km::EventSystem* es = km::EventSystem::current())
        if (km::Object* b = km::FindObject(kCustomiseButton)) es->SetSelectedGameObject(b);
}

// One press undoes one level: first whatever is open in a category, then the police decal, and
// from the category row it leaves the screen. True means the press was used, even if it only
// closed something inside the screen.
bool GarageCustomisation::Back() {
    if (!isOpen()) return false;
    CarCustomisationUI* ui = screen.get();
    if (ui->isShowingButtons()) {
        if (ui->BackButtonPressed()) ui->ShowCustomiseOptions();
    } else if (!ui->PoliceDecalCloseByBackButton()) {
        Close();
    }
    return true;
}

// Makes both callable by name through the registry.
KM_COMPONENT(GarageCustomisation) {
    t.Method("Open", &GarageCustomisation::Open);
    t.Method("Close", &GarageCustomisation::Close);
}

namespace {
// The garage scene gets the customisation screen when it loads.
[[maybe_unused]] const bool kInGarage = [] {
    // Needs a BaseGarage already in place, because Awake subscribes to its vehicle event once and
    // does not try again later.
    km::SceneManager::sceneLoaded.Add([](km::Scene* scene, km::LoadMode) {
        if (!scene || scene->name() != "Garage" || !BaseGarage::_inst) return;
        km::CreateObject("GarageCustomisation")->AddComponent<GarageCustomisation>();
    });
    return true;
}();
}  // namespace
