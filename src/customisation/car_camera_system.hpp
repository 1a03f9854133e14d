#pragma once
// The customisation camera rig that comes with each car model in the garage: a free-look camera
// and the default, wheel, spoiler, decal and offer cameras, of which the operations enable exactly
// one (or the garage's classic camera instead). GarageCameraSwitcher owns the garage's classic
// view; ManualFreeLook feeds the pointer to the free-look camera only while it is held.
#include "engine/camera/camera_rig.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

class CarCustomisation;

class CarCameraSystem : public km::Component {
public:
    static inline km::Ref<CarCameraSystem> instance;   // the rig of the car model made last

    km::Ref<km::FreeLookCamera> FreeLookCam;
    km::Ref<km::VirtualCamera> DefaultCam, WheelCam, SpoilerCam, DecalCam, UpsellCam;
    km::Ref<km::CameraTargetGroup> BoundingAnchors;
    km::Ref<CarCustomisation> car;
    glm::vec2 wheelVirtualCamScreenOffsetForUpsell{0.f, 0.078f};
    glm::vec2 spoilerVirtualCamScreenOffsetForUpsell{0.03f, 0.f};

    void Awake() override;
    void OnDestroy() override;

    void EnableFreeLookCamera();
    void EnableClassicCam();
    void EnableDefaultCamera() { EnableClassicCam(); }
    void EnableWheelCam();
    void EnableSpoilerCam();
    void EnableDecalCam();
    void EnableUpsellCam();
    void EnableWheelCamForUpsell();
    void EnableSpoilerCamForUpsell();
    void SetUpWheelCam();
    void SetUpSpoilerCam();
    void SetupBoundingAnchors();
    // The live one of the rig's cameras (none while the classic camera shows).
    km::VirtualCamera* Enabled() const;

    // Builds the rig's cameras under a car model's root (the model's named children aim them).
    static CarCameraSystem* AddTo(km::Object* carRoot);

private:
    void Only(km::VirtualCamera* on);
    bool AllSix() const;
    void ShowAfterDelay(km::VirtualCamera* cam, float delay);
};

class GarageCameraSwitcher : public km::Component {
public:
    static inline km::Ref<GarageCameraSwitcher> instance;
    km::Ref<km::Object> ClassicCamera;
    km::VirtualCamera* ClassicCam();

    void Awake() override;
    void OnDestroy() override;
    void SetProperDefaultCamera();
    void SwitchCameras() { SetProperDefaultCamera(); }

private:
    km::Ref<km::VirtualCamera> classic_;
};

class ManualFreeLook : public km::Component {
public:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    float GetInputAxis(std::string_view axisName) const;

private:
    bool _freeLookActive = false;
    km::Ref<km::FreeLookCamera> _freeCam;
    glm::vec2 last_{0.f}, delta_{0.f};
};
