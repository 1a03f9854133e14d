/*
 * Walks the driver and friends to the car before a level and away from it afterwards.
 * `DriverWalkIn::Prepare` places the group and its camera, then `Run` waits for the animators,
 * listens for `gotIn` and sets the figures walking. The figures' events pass through
 * `WalkFigureEvents` to the group, whose `GettingIn` raises `gotIn` and so brings `Seat`, which
 * swaps the walkers for the seated driver; `Skip` reaches `Seat` directly. `StartWalkOut` plays
 * the other direction and finishes by loading the interim screen. The car's side and the group
 * find each other through the static `instance` and `_characterManager`, and timed steps are
 * invoked by their registered names.
 */
#include "vehicle/driver_walk.hpp"

#include <random>

#include "engine/anim/animator.hpp"
#include "engine/camera/camera_rig.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render_components.hpp"
#include "vehicle/car_catalogue.hpp"
#include "vehicle/car_sounds.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/my_car_camera.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"
#include "world/figures/walk_figure.hpp"
#include "engine/core/random.hpp"

// --- The car's side -------------------------------------------------------------------------------

void VehicleCharacterSettings::Measure() {
    // Any missing link (car, body, filter or mesh) leaves `vehicleBound` as it was, so a failed
    // measure never wipes out an earlier good one.
    myCar = GetComponent<Cars>();
    if (!myCar || !myCar->body) return;
    km::MeshRenderer* r = myCar->body.get();
    auto* f = r->GetComponent<km::MeshFilter>();
    km::Mesh* mesh = f ? f->mesh() : nullptr;
    if (!mesh) return;
    // The mesh's box carried into the world, as an axis-aligned box around its eight corners.
    const km::Bounds& b = mesh->bounds();
    const glm::mat4& m = r->transform().localToWorld();
    // The box starts inside out, so the first corner replaces both limits whatever its
    // coordinates.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 8; ++i) {
        // The three low bits of `i` pick the sign on x, y and z: `i` = 5 (binary 101) gives +x,
        // -y, +z.
        const glm::vec3 c = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        const glm::vec3 w = glm::vec3(m * glm::vec4(c, 1.f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    // Extents are half sizes, so readers double them to get the full length or height.
    vehicleBound.center = (lo + hi) * 0.5f;
    vehicleBound.extents = (hi - lo) * 0.5f;
}

// The car that wakes last becomes `instance`, and the group's placing and door steps work on that
// one.
void VehicleCharacterSettings::Awake() {
    instance = this;
    Measure();
}

// Measured a second time, so a body set or a car moved since `Awake` is taken into account.
void VehicleCharacterSettings::Start() { Measure(); }
void VehicleCharacterSettings::DelayedCheck() {}

// Finds the ground height by casting from the set point along the car's own down axis, for at most
// 100 m, and bringing the hit back into car space; with no hit the set height stays. The x is
// mirrored: the default 0.9 gives an entry point at x = -0.9, and `DoorPos` adds 0.6 to reach
// -0.3.
glm::vec3 VehicleCharacterSettings::InitialPos() const {
    const km::Transform& car = transform();
    const glm::vec3 from = car.TransformPoint(initialPos);
    float y = initialPos.y;
    km::RaycastHit hit;
    if (km::Physics::Raycast(from, -car.up(), hit, 100.f)) y = car.InverseTransformPoint(hit.point).y;
    return {-initialPos.x, y, initialPos.z};
}

glm::vec3 VehicleCharacterSettings::DoorWorldPos() const { return transform().TransformPoint(DoorPos()); }

// Length over height of the measured box: half sizes of 2.2 and 0.7 give 4.4 / 1.4, about 3.14.
// The box is aligned to the world, so the length is only the car's own while it points along the
// world's z axis. An unmeasured or flat box gives 0 instead of a division by zero.
float VehicleCharacterSettings::VehicleAspect() const {
    const float h = vehicleBound.extents.y * 2.f;
    return h > 0.f ? vehicleBound.extents.z * 2.f / h : 0.f;
}

// Returns a copy, so changing it does not touch the catalogue. Without a car, or with a name the
// catalogue does not hold, the caller gets a default record and no error.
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

// The camera step comes after `delayAnim` and the walk after twice that: with `kEntryDelay` at
// 0.25 s, the controls are hidden at 0.25 s and the figures set off at 0.5 s. The group is made
// active before anything is scheduled on it.
void VehicleCharacterSettings::StartCharacterEntryAnim(bool iscamera, float delayAnim) {
    InGameCharacterSettings* g = _characterManager.get();
    if (!g) return;
    g->gameObject()->SetActive(true);
    g->SetStartEntryPositons();
    if (iscamera) g->Invoke("StartCharacterCamera", delayAnim);
    g->StartRoutine(g->VehicleEnter(2.f * delayAnim));
}

// `SetEntryPositionFromParking` took the anchor out of the car, so it is hung back under it first.
// From then on its local values are in car space again, which `GettingIn` relies on when it clears
// the anchor's rotation.
void VehicleCharacterSettings::StartCharacterParkingEntryAnim() {
    InGameCharacterSettings* g = _characterManager.get();
    if (!g) return;
    if (km::Transform* a = g->transform().parent()) a->SetParent(&transform(), true);
    g->StartCharacterCamera();
    g->StartRoutine(g->VehicleEnter(0.2f));
}

// The figures are put at the door before `VehicleExit` starts, since that routine only sets
// switches and plays the door and moves nobody itself.
void VehicleCharacterSettings::StartCharacterExitAnim() {
    InGameCharacterSettings* g = _characterManager.get();
    if (!g) return;
    g->gameObject()->SetActive(true);
    g->SetParkingEndPositions();
    g->StartCharacterCamera();
    g->StartRoutine(g->VehicleExit());
}

// `AfterAnim` is the handler registered at the end: it resets the group and schedules one more
// release of the pedals a second later, 2.5 s after this call.
void VehicleCharacterSettings::CheckAfterAnim() {
    if (InGameCharacterSettings* g = _characterManager.get()) g->Invoke("AfterAnim", 1.5f);
}

// --- The figures ----------------------------------------------------------------------------------

km::Transform* InGameCharacterSettings::Anchor() const { return transform().parent(); }

// Gathers the animators under each directly attached child that is switched on; a child switched
// off is passed over with everything below it. The figures must therefore exist before the group
// wakes.
void InGameCharacterSettings::Awake() {
    Characters.clear();
    for (km::Transform* c : transform().children())
        if (c->gameObject()->activeSelf())
            for (auto* a : c->gameObject()->GetComponentsInChildren<km::Animator>(true)) Characters.push_back(a);
    if (isRandomNoCharacters) {
        std::mt19937& rng = km::Random::Engine();
        std::vector<km::Ref<km::Animator>> kept;
        for (size_t i = 0; i < Characters.size(); ++i) {
            // The first two figures always stay and each later one has an even chance, so a group
            // of five ends up with two to five. Those left out are switched off and dropped from
            // the list, so no later step touches them.
            if (i >= 2 && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
                if (Characters[i]) Characters[i]->gameObject()->SetActive(false);
                continue;
            }
            kept.push_back(Characters[i]);
        }
        Characters = std::move(kept);
    }
    // Recorded after the thinning, so that `poses_[i]` belongs to `Characters[i]`. An empty entry
    // still gets a neutral pose to keep the two lists in step.
    poses_.clear();
    for (auto& a : Characters)
        poses_.emplace_back(a ? a->transform().localPosition() : glm::vec3(0.f),
                            a ? a->transform().localRotation() : glm::quat(1, 0, 0, 0));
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
    animatorsHeld_ = true;
    co_await km::WaitSeconds{0.5f};
    SetAnimators(true);
    animatorsHeld_ = false;
    // A group already sent to wait at a parking place (its anchor taken out to the scene's top
    // level) stays there: the entry point beside the car is for the walk-in from the roadside.
    km::Transform* a = Anchor();
    // An anchor without a parent is what marks a parking place. `isWaitingAtPark` alone does not,
    // because `Prepare` sets it for the roadside walk too.
    if (isWaitingAtPark && a && !a->parent()) co_return;
    SetStartEntryPositons();
}

// Moves the anchor and not the group, so the group's own local position can be reset to zero
// without losing its place beside the car.
void InGameCharacterSettings::SetStartEntryPositons() {
    if (VehicleCharacterSettings::instance && Anchor()) Anchor()->SetLocalPosition(VehicleCharacterSettings::instance->InitialPos());
}

void InGameCharacterSettings::SetParkingEndPositions() {
    if (VehicleCharacterSettings::instance && Anchor()) Anchor()->SetLocalPosition(VehicleCharacterSettings::instance->DoorPos());
    transform().SetLocalPosition({0, 0, 0});
    // Spaces the figures along the group's z axis at 0, 0.5, 1.0 m and so on, with the first one
    // exactly at the door.
    for (size_t i = 0; i < Characters.size(); ++i)
        if (Characters[i]) Characters[i]->transform().SetLocalPosition(glm::vec3(0, 0, 0.5f * static_cast<float>(i)));
}

// `p` is in world space, so the anchor leaves the car before it is placed. The waiting flag is set
// before the group is activated because `ReenableLater` reads it, and the animators are reset last
// because `ResetAnimators` passes over inactive figures.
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
        // The target is taken at the figure's own height, so it turns without tilting. A figure
        // practically on the door's spot has no direction to face and keeps its heading.
        if (glm::length(glm::vec2(door.x - p.x, door.z - p.z)) > 1e-4f) t.LookAt({door.x, p.y, door.z});
    }
}

// The waiting flag keeps `Update` turning the figures to the door during the delay. It is cleared
// as they set off, or they would be turned again each frame of the walk.
km::Routine InGameCharacterSettings::VehicleEnter(float delay) {
    isWaitingAtPark = true;
    co_await km::WaitSeconds{delay};
    for (auto& a : Characters)
        if (a && a->gameObject()->activeInHierarchy()) a->SetBool("Enter", true);
    isWaitingAtPark = false;
    if (VehicleCharacterSettings::instance) vehicle::PlayDoor(VehicleCharacterSettings::instance->gameObject(), true);
}

km::Routine InGameCharacterSettings::VehicleExit() {
    co_await km::WaitSeconds{0.2f};
    for (auto& a : Characters)
        if (a && a->gameObject()->activeInHierarchy()) a->SetBool("GetOut", true);
    // The door opens as they climb out and shuts behind them.
    km::Ref<VehicleCharacterSettings> car = VehicleCharacterSettings::instance;
    // The door opens 0.2 s after the start and shuts at 1.3 s. The reference is tested again after
    // the second wait, since the car may be gone by then.
    if (car) vehicle::PlayDoor(car->gameObject(), true);
    co_await km::WaitSeconds{1.1f};
    if (car) vehicle::PlayDoor(car->gameObject(), false);
}

// The release of the pedals is scheduled before `gotIn` is raised. During a walk-in the listener
// is `Seat`, which resets this group on the spot, so nothing that depends on the walk should
// follow the raise.
void InGameCharacterSettings::GettingIn() {
    isWaitingAtPark = false;
    if (km::Transform* a = Anchor()) a->SetLocalRotation(glm::quat(1, 0, 0, 0));
    StartCarCamera(0.5f);
    gotIn.Raise();
}

// Can be called again at any time: it starts a new half-second hold, after which `ReenableLater`
// also brings the anchor back to the entry point. The turn of -90 degrees is the one
// `BuildWalkGroup` gives a new group.
void InGameCharacterSettings::ResetCharacter() {
    SetAnimators(false);
    StartRoutine(ReenableLater());
    transform().SetLocalPosition({0, 0, 0});
    transform().SetLocalEulerAngles({0.f, -90.f, 0.f});
    ToggleMesh(false);
    ResetAnimators();
}

void InGameCharacterSettings::ResetAnimators() {
    for (size_t i = 0; i < Characters.size(); ++i) {
        km::Animator* a = Characters[i].get();
        if (!a || !a->gameObject()->activeInHierarchy()) continue;
        a->SetBool("Enter", false);
        a->SetBool("GetOut", false);
        a->SetBool("Stand", false);
        a->Rebind();
        // A figure that turned to the door walks the next walk from its own pose again.
        if (i < poses_.size()) {
            // `Characters` is an open, registered field and may have grown since `Awake`; a figure
            // without a recorded pose is left where the rebind puts it.
            a->transform().SetLocalPosition(poses_[i].first);
            a->transform().SetLocalRotation(poses_[i].second);
        }
    }
}

bool InGameCharacterSettings::AnimatorsAwake() const { return !animatorsHeld_; }

void InGameCharacterSettings::StandReady() {
    for (auto& a : Characters)
        if (a && a->gameObject()->activeInHierarchy()) a->SetBool("Stand", true);
}

// The first figure stands for the whole group; the group's own position serves when there is none.
glm::vec3 InGameCharacterSettings::GetCharacterPosition() const {
    return !Characters.empty() && Characters[0] ? Characters[0]->transform().position() : transform().position();
}

// Shows or hides nothing: it hands the level the whole seconds since loading as its start time,
// with the fraction dropped (7.9 becomes 7). Each reset or placing at a parking place therefore
// moves that time forward.
void InGameCharacterSettings::ToggleMesh(bool) {
    if (VehicleLinks::level) VehicleLinks::level->SetTimeToStartGame(static_cast<int>(VehicleLinks::TimeSinceLevelLoad()));
}

// Lets go of both pedals and leaves reverse, so the car does not drive off on input given before
// or during the walk. `StartCarCamera` is this same step after a delay.
void InGameCharacterSettings::ReleaseCar() {
    if (VehicleControl* car = VehicleLinks::MyCar()) {
        car->CarAccelBack(0.f);
        car->CarAccelForward(0.f);
        car->reverseGearActive = false;
    }
}

// Switches no camera itself: it stops the car at once and hides the on-screen controls, while the
// walk's view comes from the camera made in `Prepare`.
void InGameCharacterSettings::StartCharacterCamera() {
    ReleaseCar();
    if (VehicleLinks::hud) VehicleLinks::hud->HideOnScreenUI();
}

void InGameCharacterSettings::CallGameOver() { km::SceneManager::LoadScene("InterimScreen", km::LoadMode::Single); }

namespace {
// The driver and a friend, under an anchor on the car (the walk places the anchor in the car's
// space), turned to face away from the car's side.
InGameCharacterSettings* BuildWalkGroup(km::Object* carRoot) {
    km::Object* anchor = km::CreateObject("WalkAnchor", carRoot);
    km::Object* group = km::CreateObject("Figures", anchor);
    group->SetActive(false);   // the group gathers its figures when it wakes
    group->transform().SetLocalEulerAngles({0.f, -90.f, 0.f});
    // The look follows from the car's name, so the same car meets the same pair each time within a
    // run, and the friend takes the look after the driver's.
    const int look = static_cast<int>(std::hash<std::string>{}(carRoot->name) % world::kWalkFigureLooks);
    for (int i = 0; i < 2; ++i)
        world::BuildWalkFigure(group, i == 0 ? "Driver" : "Friend", look + i)->AddComponent<WalkFigureEvents>();
    auto* figures = group->AddComponent<InGameCharacterSettings>();
    // Waking the group comes last: its `Awake` then finds both figures in place.
    group->SetActive(true);
    return figures;
}

}  // namespace

// --- Figures of the walk ------------------------------------------------------------------------------

InGameCharacterSettings* WalkFigureEvents::FirstFiguresGroup() const {
    // Looks only one level up, so a figure must hang directly under its group. Any figure but the
    // first gets null and its events are dropped; otherwise two figures would report the same step
    // twice.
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

// --- The walk-in at a level's start --------------------------------------------------------------

DriverWalkIn* DriverWalkIn::Prepare(km::Object* carRoot, bool fromParking) {
    // Works on repeated calls: an existing group and an existing walk-in component are used again,
    // and only what is missing is built.
    auto* walk = carRoot ? carRoot->GetComponent<VehicleCharacterSettings>() : nullptr;
    if (!walk) return nullptr;
    InGameCharacterSettings* group = walk->_characterManager.get();
    if (!group) walk->_characterManager = group = BuildWalkGroup(carRoot);
    auto* in = carRoot->GetComponent<DriverWalkIn>();
    if (!in) in = carRoot->AddComponent<DriverWalkIn>();
    in->fromParking = fromParking;
    current = in;
    if (walk->myCar && walk->myCar->character) walk->myCar->character->SetActive(false);   // not in yet
    in->ShowOutsideLook();

    // Where the figures wait: beside the car, or at the parking place behind the driver's door
    // (as far from the door as the walk to it).
    const glm::vec3 entry = walk->InitialPos(), door = walk->DoorPos();
    const float reach = glm::length(door - entry);
    glm::vec3 wait = entry;
    if (fromParking) {
        // The direction (-0.6, -0.8) has length 1, so the figures wait exactly `reach` from the
        // door. With the default set point the door is at x = -0.3, z = -0.5 and `reach` is 0.6,
        // which puts them at x = -0.66, z = -0.98. A `reach` of zero would put them in the door,
        // so 1 m is used.
        wait = door + glm::vec3(-0.6f, 0.f, -0.8f) * (reach > 0.f ? reach : 1.f);
        group->SetEntryPositionFromParking(carRoot->transform().TransformPoint(wait));
    } else {
        group->gameObject()->SetActive(true);
        group->SetStartEntryPositons();
    }
    // Side by side facing the door, the driver nearer the front.
    for (size_t i = 0; i < group->Characters.size(); ++i)
        if (group->Characters[i])
            group->Characters[i]->transform().SetLocalPosition(glm::vec3(0.7f * static_cast<float>(i), 0.f, 0.f));
    // Set for the roadside as well, because this flag is what makes the group's `Update` turn the
    // figures to the door.
    group->isWaitingAtPark = true;
    group->StandReady();

    // The walk's own view: from ahead of the car on the driver's side, on the figures and the door.
    km::Object* focus = km::CreateObject("WalkInFocus", carRoot);
    // The view aims 70% of the way from the figures to the door, 0.9 m up: between x = -0.9 and
    // -0.3 that is x = -0.48.
    focus->transform().SetLocalPosition(glm::mix(wait, door, 0.7f) + glm::vec3(0.f, 0.9f, 0.f));
    km::Object* cam = km::CreateObject("WalkInCamera", carRoot);
    auto* v = cam->AddComponent<km::VirtualCamera>();
    v->follow = carRoot;
    v->lookAt = focus;
    v->followOffset = door + glm::vec3(-6.5f, 1.8f, 3.6f);
    v->lens.fieldOfView = 50.f;
    v->priority = kCameraPriority;
    in->walkCamera = v;
    return in;
}

bool DriverWalkIn::HoldsBackKey() {
    DriverWalkIn* w = OfPlayersCar();
    // `Seat` clears `running` in the very frame of the skip. The frame number keeps the key
    // claimed for whoever asks later in that frame, so one press does not both skip the walk and
    // act elsewhere.
    return w && (w->running || w->skippedFrame_ == km::Time::frameCount());
}

DriverWalkIn* DriverWalkIn::OfPlayersCar() {
    DriverWalkIn* w = current.get();
    VehicleControl* car = VehicleLinks::MyCar();
    // A walk-in on some other car does not count. While no player's car is known, the current one
    // is accepted.
    return w && (!car || car->gameObject() == w->gameObject()) ? w : nullptr;
}

// With no walk-in the driver counts as seated. With one, this stays false until the walk camera's
// object is switched off, so a caller of `Run` must also see to `ReleaseCamera` or
// `ReleaseCameraAtNextView`.
bool DriverWalkIn::DriverAtWheel() {
    DriverWalkIn* w = OfPlayersCar();
    if (!w) return true;
    InGameCharacterSettings* group = w->Group();
    const bool viewHeld = w->walkCamera && w->walkCamera->gameObject()->activeSelf();
    return w->seated && !viewHeld && !(group && group->IsInvoking("ReleaseCar"));
}

bool DriverWalkIn::ReadyToDrive() {
    if (!DriverAtWheel()) return false;
    VehicleControl* car = VehicleLinks::MyCar();
    return !car || VehicleLinks::TimeSinceLevelLoad() >= car->shiftDelay;
}

InGameCharacterSettings* DriverWalkIn::Group() const {
    auto* walk = GetComponent<VehicleCharacterSettings>();
    return walk ? walk->_characterManager.get() : nullptr;
}

void DriverWalkIn::ShowOutsideLook() {
    // A rain level opens in the cockpit look; the figures walk up to the whole car.
    auto* car = GetComponent<Cars>();
    if (car) car->StartRoutine(car->SetupForInteriorMode(false, CarViews::DEFAULT, 0.f));
}

km::Routine DriverWalkIn::Run() {
    km::Ref<DriverWalkIn> self = this;
    if (!begun_) {
        // Set before the first wait, so a second call made meanwhile goes straight to the wait at
        // the end and does not start another walk.
        begun_ = true;
        InGameCharacterSettings* group = Group();
        auto* walk = GetComponent<VehicleCharacterSettings>();
        if (!group || !walk) {
            // With nobody to walk, the driver is seated at once, so whoever waits on `seated` is
            // not left hanging.
            Seat();
            co_return;
        }
        running = true;
        beganFrame_ = km::Time::frameCount();
        // A group that has just woken holds its animators for a moment; a switch set meanwhile
        // would be forgotten when they wake.
        km::Ref<InGameCharacterSettings> g = group;
        km::WaitUntil awake{[g] { return !g || g->AnimatorsAwake(); }};
        co_await awake;
        // `self` is tested before `seated` is read, since the component may have been destroyed
        // during the wait. The walk can also be skipped in that time, as `running` is already
        // true, and then no entry may start.
        if (!self || !g || seated) co_return;
        // Added before the entry starts, so the event cannot be missed.
        g->gotIn.Add(this, [this] { Seat(); });
        if (auto* car = GetComponent<VehicleCharacterSettings>()) {
            if (fromParking) car->StartCharacterParkingEntryAnim();
            else car->StartCharacterEntryAnim(true, kEntryDelay);
        }
    }
    km::WaitUntil seatedNow{[self] { return !self || self->seated; }};
    co_await seatedNow;
}

void DriverWalkIn::Update() {
    if (!seated) {
        // Until they are in, the figures stand in view (an animator that wakes again forgets
        // it), by the whole car even where the level opens in the cockpit look.
        if (InGameCharacterSettings* group = Group()) {
            group->StandReady();
            if (auto* walk = GetComponent<VehicleCharacterSettings>()) {
                // The walk moves the figure's body within it.
                glm::vec3 at = group->GetCharacterPosition();
                // The distance is taken from the child named "Body" when there is one, because the
                // figure's root stays behind while the clip plays.
                if (!group->Characters.empty() && group->Characters[0])
                    if (km::Transform* body = group->Characters[0]->transform().Find("Body")) at = body->position();
                const glm::vec3 d = walk->DoorWorldPos() - at;
                figuresToDoor = glm::length(glm::vec2(d.x, d.z));
            }
        }
        // Checked every frame until the driver is seated, so a switch to the cockpit look during
        // the walk is undone as well.
        if (auto* car = GetComponent<Cars>(); car && car->body && !car->body->enabled()) ShowOutsideLook();
    }
    if (!running || km::Time::frameCount() == beganFrame_) return;   // the tap that began it is not a skip
    const bool back = km::Input::GetKeyDown(km::KeyCode::Escape);
    if (back || km::Input::GetMouseButtonDown(0) || km::Input::touchCount() > 0) {
        if (back) km::EventSystem::TakeBackPress();
        Skip();
    }
}

void DriverWalkIn::Skip() {
    if (!running) return;
    // Recorded before `Seat`, which reads it to tell a walk cut short from one that ended by
    // itself.
    skippedFrame_ = km::Time::frameCount();
    Seat();
}

void DriverWalkIn::Seat() {
    // `gotIn`, `Skip` and `Run` can all lead here; only the first one shuts the door and swaps the
    // figures.
    if (seated) return;
    running = false;
    seated = true;
    vehicle::PlayDoor(gameObject(), false);   // in, and the door shut
    auto* walk = GetComponent<VehicleCharacterSettings>();
    if (walk && walk->myCar && walk->myCar->character) walk->myCar->character->SetActive(true);
    InGameCharacterSettings* group = Group();
    if (!group) return;
    if (skippedFrame_ >= 0) {
        // Cut short: the steps still to come are dropped, and whoever is still walking is in.
        group->StopAllRoutines();
        // Must come before the reset and the release below: both schedule work on this same group,
        // and cancelling afterwards would leave the animators off and the pedals unreleased.
        group->CancelInvoke();
        for (auto& a : group->Characters)
            if (a)
                if (km::Transform* body = a->transform().Find("Body")) body->gameObject()->SetActive(false);
    }
    // The group rests at the entry point, out of sight, until the walk-out.
    group->isWaitingAtPark = false;
    group->ResetCharacter();
    // `DriverAtWheel` stays false until this release has run, half a second from now.
    group->StartCarCamera(0.5f);
}

void DriverWalkIn::ReleaseCameraAtNextView() {
    auto* views = MyCarCamera::instance.get();
    if (!views) {
        ReleaseCamera();
        return;
    }
    // The earlier listener goes first, so calling this twice leaves only one. Without a view
    // manager there is no next view to wait for, and the camera is let go at once.
    views->OnCameraChanged.Remove(viewToken_);
    viewToken_ = views->OnCameraChanged.Add(this, [this](CarViews) { ReleaseCamera(); });
}

// Also runs from inside the view change it listens for, and takes its listener away so that later
// changes do not come here.
void DriverWalkIn::ReleaseCamera() {
    if (auto* views = MyCarCamera::instance.get()) views->OnCameraChanged.Remove(viewToken_);
    viewToken_ = 0;
    if (walkCamera) walkCamera->gameObject()->SetActive(false);
}

void DriverWalkIn::OnDestroy() {
    // A newer walk-in may have taken over `current`; it is cleared only while it still points to
    // this one.
    if (current.get() == this) current.reset();
}

namespace vehicle {

namespace {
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
    // A new group holds its animators for 0.5 s and then moves its anchor to the entry point.
    // Waiting 0.6 s gets past both; starting earlier would lose the "GetOut" switch and pull the
    // figures away from the door.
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

// These names are the link to the scene's bindings, so renaming a member in C++ is harmless but
// changing its string here breaks them.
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
    // `Invoke` is called with several of these names as plain strings, among them "ReleaseCar",
    // "CallGameOver" and "ResetCharacter". The compiler does not check them, so both places must
    // change together.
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
            // The reset does not cancel pending calls, so the release scheduled here still comes a
            // second later.
            g.StartCarCamera(1.f);
            g.ResetCharacter();
        });
}

KM_COMPONENT(DriverWalkIn) {
    t.Field("fromParking", &DriverWalkIn::fromParking)
        .Field("running", &DriverWalkIn::running)
        .Field("seated", &DriverWalkIn::seated)
        .Field("figuresToDoor", &DriverWalkIn::figuresToDoor);
    t.Method("Skip", &DriverWalkIn::Skip);
}

KM_COMPONENT(WalkFigureEvents) {
    // The figures' clips call these two by name; `LevelEnd` takes its delay in seconds from the
    // event.
    t.Method("GettingIn", &WalkFigureEvents::GettingIn).Method("LevelEnd", &WalkFigureEvents::LevelEnd);
}

