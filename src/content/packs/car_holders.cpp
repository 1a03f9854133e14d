/*
 * Keeps car lists, star thresholds and a developer-only unlock of older levels, backed by the
 * preference store. The Awake methods claim one shared reference per type, and the bundle's Start
 * acts just for the component that holds it. CarAndLevelUnlockManager fills its per-car star
 * ranges from stored values in Start, while its two threshold searches work on carStars alone and
 * need no sorting.
 */
#include "content/packs/car_holders.hpp"

#include <limits>

#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/input/input.hpp"
#include "engine/prefs/prefs.hpp"

KM_COMPONENT(CarsPrefabContainer) { t.Field("allCars", &CarsPrefabContainer::allCars); }
KM_COMPONENT(CarsPrefabContainerBundle) {
    t.Field("lockedBuild", &CarsPrefabContainerBundle::lockedBuild);
    t.Field("deleteData", &CarsPrefabContainerBundle::deleteData);
    t.Field("allCars", &CarsPrefabContainerBundle::allCars);
}
KM_COMPONENT(CarAndLevelUnlockManager) {
    t.Field("subHeader", &CarAndLevelUnlockManager::subHeader);
    t.Field("carStars", &CarAndLevelUnlockManager::carStars);
}
KM_COMPONENT(TestCompression) {}

void CarsPrefabContainer::Awake() { km::ClaimSingleton(this, instance); }
void CarsPrefabContainerBundle::Awake() { km::ClaimSingleton(this, instance); }

void CarsPrefabContainerBundle::Start() {
    // lockedBuild is true by default, so a scene has to clear it before the developer option below
    // matters.
    if (instance.get() != this || lockedBuild) return;
    // Unlocking the older level records is an erase/unlock switch: a normal run never writes them.
    if (!km::App::options().developer) {
        km::Log::Info("older level unlocks skipped: developer paths are off");
        return;
    }
    // Writes fifty keys, ending in _0 to _49, and saves once after the loop.
    for (int n = 0; n < 50; ++n) km::Prefs::SetInt("islevelunlocked_Level_1_" + std::to_string(n), 1);
    km::Prefs::Save();
}

void CarAndLevelUnlockManager::Awake() { km::ClaimSingleton(this, instance); }

void CarAndLevelUnlockManager::Start() {
    // The list only grows, padded with zeros, so ranges already present survive and the indexing
    // below stays in bounds.
    if (minMaxStarForCars.size() < carStats.size()) minMaxStarForCars.resize(carStats.size(), glm::vec3(0.f));
    for (size_t k = 0; k < carStats.size(); ++k) {
        if (km::Prefs::HasKey(carStats[k].minPlayerPrefs))
            minMaxStarForCars[k].x = float(km::Prefs::GetInt("unlock_car_" + std::to_string(k + 1), 0));
        if (km::Prefs::HasKey(carStats[k].maxPlayerPrefs))
            minMaxStarForCars[k].y = float(km::Prefs::GetInt("unlock_car_" + std::to_string(k + 2), 0));
    }
}

void CarAndLevelUnlockManager::Update() {
    if (!km::App::options().developer) return;   // debug keys
    if (km::Input::GetKeyDown(km::KeyCode::P)) (void)GetLatestUnlockedCar();
    if (km::Input::GetKeyDown(km::KeyCode::M)) km::Log::Info("0");
}

int CarAndLevelUnlockManager::GetLatestUnlockedCar() const { return carStats.empty() ? 0 : carStats.front().carNumber; }

int CarAndLevelUnlockManager::GetNextLowerStars(int curStars) const {
    int best = 0;
    bool found = false;
    // With thresholds 0, 10 and 25, a count of 12 gives 10 and a count of 25 gives 25, as an equal
    // threshold counts.
    for (int s : carStars)
        if (s <= curStars && (!found || s > best)) {
            best = s;
            found = true;
        }
    return found ? best : 0;
}

int CarAndLevelUnlockManager::GetNextHigherStars(int curStars) const {
    int best = std::numeric_limits<int>::max();
    for (int s : carStars)
        if (s > curStars && s < best) best = s;
    // The search is strictly upward: with 0, 10 and 25, a count of 12 gives 25, while 25 finds
    // nothing higher and gives 10000.
    return best == std::numeric_limits<int>::max() ? 10000 : best;
}

void CarAndLevelUnlockManager::CheckIfLevelIsAlreadyUnlocked() { km::Prefs::Save(); }
