#pragma once
// Small widgets that show the driver where to go and how the car runs: the compass arrow to
// the current parking spot, the free-drive mini-map switch, the mini-map camera over the car,
// a follower, pointing arrows and a simple dashboard.
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

#include <glm/vec3.hpp>

namespace km {
class Object;
class Transform;
class Image;
class UiText;
class Canvas;
}  // namespace km

class Compass : public km::Component {
public:
    km::Ref<km::Object> target;    // kept for scenes
    glm::vec3 t{0};                // kept for scenes
    km::Ref<km::UiText> distance;  // when set, the interface's distance label stays empty
    float _distance = 0;
    void Start() override;
    void Update() override;
    // One frame's turn towards a goal (world position), about the vertical axis only.
    void TurnTowards(const glm::vec3& goal, float dt);
};

class MiniMapManager : public km::Component {
public:
    static inline km::Ref<MiniMapManager> instance;
    km::Ref<km::Canvas> miniMap;
    km::Ref<km::Object> miniMapObject, miniMapUIItems;
    void Awake() override;
    void OnDestroy() override;
    void EnableMiniMap();
    void DisableMiniMap();
};

class Map : public km::Component {
public:
    km::Ref<km::Object> playerMark, playerCam, player;
    void Start() override;
    void Update() override;
};

class CamFollw : public km::Component {
public:
    km::Ref<km::Object> _target;
    bool isCompass = false;
    void Start() override;
    void LateUpdate() override;
};

class DisplayPointer : public km::Component {
public:
    km::Ref<km::Object> pointingArrows, _object;
    bool lookat = false;
    void Start() override;
    void Update() override;
    void EnablePointer(km::Object* obj);

private:
    km::Routine Point();
};

class VehicleGUI : public km::Component {
public:
    km::Ref<km::Image> tachometerNeedle, barShiftGUI;
    km::Ref<km::UiText> speedText, GearText;
    int gearst = 0;
    float thisAngle = -150;   ///< degrees
    void Update() override;
    // The dashboard from plain values (the car's gear, speed unit, rev/min and shift power).
    void Show(int gear, float speed, float rpm, float powerShift);
};
