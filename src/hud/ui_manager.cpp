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
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input_actions.hpp"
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
    static const km::InputAction kPause{"Pause"}, kBack{"Back"};
    if (!IsEscapePause && !VrelBackButtonHelper::isLevelLoading && hud::Level().phase() == LevelPhase::InGame &&
        km::Time::timeScale > 0 && (hud::ActionDown(kPause) || hud::ActionDown(kBack)) && !hud::SettingsScreenOpen() &&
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
