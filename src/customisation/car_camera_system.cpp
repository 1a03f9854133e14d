/*
 * Builds a set of cameras around a car and switches between them by enabling one and disabling the
 * rest. AddTo creates them all disabled; the Enable methods then go through Only, after aiming the
 * camera where it needs a wheel or the spoiler anchor. The garage's classic camera lies outside
 * this set and is reached through GarageCameraSwitcher::instance. Dragging reaches the free-look
 * camera by way of ManualFreeLook, which measures the pointer in Update and answers the engine's
 * axis queries from that.
 */
#include "customisation/car_camera_system.hpp"

#include "customisation/car_customisation.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/routine.hpp"
#include "engine/input/input.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"

namespace {

// Accepts a null root and gives null for a path that does not exist, so callers test only the
// result.
km::Object* ChildAt(km::Object* root, std::string_view path) {
    km::Transform* t = root ? root->transform().Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

void Enable(km::VirtualCamera* c, bool on) {
    if (c) c->SetEnabled(on);
}

}  // namespace

// --- CarCameraSystem -----------------------------------------------------------------------------

void CarCameraSystem::Awake() { instance = this; }

// The rig of a newer car may already have taken over the instance; only the current holder clears
// it.
void CarCameraSystem::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

// carRoot must not be null. The rig hangs under it, which is how SetUpWheelCam and SetUpSpoilerCam
// can find the car later if it has no CarCustomisation yet.
CarCameraSystem* CarCameraSystem::AddTo(km::Object* carRoot) {
    km::Object* rig = km::CreateObject("CarCameraSystem", carRoot);
    auto* sys = rig->AddComponent<CarCameraSystem>();
    const auto* parts = carRoot->GetComponent<world::CarModelParts>();
    const auto spec = parts ? world::CarModelFor(parts->carName) : std::nullopt;
    // A car without a known model gets these stand-by dimensions. The camera offsets below are
    // mostly multiples of the body size, so the framing scales with the car.
    const glm::vec3 size = spec ? spec->bodySize : glm::vec3(1.8f, 1.45f, 4.f);
    auto make = [&](const char* name, glm::vec3 offset, km::Object* look, glm::vec3 lookOffset) {
        km::Object* o = km::CreateObject(name, rig);
        auto* vc = o->AddComponent<km::VirtualCamera>();
        vc->priority = 12;
        vc->follow = carRoot;
        // A missing wheel or spoiler anchor makes the camera look at the car itself.
        vc->lookAt = look ? look : carRoot;
        vc->followOffset = offset;
        vc->lookAtOffset = lookOffset;
        vc->lens.fieldOfView = 40.f;
        o->SetActive(true);
        // Each camera starts off, so building the rig does not change the view until an Enable
        // method is called.
        vc->SetEnabled(false);
        return vc;
    };
    km::Object* wheel = ChildAt(carRoot, "Wheels/BackLeft");
    km::Object* anchor = ChildAt(carRoot, "Body/SpoilerAnchor");
    // With the fallback size of 1.8 by 1.45 by 4 this stands at (-3.96, 1.595, 3.6) from the car
    // and aims 0.58 above its origin.
    sys->DefaultCam = make("DefaultCam", {-size.x * 2.2f, size.y * 1.1f, size.z * 0.9f}, nullptr, {0, size.y * 0.4f, 0});
    // The wheel and spoiler close up, each held in the view above the screen's bottom panel.
    sys->WheelCam = make("WheelCam", {-size.x * 1.45f, 0.55f, -size.z * 0.2f}, wheel, {0, 0, 0});
    sys->WheelCam->screenPosition = {0.5f, 0.64f};
    sys->SpoilerCam = make("SpoilerCam", {-size.x * 0.4f, size.y * 1.55f, -size.z * 1.0f}, anchor, {0, 0, 0});
    sys->SpoilerCam->screenPosition = {0.5f, 0.62f};
    sys->DecalCam = make("DecalCam", {-size.x * 3.f, size.y * 0.6f, 0.f}, nullptr, {0, size.y * 0.35f, 0});
    sys->UpsellCam = make("UpsellCam", {-size.x * 2.8f, size.y * 1.6f, size.z * 1.2f}, nullptr, {0, size.y * 0.4f, 0});
    km::Object* fl = km::CreateObject("FreeLookCam", rig);
    auto* free = fl->AddComponent<km::FreeLookCamera>();
    free->priority = 12;
    free->follow = carRoot;
    free->lookAt = carRoot;
    free->lookAtOffset = {0, size.y * 0.4f, 0};
    free->topRig = {size.y * 2.6f, size.z * 0.5f};
    free->middleRig = {size.y * 0.9f, size.z * 1.35f};
    free->bottomRig = {0.3f, size.z * 1.0f};
    free->xAxis = -120.f;
    free->lens.fieldOfView = 40.f;
    free->SetEnabled(false);
    fl->AddComponent<ManualFreeLook>();
    sys->FreeLookCam = free;
    sys->BoundingAnchors = rig->AddComponent<km::CameraTargetGroup>();
    sys->car = carRoot->GetComponent<CarCustomisation>();
    return sys;
}

// Guards the switches that must not leave a partly built or partly destroyed rig with its cameras
// turned off.
bool CarCameraSystem::AllSix() const {
    return FreeLookCam && DefaultCam && WheelCam && SpoilerCam && DecalCam && UpsellCam;
}

// Null turns the whole rig off. A camera that is already on and stays on is skipped by the loop,
// so it is not switched off and on again.
void CarCameraSystem::Only(km::VirtualCamera* on) {
    for (km::VirtualCamera* c : {static_cast<km::VirtualCamera*>(FreeLookCam.get()), DefaultCam.get(), WheelCam.get(),
                                 SpoilerCam.get(), DecalCam.get(), UpsellCam.get()})
        if (c != on) Enable(c, false);
    Enable(on, true);
}

// Null cameras are passed over; if more than one were enabled, the first in this order would be
// returned.
km::VirtualCamera* CarCameraSystem::Enabled() const {
    for (km::VirtualCamera* c : {static_cast<km::VirtualCamera*>(FreeLookCam.get()), DefaultCam.get(), WheelCam.get(),
                                 SpoilerCam.get(), DecalCam.get(), UpsellCam.get()})
        if (c && c->enabled()) return c;
    return nullptr;
}

void CarCameraSystem::EnableFreeLookCamera() {
    Only(FreeLookCam.get());
    // The classic camera is not in the list that Only goes through, so it is turned off
    // separately.
    if (GarageCameraSwitcher::instance)
        if (km::VirtualCamera* classic = GarageCameraSwitcher::instance->ClassicCam()) classic->SetEnabled(false);
}

void CarCameraSystem::EnableClassicCam() {
    GarageCameraSwitcher* sw = GarageCameraSwitcher::instance.get();
    km::VirtualCamera* classic = sw ? sw->ClassicCam() : nullptr;
    // Without a classic camera nothing changes, and the rig's present camera keeps the view.
    if (!classic) return;
    // The classic camera outlives the car models, so it is aimed at the present car each time it
    // is chosen.
    if (DefaultCam) classic->lookAt = DefaultCam->lookAt;
    // Turned on before the rig goes dark, so an enabled camera remains throughout the change.
    classic->SetEnabled(true);
    if (AllSix()) Only(nullptr);
}

void CarCameraSystem::EnableWheelCam() {
    SetUpWheelCam();
    Only(WheelCam.get());
}

void CarCameraSystem::EnableSpoilerCam() {
    SetUpSpoilerCam();
    Only(SpoilerCam.get());
}

void CarCameraSystem::EnableDecalCam() { Only(DecalCam.get()); }

void CarCameraSystem::EnableUpsellCam() {
    // With any of the six missing, the current view is left as it is.
    if (AllSix()) Only(UpsellCam.get());
}

// Looks the wheel up again at each use, since the one found by AddTo may have been replaced. If
// none is found, the camera keeps its former target.
void CarCameraSystem::SetUpWheelCam() {
    if (!car) car = gameObject()->GetComponentInParent<CarCustomisation>();
    if (car && WheelCam)
        if (km::Object* w = ChildAt(car->gameObject(), "Wheels/BackLeft")) WheelCam->lookAt = w;
}

void CarCameraSystem::SetUpSpoilerCam() {
    if (!car) car = gameObject()->GetComponentInParent<CarCustomisation>();
    if (car && SpoilerCam)
        if (km::Object* a = ChildAt(car->gameObject(), "Body/SpoilerAnchor")) SpoilerCam->lookAt = a;
}

// Clearing first lets this be called repeatedly without listing a wheel twice. Wheels the model
// lacks are left out; with no car or no group nothing happens.
void CarCameraSystem::SetupBoundingAnchors() {
    if (!car || !BoundingAnchors) return;
    BoundingAnchors->targets.clear();
    for (const char* w : {"Wheels/FrontLeft", "Wheels/BackLeft", "Wheels/FrontRight", "Wheels/BackRight"})
        if (km::Object* o = ChildAt(car->gameObject(), w)) BoundingAnchors->targets.push_back({o, 1.f, 1.f});
}

void CarCameraSystem::ShowAfterDelay(km::VirtualCamera* cam, float delay) {
    km::Ref<km::VirtualCamera> target = cam;
    km::Ref<CarCameraSystem> self = this;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame while captures would die with the temporary lambda.
    StartRoutine([](km::Ref<CarCameraSystem> self, km::Ref<km::VirtualCamera> target, float delay) -> km::Routine {
        co_await km::WaitRealSeconds{delay};
        // Both are tested after the wait, as the car and its cameras may have been destroyed in
        // the meantime.
        if (self && target) self->Only(target.get());
    }(self, target, delay));
}

void CarCameraSystem::EnableWheelCamForUpsell() {
    SetUpWheelCam();
    if (WheelCam) WheelCam->screenPosition += wheelVirtualCamScreenOffsetForUpsell;
    // The upsell camera shows the whole car first; the close-up follows after 1.5 seconds of real
    // time.
    Only(UpsellCam.get());
    ShowAfterDelay(WheelCam.get(), 1.5f);
}

void CarCameraSystem::EnableSpoilerCamForUpsell() {
    SetUpSpoilerCam();
    if (SpoilerCam) SpoilerCam->screenPosition += spoilerVirtualCamScreenOffsetForUpsell;
    Only(UpsellCam.get());
    ShowAfterDelay(SpoilerCam.get(), 1.5f);
}

KM_COMPONENT(CarCameraSystem) {
    t.Method("EnableFreeLookCamera", &CarCameraSystem::EnableFreeLookCamera);
    t.Method("EnableDefaultCamera", &CarCameraSystem::EnableDefaultCamera);
    t.Method("EnableWheelCam", &CarCameraSystem::EnableWheelCam);
    t.Method("EnableSpoilerCam", &CarCameraSystem::EnableSpoilerCam);
    t.Method("EnableDecalCam", &CarCameraSystem::EnableDecalCam);
}

// --- GarageCameraSwitcher ------------------------------------------------------------------------

void GarageCameraSwitcher::Awake() { instance = this; }

void GarageCameraSwitcher::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

km::VirtualCamera* GarageCameraSwitcher::ClassicCam() {
    // Looked up on first need and kept. While ClassicCamera is unset or has no virtual camera the
    // result is null, and the next call tries again.
    if (!classic_ && ClassicCamera) classic_ = ClassicCamera->GetComponent<km::VirtualCamera>();
    return classic_.get();
}

void GarageCameraSwitcher::SetProperDefaultCamera() {
    if (CarCameraSystem::instance) CarCameraSystem::instance->EnableClassicCam();
}

KM_COMPONENT(GarageCameraSwitcher) {
    t.Field("ClassicCamera", &GarageCameraSwitcher::ClassicCamera);
    t.Method("SetProperDefaultCamera", &GarageCameraSwitcher::SetProperDefaultCamera);
}

// --- ManualFreeLook ------------------------------------------------------------------------------

void ManualFreeLook::Start() {
    _freeCam = GetComponent<km::FreeLookCamera>();
    km::Ref<ManualFreeLook> self = this;
    // One provider serves the free-look cameras as a class, so it holds a Ref and answers 0 once
    // this component is gone, instead of using a dangling pointer.
    km::FreeLookCamera::inputProvider = [self](std::string_view axis) { return self ? self->GetInputAxis(axis) : 0.f; };
    // Starts from the present position; otherwise the first Update would see a jump from the
    // origin.
    last_ = km::Input::mousePosition();
}

void ManualFreeLook::Update() {
    const bool held = km::Input::GetMouseButton(0) || km::Input::touchCount() > 0;
    _freeLookActive = held && _freeCam && _freeCam->enabled();
    const glm::vec2 now = km::Input::mousePosition();
    // Measured even while nothing is held, so pressing at a new place does not count the distance
    // moved before the press.
    delta_ = now - last_;
    last_ = now;
}

void ManualFreeLook::OnDestroy() { km::FreeLookCamera::inputProvider = nullptr; }

float ManualFreeLook::GetInputAxis(std::string_view axisName) const {
    if (!_freeLookActive) return 0.f;
    // The pointer's movement this frame, in hundredths of the screen's height.
    const glm::vec2 d = delta_ / 7.2f;
    // A drag of 36 to the right gives 36 / 7.2 * 0.1 = 0.5. Vertical movement changes sign, and a
    // name other than "Mouse Y" is answered with the horizontal movement.
    return axisName == "Mouse Y" ? -d.y * 0.1f : d.x * 0.1f;
}

KM_COMPONENT(ManualFreeLook) {}
