/*
 * Drives small guidance and dashboard widgets from the running level and the car. The component
 * tables at the top bind fields and methods to names; after them come the widgets, which mostly
 * poll their source every frame and write to transforms, labels or images. The mini-map is
 * different: it is switched on and off through a single shared instance, which hud::EnableMiniMap
 * reaches. Optional parts are checked before use, so a scene may leave them unset.
 */
#include "hud/map_widgets.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "state/vrel_game_constants.hpp"


KM_COMPONENT(Compass) {
    t.Field("target", &Compass::target);
    t.Field("t", &Compass::t);
    t.Field("distance", &Compass::distance);
    t.Field("_distance", &Compass::_distance);
}
KM_COMPONENT(MiniMapManager) {
    t.Field("miniMap", &MiniMapManager::miniMap);
    t.Field("miniMapObject", &MiniMapManager::miniMapObject);
    t.Field("miniMapUIItems", &MiniMapManager::miniMapUIItems);
    t.Method("EnableMiniMap", &MiniMapManager::EnableMiniMap);
    t.Method("DisableMiniMap", &MiniMapManager::DisableMiniMap);
}
KM_COMPONENT(Map) {
    t.Field("playerMark", &Map::playerMark);
    t.Field("playerCam", &Map::playerCam);
    t.Field("player", &Map::player);
}
KM_COMPONENT(CamFollw) {
    t.Field("_target", &CamFollw::_target);
    t.Field("isCompass", &CamFollw::isCompass);
}
KM_COMPONENT(DisplayPointer) {
    t.Field("pointingArrows", &DisplayPointer::pointingArrows);
    t.Field("_object", &DisplayPointer::_object);
    t.Field("lookat", &DisplayPointer::lookat);
    // The argument is a variant: a call that carries something other than an object pointer is
    // ignored.
    t.Handler("EnablePointer", [](DisplayPointer& d, const km::Arg& a) {
        if (auto* o = std::get_if<km::Object*>(&a)) d.EnablePointer(*o);
    });
}
KM_COMPONENT(VehicleGUI) {
    t.Field("tachometerNeedle", &VehicleGUI::tachometerNeedle);
    t.Field("barShiftGUI", &VehicleGUI::barShiftGUI);
    t.Field("speedText", &VehicleGUI::speedText);
    t.Field("GearText", &VehicleGUI::GearText);
    t.Field("gearst", &VehicleGUI::gearst);
    t.Field("thisAngle", &VehicleGUI::thisAngle);
}

namespace hud {
void EnableMiniMap() {
    if (auto* m = MiniMapManager::instance.get()) m->EnableMiniMap();
}
}  // namespace hud

// ---- compass ----------------------------------------------------------------------------------

void Compass::Start() {
    transform().SetLocalPosition({0, 0.47f, 1.885f});
    transform().SetLocalScale({1.5f, 1.5f, 1.5f});
    const std::string mode = VrelGameConstants::GameMode.get();
    const bool hidden = mode == "License" || mode == "ParkingGarage" || mode == "CarControl" || mode == "FreeDrive" ||
                        mode == "Night";
    gameObject()->SetActive(!hidden);
}

// Eases the arrow round by a share of the remaining angle, 5 x dt per call. At dt 0.02 that is a
// tenth; from 0.2 s upwards the share is capped at 1, so a long frame lands on the goal without
// overshooting.
void Compass::TurnTowards(const glm::vec3& goal, float dt) {
    const glm::vec3 here = transform().position();
    const glm::vec3 dir{goal.x - here.x, 0, goal.z - here.z};
    // A goal straight above or below has no horizontal direction, and atan2(0, 0) would swing the
    // arrow to +Z. The arrow keeps its heading instead.
    if (glm::dot(dir, dir) < 1e-8f) return;
    // Yaw of the horizontal direction (+Z forward, +X right).
    const glm::quat wanted = glm::angleAxis(std::atan2(dir.x, dir.z), glm::vec3{0, 1, 0});
    transform().SetRotation(glm::slerp(transform().rotation(), wanted, std::min(1.f, 5.f * dt)));
    // Pitch and roll are dropped in local space, so the arrow stays level relative to its parent
    // even when the parent tilts.
    glm::vec3 e = transform().localEulerAngles();
    transform().SetLocalEulerAngles({0, e.y, 0});
}

void Compass::Update() {
    if (auto* goal = hud::Level().parkingGoal()) TurnTowards(goal->position(), km::Time::deltaTime());
    // Here distance serves only as a switch: the label that is blanked belongs to UIManager.
    if (distance)
        if (auto* ui = UIManager::ui.get(); ui && ui->distanceText) ui->distanceText->SetText("");
}

// ---- mini-map ---------------------------------------------------------------------------------

void MiniMapManager::Awake() {
    // The first manager to wake keeps the shared slot. OnDestroy empties it only for that one, so
    // a duplicate going away does not cut off the manager in use.
    if (!instance) instance = this;
    DisableMiniMap();
}

void MiniMapManager::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void MiniMapManager::DisableMiniMap() {
    if (miniMapObject) miniMapObject->SetActive(false);
    if (miniMapUIItems) miniMapUIItems->SetActive(false);
    if (miniMap) miniMap->SetEnabled(false);
}

void MiniMapManager::EnableMiniMap() {
    if (miniMapUIItems) miniMapUIItems->SetActive(true);
    if (miniMapObject) miniMapObject->SetActive(true);
    if (miniMap) miniMap->SetEnabled(true);
}

void Map::Start() {
    if (!player) player = hud::Level().playerCarModel();
}

void Map::Update() {
    // The car is looked up only once, in Start. CamFollw below repeats the lookup until it finds
    // one.
    if (!player) return;
    const glm::vec3 p = player->transform().position();
    if (playerCam) {
        auto& cam = playerCam->transform();
        // Only x and z follow the car; the camera keeps its own height, and with it its view over
        // the map.
        cam.SetPosition({p.x, cam.position().y, p.z});
    }
    if (playerMark) {
        auto& mark = playerMark->transform();
        mark.SetEulerAngles({90, mark.eulerAngles().y, 0});
    }
}

void CamFollw::Start() {
    if (!_target) _target = hud::Level().playerCarModel();
}

void CamFollw::LateUpdate() {
    // The player car is spawned after the level's scene starts: it is taken once it is there.
    if (!_target) _target = hud::Level().playerCarModel();
    if (!_target) return;
    auto& me = transform();
    const glm::vec3 p = _target->transform().position();
    me.SetPosition({p.x, me.position().y, p.z});
    if (isCompass) me.SetRotation(_target->transform().rotation());
}

// ---- pointing arrows --------------------------------------------------------------------------

void DisplayPointer::Start() {
    if (pointingArrows) pointingArrows->SetActive(false);
}

void DisplayPointer::EnablePointer(km::Object* obj) {
    if (pointingArrows) pointingArrows->SetActive(true);
    _object = obj;
    StartRoutine(Point());
}

// lookat gates the turning in Update. After five seconds it drops and the arrows hide, while
// _object keeps the last goal.
km::Routine DisplayPointer::Point() {
    lookat = true;
    co_await km::WaitSeconds{5};
    lookat = false;
    if (pointingArrows) pointingArrows->SetActive(false);
}

void DisplayPointer::Update() {
    if (_object && lookat) transform().LookAt(_object->transform().position());
}

// ---- dashboard --------------------------------------------------------------------------------

void VehicleGUI::Update() {
    if (!hud::Car().Present()) return;
    Show(hud::Car().currentGear(), hud::Car().speed(), hud::Car().motorRPM(), hud::Car().powerShift());
}

// The gear label depends on speed first: at 1 or below it shows N whatever the gear. Above that, a
// positive gear shows its number in green, and zero or less shows a red R.
void VehicleGUI::Show(int gear, float speed, float rpm, float powerShift) {
    gearst = gear;
    if (speedText) speedText->SetText(std::to_string(static_cast<int>(speed)));
    if (GearText) {
        if (gearst > 0 && speed > 1) {
            GearText->color = {0, 1, 0, 1};
            GearText->SetText(std::to_string(gearst));
        } else if (speed > 1) {
            GearText->color = {1, 0, 0, 1};
            GearText->SetText("R");
        } else {
            GearText->color = km::Color::White();
            GearText->SetText("N");
        }
    }
    // At 3000 rev/min this gives 150 - 175 = -25, and the needle is set to +25 about z. Zero revs
    // give -175, and the upper stop of 90 is reached at 5300.
    thisAngle = std::clamp(rpm / 20.f - 175.f, -180.f, 90.f);
    if (tachometerNeedle) tachometerNeedle->transform().SetEulerAngles({0, 0, -thisAngle});
    // A powerShift of 100 gives the bar its full width.
    if (barShiftGUI) barShiftGUI->transform().SetLocalScale({powerShift / 100.f, 1, 1});
}
