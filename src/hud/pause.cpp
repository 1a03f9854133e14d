/*
 * Runs the pause menu, which lives in a scene of its own beside the level: it fills its controls
 * from the stored settings, writes changes back, and ends in resume, restart or a way out. The
 * handlers store a setting first, then redraw the menu and tell the `UIManager` or the audio side.
 * Leaving takes two steps: a button opens the quit question and may raise a flag, and `Yes` reads
 * the flags to choose the destination. `ignoreToggleChanges` is up while the menu is being filled,
 * so that drawing a control does not count as a tap.
 */
#include "hud/pause.hpp"

#include <algorithm>
#include <cmath>

#include "content/level_data_manager.hpp"
#include "store/vrel_ad_helper.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/hud_common.hpp"
#include "hud/hud_manager.hpp"
#include "hud/standalone_level.hpp"
#include "hud/level_end_events.hpp"
#include "hud/night_drive_notification.hpp"
#include "state/settings_links.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input_actions.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "sound/audio_manager.hpp"
#include "state/date_master.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(Pause) {
    t.Field("pausePanel", &Pause::pausePanel);
    t.Field("reallyWantToQuitPanel", &Pause::reallyWantToQuitPanel);
    t.Field("reallyWantToRestartPanel", &Pause::reallyWantToRestartPanel);
    t.Field("Replay", &Pause::Replay);
    t.Field("_currentChapter", &Pause::_currentChapter);
    t.Field("_currentLevel", &Pause::_currentLevel);
    t.Field("carUnlockBlip", &Pause::carUnlockBlip);
    t.Field("sfxSlider", &Pause::sfxSlider);
    t.Field("musicSlider", &Pause::musicSlider);
    t.Field("musicButton", &Pause::musicButton);
    t.Field("sfxButton", &Pause::sfxButton);
    t.Field("audioMuteButton", &Pause::audioMuteButton);
    t.Field("audioOnButton", &Pause::audioOnButton);
    t.Field("lhcSelectBtn", &Pause::lhcSelectBtn);
    t.Field("lhcSelectedBtn", &Pause::lhcSelectedBtn);
    t.Field("rhcSelectBtn", &Pause::rhcSelectBtn);
    t.Field("rhcSelectedBtn", &Pause::rhcSelectedBtn);
    t.Field("flipControlsToggle", &Pause::flipControlsToggle);
    t.Field("imageSteeringThumb", &Pause::imageSteeringThumb);
    t.Field("imageArrowsThumb", &Pause::imageArrowsThumb);
    t.Field("spriteSteeringNormal", &Pause::spriteSteeringNormal);
    t.Field("spriteSteeringFlipped", &Pause::spriteSteeringFlipped);
    t.Field("spriteArrowsNormal", &Pause::spriteArrowsNormal);
    t.Field("spriteArrowsFlipped", &Pause::spriteArrowsFlipped);
    t.Field("chkSteering", &Pause::chkSteering);
    t.Field("chkArrows", &Pause::chkArrows);
    t.Field("sensitivitySlider", &Pause::sensitivitySlider);
    t.Field("sensitivityLabel", &Pause::sensitivityLabel);
    t.Field("chkManualDrive", &Pause::chkManualDrive);
    t.Field("txtManualControl", &Pause::txtManualControl);
    t.Field("absToggle", &Pause::absToggle);
    t.Field("firstSelected", &Pause::firstSelected);
    t.Field("quitFirstSelected", &Pause::quitFirstSelected);
    t.Field("restartFirstSelected", &Pause::restartFirstSelected);
    t.Field("OnClickedLevelHome", &Pause::OnClickedLevelHome);
    t.Field("OnClickedGarageBtn", &Pause::OnClickedGarageBtn);
    t.Field("ignoreToggleChanges", &Pause::ignoreToggleChanges);
    t.Method("Resume", &Pause::Resume);
    t.Method("Home", &Pause::Home);
    t.Method("LevelSelect", &Pause::LevelSelect);
    t.Method("GarageBtn", &Pause::GarageBtn);
    t.Method("Yes", &Pause::Yes);
    t.Method("No", &Pause::No);
    t.Method("Restart", &Pause::Restart);
    t.Method("RestartYes", &Pause::RestartYes);
    t.Method("RestartNo", &Pause::RestartNo);
    t.Method("OpenSettings", &Pause::OpenSettings);
    t.Method("OpenMoreGames", &Pause::OpenMoreGames);
    t.Method("OpenChapterSelect", &Pause::OpenChapterSelect);
    t.Method("CHP_UnlockChapterVideos", &Pause::CHP_UnlockChapterVideos);
    t.Method("SelectControl", &Pause::SelectControl);
    t.Method("FlipControlsNew", &Pause::FlipControlsNew);
    t.Method("SelectArrows", &Pause::SelectArrows);
    t.Method("SelectSteering", &Pause::SelectSteering);
    t.Method("ToggleManualControl", &Pause::ToggleManualControl);
    t.Method("ToggleABS", &Pause::ToggleABS);
    t.Method("ChangeSensitivity", &Pause::ChangeSensitivity);
    t.Method("UpdateSFX", &Pause::UpdateSFX);
    t.Method("UpdateMusic", &Pause::UpdateMusic);
    t.Method("toggleMusic", &Pause::toggleMusic);
    t.Method("toggleSFX", &Pause::toggleSFX);
    t.Method("GASound", &Pause::GASound);
    t.Method("GAControls", &Pause::GAControls);
}

namespace {
// Unset references are skipped, so callers need not test their panels and buttons.
void Show(const km::Ref<km::Object>& o, bool on) {
    if (o) o->SetActive(on);
}
bool FreeDriveLevel() { return hud::Level().isFreeMode(); }
bool InPreview() { return VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::Preview; }
void Tap(const std::string& button) { hud::Analytics::Tap("pause", button); }

// Walks the objects of the running game and asks their `ControlMusic` components (`music` true) or
// `ControlSFX` components (false) to update. Store the new volume or state before calling this.
void RefreshVolumes(bool music) {
    km::ForEachObject([music](km::Object& o) {
        if (music) {
            for (auto* c : o.GetComponents<ControlMusic>()) c->UpdateVolume();
        } else {
            for (auto* c : o.GetComponents<ControlSFX>()) c->UpdateVolume();
        }
    });
}

// Valid steps run from 0 to this count less one; both clamps below rest on it, so they follow the
// table when its length changes.
constexpr int kSensitivitySteps = static_cast<int>(VrelGameConstants::sensitivity.size());
}  // namespace

int Pause::StoredSensitivity(const std::string& car) {
    // The stored value may come from an older save or a hand-edited store: it always lands on
    // one of the steering table's entries.
    const float stored = km::Prefs::GetFloat("sensitivity" + car, 3.f);
    // NaN and infinity have no defined conversion to int, and a clamp after the cast would come
    // too late. They give 3, the same step as a car with nothing stored.
    if (!std::isfinite(stored)) return 3;
    // The fraction is dropped before the clamp: -4.5 becomes -4 and then lands on 0.
    return std::clamp(static_cast<int>(stored), 0, kSensitivitySteps - 1);
}

// Gives the localization key of a chapter's title, not the title itself. Modes without a line
// here, such as "License", get the license test's key.
std::string Pause::ChapterKey(const std::string& mode) {
    if (mode == "Night") return "Chapter.NightDrive.Button";
    if (mode == "Weather") return "Chapter.FriendsNWeather.Button";
    if (mode == "FreeDrive") return "Chapter.OpenWorld.Button";
    if (mode == "RoadSigns") return "Chapter.RoadSigns.Button";
    return "Chapter.LicenseTest.Button";
}

// `sensitivitySlider` is the whole row that is shown and hidden; the slider itself is looked up
// inside it. The result is null when the row is unset or holds no slider, so callers must test it.
km::Slider* Pause::SensitivitySliderControl() const {
    return sensitivitySlider ? sensitivitySlider->GetComponentInChildren<km::Slider>(true) : nullptr;
}

// ---- creation ---------------------------------------------------------------------------------

void Pause::Awake() {
    ignoreToggleChanges = true;
    pause = this;
}

void Pause::Start() {
    // The controls are filled without notifying, because a change event at this point would look
    // like the player's own: it could store the value again and send a tap.
    if (sfxSlider) sfxSlider->SetValueWithoutNotify(VGC::sfx.get());
    if (musicSlider) musicSlider->SetValueWithoutNotify(VGC::music.get());
    if (VGC::GameMode.get() == "FreeDrive" && InPreview()) Show(Replay, false);
    if (auto* car = hud::Level().playerCarModel()) {
        km::Object* sound = nullptr;
        km::ForEachObject([&](km::Object& o) {
            // Takes the first object under the player's car that carries the sound component. It
            // is switched off for as long as the menu lives and remembered, so that `OnDestroy`
            // can switch the same object on again.
            if (!sound && o.transform().IsChildOf(&car->transform()) && o.GetComponent("CarSoundSettings")) sound = &o;
        });
        if (sound) {
            carSoundSettings = sound;
            sound->SetActive(false);
        }
    }
    inPause = true;
    Show(pausePanel, true);
    // Sensitivity is kept per car, under "sensitivity" followed by the car's name, so it is loaded
    // for the current car before the slider is set from it.
    VGC::tiltSensitivity = StoredSensitivity(VGC::CurrentCar.get());
    if (auto* s = SensitivitySliderControl()) s->SetValueWithoutNotify(float(VGC::tiltSensitivity));
    // The siren is stopped here and started again in `Resume`.
    hud::Car().PoliceSiren(false);
    // A stored 1 means the right-hand side. Both 2 and the default 0, when nothing has been stored
    // yet, show the left-hand side as selected.
    ShowSide(km::Prefs::GetInt("drive", 0) == 1);
    if (flipControlsToggle) flipControlsToggle->SetIsOnWithoutNotify(km::Prefs::GetInt("drive", 0) == 1);
    if (absToggle) absToggle->SetIsOnWithoutNotify(VGC::ABSOn.get());
    StartRoutine(AllowToggleEvents());
    if (firstSelected) hud::Select(firstSelected.get());
}

// Ends the quiet time begun in `OnEnable`. Until then `ControlSideDisplay`, `ChangeSensitivity`
// and `UpdateSFX` still do their work but send no tap.
km::Routine Pause::AllowToggleEvents() {
    // The menu runs at time scale 0, so the quiet half second is real time.
    co_await km::WaitRealSeconds{0.5f};
    ignoreToggleChanges = false;
}

void Pause::OnEnable() {
    // Must come before the displays: `ControlSideDisplay` sends a flip tap when the flag is down,
    // and opening the menu is no flip.
    ignoreToggleChanges = true;
    ChapterDisplay();
    SteeringInputDisplay();
    ManualDriveDisplay();
    ControlSideDisplay();
}

// Lets the driving controls take up whatever was changed here, whichever way the menu goes away.
void Pause::OnDisable() {
    if (UIManager::ui) UIManager::ui->UpdateDrive();
}

void Pause::OnDestroy() {
    // Empty when `Start` found no sound object under the car.
    if (carSoundSettings) carSoundSettings->SetActive(true);
    // A newer menu may have put itself into `pause` in its own `Awake`; its reference must survive
    // the end of this one.
    if (pause.get() == this) pause.reset();
}

// ---- displays ---------------------------------------------------------------------------------

void Pause::ChapterDisplay() {
    const std::string mode = VGC::GameMode.get();
    if (_currentChapter)
        _currentChapter->SetText(hud::UpperInvariant(km::Localization::Get("Pause.Chapter") + ": " +
                                                     km::Localization::Get(ChapterKey(mode))));
    if (_currentLevel) {
        // Free drive has no level number to show, so the line is emptied rather than left with its
        // old text.
        if (mode == "FreeDrive") _currentLevel->SetText("");
        else _currentLevel->SetText(km::Localization::Format("{0} {1}", {km::Localization::Get("Pause.LevelNo"),
                                                                        VGC::currentLevelNum}));
    }
}

void Pause::SteeringInputDisplay() {
    // Two settings are read here. `CurrentTurnControl` picks the check mark, while
    // `CurrentControl` (0 wheel, 1 arrows, 2 tilt) decides about the sensitivity row, so a check
    // mark also shows while the car is steered by tilting.
    switch (VGC::CurrentTurnControl.get()) {
    case VGC::ControlTurnUsing::Arrow: Show(chkArrows, true); Show(chkSteering, false); break;
    case VGC::ControlTurnUsing::SteeringWheel: Show(chkArrows, false); Show(chkSteering, true); break;
    }
    // The tilt sensitivity means something only while the car is steered by tilting.
    const bool tilt = VGC::CurrentControl.get() == 2;
    Show(sensitivitySlider, tilt);
    Show(sensitivityLabel, tilt);
    CloseUpBelowSensitivity(!tilt);
}

// Without the sensitivity row the rows under it move up by its height, so the settings leave no
// hole; they go back when it shows again.
void Pause::CloseUpBelowSensitivity(bool closeUp) {
    auto* row = sensitivitySlider ? sensitivitySlider->GetComponent<km::RectTransform>() : nullptr;
    km::Transform* parent = row ? row->transform().parent() : nullptr;
    if (!row || !parent) return;
    const float rowY = row->anchoredPosition.y;
    // The row's height plus 16 units of spacing: a row 80 high moves the ones below by 96.
    const float step = row->sizeDelta.y + 16;
    // The rows and their home positions are gathered on the first call, before anything has moved,
    // and kept. Gathering them again after a move would take the shifted places for the home ones.
    if (belowSensitivity_.empty())
        for (km::Transform* t : parent->children()) {
            auto* r = t->gameObject()->GetComponent<km::RectTransform>();
            // Takes the rows hung from the parent's top edge whose y is lower than the sensitivity
            // row's. The margin of 1 leaves out anything level with it, and the label is left out
            // because it hides together with the row.
            if (r && r != row && t->gameObject() != sensitivityLabel.get() && r->anchorMin.y == 1 && r->anchorMax.y == 1 &&
                r->anchoredPosition.y < rowY - 1)
                belowSensitivity_.push_back({r, r->anchoredPosition.y});
        }
    // Positions are worked out from the remembered y, not from the present one, so calling this
    // twice with the same value changes nothing. With a step of 96, a row at home on -296 goes to
    // -200 and later back to -296.
    for (auto& [r, y] : belowSensitivity_)
        if (r) r->anchoredPosition.y = closeUp ? y + step : y;
}

// Reaches beyond the menu: besides the label and check mark it makes the camera button usable and
// has the `UIManager` update the brake button. It runs when the menu is enabled as well as after a
// toggle, and does without the driving interface if there is none.
void Pause::ManualDriveDisplay() {
    auto* ui = UIManager::ui.get();
    if (ui && ui->camButton)
        if (auto* b = ui->camButton->GetComponent<km::Button>()) b->SetInteractable(true);
    const bool manual = VGC::IsManualDriveOn.get();
    if (txtManualControl)
        txtManualControl->SetText(hud::UpperInvariant(
            km::Localization::Get(manual ? "Controls.ManualDrive.On" : "Controls.ManualDrive.Off")));
    Show(chkManualDrive, manual);
    if (ui) ui->updatebrakeButton();
}

void Pause::ControlSideDisplay() {
    const bool flipped = VGC::ControlsFlipped.get();
    if (imageSteeringThumb) imageSteeringThumb->SetSprite(flipped ? spriteSteeringFlipped : spriteSteeringNormal);
    if (imageArrowsThumb) imageArrowsThumb->SetSprite(flipped ? spriteArrowsFlipped : spriteArrowsNormal);
    // Both `OnEnable` and `FlipControlsNew` come through here; the flag keeps the first from being
    // counted. The word sent follows the toggle, and a missing toggle counts as off.
    if (!ignoreToggleChanges)
        Tap(std::string("flip_") + hud::OnOff(flipControlsToggle && flipControlsToggle->isOn));
}

// Each side has a button to choose it and another that marks it as chosen, and one of the two
// shows. With `rightHand` true, the left side offers its choose button and the right side its
// mark.
void Pause::ShowSide(bool rightHand) {
    Show(lhcSelectBtn, rightHand);
    Show(rhcSelectedBtn, rightHand);
    Show(lhcSelectedBtn, !rightHand);
    Show(rhcSelectBtn, !rightHand);
}

// ---- every frame ------------------------------------------------------------------------------

void Pause::Update() {
    // While the loading overlay is up, presses of back and pause are ignored, so the menu cannot
    // be closed during a load.
    if (hud::LoadingOverlayUp()) return;
    Show(carUnlockBlip, VGC::CarUnlockBlip.get());
    static const km::InputAction kBack{"Back"}, kPause{"Pause"};
    if (!hud::ActionDown(kBack) && !hud::ActionDown(kPause)) return;
    // One press goes back one step: from an open question to the menu, or from the menu to the
    // game. With the settings screen open the press does nothing here, so that it does not resume
    // the game beneath that screen.
    const bool confirming = (reallyWantToQuitPanel && reallyWantToQuitPanel->activeSelf()) ||
                            (reallyWantToRestartPanel && reallyWantToRestartPanel->activeSelf());
    if (confirming) {
        Show(reallyWantToQuitPanel, false);
        Show(reallyWantToRestartPanel, false);
        BackToMenu();
    } else if (!hud::SettingsScreenOpen()) {
        Resume();
    }
}

void Pause::BackToMenu() {
    Show(pausePanel, !FreeDriveLevel());
    // The flags must fall together with the question. `Yes` tests the home flag first, so one left
    // up would send a later garage or level choice home instead.
    OnClickedLevelHome = false;
    OnClickedGarageBtn = false;
    if (firstSelected && !FreeDriveLevel()) hud::Select(firstSelected.get());
}

// ---- resume -----------------------------------------------------------------------------------

void Pause::Resume() {
    Tap("resume");
    // The menu runs at time scale 0, so the clock has to be started again for the car to move.
    km::Time::timeScale = 1;
    if (auto* ui = UIManager::ui.get(); ui && ui->onScreenUIPanel) ui->onScreenUIPanel->SetActive(true);
    HUDManager::hudElementsShowEvent.Raise();
    hud::Car().PoliceSiren(true);
    // Night mode has a banner setting of its own; the other modes share the in-game one. In both,
    // 1 means the banner shows.
    const bool night = VGC::GameMode.get() == "Night";
    VrelAdHelper::ToggleBanner(night ? VGC::IsNightModeBannerOn.get() == 1 : VGC::IsInGameBannerOn.get() == 1, "");
    inPause = false;
    // Unloading the scene finishes the clean-up: `OnDisable` updates the driving controls and
    // `OnDestroy` gives the car its sound back.
    km::SceneManager::UnloadSceneAsync("Pause");
    if (UIManager::ui) UIManager::ui->ResumeGame();
}

// ---- leave ------------------------------------------------------------------------------------

void Pause::Home() {
    // Nothing is left yet; this opens the quit question and raises the flag that makes `Yes` go to
    // the chapter screen. `quitFirstSelected` moves the selection onto the question, since the
    // button just pressed is hidden with its panel.
    Show(pausePanel, false);
    Show(reallyWantToQuitPanel, true);
    OnClickedLevelHome = true;
    Tap("home");
    if (quitFirstSelected) hud::Select(quitFirstSelected.get());
}

// Raises no flag: `Yes` takes the level list as the destination when neither the home nor the
// garage flag is up.
void Pause::LevelSelect() {
    Show(pausePanel, false);
    Show(reallyWantToQuitPanel, true);
    Tap("level_select");
    if (quitFirstSelected) hud::Select(quitFirstSelected.get());
}

void Pause::GarageBtn() {
    Show(pausePanel, false);
    Show(reallyWantToQuitPanel, true);
    OnClickedGarageBtn = true;
    Tap("garage");
    // Sent when the question opens, so it counts players who then answer no as well. Days since
    // install are cut to whole days, and 1 is sent when no `DateMaster` is running.
    hud::Analytics::Send("display_catalogue", {{"content_name", hud::Analytics::CurrentChapterWord()},
                                               {"level", hud::LevelEndEvents::LevelText()},
                                               {"source", "pause_screen"},
                                               {"session", std::to_string(VGC::SessionCounter.get())},
                                               {"days_since_install", std::to_string(DateMaster::instance ? static_cast<int>(DateMaster::instance->returnDays()) : 1)},
                                               {"gameplays", std::to_string(VGC::GamePlayCounter.get())}});
    if (quitFirstSelected) hud::Select(quitFirstSelected.get());
}

void Pause::No() {
    Show(reallyWantToQuitPanel, false);
    BackToMenu();
}

void Pause::Yes() {
    // Time scale outlives a scene change, so without this the next scene would start frozen.
    km::Time::timeScale = 1;
    VGC::levelEndTime = DateTime::Now();
    inPause = false;
    // The order is home, then garage, then the level list for what remains.
    if (OnClickedLevelHome) {
        // Leaving a previewed level for home goes to the chapter screen in the unlock-by-videos
        // state, before the interstitial check and the abandon event are reached.
        if (VGC::LevelPreviewInfo.state != VGC::LevelPreviewState::None) {
            CHP_UnlockChapterVideos();
            return;
        }
        OnClickedLevelHome = false;
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
        VrelAdHelper::Instance().CheckForAllowedInterstitial();
        hud::LevelEndEvents::Send("abandon_pause_home", false);
        km::SceneManager::LoadScene("ChapterSelect");
        return;
    }
    if (OnClickedGarageBtn) {
        const int flip = flipControlsToggle && flipControlsToggle->isOn ? 1 : 0;
        // The preview state is read for the event first and cleared just after; the other way
        // round, a preview would be reported as an ordinary level.
        if (InPreview()) hud::LevelEndEvents::Send("preview_abandon_pause_garage", true, flip);
        else hud::LevelEndEvents::Send("abandon_pause_garage", false, flip);
        VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::None;
        OnClickedGarageBtn = false;
        VGC::GarageFromPauseScreen = true;
        km::SceneManager::LoadScene("Garage");
        return;
    }
    // Has to be sent before `CHP_UnlockChapterVideos`, which replaces the Preview state that
    // `InPreview` looks for.
    if (InPreview()) hud::LevelEndEvents::Send("preview_abandon_pause_levelselect", true);
    else hud::LevelEndEvents::Send("abandon_pause_levelselect", false);
    // Wider than `InPreview`: a level already in the unlock-by-videos state also takes this way.
    if (VGC::LevelPreviewInfo.state != VGC::LevelPreviewState::None) {
        CHP_UnlockChapterVideos();
        return;
    }
    VrelAdHelper::Instance().CheckForAllowedInterstitial();
    using S = VGC::GameStates;
    const std::string mode = VGC::GameMode.get();
    // The scene is the same for every mode; `gameState` carries which level list is wanted and is
    // therefore set before the load. A mode missing from this chain, say a newly added one, ends
    // on the chapter list.
    S state = mode == "License"         ? S::LEVEL_SELECT_LICENSE_TEST
              : mode == "ParkingGarage" ? S::LEVEL_SELECT_PARKING_GARAGE
              : mode == "CarControl"    ? S::LEVEL_SELECT_CAR_CONTROL
              : mode == "RoadSigns"     ? S::LEVEL_SELECT_ROAD_SIGNS
              : mode == "FreeDrive"     ? S::LEVEL_SELECT_FREE_DRIVE
              : mode == "Night"         ? S::LEVEL_SELECT_NIGHT
              : mode == "Weather"       ? S::LEVEL_SELECT_WEATHER
                                        : S::CHAPTER_SELECT;
    VGC::gameState = state;
    km::SceneManager::LoadScene("ChapterSelect");
}

// The preview state is changed before the scene is loaded, so the chapter screen starts with it in
// place.
void Pause::CHP_UnlockChapterVideos() {
    VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::UnlockByVideos;
    OpenChapterSelect();
}

void Pause::OpenChapterSelect() {
    inPause = false;
    VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
    km::SceneManager::LoadScene("ChapterSelect");
}

// ---- restart ----------------------------------------------------------------------------------

void Pause::Restart() {
    // Opens the restart question in place of the menu. It raises no flag, because this question
    // has its own yes and no handlers.
    Tap("restart");
    Show(pausePanel, false);
    Show(reallyWantToRestartPanel, true);
    if (restartFirstSelected) hud::Select(restartFirstSelected.get());
}

void Pause::RestartNo() {
    Show(reallyWantToRestartPanel, false);
    BackToMenu();
}

void Pause::RestartYes() {
    VGC::levelEndTime = DateTime::Now();
    // A replayed preview is reported under its own words, both for the level's end and for the
    // start that follows. The start words are set before the loader is called, since the restart
    // begins there.
    if (InPreview()) {
        hud::SetStartLevelWords("preview_pause_replay", "preview_pause_replay");
        hud::LevelEndEvents::Send("preview_abandon_pause_replay", true);
    } else {
        hud::SetStartLevelWords("replay_pause", "");
        hud::LevelEndEvents::Send("abandon_pause_replay", false);
    }
    inPause = false;
    auto* loader = LevelDataManager::instance.get();
    // Without a loader a warning is logged and no restart is begun.
    if (!loader) {
        km::Log::Warning("pause: no level loader to restart the level with");
        return;
    }
    // Free drive has its own restart, which takes no level number; other modes reload the level
    // that is being played.
    if (VGC::GameMode.get() == "FreeDrive") loader->RestartFreeDrive();
    else loader->RestartLevel(hud::Level().thisLevelNumber());
}

// ---- settings and more games ------------------------------------------------------------------

void Pause::OpenSettings() {
    // Notes "Pause" as the place the settings were opened from, before their scene starts loading.
    SettingsLinks::OpeningFrom("Pause");
    Tap("settings");
    // Loaded additively, so the level stays in memory under the settings and can be continued. The
    // driving controls are hidden meanwhile, and the menu's own scene is unloaded.
    km::SceneManager::LoadScene("Settings", km::LoadMode::Additive);
    if (auto* ui = UIManager::ui.get(); ui && ui->onScreenUIPanel) ui->onScreenUIPanel->SetActive(false);
    if (km::SceneManager::GetSceneByName("Pause")) {
        km::SceneManager::UnloadSceneAsync("Pause");
        km::Time::timeScale = 1;
    }
}

void Pause::OpenMoreGames() {
    // The chapter screen is loaded as usual; this flag is what marks the visit as coming from the
    // more-games button.
    VGC::MoreGamesClicked = true;
    Tap("play_more_games");
    hud::Analytics::Send("tap_more_games", {{"source", "pause"},
                                            {"content_name", hud::Analytics::CurrentChapterWord()},
                                            {"level", VGC::lastPlayedLevel.get()}});
    inPause = false;
    km::SceneManager::LoadScene("ChapterSelect");
}

// ---- control handlers -------------------------------------------------------------------------

void Pause::SelectControl(int num) {
    // `num` is the stored "drive" value: 1 for the right-hand side, 2 for the left.
    ShowSide(num == 1);
    km::Prefs::SetInt("drive", num);
    km::Prefs::Save();
    if (UIManager::ui) UIManager::ui->UpdateDrive();
    VGC::ControlsFlipped = num == 2;
    const std::string mode = VGC::GameMode.get();
    // Hint boxes stand beside the controls, so one that is open must be redrawn when the side
    // changes. A weather level at night raises both events, because the headlight hints can show
    // there next to the wiper hint.
    if (mode == "Night") {
        NightDriveNotification::controlSide = num;
        NightDriveNotification::redrawNotification.Raise();
    } else if (mode == "Weather") {
        WeatherWiperNotification::redrawNotification.Raise();
        if (LevelDataManager::isNight) NightDriveNotification::redrawWeatherNightNotification.Raise();
    }
    Tap(num == 1 ? "flip_off" : "flip_on");
}

void Pause::FlipControlsNew() {
    const bool on = flipControlsToggle && flipControlsToggle->isOn;
    // The toggle stores the same values as `SelectControl`: on gives 1, off gives 2, and a missing
    // toggle counts as off.
    km::Prefs::SetInt("drive", on ? 1 : 2);
    km::Prefs::Save();
    VGC::ControlsFlipped = on;
    NightDriveNotification::controlSide = on ? 1 : 2;
    // Must follow the change of `ControlsFlipped`, from which it picks the thumbnails; it also
    // sends the tap, so none is sent here.
    ControlSideDisplay();
    if (UIManager::ui) UIManager::ui->UpdateDrive();
}

void Pause::SelectArrows() {
    VGC::CurrentTurnControl = VGC::ControlTurnUsing::Arrow;
    hud::Level().SetSteerInput(SteerInput::Buttons);
    // Choosing the arrows also ends tilt steering: with 1 stored in place of 2,
    // `SteeringInputDisplay` hides the sensitivity row and closes the gap. It therefore has to be
    // stored before that call.
    VGC::CurrentControl = 1;
    SteeringInputDisplay();
    if (UIManager::ui) UIManager::ui->UpdateDrive();
    Tap("arrow");
}

void Pause::SelectSteering() {
    VGC::CurrentTurnControl = VGC::ControlTurnUsing::SteeringWheel;
    hud::Level().SetSteerInput(SteerInput::Wheel);
    // As with the arrows, a value other than 2 ends tilting and hides the sensitivity row.
    VGC::CurrentControl = 0;
    SteeringInputDisplay();
    if (UIManager::ui) UIManager::ui->UpdateDrive();
    Tap("steering");
}

void Pause::ToggleManualControl() {
    const bool on = VGC::ToggleManualDrive();
    ManualDriveDisplay();
    Tap(std::string("manual_") + hud::OnOff(on));
}

void Pause::ToggleABS() {
    // A missing toggle stores ABS as off.
    VGC::ABSOn = absToggle && absToggle->isOn;
    Tap(std::string("abs_") + hud::OnOff(VGC::ABSOn.get()));
}

void Pause::ChangeSensitivity() {
    auto* s = SensitivitySliderControl();
    if (!s) return;
    // The slider's value is cut to a whole step and held inside the steering table, so
    // `tiltSensitivity` can serve as an index into it.
    const int step = std::clamp(static_cast<int>(s->value), 0, kSensitivitySteps - 1);
    VGC::tiltSensitivity = step;
    // Stored as a float because `StoredSensitivity` reads it back with `GetFloat`; the key must
    // stay the same in both places.
    km::Prefs::SetFloat("sensitivity" + VGC::CurrentCar.get(), float(step));
    km::Prefs::Save();
    if (!ignoreToggleChanges) Tap("steering_" + std::to_string(step));
}

// ---- audio ------------------------------------------------------------------------------------

void Pause::UpdateSFX() {
    if (!sfxSlider) return;
    // Comes before the mixer call: `SfxDecibels` is handed no value, so it can only work from what
    // is stored.
    VGC::sfx = sfxSlider->value;
    // The audio manager's mixer, or the game's own when no manager runs (it is the same mixer).
    auto* aud = AudioManager::aud.get();
    km::AudioMixer& mixer = aud && aud->_audioMaster ? *aud->_audioMaster : km::AudioSystem::mixer();
    mixer.SetFloat("SFXVolume", AudioSettings::SfxDecibels());
    RefreshVolumes(false);
    if (!ignoreToggleChanges) Tap("sfx_" + hud::NumberText(sfxSlider->value));
}

void Pause::UpdateMusic() {
    if (!musicSlider) return;
    // Music has no mixer step here; the new volume reaches the sound through the `ControlMusic`
    // components alone.
    VGC::music = musicSlider->value;
    RefreshVolumes(true);
    Tap("sound_" + hud::NumberText(musicSlider->value));
}

void Pause::toggleMusic() {
    const bool wasOn = AudioSettings::MUSIC_STATE.get() != 0;
    AudioSettings::MUSIC_STATE = wasOn ? 0 : 1;
    // `wasOn` is the state before the press, so the mute picture is set when music has just been
    // turned off.
    if (musicButton)
        if (auto* img = musicButton->GetComponent<km::Image>()) img->SetSprite(wasOn ? audioMuteButton : audioOnButton);
    RefreshVolumes(true);
}

void Pause::toggleSFX() {
    const bool wasOn = AudioSettings::SFX_STATE.get() != 0;
    AudioSettings::SFX_STATE = wasOn ? 0 : 1;
    if (sfxButton)
        if (auto* img = sfxButton->GetComponent<km::Image>()) img->SetSprite(wasOn ? audioMuteButton : audioOnButton);
    // `wasOn` doubles as the new mute state: effects that were on are now to be muted. Without a
    // manager the stored state and the `ControlSFX` components still follow.
    if (auto* aud = AudioManager::aud.get()) aud->MuteSfx(wasOn);
    RefreshVolumes(false);
}

// This handler and the next change no setting; they just record that the button was tapped.
void Pause::GASound() { Tap("sound"); }
void Pause::GAControls() { Tap("controls"); }
