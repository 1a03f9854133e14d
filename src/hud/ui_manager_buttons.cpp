// The input side of the interface controller: pedals, arrows, the car buttons, the camera and
// map buttons, the pause entry with the return from the background, and the older navigation
// and developer buttons that level scenes still bind.
#include "content/packs/car_holders.hpp"
#include "store/vrel_ad_helper.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "hud/garage_return.hpp"
#include "hud/pedal_throttle.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/my_car_camera.hpp"
#include "hud/ui_manager.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "state/game_constants.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

// ---- pedals and arrows ------------------------------------------------------------------------

void UIManager::MarkEngineStarted() {
    // Sets the flag rather than toggling it, so repeated calls are harmless. Both pedals call it
    // too, which means a driver who goes straight for a pedal counts as having started the engine,
    // without the reward StartEngine pays, and finds the button already locked.
    engineStarted = true;
    if (engineButton) {
        if (auto* img = engineButton->GetComponent<km::Image>()) img->SetSprite(engineStartedSprite);
        engineButton->SetInteractable(false);
    }
}

// The value works as a switch, not as an amount: 0.3 and 1.0 both ask for the throttle that
// pedalthrottle gives for the game mode. A release, or a press outside a running level, sends 0,
// so the car is not left accelerating.
void UIManager::Accelerator(float value) {
    MarkEngineStarted();
    if (value > 0.01f && hud::LevelRunning()) hud::Car().CarAccelForward(pedalthrottle::Forward(VGC::GameMode.get()));
    else hud::Car().CarAccelForward(0);
}

// A press arrives as a negative value, for example -1, and a release as 0. The pressed state is
// passed on before the running check, so the car hears of a release even when the level is no
// longer running.
void UIManager::Brake(float value) {
    hud::Car().SetBrakeButtonPressed(value != 0);
    MarkEngineStarted();
    // SeatBelt tests this same flag, so once the brake has been used, fastening the belt adds no
    // credits.
    seatBeltRewarded = true;
    if (!hud::LevelRunning()) return;
    if (value <= -0.01f) {
        // In manual drive the pedal brakes and the direction comes from SetReverseGear. In
        // automatic drive the same pedal drives the car backwards, at the throttle set for the
        // mode.
        if (VGC::IsManualDriveOn.get()) hud::Car().SetBrake(value != 0);
        else hud::Car().CarAccelBackWithDelay(pedalthrottle::Reverse(VGC::GameMode.get()));
    } else {
        hud::Car().CarAccelBack(0);
    }
}

void UIManager::autoBrakeOnFreeDrive() { hud::Car().AutoBrakeWhileSampling(); }

// The amount goes to the car as steering and to the level as button sensitivity. The two arrow
// handlers below pass theirs to the level alone.
void UIManager::Turn(float amount) {
    hud::Car().SetSteer(amount);
    hud::Level().SetButtonSensitivity(amount);
}

void UIManager::TurnLeftButton(float value) { hud::Level().SetButtonSensitivity(value); }
void UIManager::TurnRightButton(float value) { hud::Level().SetButtonSensitivity(value); }

// ---- car buttons --------------------------------------------------------------------------------

void UIManager::StartEngine() {
    // The first press turns the flag on and takes the paying branch. If a pedal has already set
    // the flag, a call arriving here takes the other branch and pays nothing.
    engineStarted = !engineStarted;
    if (engineStarted) {
        MarkEngineStarted();
        // The reward is paid through the wallet, once: the button can no longer be pressed.
        const int reward = VGC::EngineStartReward.get();
        // The wallet must change before UpdateCoins below, which reads the balance back from
        // ScoreManager; in the other order the counter would show the sum without the reward.
        ScoreManager::UpdateCoinBalance(reward);
        ShowRewardPenaltyNotification(reward, "HUD.Engine.Started");
        hud::Level().AddCreditsEarned(reward);
        UpdateCoins();
    } else {
        if (engineButton)
            if (auto* img = engineButton->GetComponent<km::Image>()) img->SetSprite(engineStoppedSprite);
        Accelerator(0);
        Brake(0);
    }
}

void UIManager::SeatBelt() {
    seatBeltOn = !seatBeltOn;
    km::Button* button = seatBeltButton ? seatBeltButton->GetComponent<km::Button>() : nullptr;
    km::Image* img = seatBeltButton ? seatBeltButton->GetComponent<km::Image>() : nullptr;
    if (seatBeltOn) {
        if (img) img->SetSprite(seatBeltOnSprite);
        // Locking the button after fastening keeps the player from unfastening the belt with a
        // second press.
        if (button) button->SetInteractable(false);
    } else if (img) {
        img->SetSprite(seatBeltOffSprite);
    }
    // Paid at most once for this controller, because the flag is never cleared here. The credits
    // go to the level's earnings, and the coin wallet is not touched.
    if (!seatBeltRewarded) {
        hud::Level().AddCreditsEarned(VGC::PutSeatBeltCoinsReward.get());
        seatBeltRewarded = true;
    }
}

void UIManager::Honk() {
    hud::Analytics::Tap("ingame_screen", "horn");
    hud::Car().Honk();
}

void UIManager::ToggleHeadlights() {
    // The car is given the new state while the flag still holds the old one. The flag flips next,
    // so the analytics word below describes the state after the press.
    hud::Car().HeadlightsOn(!headlightsOn);
    headlightsOn = !headlightsOn;
    hud::Analytics::Tap("level", std::string("headlights_") + hud::OnOff(headlightsOn));
}

void UIManager::ToggleDipperLights(bool fromUI) {
    hud::Car().ToggleUpperDipper();
    // The car owns the beam state, so it is read back after the toggle instead of being counted
    // here. It also indexes the sprite list (0 off, 1 dipped, 2 high); a state outside the list
    // leaves the picture as it was.
    const int beam = hud::Car().beamState();
    if (headlightToggle && beam >= 0 && beam < static_cast<int>(headlightToggleSprites.size()))
        if (auto* img = headlightToggle->GetComponent<km::Image>()) img->SetSprite(headlightToggleSprites[beam]);
    // Calls that don't come from the on-screen button change the beam and the picture but are not
    // reported as taps.
    if (fromUI)
        hud::Analytics::Tap("ingame_screen",
                            std::string("head_light_") + (beam == 1 ? "low" : beam == 2 ? "high" : "off"));
}

void UIManager::ToggleWiper() {
    hud::Analytics::Tap("ingame_screen", "wiper");
    auto* wiper = hud::WiperEvent();
    // Without a wiper event the tap is still reported, but the count and the picture stay as they
    // were, so the button doesn't show a wiper that was not switched.
    if (!wiper) return;
    wiperCount = wiperCount == 0 ? 1 : 0;
    if (wiperBtnImage && wiperCount < static_cast<int>(wiperBtnSprites.size()))
        wiperBtnImage->SetSprite(wiperBtnSprites[wiperCount]);
    wiper->Raise();
}

// Gear button of the automatic gearbox. With currentGear 0 a press engages reverse and stores 1,
// and the next press goes back to 0. The two gear objects are set as opposites, so one is shown at
// a time.
void UIManager::SwitchGear() {
    const bool toReverse = currentGear == 0;
    hud::Car().SetReverseGear(toReverse);
    currentGear = toReverse ? 1 : 0;
    if (gearOn) gearOn->SetActive(!toReverse);
    if (gearReverse) gearReverse->SetActive(toReverse);
}

void UIManager::ToggleManualDriveGear() {
    // This flag is static: it outlives the controller of one level and keeps its value until
    // something sets it again.
    manualDriveForward = !manualDriveForward;
    hud::Car().SetReverseGear(!manualDriveForward);
    UpdateManualDriveStatus();
}

void UIManager::checkAndUpdateManualDriveGear() {
    if (!VGC::IsManualDriveOn.get()) return;
    // Here the gear follows the camera instead of the button: forward when isBackCam() returns
    // true, reverse otherwise. The car, the gear picture and the camera button are then brought
    // into line, and the camera button can be pressed in forward only.
    manualDriveForward = CarCameras::isBackCam();
    hud::Car().SetReverseGear(!manualDriveForward);
    if (imageManualDrive) imageManualDrive->SetSprite(manualDriveForward ? spriteManualD : spriteManualR);
    if (camButton)
        if (auto* b = camButton->GetComponent<km::Button>()) b->SetInteractable(manualDriveForward);
}

// ---- cameras and map ----------------------------------------------------------------------------

void UIManager::BackCam() {
    if (auto* view = MyCarCamera::instance.get()) view->BackCam();
}
void UIManager::NormalCam() {
    if (auto* view = MyCarCamera::instance.get()) view->NormalCam();
}
void UIManager::camFixOnAccel() {
    if (VGC::IsManualDriveOn.get()) return;
    if (auto* view = MyCarCamera::instance.get()) view->camFixOnAccelerate();
}

void UIManager::BlinkRearCamBtn() { StartRoutine(BlinkRearCam()); }

km::Routine UIManager::BlinkRearCam() {
    if (rearCamBtnAnimator) rearCamBtnAnimator->SetTrigger("RearCamBtnBlink");
    co_await km::WaitSeconds{3};
}

void UIManager::MiniMapBtnPressed() {
    if (VGC::GameMode.get() == "FreeDrive") {
        hud::EnableMiniMap();
        hud::Analytics::Send("screen_button_tap", {{"source", "ingame_screen"},
                                                   {"button_name", "map"},
                                                   {"chapter_name", hud::Analytics::CurrentChapterWord()}});
        return;
    }
    // The notice stands on the side opposite the drive side: right-hand drive uses the L object.
    // ClearMiniMapNotification repeats this choice three seconds later, so the two conditions must
    // stay the same.
    auto& notice = hud::DriveIsRightHand() ? miniMapNANotificationL : miniMapNANotificationR;
    if (notice) notice->SetActive(true);
    Invoke("ClearMiniMapNotification", 3);
}

void UIManager::ClearMiniMapNotification() {
    auto& notice = hud::DriveIsRightHand() ? miniMapNANotificationL : miniMapNANotificationR;
    if (notice) notice->SetActive(false);
}

void UIManager::ShowMap() {
    if (!map) return;
    km::Object* levelMap = hud::Level().mapObject();
    // The level's own map object, when there is one, decides which way to toggle; otherwise this
    // map's own state does. If the level's map is showing, `hidden` is false and the map is
    // switched off.
    const bool hidden = levelMap ? !levelMap->activeSelf() : !map->activeSelf();
    map->SetActive(hidden);
}

void UIManager::HideNoMap() {
    if (noMapNotification) noMapNotification->SetActive(false);
    // Drops a hide that is still pending, so it can't close a notice opened after this one.
    CancelInvoke("HideNoMap");
}

// ---- pause entry --------------------------------------------------------------------------------

void UIManager::_Pause() {
    if (map) map->SetActive(false);
    hud::Analytics::Tap("ingame_screen", "pause_button");
    // Set before the scene is loaded, so PausedByApplication finds the menu already open and
    // doesn't load a second one on top.
    IsEscapePause = true;
    // Releases the throttle, so a pedal held at the moment of pausing doesn't carry on after the
    // resume.
    hud::Car().CarAccelForward(0);
    km::Time::timeScale = 0;
    if (ui && ui->onScreenUIPanel) ui->onScreenUIPanel->SetActive(false);
    km::SceneManager::LoadScene("Pause", km::LoadMode::Additive);
    VrelAdHelper::ToggleBanner(false, "");
}

// The flag stays up for another 0.1 s, and during that time PausedByApplication still refuses to
// open the menu again.
void UIManager::ResumeGame() { Invoke("IsEscapePauseValue", 0.1f); }

void UIManager::IsEscapePauseValue() {
    IsEscapePause = false;
    UpdateManualDriveStatus();
}

void UIManager::OnApplicationPause(bool paused) {
    if (hud::LoadingOverlayUp()) {
        // Loading has to go on after the return, so time is set running and no pause menu is
        // opened over the overlay.
        km::Time::timeScale = 1;
        return;
    }
    // Acts on the return (paused is false), so the player comes back to the pause menu and not to
    // a moving car.
    if (!paused) PausedByApplication();
}

void UIManager::OnApplicationFocus(bool focused) {
    // On the desktop the window losing focus is the game going to the background.
    if (!focused && !hud::LoadingOverlayUp()) PausedByApplication();
}

void UIManager::PausedByApplication() {
    // Only a running level pauses; an open pause menu or revive (time scale 0) keeps its screen.
    if (hud::Level().phase() != LevelPhase::InGame || km::Time::timeScale != 1 || IsEscapePause) return;
    // Time scale 0 and the flag below both fail the test above, so when the pause and focus events
    // arrive for the same absence, the second does nothing.
    km::Time::timeScale = 0;
    if (ui && ui->onScreenUIPanel) ui->onScreenUIPanel->SetActive(false);
    IsEscapePause = true;
    km::SceneManager::LoadScene("Pause", km::LoadMode::Additive);
    hud::CloseSettingsScreen();
}

// ---- older navigation ---------------------------------------------------------------------------

void UIManager::ToGarage() {
    km::SceneManager::LoadScene("Loading", km::LoadMode::Additive);
    auto* constants = GameConstants::constants.get();
    if (constants) {
        constants->currentScene = GameConstants::Scenes::CAR_SELECT;
        // A mode without an entry leaves fromScreen and themeNumber as they were. The free-mode
        // test below runs afterwards and overrides the screen chosen here.
        if (auto from = garagereturn::ForMode(constants->currentMode)) {
            GameConstants::fromScreen = from->screen;
            GameConstants::themeNumber = from->theme;
        }
    }
    if (hud::Level().isFreeMode()) GameConstants::fromScreen = "free";
    if (GameConstants::ShowNewxCarBlip.get()) {
        GameConstants::comingFromCarUnlockPopUp = true;
        if (auto* unlocks = CarAndLevelUnlockManager::instance.get()) GameConstants::carCounterOverride = unlocks->GetLatestUnlockedCar2();
    }
    km::SceneManager::LoadScene("Loading", km::LoadMode::Additive);
    // The empty name makes the routine load the scene at index 0. Its short wait comes first, so
    // the Loading scene has a moment to appear.
    StartRoutine(StartSceneAfterFrame(""));
}

km::Routine UIManager::StartSceneAfterFrame(std::string scene) {
    co_await km::WaitSeconds{0.01f};
    if (scene.empty()) km::SceneManager::LoadSceneAsync(0);
    else km::SceneManager::LoadSceneAsync(scene);
}

void UIManager::GotoModeSelect() {
    GameConstants::restartCount = 0;
    // Scene 0 goes first and Garage is then added to it, so the order of these two calls matters.
    km::SceneManager::LoadScene(0);
    km::SceneManager::LoadScene("Garage", km::LoadMode::Additive);
}

void UIManager::OpenSettings() { km::SceneManager::LoadScene("Settings", km::LoadMode::Additive); }
void UIManager::ShowOfferWall() { km::SceneManager::LoadScene("Offers", km::LoadMode::Additive); }

void UIManager::ShowFeedbackPanel() {
    if (!VGC::IsInternetAvailable()) VGC::ShowNoInternetPopup();
}

void UIManager::HideFeedbackPanel() {
    km::Log::Info("from here");
    hud::ClearFeedbackText();
}
void UIManager::HideFeedbackPanelLater() { hud::ClearFeedbackText(); }

// ---- developer buttons (a normal run never reaches them) ---------------------------------------

void UIManager::quickWinTest() {
    // developer_ starts as false, and this test is what makes the button do nothing in a normal
    // run.
    if (developer_) hud::Level().QuickWin();
}

void UIManager::ChangeCarCheat() {
    if (developer_) hud::Level().ChangeCarCheat();
}

void UIManager::WinLevel() {
    if (!developer_) return;
    // The result is stored before the phase changes, so whatever reacts to the Won phase can
    // already read it.
    GameData::levelWon = true;
    hud::Level().SetPhase(LevelPhase::Won);
    hud::MarkLevelEnd();
}

void UIManager::UpdateStars() {
    // Separate from UpdateStars(int), which paints this screen's own stars: this one asks the
    // objects carrying a LevelEnd component to refresh theirs.
    km::ForEachObject([](km::Object& o) {
        if (o.GetComponent("LevelEnd")) o.SendMessage("UpdateStars");
    });
}
