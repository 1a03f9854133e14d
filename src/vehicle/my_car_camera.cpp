/*
 * Chooses which camera of the set is live by giving it the highest priority, and records the view
 * that was left. InitialiseCameras ties the set to a car: it marks the usable entries, aims the
 * cameras and listens for changes of direction. Button handlers and delayed routines pick a view
 * and pass it to ChangeCamera with a view, the one place where priorities change and listeners are
 * told. That call works only with entries marked active, and a forced change leaves the current
 * and saved views alone. The codec at the end reads and writes the entries of the set.
 */
#include "vehicle/my_car_camera.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"

namespace {
bool NearViews() { return VrelGameConstants::ShouldApplyNearCamera(); }
CarViews Rear() { return NearViews() ? CarViews::REAR_NEAR : CarViews::REAR; }
bool IsRear(CarViews v) { return v == CarViews::REAR || v == CarViews::REAR_NEAR; }
}  // namespace

// The key contains the object's name, so renaming the object loses the stored view. A missing
// value reads as 0, which the codec below maps to DEFAULT.
int MyCarCamera::LastCarView() const { return km::Prefs::GetInt(gameObject()->name + "_lastcarview", 0); }

void MyCarCamera::SetLastCarView(int v) {
    km::Prefs::SetInt(gameObject()->name + "_lastcarview", v);
    km::Prefs::Save();
}

// Found on first use and then kept: the camera on the brain's object if it has one, otherwise the
// main camera. The result can still be null, so callers check it.
km::Camera* MyCarCamera::RenderCamera() {
    if (!renderCamera) {
        if (_cameraController) renderCamera = _cameraController->GetComponent<km::Camera>();
        if (!renderCamera) renderCamera = km::Camera::main();
    }
    return renderCamera.get();
}

CarViews MyCarCamera::GetDefaultView() const { return NearViews() ? CarViews::DEFAULT_NEAR : CarViews::DEFAULT; }

// Looks at presence only, not isActive. BackCam asks first because ChangeCamera, given a view that
// no entry has, would put each camera at priority 20.
bool MyCarCamera::AnyEntryShows(CarViews v) const {
    for (auto& e : MyGameCameras)
        if (e.CarView == v) return true;
    return false;
}

void MyCarCamera::Awake() {
    instance = this;
    // Set before RenderCamera is called below, which looks for its camera on this object first.
    _cameraController = km::CameraBrain::Current();
    if (!_cameraController)
        if (km::Camera* main = km::Camera::main()) {
            // A level without a brain gets one on its main camera: the views need it.
            _cameraController = main->GetComponent<km::CameraBrain>();
            if (!_cameraController) _cameraController = main->gameObject()->AddComponent<km::CameraBrain>();
        }
    if (km::Camera* cam = RenderCamera()) cameraCulling = cam->GetComponent<km::LayerCulling>();
    if (VehicleLinks::Level().isRainOn) {
        // Raised here as well, because ChangeCamera returns without telling anyone when the entry
        // is inactive and there is no active one to fall back on.
        OnCameraChanged.Raise(CarViews::INTERIOR);
        ChangeCamera(CarViews::INTERIOR, true);
    } else {
        ChangeCamera(CarViews::TOP, true);
    }
}

void MyCarCamera::InitialiseCameras(MyCarControl* myCar) {
    myactiveCar = myCar;
    if (myCar) {
        myCar->Camera = this;
        // Removing the old handler first means that a second call for the same car does not make
        // it react twice to one change of direction.
        myCar->OnDirectionChanged.Remove(directionToken_);
        directionToken_ = myCar->OnDirectionChanged.Add(this, [this](int d) { SwitchToRear(d); });
    }
    SetActiveCameras();
    SetCameraTargets();
    SetQualitySettings();
}

void MyCarCamera::SetActiveCameras() {
    // CarState is a set of bits, so 6 (SINGLE and ATTACHED) is active and 4 is not. This replaces
    // any isActive value loaded from a file.
    for (auto& e : MyGameCameras) e.isActive = (e.CarState & SINGLE) != 0;
}

void MyCarCamera::SetCameraTargets() {
    if (!myactiveCar) return;
    km::Object* car = myactiveCar->gameObject();
    Cars* model = car->GetComponent<Cars>();
    for (auto& e : MyGameCameras) {
        km::VirtualCamera* v = e.GameCamera.get();
        if (!v) continue;
        // Each camera follows the car and looks at the model's own point if there is one. The
        // INTERIOR and BONET lines below then replace both targets with a point on the model, and
        // without that point they keep the general ones.
        v->lookAt = model && model->cameraLookAt ? model->cameraLookAt.get() : car;
        v->follow = car;
        if (e.CarView == CarViews::INTERIOR && model && model->interiorPoint) v->follow = v->lookAt = model->interiorPoint;
        if (e.CarView == CarViews::BONET && model && model->interiorPoint2) v->follow = v->lookAt = model->interiorPoint2;
    }
}

void MyCarCamera::SetQualitySettings() {
    if (!RenderCamera()) return;
    // Scales the culling distances, so 0.7 leaves 70 per cent of them. Quality levels other than
    // 0, 1 and 2 change nothing.
    auto multiplier = [&](float m) {
        if (cameraCulling) cameraCulling->distanceMultiplier = m;
    };
    switch (VrelGameConstants::QLevel) {
    case 0:
        km::RenderSettings::fog = false;
        multiplier(0.7f);
        break;
    case 1: multiplier(0.85f); break;
    case 2: multiplier(1.f); break;
    default: break;
    }
}

void MyCarCamera::ChangeCamera(CarViews view, bool isForced) {
    // A view that is inactive falls back to the first active one; with no active view other
    // than it, the walk ends here instead of asking again.
    const CameraView* first = nullptr;
    for (auto& e : MyGameCameras)
        if (e.isActive) {
            first = &e;
            break;
        }
    for (auto& e : MyGameCameras) {
        if (e.CarView != view) continue;
        if (!e.isActive) {
            // Goes at most one level deep, since the view asked for here belongs to an active
            // entry. The fallback is not forced, so it is recorded as the current view even when
            // the first request was forced.
            if (first && first->CarView != view) ChangeCamera(first->CarView, false);
            return;
        }
    }
    for (auto& e : MyGameCameras) {
        if (!e.GameCamera) continue;
        if (e.CarView == view) {
            // One point above the others is enough for the brain to prefer this camera. If several
            // entries share the view, all get 21 and the last one becomes _currentVCam.
            e.GameCamera->priority = 21;
            _currentVCam = e.GameCamera;
            OnCameraChanged.Raise(view);
        } else {
            e.GameCamera->priority = 20;
        }
    }
    if (!isForced) {
        // The old view must be saved before it is overwritten: going from DEFAULT to REAR stores
        // DEFAULT, and RearAfterWait reads it to go back when the car drives forward.
        SetLastCarView(static_cast<int>(_currentCarView));
        _currentCarView = view;
    }
}

// Steps to the next active view, wrapping at the end. cameraSwitchCount indexes the active list,
// not MyGameCameras. With DEFAULT, REAR and TOP active, a count of 0 and REAR showing, it skips 1
// and picks 2, TOP.
void MyCarCamera::ChangeCamera() {
    std::vector<const CameraView*> active;
    for (auto& e : MyGameCameras)
        if (e.isActive) active.push_back(&e);
    if (active.empty()) return;
    // One pass at most: with no other active view there is nothing to change to.
    for (size_t tries = 0; tries < active.size(); ++tries) {
        cameraSwitchCount = (cameraSwitchCount + 1) % static_cast<int>(active.size());
        if (active[cameraSwitchCount]->CarView != _currentCarView) {
            ChangeCamera(active[cameraSwitchCount]->CarView, false);
            return;
        }
    }
}

// Cycles from the default view to INTERIOR, then BONET, then back, leaving out views the set
// lacks. The rear view comes up only when it has neither of the two. From any other view, such as
// TOP or REAR, the button returns to the default.
void MyCarCamera::BackCam() {
    km::Log::Info(std::string("Current Car View ") + CarViewName(_currentCarView));
    CarViews next = GetDefaultView();
    std::string button = "camera_third_person";
    switch (_currentCarView) {
    case CarViews::DEFAULT:
    case CarViews::DEFAULT_NEAR:
        if (AnyEntryShows(CarViews::INTERIOR)) {
            next = CarViews::INTERIOR;
            button = "camera_interior";
        } else if (AnyEntryShows(CarViews::BONET)) {
            next = CarViews::BONET;
            button = "camera_bonnet";
        } else {
            next = Rear();
            button = "camera_reverse";
        }
        break;
    // Without a BONET entry, next keeps the default view it started with.
    case CarViews::INTERIOR:
        if (AnyEntryShows(CarViews::BONET)) {
            next = CarViews::BONET;
            button = "camera_bonnet";
        }
        break;
    default: break;
    }
    ChangeCamera(next, false);
    VehicleLinks::ScreenButtonTap(button);
}

// A two-way switch: a rear view goes to the default one, and any other view, INTERIOR included,
// goes to the rear.
void MyCarCamera::NormalCam() {
    km::Log::Info("Normal Camera ");
    km::Log::Info(std::string("Normal Camera Current View") + CarViewName(_currentCarView));
    if (IsRear(_currentCarView)) {
        ChangeCamera(GetDefaultView(), false);
        VehicleLinks::ScreenButtonTap("camera_third_person");
    } else {
        ChangeCamera(Rear(), false);
        VehicleLinks::ScreenButtonTap("camera_reverse");
    }
}

void MyCarCamera::camFixOnAccelerate() {
    if (IsRear(_currentCarView)) StartRoutine(NormalCamAfterWait());
}

km::Routine MyCarCamera::NormalCamAfterWait() {
    co_await km::WaitSeconds{0.5f};
    NormalCam();
}

void MyCarCamera::SwitchToRear(int direction) {
    // Checked when the direction changes, not again after the wait.
    if (!ReverseCameraActive) return;
    StartRoutine(RearAfterWait(direction));
}

km::Routine MyCarCamera::RearAfterWait(int direction) {
    // The view is read after this wait, so one picked by the player in the meantime is what
    // counts.
    co_await km::WaitRealSeconds{1.f};
    if (direction == 1) {
        const int last = LastCarView();
        // Driving forward restores the saved view only if a rear view is still showing. A saved
        // REAR is ignored, as it would lead nowhere new.
        if (last != static_cast<int>(CarViews::REAR) && IsRear(_currentCarView))
            ChangeCamera(static_cast<CarViews>(last), false);
    } else if (direction == -1) {
        // Reversing takes over only from these outside views; a driver in INTERIOR or BONET keeps
        // the view.
        if (_currentCarView == CarViews::DEFAULT || _currentCarView == CarViews::ATTACHED ||
            _currentCarView == CarViews::DEFAULT_NEAR)
            ChangeCamera(CarViews::REAR, false);
    }
}

km::Routine MyCarCamera::StartActiveCamera() {
    if (VehicleLinks::Level().isRainOn) {
        OnCameraChanged.Raise(CarViews::INTERIOR);
        ChangeCamera(CarViews::INTERIOR, false);
    } else {
        co_await km::WaitSeconds{1.f};
        ChangeCamera(GetDefaultView(), false);
        // Gives the brain a frame to notice the new priorities; asked at once, it might report no
        // blend simply because none had begun.
        co_await km::EndOfFrame{};
        km::WaitUntil settled{[this] {
            // Without a brain there is nothing to wait for, so the controls are not held back.
            // Otherwise the blend must be over and the chosen camera live before they appear.
            return !_cameraController || (!_cameraController->IsBlending() && (!_currentVCam || _currentVCam->IsLive()));
        }};
        co_await settled;
    }
    if (VehicleLinks::hud) VehicleLinks::hud->ShowOnScreenUIPanel();
    VehicleLinks::hudElementsShow.Raise();
}

void MyCarCamera::ToggleCamState(bool state) {
    if (_currentVCam) _currentVCam->SetEnabled(state);
}

void MyCarCamera::OnDestroy() {
    // The handler captures this object, so it must not stay registered on a car that outlives it.
    if (myactiveCar) myactiveCar->OnDirectionChanged.Remove(directionToken_);
    SetLastCarView(static_cast<int>(_currentCarView));
}

// Camera-set entries in files: {"CarView": "REAR", "GameCamera": "Set/Rear", "CarState": 2}.
namespace km {
template <>
struct FieldCodec<MyCarCamera::CameraView> {
    // Keys that are absent leave the defaults in place, and so does a view name that is not in the
    // list. A GameCamera key decides the result, since its own read is what gets returned.
    static bool Read(const Json& j, MyCarCamera::CameraView& out, LoadContext& ctx) {
        if (!j.is_object()) return false;
        // The position in this list is the enum value, so "TOP" at index 2 becomes CarViews 2. The
        // order must match CarViews, and the 9 in the loop must match the length.
        static const char* names[] = {"DEFAULT", "REAR", "TOP", "BIRD", "ATTACHED", "INTERIOR", "BONET", "DEFAULT_NEAR", "REAR_NEAR"};
        if (auto it = j.find("CarView"); it != j.end()) {
            if (it->is_number_integer()) out.CarView = static_cast<CarViews>(it->get<int>());
            else if (it->is_string())
                for (int i = 0; i < 9; ++i)
                    if (it->get<std::string>() == names[i]) out.CarView = static_cast<CarViews>(i);
        }
        out.CarState = j.value("CarState", out.CarState);
        out.isActive = j.value("isActive", out.isActive);
        if (auto it = j.find("GameCamera"); it != j.end())
            return FieldCodec<Ref<VirtualCamera>>::Read(*it, out.GameCamera, ctx);
        return true;
    }
    static void Write(const MyCarCamera::CameraView& v, Json& out) {
        out = Json::object();
        out["CarView"] = CarViewName(v.CarView);
        out["CarState"] = v.CarState;
        out["isActive"] = v.isActive;
        FieldCodec<Ref<VirtualCamera>>::Write(v.GameCamera, out["GameCamera"]);
    }
};
}  // namespace km

KM_COMPONENT(MyCarCamera) {
    t.Field("MyGameCameras", &MyCarCamera::MyGameCameras)
        .Field("ReverseCameraActive", &MyCarCamera::ReverseCameraActive)
        .Field("cameraSwitchCount", &MyCarCamera::cameraSwitchCount);
    t.Enum("_currentCarView", &MyCarCamera::_currentCarView,
           {{"DEFAULT", CarViews::DEFAULT}, {"REAR", CarViews::REAR}, {"TOP", CarViews::TOP}, {"BIRD", CarViews::BIRD},
            {"ATTACHED", CarViews::ATTACHED}, {"INTERIOR", CarViews::INTERIOR}, {"BONET", CarViews::BONET},
            {"DEFAULT_NEAR", CarViews::DEFAULT_NEAR}, {"REAR_NEAR", CarViews::REAR_NEAR}});
    // StartActiveCamera is bound to the wrapper that passes the routine to StartRoutine. The cast
    // on ChangeCamera picks the overload without arguments, as the name alone would be ambiguous.
    t.Method("BackCam", &MyCarCamera::BackCam)
        .Method("NormalCam", &MyCarCamera::NormalCam)
        .Method("camFixOnAccelerate", &MyCarCamera::camFixOnAccelerate)
        .Method("StartActiveCamera", &MyCarCamera::StartActiveCameraNow)
        .Method("ChangeCamera", static_cast<void (MyCarCamera::*)()>(&MyCarCamera::ChangeCamera));
}
