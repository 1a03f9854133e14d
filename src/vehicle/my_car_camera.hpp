#pragma once
// The in-level view switcher of the car's camera set: rig cameras each tagged with the view they
// show; the selected one gets priority 21 and the rest 20, and the rig's brain blends to it. It
// remembers the previous view, cycles views on the camera button, toggles the rear view, turns
// to the rear view by itself when the car reverses, and opens the level from the top view.
#include <string>
#include <vector>

#include "engine/camera/camera_rig.hpp"
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"
#include "vehicle/car_views.hpp"

class MyCarControl;
namespace km { class Camera; class LayerCulling; }

class MyCarCamera : public km::Component {
public:
    using CarViews = ::CarViews;
    enum CarStates : int { SINGLE = 2, ATTACHED = 4 };

    struct CameraView {
        CarViews CarView = CarViews::DEFAULT;
        km::Ref<km::VirtualCamera> GameCamera;
        int CarState = SINGLE;
        bool isActive = false;
    };

    static inline km::Ref<MyCarCamera> instance;

    std::vector<CameraView> MyGameCameras;
    bool ReverseCameraActive = true;
    int cameraSwitchCount = 0;
    km::Ref<MyCarControl> myactiveCar;
    km::Ref<km::Camera> renderCamera;
    km::Ref<km::LayerCulling> cameraCulling;
    km::Ref<km::CameraBrain> _cameraController;
    km::Ref<km::VirtualCamera> _currentVCam;
    km::Event<CarViews> OnCameraChanged;

    // "<set object's name>_lastcarview".
    int LastCarView() const;
    void SetLastCarView(int v);
    km::Camera* RenderCamera();
    CarViews CurrentCarView() const { return _currentCarView; }

    void InitialiseCameras(MyCarControl* myCar);
    km::Routine StartActiveCamera();
    void StartActiveCameraNow() { StartRoutine(StartActiveCamera()); }
    void BackCam();
    void NormalCam();
    void camFixOnAccelerate();
    void SwitchToRear(int direction);
    void ChangeCamera(CarViews view, bool isForced);
    void ChangeCamera();
    CarViews GetDefaultView() const;
    void ToggleCamState(bool state);
    void SetActiveCameras();
    void SetCameraTargets();
    void SetQualitySettings();

    void Awake() override;
    void OnDestroy() override;

private:
    km::Routine RearAfterWait(int direction);
    km::Routine NormalCamAfterWait();
    bool AnyEntryShows(CarViews v) const;

public:
    CarViews _currentCarView = CarViews::DEFAULT;   // read through CurrentCarView

private:
    int directionToken_ = 0;
};
