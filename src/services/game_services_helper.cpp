/*
 * Keeps a local record of unlocked achievements and answers sign-in and unlock requests through
 * tasks posted to the main thread, so a caller's callback does not run inside its own call.
 * GameServicesHelper is the thin layer that game code calls, and GameServices holds the state: a
 * sign-in flag and a list filled from disk on first use. Unlocking and listing work signed out,
 * while the helper opens the screens only after a successful sign-in.
 */
#include "services/game_services_helper.hpp"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "services/service_outbox.hpp"
#include "state/privacy_choice.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(DeviceAndroidVersionCheck) {}
KM_COMPONENT(LocalNotificationManager) {}

namespace {

bool isSignedIn = false;
bool loaded = false;
std::vector<GameServices::Unlocked> unlocked;

std::filesystem::path StoreFile() { return km::Paths::persistentData() / "achievements.json"; }

void Load() {
    if (loaded) return;
    // Set before the read, so a missing or broken file is tried once and the list then simply
    // starts empty. Later calls return early and cannot overwrite unlocks made in this run.
    loaded = true;
    unlocked.clear();
    std::string text;
    if (!km::ReadFile(StoreFile(), text)) return;
    auto doc = nlohmann::json::parse(text, nullptr, false);
    auto list = doc.is_object() ? doc.find("unlocked") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) {
        km::Log::Warning("game services: achievements.json is not readable; starting with none unlocked");
        return;
    }
    // Entries without a non-empty string id are skipped one by one, and a missing time reads as 0,
    // so one bad entry does not cost the others.
    for (const auto& e : *list)
        if (e.is_object() && e.contains("id") && e["id"].is_string() && !e["id"].get<std::string>().empty())
            unlocked.push_back({e["id"].get<std::string>(), e.value("time", std::int64_t{0})});
}

bool SaveStore() {
    nlohmann::json doc;
    doc["unlocked"] = nlohmann::json::array();
    for (const auto& u : unlocked) doc["unlocked"].push_back({{"id", u.id}, {"time", u.time}});
    return km::WriteFileAtomic(StoreFile(), doc.dump(2));
}

}  // namespace

void GameServices::SignInSilently(std::function<void(bool)> done) {
    bool ok = PrivacyChoice::Made() && VrelGameConstants::IsInternetAvailable();
    // The result is fixed now but isSignedIn changes only when the task runs, just before the
    // callback, so the callback already sees signedIn() as true. A failed attempt leaves an
    // earlier sign-in standing.
    km::MainThread::Post([ok, done = std::move(done)] {
        if (ok) isSignedIn = true;
        if (done) done(ok);
    });
}

bool GameServices::signedIn() { return isSignedIn; }

void GameServices::Unlock(const std::string& id, std::function<void(bool)> done) {
    Load();
    bool ok = !id.empty();
    // Unlocking the same id twice answers true both times, but the second call neither adds an
    // entry nor changes the first time.
    if (ok && !IsUnlocked(id)) {
        unlocked.push_back({id, ServiceOutbox::Now(clock)});
        if (!SaveStore()) km::Log::Warning("game services: cannot write achievements.json; the unlock lasts this run");
    }
    km::MainThread::Post([ok, done = std::move(done)] {
        if (done) done(ok);
    });
}

bool GameServices::IsUnlocked(const std::string& id) {
    Load();
    return std::any_of(unlocked.begin(), unlocked.end(), [&](const Unlocked& u) { return u.id == id; });
}

std::vector<GameServices::Unlocked> GameServices::UnlockedList() {
    Load();
    return unlocked;
}

void GameServices::ShowScreen(bool leaderboards) {
    screenShowsLeaderboards = leaderboards;
    // The page flag above is set even when the screen is already loaded; the return only prevents
    // a second copy of the scene.
    if (km::SceneManager::GetSceneByName("Achievements")) return;
    km::SceneManager::LoadScene("Achievements", km::LoadMode::Additive);
}

void GameServices::ResetRun() {
    isSignedIn = false;
    // Makes the next Load read the file again; the file itself is not touched here.
    loaded = false;
    unlocked.clear();
    screenShowsLeaderboards = false;
}

void GameServicesHelper::Authenticate() {
    if (!VrelGameConstants::IsInternetAvailable()) return;
    GameServices::SignInSilently([](bool success) {
        if (!success) return;
        km::Log::Info("game services: signed in");
        if (shouldShowAchievement) {
            // Cleared before the screen opens, so a later sign-in does not open it again.
            shouldShowAchievement = false;
            ShowAchievements();
        }
    });
}

bool GameServicesHelper::isAuthenticated() { return GameServices::signedIn(); }

void GameServicesHelper::ShowAchievements() {
    if (isAuthenticated()) GameServices::ShowScreen(false);
}

void GameServicesHelper::UnlockAchievement(const std::string& id) {
    GameServices::Unlock(id, [](bool success) {
        km::Log::Info(success ? "game services: achievement unlocked" : "game services: achievement not unlocked");
    });
}

void GameServicesHelper::showLeaderboard(const std::string&) {
    if (isAuthenticated()) GameServices::ShowScreen(true);
}

void DeviceAndroidVersionCheck::Awake() {
    try {
        // Calling an empty std::function throws, hence the test; with no apiLevel set the stored
        // value stays as it was.
        if (apiLevel) VrelGameConstants::sdkVersionCurrent = apiLevel();
    } catch (const std::exception& e) {
        km::Log::Error(std::string("Error: ") + e.what());
    }
}
