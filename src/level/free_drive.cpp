/*
 * Runs the collectables of free drive: stars that pay coins and keys that can be taken once.
 * StarSpawner follows the car, gathers the spawn points its trigger touches and places a star near
 * one of them on a repeating timer. StarObj lowers that star to the ground, and StarPickup pays
 * for it and removes it together with its parent object. FreeDriveCoin is the shared pop-up that
 * shows the amount. The spawner learns that a star is gone from its km::Ref turning empty, so
 * nobody has to report back to it.
 */
#include "level/free_drive.hpp"

#include <random>

#include "level/game_manager.hpp"
#include "level/offence.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "services/remote_config_helper.hpp"
#include "state/game_constants.hpp"
#include "state/score_manager.hpp"
#include "engine/core/random.hpp"

// InvokeRepeating and Invoke are given method names as strings, so the names registered here and
// below must match them.
KM_COMPONENT(StarSpawner) {
    t.Field("starToSpawn", &StarSpawner::starToSpawn);
    t.Field("range", &StarSpawner::range);
    t.Field("stars", &StarSpawner::stars);
    t.Method("SpawnRandomStar", &StarSpawner::SpawnRandomStar);
}
KM_COMPONENT(StarObj) {
    t.Field("starSpawnHeightFromGround", &StarObj::starSpawnHeightFromGround);
    t.Field("moveSpeed", &StarObj::moveSpeed);
    t.Field("myStar", &StarObj::myStar);
    t.Method("DestroyThisStar", &StarObj::DestroyThisStar);
}
KM_COMPONENT(StarPickup) {
    t.Field("coinObject", &StarPickup::coinObject);
    t.Field("taken", &StarPickup::taken);
    t.Method("DestroyCoin", &StarPickup::DestroyCoin);
    t.Method("DestroyStar", &StarPickup::DestroyStar);
}
KM_COMPONENT(FreeDriveCoin) {
    t.Field("myText", &FreeDriveCoin::myText);
    t.Field("text", &FreeDriveCoin::text);
    t.Method("PlayCoinAnimation", &FreeDriveCoin::PlayCoinAnimation);
}
KM_COMPONENT(Key) {
    t.Field("myNumber", &Key::myNumber);
    t.Field("speed", &Key::speed);
}

namespace {
std::mt19937& Rng() {
    std::mt19937& rng = km::Random::Engine();
    return rng;
}
// Remote configuration writes the coin value through the setting declared here, for the whole run.
struct CoinValueAnswer final : FreeDriveCoinValue {
    void SetFreeDriveCoinValue(int value) override { StarPickup::FreeDriveCoinValue = value; }
};
// The constant exists only for its initialiser, which binds the answer at program start. The
// static inside keeps that object alive after the lambda returns.
[[maybe_unused]] const bool kCoinValueLink = [] {
    static CoinValueAnswer answer;
    RemoteConfigHelper::freeDriveCoinValue.Bind(answer);
    return true;
}();
}  // namespace

// ---- spawner -----------------------------------------------------------------------------------

void StarSpawner::Start() {
    // The interval is read once. With 10 s the first attempt comes at 10 s, not at once, and the
    // next at 20 s.
    const float every = static_cast<float>(GameConstants::StarsRespawnTime.get());
    InvokeRepeating("SpawnRandomStar", every, every);
}

void StarSpawner::Update() {
    // Looks for the car each frame until one is found, and again if that car is destroyed.
    if (!target) {
        if (auto* car = km::FindWithTag("Car")) target = offence::CarRootOf(*car->GetComponent<km::Collider>());
        return;
    }
    // Moving the parent, where there is one, keeps this object's own offset from the car.
    km::Transform* mover = transform().parent() ? transform().parent() : &transform();
    glm::vec3 euler = target->transform().eulerAngles();
    // The mover is turned a quarter back from the car: a heading of 90 degrees gives 0.
    euler.y -= 90.f;
    mover->SetPosition(target->transform().position());
    mover->SetEulerAngles(euler);
}

void StarSpawner::OnTriggerEnter(km::Collider& other) {
    if (!other.gameObject()->CompareTag("Star")) return;
    // A point is listed once even if it enters again, so that it gets no extra chance in the draw.
    for (auto& s : stars)
        if (s.get() == other.gameObject()) return;
    stars.push_back(other.gameObject());
}

void StarSpawner::OnTriggerExit(km::Collider& other) {
    if (!other.gameObject()->CompareTag("Star")) return;
    std::erase_if(stars, [&](const km::Ref<km::Object>& s) { return !s || s.get() == other.gameObject(); });
}

int StarSpawner::aliveStars() const {
    int n = 0;
    for (auto& s : spawnedStars) n += s ? 1 : 0;
    return n;
}

// Makes one attempt to place a star; an attempt may end with none.
void StarSpawner::SpawnRandomStar() {
    std::erase_if(stars, [](const km::Ref<km::Object>& s) { return !s; });
    if (stars.empty()) return;
    // Both bounds are inclusive, hence size minus 1. The empty check above keeps that from
    // wrapping round to a huge number.
    std::uniform_int_distribution<size_t> pick(0, stars.size() - 1);
    km::Object* point = stars[pick(Rng())].get();
    // A point is never used twice running. If it is drawn again the attempt is given up, so with a
    // single point in reach nothing more spawns there until another has been picked.
    if (point == lastStarSpawner.get()) return;
    lastStarSpawner = point;
    // The first empty slot takes the star. With all slots filled the loop ends and nothing is
    // spawned.
    for (auto& slot : spawnedStars) {
        if (slot) continue;
        // With a range of 3, a point at x = 10 gives a star between 7 and 13. Height is left as it
        // is, since StarObj brings the star down.
        std::uniform_real_distribution<float> spread(-range, range);
        glm::vec3 p = point->transform().position();
        p.x += spread(Rng());
        p.z += spread(Rng());
        km::Object* star = km::InstantiatePrefab(starToSpawn);
        if (!star) return;
        star->transform().SetPositionAndRotation(p, glm::quat(1, 0, 0, 0));
        slot = star;
        return;
    }
}

// ---- the falling star --------------------------------------------------------------------------

void StarObj::Start() {
    if (myStar) myStar->SetActive(false);
}

void StarObj::FixedUpdate() {
    const glm::vec3 from = transform().position();
    // The star counts as landed once something solid lies within the ray's length below it.
    // Triggers are ignored, or a trigger volume on the way would stop the fall. Starting 3.3 m up
    // with the defaults, it sinks 2 m at 1 m/s, hidden for about 2 s, and then appears at 1.3 m.
    if (km::Physics::Raycast(from, glm::vec3(0, -1, 0), starSpawnHeightFromGround, km::Physics::DefaultRaycastLayers, km::QueryTriggerInteraction::Ignore)) {
        if (myStar) myStar->SetActive(true);
        return;
    }
    transform().SetPosition(from - glm::vec3(0, static_cast<float>(moveSpeed) * km::Time::fixedDeltaTime(), 0));
    if (myStar) myStar->SetActive(false);
}

void StarObj::DestroyThisStar() { km::Destroy(gameObject()); }

// ---- pickup ------------------------------------------------------------------------------------

void StarPickup::Start() { Invoke("DestroyStar", static_cast<float>(GameConstants::StarSelfDestructTime.get())); }

// The pickup sits below the star's object, so the parent is destroyed to take the whole star away.
void StarPickup::DestroyStar() {
    if (auto* p = transform().parent()) km::Destroy(p->gameObject());
    else km::Destroy(gameObject());
}

void StarPickup::OnTriggerEnter(km::Collider& other) {
    if (taken || !offence::IsCar(other)) return;
    // Set before paying, so that a second collider of the car cannot collect the same star.
    taken = true;
    target = other.gameObject();
    // Read once, so that the wallet and the level's total receive the same amount.
    const int value = FreeDriveCoinValue.get();
    ScoreManager::EarnCoins(value);
    if (coinObject) coinObject->SetActive(false);
    GameConstants::collectedStars = GameConstants::collectedStars.get() + 1;
    // The coin vanishes at once, but the object itself stays for another half second.
    Invoke("DestroyCoin", 0.5f);
    if (FreeDriveCoin::instance) FreeDriveCoin::instance->PlayCoinAnimation();
    if (auto* gm = GameManager::gameManager.get()) gm->totalCoinEarned = ScoreManager::SaturatedSum(gm->totalCoinEarned, value);
}

void StarPickup::DestroyCoin() {
    if (auto* p = transform().parent())
        if (auto* star = p->gameObject()->GetComponent<StarObj>()) {
            star->DestroyThisStar();
            return;
        }
    DestroyStar();
}

// ---- coin pop-up -------------------------------------------------------------------------------

void FreeDriveCoin::OnEnable() {
    // Built again at each enabling, so a changed coin value shows then; the default gives "+3".
    text = "+" + std::to_string(FreeDriveCoinValue.get());
    if (myText)
        if (auto* t = myText->GetComponent<km::UiText>()) t->SetText(text);
}

void FreeDriveCoin::Start() {
    // The first pop-up to start keeps the role; later ones leave it alone.
    if (!instance) instance = this;
    myAnimator = GetComponent<km::Animator>();
    if (myText) myText->SetActive(false);
}

void FreeDriveCoin::OnDestroy() {
    // Only the holder clears the reference, so destroying another pop-up does not disconnect the
    // active one.
    if (instance.get() == this) instance.reset();
}

void FreeDriveCoin::PlayCoinAnimation() {
    if (myText) myText->SetActive(true);
    if (myAnimator) myAnimator->SetTrigger("FreeDriveCoinTake");
}

// ---- keys --------------------------------------------------------------------------------------

void Key::Start() {
    // A key taken earlier removes itself at start. Keys need different myNumber values, since two
    // with number 3 would share the entry "key3".
    if (km::Prefs::GetInt(PrefKey(), 0) == 1) km::Destroy(gameObject());
}

void Key::Update() { transform().Rotate(glm::vec3(0, speed * km::Time::deltaTime(), 0), true); }

void Key::OnTriggerEnter(km::Collider& other) {
    if (!offence::IsCar(other)) return;
    km::Prefs::SetInt(PrefKey(), 1);
    // Written out before the key disappears, so that the pickup is not lost if the game ends soon
    // after.
    km::Prefs::Save();
    km::Destroy(gameObject());
}
