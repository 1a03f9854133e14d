#include "vehicle/driver_walk.hpp"

#include <random>

#include "platform/anim/animator.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/scene.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/render_components.hpp"
#include "vehicle/car_catalogue.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"
#include "world/figures/walk_figure.hpp"
#include "platform/core/random.hpp"

// --- The car's side -------------------------------------------------------------------------------

void VehicleCharacterSettings::Measure() {
    myCar = GetComponent<Cars>();
    if (!myCar || !myCar->body) return;
    km::MeshRenderer* r = myCar->body.get();
    auto* f = r->GetComponent<km::MeshFilter>();
    km::Mesh* mesh = f ? f->mesh() : nullptr;
    if (!mesh) return;
    // The mesh's box carried into the world, as an axis-aligned box around its eight corners.
    const km::Bounds& b = mesh->bounds();
    const glm::mat4& m = r->transform().localToWorld();
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 c = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        const glm::vec3 w = glm::vec3(m * glm::vec4(c, 1.f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    vehicleBound.center = (lo + hi) * 0.5f;
    vehicleBound.extents = (hi - lo) * 0.5f;
}

void VehicleCharacterSettings::Awake() {
    instance = this;
    Measure();
}

void VehicleCharacterSettings::Start() { Measure(); }
void VehicleCharacterSettings::DelayedCheck() {}

glm::vec3 VehicleCharacterSettings::InitialPos() const {
    const km::Transform& car = transform();
    const glm::vec3 from = car.TransformPoint(initialPos);
    float y = initialPos.y;
    km::RaycastHit hit;
    if (km::Physics::Raycast(from, -car.up(), hit, 100.f)) y = car.InverseTransformPoint(hit.point).y;
    return {-initialPos.x, y, initialPos.z};
}

glm::vec3 VehicleCharacterSettings::DoorWorldPos() const { return transform().TransformPoint(DoorPos()); }

float VehicleCharacterSettings::VehicleAspect() const {
    const float h = vehicleBound.extents.y * 2.f;
    return h > 0.f ? vehicleBound.extents.z * 2.f / h : 0.f;
}

_DynamicCarProperties VehicleCharacterSettings::VehicleData() const {
    if (myCar)
        if (const _DynamicCarProperties* r = vehicle::CarRecordNamed(myCar->carName)) return *r;
    return {};
}

_DynamicCarProperties VehicleCharacterSettings::VehicleDataLevelEnd() const {
    if (myCar)
        if (const _DynamicCarProperties* r = vehicle::CarRecordNamed(myCar->carName, true)) return *r;
    return {};
}

void VehicleCharacterSettings::StartCharacterEntryAnim(bool iscamera, float delayAnim) {
    InGameCharacterSettings* g = _characterManager.get();
    if (!g) return;
    g->gameObject()->SetActive(true);
    g->SetStartEntryPositons();
    if (iscamera) g->Invoke("StartCharacterCamera", delayAnim);
    g->StartRoutine(g->VehicleEnter(2.f * delayAnim));
}

void VehicleCharacterSettings::StartCharacterParkingEntryAnim() {
    InGameCharacterSettings* g = _characterManager.get();
    if (!g) return;
    if (km::Transform* a = g->transform().parent()) a->SetParent(&transform(), true);
    g->StartCharacterCamera();
    g->StartRoutine(g->VehicleEnter(0.2f));
}

void VehicleCharacterSettings::StartCharacterExitAnim() {
    InGameCharacterSettings* g = _characterManager.get();
    if (!g) return;
    g->gameObject()->SetActive(true);
    g->SetParkingEndPositions();
    g->StartCharacterCamera();
    g->StartRoutine(g->VehicleExit());
}

void VehicleCharacterSettings::CheckAfterAnim() {
    if (InGameCharacterSettings* g = _characterManager.get()) g->Invoke("AfterAnim", 1.5f);
}

// --- The figures ----------------------------------------------------------------------------------

km::Transform* InGameCharacterSettings::Anchor() const { return transform().parent(); }

void InGameCharacterSettings::Awake() {
    Characters.clear();
    for (km::Transform* c : transform().children())
        if (c->gameObject()->activeSelf())
            for (auto* a : c->gameObject()->GetComponentsInChildren<km::Animator>(true)) Characters.push_back(a);
    if (isRandomNoCharacters) {
        std::mt19937& rng = km::Random::Engine();
        std::vector<km::Ref<km::Animator>> kept;
        for (size_t i = 0; i < Characters.size(); ++i) {
            if (i >= 2 && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
                if (Characters[i]) Characters[i]->gameObject()->SetActive(false);
                continue;
            }
            kept.push_back(Characters[i]);
        }
        Characters = std::move(kept);
    }
}

void InGameCharacterSettings::SetAnimators(bool on) {
    for (auto& a : Characters)
        if (a) a->SetEnabled(on);
}

void InGameCharacterSettings::Start() {
    SetAnimators(false);
    StartRoutine(ReenableLater());
}

km::Routine InGameCharacterSettings::ReenableLater() {
    co_await km::WaitSeconds{0.5f};
    SetAnimators(true);
    SetStartEntryPositons();
}

void InGameCharacterSettings::SetStartEntryPositons() {
    if (VehicleCharacterSettings::instance && Anchor()) Anchor()->SetLocalPosition(VehicleCharacterSettings::instance->InitialPos());
}

void InGameCharacterSettings::SetParkingEndPositions() {
    if (VehicleCharacterSettings::instance && Anchor()) Anchor()->SetLocalPosition(VehicleCharacterSettings::instance->DoorPos());
    transform().SetLocalPosition({0, 0, 0});
    for (size_t i = 0; i < Characters.size(); ++i)
        if (Characters[i]) Characters[i]->transform().SetLocalPosition(glm::vec3(0, 0, 0.5f * static_cast<float>(i)));
}

void InGameCharacterSettings::SetEntryPositionFromParking(const glm::vec3& p) {
    _entryPositionFromParking = p;
    isWaitingAtPark = true;
    if (km::Transform* a = Anchor()) {
        a->SetParent(nullptr, true);
        a->SetPositionAndRotation(p, glm::quat(1, 0, 0, 0));
    }
    gameObject()->SetActive(true);
    ToggleMesh(false);
    ResetAnimators();
}

void InGameCharacterSettings::Update() {
    if (!isWaitingAtPark || !VehicleCharacterSettings::instance) return;
    const glm::vec3 door = VehicleCharacterSettings::instance->DoorWorldPos();
    for (auto& a : Characters) {
        if (!a) continue;
        km::Transform& t = a->transform();
        const glm::vec3 p = t.position();
        if (glm::length(glm::vec2(door.x - p.x, door.z - p.z)) > 1e-4f) t.LookAt({door.x, p.y, door.z});
    }
}

km::Routine InGameCharacterSettings::VehicleEnter(float delay) {
    isWaitingAtPark = true;
    co_await km::WaitSeconds{delay};
    for (auto& a : Characters)
        if (a && a->gameObject()->activeInHierarchy()) a->SetBool("Enter", true);
    isWaitingAtPark = false;
}

km::Routine InGameCharacterSettings::VehicleExit() {
    co_await km::WaitSeconds{0.2f};
    for (auto& a : Characters)
        if (a && a->gameObject()->activeInHierarchy()) a->SetBool("GetOut", true);
}

void InGameCharacterSettings::GettingIn() {
    isWaitingAtPark = false;
    if (km::Transform* a = Anchor()) a->SetLocalRotation(glm::quat(1, 0, 0, 0));
    StartCarCamera(0.5f);
}

void InGameCharacterSettings::ResetCharacter() {
    SetAnimators(false);
    StartRoutine(ReenableLater());
    transform().SetLocalPosition({0, 0, 0});
    transform().SetLocalEulerAngles({0.f, -90.f, 0.f});
    ToggleMesh(false);
    ResetAnimators();
}

void InGameCharacterSettings::ResetAnimators() {
    for (auto& a : Characters) {
        if (!a || !a->gameObject()->activeInHierarchy()) continue;
        a->SetBool("Enter", false);
        a->SetBool("GetOut", false);
        a->Rebind();
    }
}

glm::vec3 InGameCharacterSettings::GetCharacterPosition() const {
    return !Characters.empty() && Characters[0] ? Characters[0]->transform().position() : transform().position();
}

void InGameCharacterSettings::ToggleMesh(bool) {
    if (VehicleLinks::setTimeToStartGame)
        VehicleLinks::setTimeToStartGame(static_cast<int>(VehicleLinks::TimeSinceLevelLoad()));
}

void InGameCharacterSettings::ReleaseCar() {
    if (VehicleControl* car = VehicleLinks::MyCar()) {
        car->CarAccelBack(0.f);
        car->CarAccelForward(0.f);
        car->reverseGearActive = false;
    }
}

void InGameCharacterSettings::StartCharacterCamera() {
    ReleaseCar();
    if (VehicleLinks::UiExists() && VehicleLinks::hideOnScreenUI) VehicleLinks::hideOnScreenUI();
}

void InGameCharacterSettings::CallGameOver() { km::SceneManager::LoadScene("InterimScreen", km::LoadMode::Single); }

// --- Figures of the walk ------------------------------------------------------------------------------

InGameCharacterSettings* WalkFigureEvents::FirstFiguresGroup() const {
    km::Transform* up = transform().parent();
    auto* group = up ? up->gameObject()->GetComponent<InGameCharacterSettings>() : nullptr;
    if (!group || group->Characters.empty() || !group->Characters[0]) return nullptr;
    return group->Characters[0]->gameObject() == gameObject() ? group : nullptr;
}

void WalkFigureEvents::GettingIn() {
    if (InGameCharacterSettings* g = FirstFiguresGroup()) g->GettingIn();
}

void WalkFigureEvents::LevelEnd(float delay) {
    if (InGameCharacterSettings* g = FirstFiguresGroup()) g->LevelEnd(delay);
}

namespace vehicle {

namespace {
// The driver and a friend, under an anchor on the car (the walk places the anchor in the car's
// space), turned to face away from the car's side.
InGameCharacterSettings* BuildWalkGroup(km::Object* carRoot) {
    km::Object* anchor = km::CreateObject("WalkAnchor", carRoot);
    km::Object* group = km::CreateObject("Figures", anchor);
    group->SetActive(false);   // the group gathers its figures when it wakes
    group->transform().SetLocalEulerAngles({0.f, -90.f, 0.f});
    const int look = static_cast<int>(std::hash<std::string>{}(carRoot->name) % world::kWalkFigureLooks);
    for (int i = 0; i < 2; ++i)
        world::BuildWalkFigure(group, i == 0 ? "Driver" : "Friend", look + i)->AddComponent<WalkFigureEvents>();
    auto* figures = group->AddComponent<InGameCharacterSettings>();
    group->SetActive(true);
    return figures;
}

// A group made just now holds its animators for its first half second: the walk waits for them.
km::Routine WalkOutWhenReady(km::Ref<VehicleCharacterSettings> walk, float wait) {
    if (wait > 0.f) co_await km::WaitSeconds{wait};
    if (!walk) co_return;
    if (walk->myCar && walk->myCar->character) walk->myCar->character->SetActive(false);   // the one getting out
    walk->StartCharacterExitAnim();
}
}  // namespace

bool StartWalkOut(km::Object* carRoot) {
    auto* walk = carRoot ? carRoot->GetComponent<VehicleCharacterSettings>() : nullptr;
    if (!walk) return false;
    InGameCharacterSettings* group = walk->_characterManager.get();
    const bool fresh = !group;
    if (fresh) walk->_characterManager = group = BuildWalkGroup(carRoot);
    walk->StartRoutine(WalkOutWhenReady(walk, fresh ? 0.6f : 0.f));
    // Without the walk's animation nothing would end the level: the interim screen follows anyway.
    const bool animated = !group->Characters.empty() && group->Characters[0] &&
                          group->Characters[0]->runtimeController() != nullptr;
    if (!animated) {
        km::Log::Warning("driver walk: the figures cannot walk; the interim screen follows in 3 s");
        group->LevelEnd(3.f);
    }
    return true;
}

}  // namespace vehicle

KM_COMPONENT(VehicleCharacterSettings) {
    t.Field("initialPos", &VehicleCharacterSettings::initialPos)
        .Field("distanceToDoor", &VehicleCharacterSettings::distanceToDoor)
        .Field("_characterManager", &VehicleCharacterSettings::_characterManager)
        .Field("Character_InGame", &VehicleCharacterSettings::Character_InGame);
    // Bound with the delay as its one argument; the camera step is taken.
    t.Handler("StartCharacterEntryAnim", [](VehicleCharacterSettings& v, const km::Arg& a) {
        v.StartCharacterEntryAnim(true, km::ArgAs<float>(a));
    })
        .Method("StartCharacterParkingEntryAnim", &VehicleCharacterSettings::StartCharacterParkingEntryAnim)
        .Method("StartCharacterExitAnim", &VehicleCharacterSettings::StartCharacterExitAnim)
        .Method("CheckAfterAnim", &VehicleCharacterSettings::CheckAfterAnim);
}

KM_COMPONENT(InGameCharacterSettings) {
    t.Field("Characters", &InGameCharacterSettings::Characters)
        .Field("isRandomNoCharacters", &InGameCharacterSettings::isRandomNoCharacters)
        .Field("isWaitingAtPark", &InGameCharacterSettings::isWaitingAtPark)
        .Field("_entryPositionFromParking", &InGameCharacterSettings::_entryPositionFromParking);
    t.Method("SetStartEntryPositons", &InGameCharacterSettings::SetStartEntryPositons)
        .Method("SetParkingEndPositions", &InGameCharacterSettings::SetParkingEndPositions)
        .Method("ResetAnimators", &InGameCharacterSettings::ResetAnimators)
        .Method("ResetCharacterDelayed", &InGameCharacterSettings::ResetCharacterDelayed)
        .Method("ResetCharacter", &InGameCharacterSettings::ResetCharacter)
        .Method("GettingIn", &InGameCharacterSettings::GettingIn)
        .Method("LevelEnd", &InGameCharacterSettings::LevelEnd)
        .Method("StartCharacterCamera", &InGameCharacterSettings::StartCharacterCamera)
        .Method("StartCarCamera", &InGameCharacterSettings::StartCarCamera)
        .Method("ToggleMesh", &InGameCharacterSettings::ToggleMesh)
        .Method("CallGameOver", &InGameCharacterSettings::CallGameOver)
        .Method("ReleaseCar", &InGameCharacterSettings::ReleaseCar)
        .Handler("AfterAnim", [](InGameCharacterSettings& g, const km::Arg&) {
            g.StartCarCamera(1.f);
            g.ResetCharacter();
        });
}

KM_COMPONENT(WalkFigureEvents) {
    t.Method("GettingIn", &WalkFigureEvents::GettingIn).Method("LevelEnd", &WalkFigureEvents::LevelEnd);
}

