#pragma once
// The offence protocol every rule zone, the damage model and the world's pedestrians follow on
// the level controller: warning first, the instructor's notification by lives left, the life
// marks, and the loss when no life is left. There is no central damage operation; each
// offender calls the steps it uses, in this order.
#include <string>

namespace km { class Collider; class Object; class Rigidbody; }
class GameManager;

namespace offence {

// The running level's controller, or null.
GameManager* Level();

// Warning first: with the shared flag clear it is set (a warning, false returned); with it set,
// one life is lost and the flag cleared (true returned).
bool WarningFirst(GameManager& gm);

// The instructor's notification with a text and the analytics key (isLocalised: key is a
// localisation key), by lives left: happy with 2 or more, unhappy with the last; nothing at 0.
void Notify(GameManager& gm, const std::string& text, const std::string& key, bool isLocalised);
// The same with an explicit face.
void Say(const std::string& text, const std::string& key, bool isLocalised, bool happy);

// The rule notification: "RoadSigns.SignNotFollowed.Text" with 2 or more lives,
// "RoadSigns.LastHealthDamage.Text" with 1; the life marks; GAMELOSE at 0 lives (with the
// level-end screen's reason when one is given).
void RuleNotification(GameManager& gm, const std::string& reason = {});

// GAMELOSE at 0 lives or fewer; honourRevive: the developer revive switch keeps the level
// running; reason: the level-end screen's reason to lose (empty: none).
void LoseIfNoLives(GameManager& gm, bool honourRevive, const std::string& reason);

// Rights that skip offences.
bool NoDamage();         // crashes, one-way, speed limit, speed breaker
bool LegacyNoDamage();   // stop signs, no-U-turn, wrong side, red signal, traffic pedestrians
bool ReviveSwitchOn();   // the developer revive switch (only with --developer)

// Chapter of the running level.
bool InChapter(const char* mode);

// The player car from one of its colliders: the root two levels above a collider tagged "Car".
km::Object* CarRootOf(const km::Collider& c);
bool IsCar(const km::Collider& c);
// The car's speed in the game's speed unit (body speed in m/s x 2.7).
float CarSpeed(km::Object* carRoot);
float CarSpeedOfLevel(const GameManager& gm);
// Indicators and speed multiplier of the car (its driving component when present).
bool LeftIndicator(km::Object* carRoot);
bool RightIndicator(km::Object* carRoot);
void SetSpeedMultiplier(km::Object* carRoot, float m);
km::Rigidbody* BodyOf(km::Object* carRoot);

// A fair coin for the companions' message choice.
bool CoinFlip();

// Localised text of a key.
std::string Text(const std::string& key);

}  // namespace offence
