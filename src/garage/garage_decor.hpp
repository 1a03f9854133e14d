/*
 * Declares components that are mostly public data with a few lifecycle hooks beside it.
 * AllCarsContainer, GarageManager and CarProperties each carry a static inline reference, so code
 * that includes this header can reach one shared object without searching the scene. The light and
 * the mouse-orbit components keep a second set of values next to the working ones, meant for going
 * back to the starting look.
 */
#pragma once
// The garage room's decor (wall materials drawn at each visit, the ambience fading in, a light
// that can dim or recolour the room), the car holder of a level scene's preset cars, and the
// components of the older car-selection screen.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"

namespace km { class Object; class AudioSource; class Light; class Material; }
class Cars;

class GarageColors : public km::Component {
public:
    km::Ref<km::Object> garage1, garage2, garage3, garage4;
    std::vector<std::string> garage1Colors, garage2Colors, garage3Colors, garage4Colors;   // material colours "#RRGGBB"
    km::Ref<km::AudioSource> mySource;
    void Start() override;
    void Update() override;
};

class GarageLightController : public km::Component {
public:
    km::Ref<km::Light> directionalLight;
    float lightInensity = 0.6f;
    km::Color ambientColor{0.3f, 0.3f, 0.35f, 1.f};
    float defaultLightInensity = 1.f;
    // Unlike the intensity above, it is given no value here, so it starts as whatever a default
    // km::Color holds.
    km::Color defaultAmbientColor;
    void Start() override;
    void SetAmbientLightColor();
    void SetLightIntensity();
    void ResetLightSettings();
};

class AllCarsContainer : public km::Component {
public:
    static inline km::Ref<AllCarsContainer> instance;
    // Eleven offsets, indexes 0 to 10; index 2 and 8 hold 0.13, index 3 holds 0.11 and the others
    // 0. Inserting a value in the middle shifts the ones after it.
    std::vector<float> positionOffsets{0.f, 0.f, 0.13f, 0.11f, 0.f, 0.f, 0.f, 0.f, 0.13f, 0.f, 0.f};
    std::vector<km::Ref<km::Object>> allCars;
    void Start() override;
};

class GarageManager : public km::Component {
public:
    static inline km::Ref<GarageManager> garage;
    std::vector<std::string> allCars;   // car names of the templates
    km::Ref<km::Object> currentCar;
    int counter = 0;
    void Start() override;
    void NextCar();
    void PreviousCar();

private:
    void Show();
};

class CarChanger : public km::Component {
public:
    std::vector<km::Ref<km::Object>> cars;
    void Start() override;
};

class StarsRequired : public km::Component {
public:
    int myCarNumber = 0;
    int starsRequiredForThisCar = 0;
    // Independent flags: nothing in the type stops two of them from being set together.
    bool isPorscheStars = false, isMiniTruckStars = false, isMercStars = false, isCadillacStars = false, isLamboStars = false;
    void Start() override;
    void OnEnable() override;

private:
    void HideIfEarned();
};

class DragMouseOrbit : public km::Component {
public:
    float _sensitivity = 0.4f;
    glm::vec2 _mouseReference{0.f}, _mouseOffset{0.f};
    glm::vec3 _rotation{0.f};
    bool _isRotating = false;
    float minCameraLimit = 0.f;
    km::Ref<km::Object> cam;
    float smoothing = 10.f;
    glm::vec3 originalPos{0.f}, originalRot{0.f};
    bool reset = false;
    void Start() override;
    void Update() override;
    void ResetCam();
    void Back();
};

// A plain record whose numbers start at 0 and whose flags start false, so an entry nobody filled
// in reads as locked.
struct _CarProperties {
    std::string _CarName;
    int _CarNumbInGarage = 0, _Health = 0, _Speed = 0;
    bool _IsCarUnlocked = false, _UnlockByCoin = false, _UnlockByLevel = false;
    std::string _UnlockByLevelText;
    int CoinValue = 0, speedBarValue = 0;
};

class CarProperties : public km::Component {
public:
    static inline km::Ref<CarProperties> _instance;
    // Entries are held by value, so growing the vector can move them; keep an index rather than a
    // pointer.
    std::vector<_CarProperties> Cars;
    void Awake() override;
    void Start() override;
};
