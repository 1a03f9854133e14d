/*
 * Turns the player car's trigger contacts into animator states, object activation and tags. The
 * trigger handlers filter with offence::IsCar, so other colliders change nothing. Boom gates work
 * in two ways: a GatePassScript with autoOpen plays its own barrier, otherwise it raises the
 * static gateOpenEvent and the GateOpenClose components, listening since their Start, play theirs.
 * Swinging gates are driven through the list in ToggleGates, and the boundary zones switch one
 * object's tag between "wall" and "Untagged".
 */
#include "level/gates.hpp"

#include "level/game_manager.hpp"
#include "level/offence.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_cameras.hpp"

KM_COMPONENT(GatePassScript) {
    t.Field("exitpass", &GatePassScript::exitpass);
    t.Field("autoOpen", &GatePassScript::autoOpen);
    t.Field("isEntryStopper", &GatePassScript::isEntryStopper);
}
KM_COMPONENT(GateOpenClose) {
    t.Field("isEntry", &GateOpenClose::isEntry);
    t.Method("OpenGate", &GateOpenClose::OpenGate);
}
KM_COMPONENT(Gateentry) {
    t.Field("atStartOpen", &Gateentry::atStartOpen);
    t.Field("isRight", &Gateentry::isRight);
    t.Method("toggleGate", &Gateentry::toggleGate);
}
KM_COMPONENT(ToggleGates) { t.Field("gates", &ToggleGates::gates); }
KM_COMPONENT(Barricades) {
    t.Field("barricadeSet1", &Barricades::barricadeSet1);
    t.Field("barricadeSet2", &Barricades::barricadeSet2);
    t.Method("OpenCloseBarricades", &Barricades::OpenCloseBarricades);
}
KM_COMPONENT(Train_Trigger) {
    t.Field("trainObject", &Train_Trigger::trainObject);
    t.Field("allTrainAnimators", &Train_Trigger::allTrainAnimators);
    t.Method("ToggleTrain", &Train_Trigger::ToggleTrain);
}
KM_COMPONENT(WorldColliderManager) {
    t.Field("worldColliderObject", &WorldColliderManager::worldColliderObject);
    t.Field("isInternal", &WorldColliderManager::isInternal);
    t.Field("isExternal", &WorldColliderManager::isExternal);
    t.Method("RemoveTag", &WorldColliderManager::RemoveTag);
}
KM_COMPONENT(SpeedCollider) { t.Field("SpeedColliders", &SpeedCollider::SpeedColliders); }
KM_COMPONENT(TrafficContrll) {}

namespace {
// A missing object, or one without an Animator, is skipped, so a scene may leave the reference
// empty.
void Play(km::Object* o, const char* state) {
    if (!o) return;
    if (auto* a = o->GetComponent<km::Animator>()) a->Play(state);
}
void Play(km::Animator* a, const char* state) {
    if (a) a->Play(state);
}
}  // namespace

// ---- boom gates --------------------------------------------------------------------------------

void GatePassScript::Start() { Play(exitpass.get(), isEntryStopper ? "idel2" : "idel"); }

void GatePassScript::OnTriggerEnter(km::Collider& other) {
    if (!offence::IsCar(other)) return;
    if (autoOpen) {
        Play(exitpass.get(), isEntryStopper ? "Entry_Stoper_Animation" : "Exit_Stoper_Animation");
        return;
    }
    // The event is static and names no gate, so every listening GateOpenClose opens. Deactivating
    // the parent takes this trigger, its child, out of play after one pass; a trigger without a
    // parent stays active.
    gateOpenEvent.Raise();
    if (auto* p = transform().parent()) p->gameObject()->SetActive(false);
}

// Puts an autoOpen barrier back into the state Start gave it; gates opened through the event get
// nothing on exit.
void GatePassScript::OnTriggerExit(km::Collider& other) {
    if (autoOpen && offence::IsCar(other)) Play(exitpass.get(), isEntryStopper ? "idel2" : "idel");
}

void GateOpenClose::Start() {
    myAnimator = GetComponent<km::Animator>();
    token_ = GatePassScript::gateOpenEvent.Add(this, [this] { OpenGate(); });
}
// The listener captures this, so it has to be removed before the component goes away; zeroing the
// token keeps a second call from removing it again.
void GateOpenClose::OnDisable() {
    if (token_) GatePassScript::gateOpenEvent.Remove(token_);
    token_ = 0;
}
void GateOpenClose::OpenGate() { Play(myAnimator.get(), isEntry ? "Entry_Stoper_Animation" : "Exit_Stoper_Animation"); }

// ---- swinging gates ----------------------------------------------------------------------------

void Gateentry::Start() {
    gateanim = GetComponent<km::Animator>();
    if (atStartOpen) Play(gateanim.get(), isRight ? "openright" : "openleft");
    else Play(gateanim.get(), isRight ? "close" : "closeleft");
}
// Plays the opposite of the starting pose: with atStartOpen and isRight set, Start played
// "openright" and this plays "close".
void Gateentry::toggleGate() {
    if (atStartOpen) Play(gateanim.get(), isRight ? "close" : "closeleft");
    else Play(gateanim.get(), isRight ? "openright" : "openleft");
}
void ToggleGates::OnTriggerEnter(km::Collider& other) {
    if (!offence::IsCar(other)) return;
    for (auto& g : gates)
        if (g) g->toggleGate();
}

// ---- barricades and the crossing --------------------------------------------------------------

void Barricades::Awake() {
    if (!instance) instance = this;
}
void Barricades::OpenCloseBarricades() {
    // The sets work in pairs up to the shorter list, so sets of 3 and 2 use pairs 0 and 1. An
    // empty entry skips only its own half of the pair.
    for (size_t i = 0; i < barricadeSet1.size() && i < barricadeSet2.size(); ++i) {
        if (barricadeSet1[i]) barricadeSet1[i]->SetTrigger("Close");
        if (barricadeSet2[i]) barricadeSet2[i]->SetTrigger("Open");
    }
}

void Train_Trigger::OnTriggerEnter(km::Collider& other) {
    if (!offence::IsCar(other)) return;
    if (trainObject) trainObject->SetActive(true);
    for (size_t i = 0; i < allTrainAnimators.size(); ++i) {
        auto& a = allTrainAnimators[i];
        if (!a) continue;
        a->SetEnabled(true);
        // Only slots 0 and 1 receive the trigger; later animators are just enabled. Empty entries
        // still count as slots, so the order of the list matters.
        if (i < 2) a->SetTrigger("OpenGate");
    }
}
void Train_Trigger::ToggleTrain(bool isOn) {
    if (trainObject) trainObject->SetActive(isOn);
}

// ---- level boundary ----------------------------------------------------------------------------

bool WorldColliderManager::StartsUntagged(const std::string& mode, int level) {
    // Mode names match exactly, and an unlisted mode starts as "wall". Level 24 starts untagged in
    // "License" but as "wall" in "Night".
    if (mode == "License") return level == 24 || level == 28 || level == 32 || level == 36;
    if (mode == "CarControl") return level == 21 || level == 38;
    if (mode == "Night") return level == 9 || level == 25 || level == 26;
    return false;
}

void WorldColliderManager::Start() {
    if (!worldColliderObject) return;
    const int level = GameManager::gameManager.thisLevelNumber();
    worldColliderObject->tag = StartsUntagged(VrelGameConstants::GameMode.get(), level) ? "Untagged" : "wall";
}

void WorldColliderManager::OnTriggerExit(km::Collider& other) {
    if (!offence::IsCar(other) || !worldColliderObject) return;
    // isInternal wins when both flags are set; with neither, leaving the zone changes nothing.
    if (isInternal) worldColliderObject->tag = "wall";
    else if (isExternal) RemoveTag();
}

// The camera flag is cleared even when there is no boundary object to untag.
void WorldColliderManager::RemoveTag() {
    if (worldColliderObject) worldColliderObject->tag = "Untagged";
    CarCameras::stopCamUpdateWallDetect = false;   // the chase camera follows the car again
}
