/*
 * Turns what the player car touches into slow zones, warnings and lost lives. OnCollisionEnter is
 * the main path: it drops contacts that do not count, passes two cool-down gates, then sends a
 * pedestrian to PedestrianHit and anything else to the warning-first protocol. OnTriggerEnter
 * reaches PedestrianHit without those gates. Lives are kept in the GameManager's currentDamage,
 * which counts down to 0.
 */
#include "level/damage_model.hpp"

#include "engine/core/time.hpp"

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/offence.hpp"
#include "level/parking.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/vrel_game_constants.hpp"

// Invoke is given the same method names as strings, so renaming CanTakeDamage or Collide means
// changing both places.
KM_COMPONENT(CustomPlayerController) {
    t.Field("canTakeDamage", &CustomPlayerController::canTakeDamage);
    t.Field("readyToCollide", &CustomPlayerController::readyToCollide);
    t.Field("damageCount", &CustomPlayerController::damageCount);
    t.Field("msg1", &CustomPlayerController::msg1);
    t.Field("msg2", &CustomPlayerController::msg2);
    t.Method("CanTakeDamage", &CustomPlayerController::CanTakeDamage);
    t.Method("Collide", &CustomPlayerController::Collide);
}

void CustomPlayerController::Start() {
    texts[0] = offence::Text("Damage.PopUp.Text3");
    texts[1] = offence::Text("Damage.PopUp.Text4");
    auto* gm = offence::Level();
    if (!gm) return;
    if (gm->CompanionSelect.justin) {
        msg1 = offence::Text("Damage.Text");
        notifKey1 = "Damage.Text";
        msg2 = offence::Text("Damage.PopUp.Text1");
        notifKey2 = "Damage.PopUp.Text1";
    } else {
        // The choice is made once, so the same wording serves until the component starts again.
        // Text and key must stay a pair: 0 goes with Text3 and 1 with Text4.
        const int pick = offence::CoinFlip() ? 0 : 1;
        msg1 = texts[pick];
        notifKey1 = pick == 0 ? "Damage.PopUp.Text3" : "Damage.PopUp.Text4";
        msg2 = offence::Text("Damage.PopUp.Text2");
        notifKey2 = "Damage.PopUp.Text2";
    }
}

void CustomPlayerController::Update() {
    // Developer key: the car onto the current spot.
    if (!GameManager::DeveloperPaths() || !km::Input::GetKeyDown(km::KeyCode::O)) return;
    auto* gm = offence::Level();
    // The range is checked before the number is used as an index into allParkings.
    if (!gm || gm->currentParkingNumber < 0 || gm->currentParkingNumber >= static_cast<int>(gm->allParkings.size())) return;
    if (auto& spot = gm->allParkings[static_cast<size_t>(gm->currentParkingNumber)])
        transform().root()->SetPosition(spot->transform().position());
}

// Halts the car where it is and turns it to the current spot's direction; its position is kept.
// Nothing happens while the parking number is 0 or lower.
void CustomPlayerController::StopOnSpot() {
    auto* gm = offence::Level();
    if (!gm || gm->currentParkingNumber <= 0 || !gm->myCarRigidbody) return;
    gm->myCarRigidbody->SetVelocity(glm::vec3(0));
    gm->myCarRigidbody->SetAngularVelocity(glm::vec3(0));
    if (gm->currentParkingspot) gm->myCarRigidbody->transform().SetRotation(gm->currentParkingspot->transform().rotation());
}

void CustomPlayerController::OnTriggerEnter(km::Collider& other) {
    km::Object* o = other.gameObject();
    // Handled before the scene checks, so slow zones work in every scene. The factor 0.45 holds
    // until OnTriggerExit sets it back to 1.
    if (o->CompareTag("slow")) {
        offence::SetSpeedMultiplier(transform().root()->gameObject(), 0.45f);
        return;
    }
    auto* scene = km::SceneManager::GetActiveScene();
    // A missing "First Time" entry reads as 0 and lets the trigger through; only a stored 1 stops
    // it.
    if ((scene && scene->buildIndex() == 0) || km::Prefs::GetInt("First Time", 0) == 1) return;
    LevelLinks::Tell(&LevelInterface::ShowBrakeButton);
    if (o->CompareTag("Pedestrian") && !offence::LegacyNoDamage()) PedestrianHit(o, nullptr);
}

void CustomPlayerController::OnTriggerExit(km::Collider& other) {
    if (other.gameObject()->CompareTag("slow")) offence::SetSpeedMultiplier(transform().root()->gameObject(), 1.f);
}

void CustomPlayerController::PedestrianHit(km::Object* pedestrian, km::Object* hide) {
    auto* gm = offence::Level();
    if (!gm) return;
    const bool all = pedestrians && pedestrians->InstantGameOver(pedestrian);
    // From 3 lives an ordinary hit leaves 2, while an instant game over goes straight to 0.
    gm->currentDamage = all ? 0 : gm->currentDamage - 1;
    if (gm->currentDamage <= 0) VrelGameConstants::gameOverByPedestrian = true;
    if (hide) hide->SetActive(false);
    StopOnSpot();
}

void CustomPlayerController::OnCollisionEnter(const km::Collision& collision) {
    km::Object* other = collision.gameObject;
    if (!other) return;
    if (other->CompareTag("Invincible")) return;
    // Crashes cost nothing in the first two levels of this chapter.
    if (offence::InChapter("License")) {
        const int n = GameManager::gameManager.thisLevelNumber();
        if (n == 1 || n == 2) return;
    }
    if (collision.collider && collision.collider->gameObject()->CompareTag("Street")) return;
    if (offence::NoDamage()) return;
    // The tag is read from the collider that was struck, which may be a child of the collision's
    // object.
    km::Object* hit = collision.collider ? collision.collider->gameObject() : other;
    const bool pedestrian = hit->CompareTag("Pedestrian") || hit->CompareTag("Pedestrian_mobile");
    // The old save's no-damage right spares the pedestrians: they stop, no life is taken.
    if (pedestrian && offence::LegacyNoDamage()) return;
    auto* gm = offence::Level();
    if (gm && !gm->InGame()) return;
    if (gm) gm->ignoredRule = false;
    if (!canTakeDamage) return;
    canTakeDamage = false;
    Invoke("CanTakeDamage", kFirstCoolDown);
    // The second gate is longer than the first. After a counted hit at 0 s, a contact at 0.8 s
    // passes the first gate, reopened at 0.7 s, but stops here because this one reopens at 1.0 s.
    // That contact also restarts the first gate, so the next hit can count from 1.5 s.
    if (!readyToCollide || !gm) return;

    if (pedestrian) {
        // A pedestrian skips the warning: one life, or every life when it says so.
        km::Object* hide = hit;
        if (hit->CompareTag("Pedestrian_mobile")) {
            km::Transform* t = &hit->transform();
            // Climbs at most two parents, stopping early at the top, so that the figure is hidden
            // and not just the part that was struck.
            for (int i = 0; i < 2 && t->parent(); ++i) t = t->parent();
            hide = t->gameObject();
        }
        PedestrianHit(hit, hide);
    } else {
        offence::WarningFirst(*gm);
    }
    damageCount += 1;
    // The message comes with every second counted hit: the 2nd, 4th, 6th and so on.
    if (damageCount % 2 == 0) Notification();
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    gm->ignoredRule = false;
    offence::LoseIfNoLives(*gm, true, "Crash");
    readyToCollide = false;
    Invoke("Collide", kSecondCoolDown);
    if (other->CompareTag("ai")) gm->gotHitwithAi = true;
}

void CustomPlayerController::Notification() {
    auto* gm = offence::Level();
    if (!gm) return;
    // With 2 or more lives left the first message is shown, with exactly 1 the second. At 0 there
    // is no message and the level is lost.
    if (gm->currentDamage > 1) offence::Say(msg1, notifKey1, true, true);
    else if (gm->currentDamage == 1) offence::Say(msg2, notifKey2, true, false);
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    if (gm->currentDamage <= 0) gm->currentGameState = AllGameStates::GAMELOSE;
}
