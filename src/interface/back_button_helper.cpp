/*
 * Turns releases of Escape into navigation steps. Update polls the key and calls Route, which
 * tests what may lie on top in a fixed order: dialogs and overlays, then scenes loaded over the
 * active one, then the active scene's own steps. The first match acts and ends the press, so the
 * order of the tests is the behaviour. What is open is read from the screens' ports and from flags
 * in VrelGameConstants, which the steps clear as they close things.
 */
#include "interface/back_button_helper.hpp"

#include <array>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "interface/dialog_panel.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(VrelBackButtonHelper) {
    t.Method("Route", &VrelBackButtonHelper::Route);
}

namespace {

// Empty when no scene is active; that equals none of the names Route compares with, so no screen's
// step runs.
std::string ActiveSceneName() {
    km::Scene* s = km::SceneManager::GetActiveScene();
    return s ? s->name() : std::string();
}

bool AnyLoaded(std::string_view name) { return km::SceneManager::GetSceneByName(name) != nullptr; }

void Banner(bool on) {
    if (BannerSwitch* b = BackButtonLinks::banner.get()) b->ToggleBanner(on, "");
}

}  // namespace

void VrelBackButtonHelper::Awake() { km::ClaimSingleton(this, instance); }

void VrelBackButtonHelper::Start() { km::Log::Info("----- MAIN SCENE LOADED -------"); }

void VrelBackButtonHelper::OnEnable() {
    // A second subscription would overwrite the first one's token, and OnDisable could no longer
    // remove it.
    if (subscribed_) return;
    subscribed_ = true;
    sceneLoadedToken_ = km::SceneManager::sceneLoaded.Add(this, [](km::Scene* scene, km::LoadMode) {
        if (scene && scene->name() == "Loading") isLevelLoading = true;
    });
}

void VrelBackButtonHelper::OnDisable() {
    if (!subscribed_) return;
    km::SceneManager::sceneLoaded.Remove(sceneLoadedToken_);
    subscribed_ = false;
}

void VrelBackButtonHelper::OnDestroy() {
    if (instance.get() == this) instance.reset();
}

void VrelBackButtonHelper::Update() {
    // Two live helpers would otherwise take two steps for one release.
    if (instance.get() != this) return;
    if (!km::Input::GetKeyUp(km::KeyCode::Escape)) return;
    Route();
}

bool VrelBackButtonHelper::IsLevelSelectScene(std::string_view s) {
    static constexpr std::array<std::string_view, 7> names{
        "LevelSelectLicenseTest", "LevelSelectParkingGarage", "LevelSelectCarControl", "LevelSelectRoadSigns",
        "LevelSelectFreeDrive",   "LevelSelectNight",         "LevelSelectWeather"};
    for (auto n : names)
        if (s == n) return true;
    return false;
}

void VrelBackButtonHelper::GoToLevelSelect() {
    // These are mode names, not scene names: "License" here, "LevelSelectLicenseTest" above. All
    // seven lead to one scene, so the list only decides whether to leave.
    static constexpr std::array<std::string_view, 7> chapters{"License", "ParkingGarage", "CarControl", "RoadSigns",
                                                              "Night",   "FreeDrive",     "Weather"};
    std::string mode = VGC::GameMode;
    for (auto c : chapters)
        if (mode == c) {
            km::SceneManager::LoadScene("ChapterSelect");
            return;
        }
}

void VrelBackButtonHelper::Route() {
    // Tested here, not in Update, so that direct calls are held back during a load too.
    if (isLevelLoading) return;
    // A pop-up closed itself when the key went down: this release is done with.
    if (km::EventSystem::backPressTaken()) return;
    const std::string s = ActiveSceneName();

    if (auto* dialog = DialogPanel::Instance.get(); dialog && dialog->IsPanelOn()) {
        dialog->HideDialog();
        return;
    }
    if (BackButtonLinks::overlayBack && BackButtonLinks::overlayBack->Back()) return;
    if (DealsBack* deals = BackButtonLinks::deals.get(); deals && deals->Active()) {
        deals->BackFromDeals();
        return;
    }
    if (VGC::DailyRewardOpen) {
        VGC::DailyRewardOpen = false;
        km::SceneManager::UnloadScene("DailyReward");
        return;
    }
    if (VGC::isStoreLoaded && !VGC::SettingsOpen) {
        VGC::isStoreLoaded = false;
        km::SceneManager::UnloadScene("Store");
        // The active scene is the one under the store: over "ChapterSelect" the switch gets true,
        // over "Garage" false.
        Banner(!(s == "Garage" || s == "roadsigns" || s == "roadsigns_dusk"));
        if (HomeBack* home = BackButtonLinks::home.get(); home && s == "ChapterSelect") home->ShowUpdatePopup();
        return;
    }
    // The store can be flagged here only while the settings are open, as the branch above returned
    // otherwise; these two kinds of screen then take no step.
    if (s == "ChapterSelect" && !VGC::isStoreLoaded) {
        HomeScreenSteps();
    } else if (IsLevelSelectScene(s) && !VGC::isStoreLoaded) {
        if (VGC::SettingsOpen) {
            VGC::SettingsOpen = false;
            if (SettingsBack* settings = BackButtonLinks::settings.get()) settings->GoBack();
        } else {
            VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
            km::SceneManager::LoadScene("ChapterSelect");
        }
    } else if (s == "GameOver") {
        LevelEndSteps();
    } else if (s == "Garage") {
        GarageSteps();
    }
}

// Closes from the inside out: the first press a sub-screen, the next the settings. With the port
// unbound the flag is still cleared, so later presses get past the settings.
void VrelBackButtonHelper::SettingsCloseStep() {
    SettingsBack* settings = BackButtonLinks::settings.get();
    if (settings && settings->IsSubScreenOpen()) {
        settings->CloseSubScreen();
        return;
    }
    VGC::SettingsOpen = false;
    if (settings) settings->GoBack();
}

void VrelBackButtonHelper::HomeScreenSteps() {
    HomeBack* home = BackButtonLinks::home.get();
    // The locked pop-up shares its handler with the plain home screen, yet must be tested first to
    // go ahead of open settings.
    if (home && home->LockedPopupShown()) home->AndroidBackButtonHandler();
    else if (home && home->UnlockedPopupShown()) home->HideUnlockedPopup();
    else if (VGC::SettingsOpen) SettingsCloseStep();
    else if (home) home->AndroidBackButtonHandler();
}

void VrelBackButtonHelper::LevelEndSteps() {
    LevelEndBack* end = BackButtonLinks::levelEnd.get();
    CarUnlockedBack* unlocked = BackButtonLinks::carUnlocked.get();
    if (AnyLoaded("Store")) {
        km::SceneManager::UnloadScene("Store");
    } else if (VGC::isStoreLoaded) {
        VGC::isStoreLoaded = false;
        km::SceneManager::UnloadScene("Store");
    } else if (VGC::SettingsOpen) {
        SettingsCloseStep();
    } else if (end && end->FeedbackPanelShown()) {
        end->HideFeedbackPanel();
    } else if (unlocked && unlocked->CarUnlockedPopupExists()) {
        // A pop-up that exists but is not active still uses up the press, so the level end is not
        // left from under it.
        if (unlocked->CarUnlockPopUpActive()) {
            unlocked->ClearCarUnlockPopUpActive();
            km::SceneManager::UnloadScene("CarUnlockedInterim");
        }
    } else {
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_LICENSE_TEST;
        km::SceneManager::LoadScene("ChapterSelect");
    }
}

void VrelBackButtonHelper::GarageSteps() {
    GarageBack* g = BackButtonLinks::garage.get();
    CustomisationBack* customisation = BackButtonLinks::customisation.get();
    if (g && g->NotEnoughCoinsShown()) {
        g->CloseNotEnoughCoins();
    } else if (VGC::isStoreLoaded) {
        // The store over the garage handles its own back button.
    } else if (g && g->DownloadCancelConfirmShown()) {
        // Tested before the download panel: one press on the panel shows the confirmation, the
        // next hides it. In the other order each press would ask to show it again.
        g->HideDownloadCancelConfirm();
    } else if (g && g->DownloadPanelShown()) {
        g->ShowDownloadCancelConfirm();
    } else if (customisation && customisation->Back()) {
        // The customisation screen closed its innermost part, or went back to the garage.
    } else if (VGC::GarageFromLevelSelect) {
        // The GarageFrom flags tell which way out applies; the first one set wins and is cleared,
        // so that a later visit does not follow it again.
        VGC::GarageFromLevelSelect = false;
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_LICENSE_TEST;
        GoToLevelSelect();
    } else if (VGC::GarageFromLevelEnd || VGC::GarageFromInterimScreen) {
        VGC::GarageFromLevelEnd = false;
        VGC::GarageFromInterimScreen = false;
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_LICENSE_TEST;
        GoToLevelSelect();
    } else if (VGC::GarageFromPauseScreen) {
        // Unlike the other ways out, this one leaves gameState as it is.
        VGC::GarageFromPauseScreen = false;
        GoToLevelSelect();
    } else {
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
        km::SceneManager::LoadScene("ChapterSelect");
    }
}
