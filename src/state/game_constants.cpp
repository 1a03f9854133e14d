/*
 * Runs the persistent constants object and the static helpers around it. Awake claims the single
 * instance, counts the app start and measures the screen; Start then fills in the user id, but
 * only on the instance that won the claim. The helpers pass pop-ups, notification scenes and the
 * rating prompt on to other parts of the game.
 */
#include "state/game_constants.hpp"

#include <cmath>

#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "engine/app/device_identity.hpp"
#include "state/services_config.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(GameConstants) {
    t.Method("playerAuthenticated", &GameConstants::playerAuthenticated);
    t.Handler("OnGameCenter", [](GameConstants&, const km::Arg&) { GameConstants::OnGameCenter(); });
}

void GameConstants::Awake() {
    // A duplicate stops here, so a scene reload does not count as another app start.
    if (!km::ClaimSingleton(this, constants)) return;
    StateLinks::targetFrameRate = 30;
    sessioncount = sessioncount.get() + 1;
    MeasureScreen();
}

void GameConstants::Start() {
    if (constants.get() != this) return;
    authenticated = false;
    userid = DeviceIdentity::UniqueIdentifier();
}

void GameConstants::OnEnable() { externalLinkclicked = false; }

void GameConstants::OnDestroy() {
    if (constants.get() == this) constants.reset();
}

void GameConstants::OnApplicationFocus(bool focused) { externalLinkclicked = !focused; }

// An unknown dpi gives 0 inches and therefore a phone. 1200 x 1920 at 320 dpi is 3.75 x 6 in, a
// diagonal of 7.1: not a phone.
void GameConstants::MeasureScreen() {
    const auto& d = StateLinks::display;
    screenWidth = d.XDPI > 0 ? float(d.WidthPixels) / d.XDPI : 0.f;
    screenHeight = d.YDPI > 0 ? float(d.HeightPixels) / d.YDPI : 0.f;
    androidDevSize = std::sqrt(double(screenWidth) * screenWidth + double(screenHeight) * screenHeight);
    isAndroidPhone = androidDevSize <= 6;
}

bool GameConstants::IsAndroidPhone() {
    MeasureScreen();
    return isAndroidPhone;
}

// Uses the last measured diagonal without measuring again; before the first measurement it is 0,
// which reads as a phone.
std::string GameConstants::androidDevType() {
    double d = androidDevSize;
    if (d < 6) return "androidPhone";
    if (d > 6 && d < 8) return "androidTAB7inches";
    if (d > 8 && d < 11) return "androidTAB10inches";
    return "checkforkindle";
}

bool GameConstants::isNetConnected() {
    if (VrelGameConstants::IsInternetAvailable()) return true;
    VrelGameConstants::ShowNoInternetPopup();
    return false;
}

void GameConstants::ShowRateUsPopUp() {
    // Recorded before the device is looked up, so the prompt counts as shown even when no device
    // is bound.
    OnceRatePopedUp = 1;
    if (DeviceFacilities* device = StateLinks::device.get()) device->ReviewPrompt("Enjoyed Playing Kestrelmark ?", "Please rate us!");
}

void GameConstants::ShowNotification(const std::string& text) {
    km::SceneManager::LoadScene("CarUnlocked", km::LoadMode::Additive);
    currentNotificationText = text;
}

void GameConstants::ShowNotificationChapter(const std::string& text) {
    km::SceneManager::LoadScene("ChapterUnlocked", km::LoadMode::Additive);
    currentNotificationText = text;
}

std::string GameData::pnsID() { return ServicesConfig::Get().pushId; }
std::string GameData::pnsEnvironment() { return ServicesConfig::Get().pushEnvironment; }
