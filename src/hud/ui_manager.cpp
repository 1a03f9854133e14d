// The interface controller's life and the control layout: creation, start-up, the start of play
// and which controls show for the driver's hand and steering input (where each one sits is
// control_layout.cpp).
#include "hud/ui_manager.hpp"

#include "interface/back_button_helper.hpp"
#include "vehicle/driver_walk.hpp"
#include "vehicle/driving_controls.hpp"

#include "hud/control_layout.hpp"
#include "hud/hud_common.hpp"
#include "hud/standalone_level.hpp"
#include "hud/driving_objects.hpp"
#include "vehicle/car_cameras.hpp"
#include "level/level_links.hpp"
#include "engine/app/app.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/anim/animator.hpp"
#include "state/game_constants.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "content/level_data_manager.hpp"
#include "vehicle/driver_walk.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(UIManager) {
    // layout targets
    t.Field("steeringWheel", &UIManager::steeringWheel);
    t.Field("acc", &UIManager::acc);
    t.Field("brakes", &UIManager::brakes);
    t.Field("leftBlinkerButton", &UIManager::leftBlinkerButton);
    t.Field("rightBlinkerButton", &UIManager::rightBlinkerButton);
    t.Field("seatBeltButton", &UIManager::seatBeltButton);
    t.Field("engineStartButton", &UIManager::engineStartButton);
    t.Field("camButton", &UIManager::camButton);
    t.Field("camButton2", &UIManager::camButton2);
    t.Field("miniMapBtn", &UIManager::miniMapBtn);
    t.Field("honkButton", &UIManager::honkButton);
    t.Field("headlightToggle", &UIManager::headlightToggle);
    t.Field("wiperBtn", &UIManager::wiperBtn);
    t.Field("weatherCharIntro", &UIManager::weatherCharIntro);
    t.Field("coinsPanel", &UIManager::coinsPanel);
    t.Field("touchButtonsLeft", &UIManager::touchButtonsLeft);
    t.Field("touchButtonsRight", &UIManager::touchButtonsRight);
    t.Field("steering", &UIManager::steering);
    t.Field("leftStartEngineNotification", &UIManager::leftStartEngineNotification);
    t.Field("rightStartEngineNotification", &UIManager::rightStartEngineNotification);
    t.Field("imageManualDrive", &UIManager::imageManualDrive);
    t.Field("timer", &UIManager::timer);
    t.Field("box1", &UIManager::box1);
    // engine, seat belt, gears, brakes
    t.Field("engineButton", &UIManager::engineButton);
    t.Field("engineStartedSprite", &UIManager::engineStartedSprite);
    t.Field("engineStoppedSprite", &UIManager::engineStoppedSprite);
    t.Field("seatBeltOnSprite", &UIManager::seatBeltOnSprite);
    t.Field("seatBeltOffSprite", &UIManager::seatBeltOffSprite);
    t.Field("gearOn", &UIManager::gearOn);
    t.Field("gearReverse", &UIManager::gearReverse);
    t.Field("spriteManualD", &UIManager::spriteManualD);
    t.Field("spriteManualR", &UIManager::spriteManualR);
    t.Field("brakeButton", &UIManager::brakeButton);
    t.Field("spriteBrake", &UIManager::spriteBrake);
    t.Field("spriteBrakeReverse", &UIManager::spriteBrakeReverse);
    t.Field("brakeImage", &UIManager::brakeImage);
    t.Field("brakeSprite", &UIManager::brakeSprite);
    t.Field("brakeReverseSprite", &UIManager::brakeReverseSprite);
    t.Field("wiperBtnImage", &UIManager::wiperBtnImage);
    t.Field("wiperBtnSprites", &UIManager::wiperBtnSprites);
    t.Field("headlightToggleSprites", &UIManager::headlightToggleSprites);
    t.Field("spotLightNightMode", &UIManager::spotLightNightMode);
    t.Field("map", &UIManager::map);
    t.Field("noMapNotification", &UIManager::noMapNotification);
    t.Field("miniMapNANotificationL", &UIManager::miniMapNANotificationL);
    t.Field("miniMapNANotificationR", &UIManager::miniMapNANotificationR);
    t.Field("onScreenUIPanel", &UIManager::onScreenUIPanel);
    t.Field("firstTimeTutorial", &UIManager::firstTimeTutorial);
    t.Field("rearCamBtnAnimator", &UIManager::rearCamBtnAnimator);
    t.Field("nextButton", &UIManager::nextButton);
    t.Field("Zindle", &UIManager::Zindle);
    t.Field("feedBackPanel", &UIManager::feedBackPanel);
    t.Field("levelEndPanel", &UIManager::levelEndPanel);
    t.Field("distanceText", &UIManager::distanceText);
    t.Field("transferCharacters", &UIManager::transferCharacters);
    // state
    t.Field("engineStarted", &UIManager::engineStarted);
    t.Field("seatBeltOn", &UIManager::seatBeltOn);
    t.Field("seatBeltRewarded", &UIManager::seatBeltRewarded);
    t.Field("headlightsOn", &UIManager::headlightsOn);
    t.Field("currentGear", &UIManager::currentGear);
    t.Field("wiperCount", &UIManager::wiperCount);
    t.Field("camcounter", &UIManager::camcounter);
    t.Field("bGameWon", &UIManager::bGameWon);
    t.Field("CarLight", &UIManager::CarLight);
    t.Field("originalMaxTimeInSec", &UIManager::originalMaxTimeInSec);
    // instruments
    t.Field("healthPanel6", &UIManager::healthPanel6);
    t.Field("healthPanel5", &UIManager::healthPanel5);
    t.Field("healthPanel4", &UIManager::healthPanel4);
    t.Field("healthPanel3", &UIManager::healthPanel3);
    t.Field("lives", &UIManager::lives);
    t.Field("lives5Health", &UIManager::lives5Health);
    t.Field("lives4Health", &UIManager::lives4Health);
    t.Field("lives3Health", &UIManager::lives3Health);
    t.Field("damageGreen", &UIManager::damageGreen);
    t.Field("damageYellow", &UIManager::damageYellow);
    t.Field("damageRed", &UIManager::damageRed);
    t.Field("damageGray", &UIManager::damageGray);
    t.Field("speedText", &UIManager::speedText);
    t.Field("stars", &UIManager::stars);
    t.Field("starSprite", &UIManager::starSprite);
    t.Field("coinsText", &UIManager::coinsText);
    t.Field("creditsText", &UIManager::creditsText);
    t.Field("rewardPenaltyObj", &UIManager::rewardPenaltyObj);
    t.Field("coinsRewardText", &UIManager::coinsRewardText);
    t.Field("rewardText", &UIManager::rewardText);
    t.Field("redCoinsColor", &UIManager::redCoinsColor);
    t.Field("greenCoinsColor", &UIManager::greenCoinsColor);
    t.Field("seatbeltNotificationLHC", &UIManager::seatbeltNotificationLHC);
    t.Field("seatbeltNotificationRHC", &UIManager::seatbeltNotificationRHC);
    t.Field("seatbeltNotificationTextLHC", &UIManager::seatbeltNotificationTextLHC);
    t.Field("seatbeltNotificationTextRHC", &UIManager::seatbeltNotificationTextRHC);
    t.Field("leftBlinkersNotification", &UIManager::leftBlinkersNotification);
    t.Field("rightBlinkersNotification", &UIManager::rightBlinkersNotification);
    t.Field("blinkersNotificationPanel", &UIManager::blinkersNotificationPanel);
    t.Field("wiperNotificationPanel", &UIManager::wiperNotificationPanel);
    t.Field("notificationPanel", &UIManager::notificationPanel);
    t.Field("notificationText", &UIManager::notificationText);
    t.Field("notificationAnim", &UIManager::notificationAnim);
    t.Field("objectsToHideOnInstructorPopUp", &UIManager::objectsToHideOnInstructorPopUp);
    t.Field("notificationPanelFull", &UIManager::notificationPanelFull);
    t.Field("FullNotificationText", &UIManager::FullNotificationText);
    t.Field("instructorFace", &UIManager::instructorFace);
    t.Field("happyFace", &UIManager::happyFace);
    t.Field("angryFace", &UIManager::angryFace);
    t.Field("isShowingImportantNotifiacation", &UIManager::isShowingImportantNotifiacation);
    t.Field("pendingNotification", &UIManager::pendingNotification);
    // revive
    t.Field("revivePanel", &UIManager::revivePanel);
    t.Field("reviveText", &UIManager::reviveText);
    t.Field("reviveTimer", &UIManager::reviveTimer);
    t.Field("reviveVideoButton", &UIManager::reviveVideoButton);
    t.Field("reviveCoinsButton", &UIManager::reviveCoinsButton);
    t.Field("reviveCoinsPriceText", &UIManager::reviveCoinsPriceText);
    t.Field("isRevivePanelTimerOn", &UIManager::isRevivePanelTimerOn);
    t.Field("skippedRevive", &UIManager::skippedRevive);

    // bound operations
    t.Method("StartGame", &UIManager::StartGame);
    t.Method("StartGame2", &UIManager::StartGame2);
    t.Method("ShowStartButton", &UIManager::ShowStartButton);
    t.Method("ShowFirstTimeTutorial", &UIManager::ShowFirstTimeTutorial);
    t.Method("HideOnScreenUI", &UIManager::HideOnScreenUI);
    t.Method("UpdateDrive", &UIManager::UpdateDrive);
    t.Method("updatebrakeButton", &UIManager::updatebrakeButton);
    t.Method("Accelerator", &UIManager::Accelerator);
    t.Method("Brake", &UIManager::Brake);
    t.Method("autoBrakeOnFreeDrive", &UIManager::autoBrakeOnFreeDrive);
    t.Method("Turn", &UIManager::Turn);
    t.Method("TurnLeftButton", &UIManager::TurnLeftButton);
    t.Method("TurnRightButton", &UIManager::TurnRightButton);
    t.Method("StartEngine", &UIManager::StartEngine);
    t.Method("SeatBelt", &UIManager::SeatBelt);
    t.Method("Honk", &UIManager::Honk);
    t.Method("ToggleHeadlights", &UIManager::ToggleHeadlights);
    t.Method("ToggleDipperLights", &UIManager::ToggleDipperLights);
    t.Method("ToggleWiper", &UIManager::ToggleWiper);
    t.Method("SwitchGear", &UIManager::SwitchGear);
    t.Method("ToggleManualDriveGear", &UIManager::ToggleManualDriveGear);
    t.Method("checkAndUpdateManualDriveGear", &UIManager::checkAndUpdateManualDriveGear);
    t.Method("BackCam", &UIManager::BackCam);
    t.Method("NormalCam", &UIManager::NormalCam);
    t.Method("camFixOnAccel", &UIManager::camFixOnAccel);
    t.Method("BlinkRearCamBtn", &UIManager::BlinkRearCamBtn);
    t.Method("MiniMapBtnPressed", &UIManager::MiniMapBtnPressed);
    t.Method("ClearMiniMapNotification", &UIManager::ClearMiniMapNotification);
    t.Method("ShowMap", &UIManager::ShowMap);
    t.Method("HideNoMap", &UIManager::HideNoMap);
    t.Method("_Pause", &UIManager::_Pause);
    t.Method("ResumeGame", &UIManager::ResumeGame);
    t.Method("IsEscapePauseValue", &UIManager::IsEscapePauseValue);
    t.Method("ToGarage", &UIManager::ToGarage);
    t.Method("GotoModeSelect", &UIManager::GotoModeSelect);
    t.Method("OpenSettings", &UIManager::OpenSettings);
    t.Method("ShowOfferWall", &UIManager::ShowOfferWall);
    t.Method("ShowFeedbackPanel", &UIManager::ShowFeedbackPanel);
    t.Method("HideFeedbackPanel", &UIManager::HideFeedbackPanel);
    t.Method("HideFeedbackPanelLater", &UIManager::HideFeedbackPanelLater);
    t.Method("MoreGames", &UIManager::MoreGames);
    t.Method("quickWinTest", &UIManager::quickWinTest);
    t.Method("ChangeCarCheat", &UIManager::ChangeCarCheat);
    t.Method("WinLevel", &UIManager::WinLevel);
    t.Handler("UpdateStars", [](UIManager& u, const km::Arg& a) {
        if (std::holds_alternative<std::monostate>(a)) u.UpdateStars();
        else u.UpdateStars(km::ArgAs<int>(a));
    });
    t.Method("UpdateDamage", &UIManager::UpdateDamage);
    t.Method("UpdateSpeed", &UIManager::UpdateSpeed);
    t.Method("UpdateCoins", &UIManager::UpdateCoins);
    t.Handler("ShowRewardPenaltyNotification", [](UIManager& u, const km::Arg& a) {
        u.ShowRewardPenaltyNotification(km::ArgAs<int>(a), "");
    });
    t.Method("HideReward", &UIManager::HideReward);
    t.Method("ShowSeatbeltNotification", &UIManager::ShowSeatbeltNotification);
    t.Method("HideSeatbeltNotification", &UIManager::HideSeatbeltNotification);
    t.Method("ShowBlinkersNotification", &UIManager::ShowBlinkersNotification);
    t.Method("HideBlinkersNotification", &UIManager::HideBlinkersNotification);
    t.Method("ShowGoodText", &UIManager::ShowGoodText);
    t.Method("HideGoodText", &UIManager::HideGoodText);
    t.Method("updateWiperNotificationPosition", &UIManager::updateWiperNotificationPosition);
    t.Handler("ShowNotificationPanel", [](UIManager& u, const km::Arg& a) {
        u.ShowNotificationPanel(km::ArgAs<std::string>(a), false);
    });
    t.Handler("ShowImportantNotification", [](UIManager& u, const km::Arg& a) {
        u.ShowNotificationPanel(km::ArgAs<std::string>(a), true);
    });
    t.Method("HideNotificationPanel", &UIManager::HideNotificationPanel);
    t.Method("ShowNotificationFull", &UIManager::ShowNotificationFull);
    t.Method("OKOnFullNotification", &UIManager::OKOnFullNotification);
    t.Method("UpdateCharacter", &UIManager::UpdateCharacter);
    t.Method("UpdateInstructor", &UIManager::UpdateInstructor);
    t.Method("UpdateRevivePanel", &UIManager::UpdateRevivePanel);
    t.Method("ShowRevivePanel", &UIManager::ShowRevivePanel);
    t.Method("UpdateRevivePopup", &UIManager::UpdateRevivePopup);
    t.Method("UpdateReviveTimer", &UIManager::UpdateReviveTimer);
    t.Method("WatchAd", &UIManager::WatchAd);
    t.Method("ReviveUsingCoins", &UIManager::ReviveUsingCoins);
    t.Method("NoThanksOnRevive", &UIManager::NoThanksOnRevive);
    t.Method("ReviveByVideoReward", &UIManager::ReviveByVideoReward);
    t.Method("ToggleVehicleLight", &UIManager::ToggleVehicleLight);
    t.Method("checkForCarCameraLight", &UIManager::checkForCarCameraLight);
    t.Method("disableCarCameraLight", &UIManager::disableCarCameraLight);
}

// ---- creation and start-up ------------------------------------------------------------------

void UIManager::Awake() {
    if (gameObject()->name != "HUD  Prefab") ui = this;
    developer_ = km::App::options().developer;
    if (!CarLight) {
        if (auto* light = km::FindObjectOfType<km::Light>()) CarLight = light->gameObject();
    }
}

void UIManager::OnEnable() { UpdateManualDriveStatus(); }

void UIManager::OnDestroy() {
    if (ui.get() == this) ui.reset();
    ports_.Unbind();
}

void UIManager::Start() {
    ports_.Bind();
    // This is the interface scene the level added: starting play must not add another.
    if (auto* sc = gameObject()->scene(); sc && (sc->name() == "HUD" || sc->name() == "HUD free"))
        hud::Level().SetAddedNewHud(true);
    // Narrow screens: the banner's text box would run under the controls.
    if (box1 && km::Screen::height() > 0 &&
        float(km::Screen::width()) / float(km::Screen::height()) <= 1.35f)
        box1->SetSizeWithCurrentAnchors(km::RectTransform::Axis::Horizontal, 325);
    CarCameras::SetIsBackCam(false);
    manualDriveForward = true;
    ShowPanel(onScreenUIPanel.get(), false);
    wiperCount = 0;
    if (wiperBtnImage && !wiperBtnSprites.empty()) wiperBtnImage->SetSprite(wiperBtnSprites[0]);

    const std::string mode = VGC::GameMode.get();
    const bool night = (mode == "FreeDrive" && VGC::freeDriveMode == "Night") || mode == "Night" ||
                       (mode == "Weather" && LevelDataManager::isNight);
    if (headlightToggle) headlightToggle->gameObject()->SetActive(night);

    UpdateDrive();
    originalMaxTimeInSec = hud::Level().maxTimeInSeconds();
    hud::Standalone().originalMaxTime = originalMaxTimeInSec;
    UpdateCoins();

    // Instructor faces and the lives display.
    happyFace = angryFace = GetSpriteFromResources("Char/" + VGC::CurrentlyChosenCharacter.get() + "_happy");
    UpdateInstructorCharacter(true, true);
    UpdateDamage();

    if (!transferCharacters) {
        // Nothing of the level shows until its camera takes over and sets its own view.
        if (auto* cam = km::Camera::main()) {
            cam->farClipPlane = 0.01f;
            cam->backgroundColor = km::Color::Black();
        }
    }
    if (auto* m = hud::Level().mapObject()) {
        map = m;
        m->SetActive(false);
    }
    ++GameConstants::gamesPlayed;
    UpdateDrive();
    // The level may have started before this interface loaded, when its rain could not yet show
    // the wiper button: the interface catches up here.
    LevelLinks::Tell(&LevelInterface::SetWeatherButtons, hud::Level().isRainOn());
    if (!(hud::Level().isFirstLevel() && km::Prefs::GetInt("Level1", 0) <= 1)) StartGame2();
    // The pedals start later, at the reveal: they learn now whether this is the player's first drive.
    if (km::Prefs::GetInt("First Time", 0) != 1)
        for (auto* pedal : {acc.get(), brakes.get()})
            if (auto* b = pedal ? pedal->gameObject()->GetComponent<DrivingButtons>() : nullptr) b->firstDrive = true;
    km::Prefs::SetInt("First Time", 1);
    km::Prefs::Save();
    if (brakes) {
        brakes->gameObject()->SetActive(true);
        if (auto* anim = brakes->gameObject()->GetComponent<km::Animator>()) anim->SetEnabled(false);
    }
    IsEscapePause = false;
    if (hud::Level().isFreeMode()) ShowHealth(true);
    HideNotificationPanel();
    UpdateManualDriveStatus();
    disableCarCameraLight();
    if (hud::Level().isFreeMode())
        for (auto& o : objectsToHideOnInstructorPopUp)
            if (o) o->SetActive(true);
}

void UIManager::Update() {
    // Escape and the controller's Start pause a running level; the pause menu itself reads
    // them while it is open. The keys are asked first: the open-settings test searches the scene.
    // While the loading overlay is up the back key is not the player's: a pause then would hold
    // the overlay's own game-time clock and leave it on the screen.
    if (!IsEscapePause && !VrelBackButtonHelper::isLevelLoading && hud::Level().phase() == LevelPhase::InGame &&
        km::Time::timeScale > 0 && (hud::ActionDown("Pause") || hud::ActionDown("Back")) && !hud::SettingsScreenOpen() &&
        !DriverWalkIn::HoldsBackKey())   // the key cuts the driver's walk-in short instead
        _Pause();
    // The debugger break is a development aid: only a developer run reaches it.
    if (developer_ && hud::KeyDown("B")) hud::DebugBreak();
}

// ---- start of play --------------------------------------------------------------------------

void UIManager::StartGame2() {
    km::Time::timeScale = 1;
    ShowPanel(firstTimeTutorial.get(), false);
    hud::Level().SetTimeToStartGame(static_cast<int>(hud::SecondsSinceLevelLoad()));
    hud::Level().SetPhase(LevelPhase::InGame);
    const std::string text = hud::Level().startupText();
    if (!text.empty() && notificationPanelFull) {
        ShowNotificationFull(text);
        HideNotificationPanel();
    }
}

void UIManager::ShowStartButton() {
    km::Time::timeScale = 1;
    StartGame2();
}

void UIManager::ShowFirstTimeTutorial() {
    km::Time::timeScale = 0;
    ShowPanel(firstTimeTutorial.get(), true);
}

void UIManager::HideOnScreenUI() { ShowPanel(onScreenUIPanel.get(), false); }

void UIManager::StartGame() {
    const std::string normal = hud::Level().instructorImages(0);
    if (!normal.empty()) {
        UpdateInstructorCharacter(true, true);
        happyFace = hud::Level().instructorImages(1);
        angryFace = hud::Level().instructorImages(2);
    }
    if (!hud::Level().addedNewHud()) {
        ui.reset();
        km::SceneManager::LoadScene(hud::Level().isFreeMode() ? "HUD free" : "HUD", km::LoadMode::Additive);
        hud::Level().SetAddedNewHud(true);
        km::Destroy(gameObject());
    }
    if (auto* chase = hud::ChaseCamera()) chase->isWaiting = false;
    km::Time::timeScale = 1;
    ShowPanel(firstTimeTutorial.get(), false);
    ShowPanel(onScreenUIPanel.get(), true);
    hud::Level().SetTimeToStartGame(static_cast<int>(hud::SecondsSinceLevelLoad()));
    hud::Level().SetPhase(LevelPhase::InGame);
    if (auto* p = km::FindObject("Pause"))
        if (auto* rt = p->GetComponent<km::RectTransform>()) rt->anchoredPosition = {-73, -61};
    const std::string text = hud::Level().startupText();
    if (!text.empty()) ShowNotificationPanel(text, true);
}

// ---- control layout -------------------------------------------------------------------------

void UIManager::UpdateDrive() {
    // The clock shows whenever the level has one: a time trial or a time limit.
    if (timer)
        if (auto* p = timer->transform().parent()) p->gameObject()->SetActive(hud::Level().hasTimeLimit());
    if (steeringWheel) steeringWheel->gameObject()->SetActive(false);
    if (hud::Car().Present()) hud::Car().UpdateManualDrive();

    const bool right = hud::DriveIsRightHand();
    hud::Level().SetDriveSide(right ? DriveSide::Right : DriveSide::Left);

    const bool rain = hud::Level().isRainOn();
    for (auto* b : {leftBlinkerButton.get(), rightBlinkerButton.get(), miniMapBtn.get()})
        if (b) b->gameObject()->SetActive(!rain);
    if (miniMapBtn) miniMapBtn->gameObject()->SetActive(!rain && VGC::GameMode.get() == "FreeDrive");
    // The engine and seat-belt row stands under the horn, above the indicators; in rain the
    // indicators go and the light button takes the row under the horn, so it moves down a row.
    if (km::Transform* row = seatBeltButton ? seatBeltButton->transform().parent() : nullptr)
        if (auto* r = row->gameObject()->GetComponent<km::RectTransform>(); r && r->anchorMin == glm::vec2(0) && r->anchorMax == glm::vec2(1)) {
            const float y = rain ? kStartRowRainOffset : kStartRowOffset;
            r->SetOffsetMin({0, y});
            r->SetOffsetMax({0, y});
        }

    controllayout::PlaceForHand(*this, right, rain, VGC::IsManualDriveOn.get());

    auto show = [](const km::Ref<km::Object>& o, bool on) {
        if (o) o->SetActive(on);
    };
    switch (VGC::CurrentControl.get()) {
    case 0:
        show(touchButtonsLeft, false);
        show(touchButtonsRight, false);
        show(steering, true);
        hud::Level().SetSteerInput(SteerInput::Wheel);
        break;
    case 1:
        show(touchButtonsRight, right);
        show(touchButtonsLeft, !right);
        show(steering, false);
        hud::Level().SetSteerInput(SteerInput::Buttons);
        break;
    case 2:
        show(touchButtonsLeft, false);
        show(touchButtonsRight, false);
        show(steering, false);
        hud::Level().SetSteerInput(SteerInput::Tilt);
        controllayout::PlaceTiltPedals(*this, right);
        break;
    default: break;
    }
    UpdateManualDriveStatus();
}

void UIManager::UpdateManualDriveStatus() {
    const bool manual = VGC::IsManualDriveOn.get();
    const bool rain = hud::Level().isRainOn();
    if (manual) {
        if (rain) {
            if (camButton) camButton->gameObject()->SetActive(false);
        } else if (manualDriveForward) {
            GameConstants::camCounter = camcounter;
            CarCameras::SetIsBackCam(false);
            if (auto* chase = hud::ChaseCamera()) chase->BackCam();
        } else {
            camcounter = GameConstants::camCounter.get();
            CarCameras::SetIsBackCam(true);
            if (auto* chase = hud::ChaseCamera()) chase->NormalCam();
        }
        if (camButton)
            if (auto* b = camButton->GetComponent<km::Button>()) b->SetInteractable(manualDriveForward);
    }
    if (hud::Car().Present()) hud::Car().UpdateManualDrive();
    if (VGC::CurrentTurnControl.get() == VGC::ControlTurnUsing::Arrow) {
        hud::Level().SetSteerInput(SteerInput::Buttons);
        VGC::CurrentControl = 1;
    } else {
        hud::Level().SetSteerInput(SteerInput::Wheel);
        VGC::CurrentControl = 0;
    }
    if (camButton2) camButton2->gameObject()->SetActive(!manual && !rain);
    if (imageManualDrive) {
        imageManualDrive->gameObject()->SetActive(manual);
        imageManualDrive->SetSprite(manualDriveForward ? spriteManualD : spriteManualR);
    }
    if (brakeButton) brakeButton->SetSprite(manual ? spriteBrake : spriteBrakeReverse);
    updatebrakeButton();
    updateWiperNotificationPosition();
}

void UIManager::updatebrakeButton() {
    if (brakeImage) brakeImage->SetSprite(VGC::IsManualDriveOn.get() ? brakeSprite : brakeReverseSprite);
}

void UIManager::ShowPanel(km::Object* o, bool on) {
    if (o) o->SetActive(on);
}

void UIManager::ShowHealth(bool show) {
    for (auto* p : {healthPanel6.get(), healthPanel5.get(), healthPanel4.get(), healthPanel3.get()})
        if (p && !show) p->SetActive(false);
    if (show) UpdateDamage();
}
