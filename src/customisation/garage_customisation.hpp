#pragma once
// The customisation screen inside the garage. Every car the garage puts on the turntable gets its
// customisation component and camera rig; the garage's customise button opens the screen on that
// car (the garage's own interface steps aside and the turntable stops), and backing out of the
// category row, by the key or the screen's back button, returns to the garage on the same car
// with the stored look on it. The garage scene gets this when it loads; the garage itself knows
// nothing of customisation and asks its back step through BackButtonLinks::customisation.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "content/car_properties.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class CameraBrain; class CanvasGroup; class Object; class VirtualCamera; }
class CarCustomisationUI;
class MouseOrbitImproved;

class GarageCustomisation : public km::Component {
public:
    static inline km::Ref<GarageCustomisation> instance;

    km::Ref<CarCustomisationUI> screen;
    km::Ref<km::Object> classicCamera;   // the garage's own view, as the customisation rig's default

    void Awake() override;
    void OnDestroy() override;

    bool isOpen() const;
    // Opens the screen on the car on the turntable (nothing for a car that offers no option).
    void Open();
    // Back to the garage: the stored look goes back on the car.
    void Close();
    // One back step while the screen is open (the innermost thing first, then the garage); false
    // when the screen is closed.
    bool Back();

private:
    void CarPlaced(const CarRecord& car);
    void GarageInterface(bool shown);
    int vehicleToken_ = 0;
    km::Ref<km::CanvasGroup> garageGroup_;
    km::Ref<km::CameraBrain> brain_;
    km::Ref<MouseOrbitImproved> orbit_;
    glm::vec3 cameraPosition_{0.f};
    glm::quat cameraRotation_{1, 0, 0, 0};
    float cameraFov_ = 45.f;
};
