/*
 * Holds the shared steps by which an offence turns into a warning, a lost life, a notification and
 * finally a lost level, plus the car queries the offenders need. Callers usually deduct first and
 * notify afterwards, because the texts and the instructor's face depend on the lives that remain.
 * The warning flag and the rights are global state, while the lives and the game state sit on the
 * GameManager passed in.
 */
#include "level/offence.hpp"

#include <random>

#include <glm/geometric.hpp>

#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "vehicle/vehicle_control.hpp"
#include "state/game_constants.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "engine/core/random.hpp"

namespace offence {

GameManager* Level() { return GameManager::gameManager.get(); }

// The flag is shared by all offenders, so two different offences add up: starting with 3 lives,
// the first only warns and the second leaves 2.
bool WarningFirst(GameManager& gm) {
    if (!GameManager::doubleDamage) {
        GameManager::doubleDamage = true;
        return false;
    }
    gm.currentDamage -= 1;
    GameManager::doubleDamage = false;
    return true;
}

void Say(const std::string& text, const std::string& key, bool isLocalised, bool happy) {
    // An empty text also suppresses the event and the instructor's reaction, not just the panel.
    if (text.empty()) return;
    if (LevelLinks::hud) LevelLinks::hud->ShowNotificationPanel(text, false);
    else km::Log::Info("level: notification: " + text);
    LevelLinks::Tell(&LevelInterface::DisplayNotificationEvent, key, isLocalised);
    LevelLinks::Tell(&LevelInterface::UpdateInstructorCharacter, happy, true);
}

void Notify(GameManager& gm, const std::string& text, const std::string& key, bool isLocalised) {
    if (gm.currentDamage < 1) return;
    Say(text, key, isLocalised, gm.currentDamage >= 2);
}

// Expects the life to be deducted already. With 2 left the first text shows, with 1 the last-life
// text, and at 0 Notify stays silent and the final call ends the level, regardless of the revive
// switch.
void RuleNotification(GameManager& gm, const std::string& reason) {
    const std::string key = gm.currentDamage >= 2 ? "RoadSigns.SignNotFollowed.Text" : "RoadSigns.LastHealthDamage.Text";
    Notify(gm, Text(key), key, true);
    LevelLinks::Tell(&LevelInterface::UpdateDamage);
    LoseIfNoLives(gm, false, reason);
}

void LoseIfNoLives(GameManager& gm, bool honourRevive, const std::string& reason) {
    if (gm.currentDamage > 0) return;
    if (honourRevive && ReviveSwitchOn()) return;
    gm.currentGameState = AllGameStates::GAMELOSE;
    if (!reason.empty()) LevelLinks::SetReasonToLose(reason);
}

bool NoDamage() { return VrelGameConstants::NoDamageRight.get(); }
bool LegacyNoDamage() { return GameConstants::LegacyNoDamageRight.get(); }
bool ReviveSwitchOn() { return GameConstants::isReviveOn && GameManager::DeveloperPaths(); }

bool InChapter(const char* mode) { return VrelGameConstants::GameMode.get() == mode; }

bool IsCar(const km::Collider& c) { return c.gameObject() && c.gameObject()->CompareTag("Car"); }

// The collider must have an object, which IsCar checks. With fewer than two parents the climb
// stops at the topmost one.
km::Object* CarRootOf(const km::Collider& c) {
    km::Transform* t = &c.gameObject()->transform();
    for (int i = 0; i < 2 && t->parent(); ++i) t = t->parent();
    return t->gameObject();
}

km::Rigidbody* BodyOf(km::Object* carRoot) {
    if (!carRoot) return nullptr;
    if (auto* rb = carRoot->GetComponent<km::Rigidbody>()) return rb;
    return carRoot->GetComponentInChildren<km::Rigidbody>(true);
}

namespace {
VehicleControl* DriveOf(km::Object* carRoot) { return carRoot ? carRoot->GetComponent<VehicleControl>() : nullptr; }
}  // namespace

// The driving component's own speed comes first; the body is only a fallback, where 10 m/s gives
// 27. With neither, the result is 0.
float CarSpeed(km::Object* carRoot) {
    if (auto* vc = DriveOf(carRoot)) return vc->speed;
    auto* rb = BodyOf(carRoot);
    return rb ? glm::length(rb->velocity()) * 2.7f : 0.f;
}

float CarSpeedOfLevel(const GameManager& gm) {
    if (gm.myCar) return gm.myCar->speed;
    if (gm.myCarRigidbody) return glm::length(gm.myCarRigidbody->velocity()) * 2.7f;
    return 0.f;
}

bool LeftIndicator(km::Object* carRoot) {
    auto* vc = DriveOf(carRoot);
    return vc && vc->isLeftBlinkerOn;
}
bool RightIndicator(km::Object* carRoot) {
    auto* vc = DriveOf(carRoot);
    return vc && vc->isRightBlinkerOn;
}
void SetSpeedMultiplier(km::Object* carRoot, float m) {
    if (auto* vc = DriveOf(carRoot)) vc->speedMultiplier = m;
}

bool CoinFlip() {
    std::mt19937& rng = km::Random::Engine();
    return (rng() & 1u) != 0;
}

std::string Text(const std::string& key) { return StateLinks::Localise(key); }

}  // namespace offence
