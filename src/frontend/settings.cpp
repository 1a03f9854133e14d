/*
 * Runs the settings overlay and the entries of its language page. Awake registers the overlay for
 * the back key, OnEnable raises and refreshes it, and Start takes the screen over from a pause
 * menu or level underneath; GoBack and CloseStatics undo that. Pages open through ShowPage and
 * close through CloseSubMenu, which share the main page, the back button and the remembered menu
 * entry. A control's handler writes the choice to the shared game settings first, then refreshes
 * what depends on it and logs a tap. Language entries run apart from the overlay and meet it only
 * in the stored old and chosen language.
 */
#include "frontend/settings.hpp"

#include "engine/input/input.hpp"

#include <cmath>

#include "frontend/chapter_select.hpp"
#include "frontend/frontend_common.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/selectable.hpp"
#include "hud/standalone_level.hpp"
#include "hud/night_drive_notification.hpp"
#include "hud/pause.hpp"
#include "state/settings_links.hpp"
#include "hud/ui_manager.hpp"
#include "level/game_manager.hpp"
#include "services/analytics_helper.hpp"
#include "services/feedback_script.hpp"
#include "sound/audio_manager.hpp"
#include "interface/back_button_helper.hpp"
#include "state/game_constants.hpp"
#include "interface/text_fixes.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

// Private helpers and run-time state such as ignoreToggleChanges and menuEntry_ are left out of
// this table; a handler that is to be reached by name needs its own entry here.
KM_COMPONENT(Settings) {
    t.Field("myCanvas", &Settings::myCanvas);
    t.Field("controlsPanel", &Settings::controlsPanel);
    t.Field("tutorialsPanel", &Settings::tutorialsPanel);
    t.Field("selectInstructorPanel", &Settings::selectInstructorPanel);
    t.Field("LanguaueScreen", &Settings::LanguaueScreen);
    t.Field("thaiLanguageButton", &Settings::thaiLanguageButton);
    t.Field("audioPanel", &Settings::audioPanel);
    t.Field("btnBackSubMenu", &Settings::btnBackSubMenu);
    t.Field("mainMenu", &Settings::mainMenu);
    t.Field("flipControlsToggle", &Settings::flipControlsToggle);
    t.Field("LHCSelectedBtn", &Settings::LHCSelectedBtn);
    t.Field("RHCSelectedBtn", &Settings::RHCSelectedBtn);
    t.Field("imageSteeringThumb", &Settings::imageSteeringThumb);
    t.Field("imageArrowsThumb", &Settings::imageArrowsThumb);
    t.Field("spriteSteeringNormal", &Settings::spriteSteeringNormal);
    t.Field("spriteSteeringFlipped", &Settings::spriteSteeringFlipped);
    t.Field("spriteArrowsNormal", &Settings::spriteArrowsNormal);
    t.Field("spriteArrowsFlipped", &Settings::spriteArrowsFlipped);
    t.Field("chkSteering", &Settings::chkSteering);
    t.Field("chkArrows", &Settings::chkArrows);
    t.Field("txtSelectSteering", &Settings::txtSelectSteering);
    t.Field("txtSelectArrows", &Settings::txtSelectArrows);
    t.Field("chkManualDrive", &Settings::chkManualDrive);
    t.Field("txtManualControl", &Settings::txtManualControl);
    t.Field("tiltSensitivitySlider", &Settings::tiltSensitivitySlider);
    t.Field("sfxSlider", &Settings::sfxSlider);
    t.Field("musicSlider", &Settings::musicSlider);
    t.Field("absToggle", &Settings::absToggle);
    t.Field("switchButton", &Settings::switchButton);
    t.Field("lblArabicText", &Settings::lblArabicText);
    t.Field("lblAchAndroid", &Settings::lblAchAndroid);
    t.Field("lblAchiOS", &Settings::lblAchiOS);
    t.Field("icloudText", &Settings::icloudText);
    t.Field("_DEBUG_UI", &Settings::_DEBUG_UI);
    t.Method("GoBack", &Settings::GoBack);
    t.Method("CloseSubScreen", &Settings::CloseSubScreen);
    t.Method("CloseSubMenu", &Settings::CloseSubMenu);
    t.Method("FlipControlsNew", &Settings::FlipControlsNew);
    t.Method("SelectSteering", &Settings::SelectSteering);
    t.Method("SelectArrows", &Settings::SelectArrows);
    t.Method("ChangeSensitivity", &Settings::ChangeSensitivity);
    t.Method("ToggleManualControl", &Settings::ToggleManualControl);
    t.Method("ToggleABS", &Settings::ToggleABS);
    t.Method("UpdateSFX", &Settings::UpdateSFX);
    t.Method("UpdateMusic", &Settings::UpdateMusic);
    t.Method("MuteMusic", &Settings::MuteMusic);
    t.Method("MuteSFX", &Settings::MuteSFX);
    t.Method("SoundsButtonAnalyticsEvent", &Settings::SoundsButtonAnalyticsEvent);
    t.Method("ShowControlsPanel", &Settings::ShowControlsPanel);
    t.Method("ShowAudioPanel", &Settings::ShowAudioPanel);
    t.Method("ShowTutorials", &Settings::ShowTutorials);
    t.Method("ShowInstructorSelect", &Settings::ShowInstructorSelect);
    t.Method("ShowSharePanel", &Settings::ShowSharePanel);
    t.Method("ShowLanguageScreen", &Settings::ShowLanguageScreen);
    t.Method("CloseLanguageScreen", &Settings::CloseLanguageScreen);
    t.Method("LanguageEvent", &Settings::LanguageEvent);
    t.Method("OpenPrivacyPolicy", &Settings::OpenPrivacyPolicy);
    t.Method("OnGameCenter", &Settings::OnGameCenter);
    t.Method("MoreGames", &Settings::MoreGames);
    t.Method("OpenStore", &Settings::OpenStore);
    t.Method("WhatsappShare", &Settings::WhatsappShare);
    t.Method("OpenFeedback", &Settings::OpenFeedback);
    t.Method("SwitchRevive", &Settings::SwitchRevive);
    t.Method("ClearCloudData", &Settings::ClearCloudData);
}
KM_COMPONENT(LanguageToggle) {
    t.Field("t", &LanguageToggle::t);
    t.Field("l", &LanguageToggle::l);
    t.Method("OnLanguageChange", &LanguageToggle::OnLanguageChange);
}

namespace {
std::string OnOff(bool on) { return on ? "on" : "off"; }
// Goes through the formatter because std::to_string would put "0.500000" into the button name for
// a volume of 0.5.
std::string NumText(float v) {
    std::string s = km::Localization::Format("{0}", {v});
    return s;
}

// The interface and the end screens lie below the front end; they name themselves through this.
struct OpeningScreenRecord final : SettingsSource {
    void OpeningFrom(const std::string& screen) override { Settings::gaSettingsSource = screen; }
} openingScreenRecord;
// Binding happens while the program's globals are initialised. The record stands above this line
// because globals of one source file are built in order, and the comma expression only serves to
// give the constant a value.
[[maybe_unused]] const bool sourceBound = (SettingsLinks::source().Bind(openingScreenRecord), true);
}  // namespace

// Callers that leave out the source report "settings"; the language and privacy entries pass
// "setting_screen" instead.
void Settings::Tap(const std::string& button, const std::string& source) {
    FrontendEvents::Log("screen_button_tap", {{"source", source}, {"button_name", button}});
}

// Tilt sensitivity is kept per car: the car's value is appended to the prefix, so the same slider
// reads and writes a different preference after a change of car.
std::string Settings::CarSensitivityKey() const { return "sensitivity" + VGC::CurrentCar.get(); }

namespace {
// The settings overlay's answers to the back key, through the overlay showing.
struct SettingsAnswers final : SettingsBack {
    // The overlay is looked up on each call instead of being held, so with no overlay registered
    // the answer is false and the two actions below do nothing.
    bool IsSubScreenOpen() override {
        auto* s = Settings::settings.get();
        return s && s->IsSubScreenOpen();
    }
    void CloseSubScreen() override {
        if (auto* s = Settings::settings.get()) s->CloseSubScreen();
    }
    void GoBack() override {
        if (auto* s = Settings::settings.get()) s->GoBack();
    }
};
// Bind and Unbind must be given the same object, so both get this one instance, built at first
// use.
SettingsAnswers& SettingsAnswersOnce() {
    static SettingsAnswers answers;
    return answers;
}
}  // namespace

void Settings::Awake() {
    settings = this;
    // Outside a developer run the debug controls are destroyed, not just hidden, so nothing can
    // show them again.
    if (_DEBUG_UI && !fe::DeveloperRun()) km::Destroy(_DEBUG_UI.get());
    BackButtonLinks::settings.Bind(SettingsAnswersOnce());
}

void Settings::OnEnable() {
    fe::Show(lblAchAndroid, true);
    fe::Show(lblAchiOS, false);
    // Each showing takes the next layer: with LAYER at 4 the canvas sorts at 5, above canvases
    // that took their number earlier.
    VGC::LAYER += 1;
    if (myCanvas) myCanvas->sortingOrder = VGC::LAYER;
    // Must be set before RefreshSide, which would otherwise log a flip that nobody made.
    ignoreToggleChanges = true;
    RefreshManual();
    RefreshSteering();
    RefreshSide();
}

// Widgets are filled with the "without notify" setters, so loading the stored values does not run
// the change handlers, which would store and log them again.
void Settings::Start() {
    LegacyEventHelper::LogEvent("Settings", "Source", gaSettingsSource);
    fe::Show(icloudText, false);
    if (lblArabicText) lblArabicText->SetText(km::Localization::ShapeRTL(lblArabicText->text));
    if (sfxSlider) sfxSlider->SetValueWithoutNotify(VGC::sfx);
    if (musicSlider) musicSlider->SetValueWithoutNotify(VGC::music);
    RefreshRevive();
    // Over a running level: the pause menu gives way to this screen, and the level's controls hide.
    if (auto* pause = Pause::pause.get()) {
        // The flag is set after Resume so that it ends up true whatever Resume does to it. GoBack
        // later loads the Pause scene again if it is gone.
        pause->Resume();
        Pause::inPause = true;
    }
    if (auto* level = GameManager::gameManager.get())
        if (auto* ui = UIManager::ui.get()) {
            // In the OTHER state the end panel is hidden while the settings are up; GoBack shows
            // it again under the same condition.
            if (level->currentGameState == AllGameStates::OTHER) fe::Show(ui->levelEndPanel, false);
            ui->HideOnScreenUI();
        }
    ignoreToggleChanges = true;
    // Only 1 means flipped. 2 is the stored "not flipped" and 0 stands for a choice never made, so
    // both give the normal side.
    bool flipped = PrefsPassThrough::getInt("drive", 0) == 1;
    fe::Show(RHCSelectedBtn, flipped);
    fe::Show(LHCSelectedBtn, !flipped);
    if (flipControlsToggle) flipControlsToggle->SetIsOnWithoutNotify(flipped);
    StartRoutine(ReleaseGuard());
    // A car without a stored value starts at 3. The fraction is cut off, as in ChangeSensitivity,
    // so the two compare equal for an untouched slider.
    VGC::tiltSensitivity = int(PrefsPassThrough::getFloat(CarSensitivityKey(), 3.f));
    if (tiltSensitivitySlider) tiltSensitivitySlider->SetValueWithoutNotify(float(VGC::tiltSensitivity));
    // Comes after the slider is filled because it may switch off the slider's whole row.
    HideTiltWithoutSensor();
    VrelAdHelper::ToggleBanner(false);
    VGC::SettingsOpen = true;
    if (absToggle) absToggle->SetIsOnWithoutNotify(VGC::ABSOn);
    fe::FocusFirst(mainMenu);
}

void Settings::HideTiltWithoutSensor() {
    // Without an accelerometer there is nothing to tilt: its sensitivity row goes, and the rows
    // below it move up into its place.
    if (km::Input::tiltSensor || !tiltSensitivitySlider) return;
    km::Transform* row = tiltSensitivitySlider->transform().parent();
    // A row already hidden ends the method here; a second pass would move the rows below up once
    // more.
    if (!row || !row->gameObject()->activeSelf()) return;
    km::Transform* page = row->parent();
    auto* rowRect = row->gameObject()->GetComponent<km::RectTransform>();
    if (!page || !rowRect) return;
    bool below = false;
    float gap = 0;
    // Rows count as below by their order among the children, not by their height on the page, so
    // the page's child order has to match its layout.
    for (km::Transform* t : page->children()) {
        if (t == row) {
            below = true;
            continue;
        }
        auto* r = below ? t->gameObject()->GetComponent<km::RectTransform>() : nullptr;
        if (!r) continue;
        // The first row after the hidden one sets the distance for all that follow. With the
        // hidden row at -200 and the next at -260 the gap is 60: that row lands on -200, and one
        // at -320 moves to -260.
        if (gap == 0) gap = rowRect->anchoredPosition.y - r->anchoredPosition.y;
        r->anchoredPosition.y += gap;
    }
    row->gameObject()->SetActive(false);
}

km::Routine Settings::ReleaseGuard() {
    // Real seconds are used so that the guard also ends while game time stands still. A flip made
    // within this half second is still stored; only its tap goes unlogged.
    co_await km::WaitRealSeconds{0.5f};
    ignoreToggleChanges = false;
}

// Repeated every frame, so a banner switched on by other code while the overlay is up goes off
// again.
void Settings::Update() { VrelAdHelper::ToggleBanner(false); }

void Settings::CloseStatics() {
    // The back key and the store must never act on a screen that is gone.
    VGC::SettingsOpen = false;
    // Only the registered overlay clears the registration, so an old one going away cannot unhook
    // its successor. OnDisable and OnDestroy both come here; the second call finds the reference
    // already reset.
    if (settings.get() == this) {
        settings.reset();
        BackButtonLinks::settings.Unbind(SettingsAnswersOnce());
    }
}

void Settings::OnDisable() {
    std::string s = fe::ActiveScene();
    // The banner returns only over the home, game-over and level-selection scenes. In any other
    // active scene, a running level among them, it stays off.
    if (s == "ChapterSelect" || s == "GameOver" || s.starts_with("LevelSelect")) VrelAdHelper::ToggleBanner(true);
    // The end screens underneath show a language chosen here in the texts they set themselves.
    StoreLinks::Tell(StoreLinks::interim, &RewardedInterim::UpdateLocalisedTexts);
    // Told here because this runs however the overlay goes away, not just through GoBack.
    StoreLinks::Tell(StoreLinks::levelEnd, &RewardedLevelEnd::UpdateLocalisation);
    CloseStatics();
}

void Settings::OnDestroy() { CloseStatics(); }

// Hands the screen back to what lay underneath, mirroring Start: an ended level gets its end
// panel, a level in another state its pause menu. Without a level nothing needs restoring.
void Settings::GoBack() {
    if (auto* level = GameManager::gameManager.get()) {
        if (level->currentGameState == AllGameStates::OTHER) {
            if (auto* ui = UIManager::ui.get()) fe::Show(ui->levelEndPanel, true);
        } else if (!fe::SceneLoaded("Pause")) {
            km::SceneManager::LoadScene("Pause", km::LoadMode::Additive);   // the pause menu comes back
        }
    }
    // Cleared before the home screen is asked for its popup, since the overlay is still loaded at
    // that point.
    VGC::SettingsOpen = false;
    if (fe::ActiveScene() == "ChapterSelect")
        if (auto* home = ChapterSelect::_inst.get()) home->ShowUpdatePopup();
    km::SceneManager::UnloadScene("Settings");
}

// The back button doubles as the "page open" mark: ShowPage shows it and CloseSubMenu hides it, so
// code that opens a page without ShowPage would leave the back key unaware of it.
bool Settings::IsSubScreenOpen() const { return fe::Shown(btnBackSubMenu); }

void Settings::CloseSubScreen() {
    // Has to come before the click below, while the language page still counts as shown.
    if (fe::Shown(LanguaueScreen)) LanguageEvent();
    // Invoking the button's own click event makes the back key run the same listeners as a tap on
    // the button.
    if (btnBackSubMenu)
        if (auto* b = btnBackSubMenu->GetComponent<km::Button>()) b->onClick.Invoke();
}

// The sub-menu back button: every page closes, the main page stays.
void Settings::CloseSubMenu() {
    // The language page is missing from the loop below because closing it also logs an event and
    // refreshes the gearbox text.
    if (fe::Shown(LanguaueScreen)) CloseLanguageScreen();
    for (auto* p : {&controlsPanel, &tutorialsPanel, &selectInstructorPanel, &audioPanel}) fe::Show(*p, false);
    // Shown before the focus is set, because the remembered entry qualifies only when it is active
    // in the hierarchy.
    fe::Show(mainMenu, true);
    fe::Show(btnBackSubMenu, false);
    // The keys come back to the entry that opened the page.
    auto* es = km::EventSystem::current();
    if (km::Object* entry = menuEntry_.get(); es && entry && entry->activeInHierarchy()) es->SetSelectedGameObject(entry);
    else fe::FocusFirst(mainMenu);
}

// ---- displays --------------------------------------------------------------------------------

void Settings::RefreshManual() {
    // The text is set from code, so a language change does not reach it by itself;
    // CloseLanguageScreen calls this again for that reason.
    bool on = VGC::IsManualDriveOn;
    fe::SetText(txtManualControl, fe::Upper(fe::L(on ? "Controls.ManualDrive.On" : "Controls.ManualDrive.Off")));
    fe::Show(chkManualDrive, on);
}

void Settings::RefreshSteering() {
    auto c = VGC::CurrentTurnControl.get();
    // With any other steering control neither choice applies, and the marks stay as they are.
    if (c != VGC::ControlTurnUsing::SteeringWheel && c != VGC::ControlTurnUsing::Arrow) return;
    bool arrows = c == VGC::ControlTurnUsing::Arrow;
    // Each choice shows either its check mark or its "select" text: with arrows in force, the
    // arrows get the mark and the wheel gets the text.
    fe::Show(chkArrows, arrows);
    fe::Show(txtSelectSteering, arrows);
    fe::Show(chkSteering, !arrows);
    fe::Show(txtSelectArrows, !arrows);
}

void Settings::RefreshSide() {
    bool flipped = VGC::ControlsFlipped;
    if (imageSteeringThumb) imageSteeringThumb->SetSprite(flipped ? spriteSteeringFlipped : spriteSteeringNormal);
    if (imageArrowsThumb) imageArrowsThumb->SetSprite(flipped ? spriteArrowsFlipped : spriteArrowsNormal);
    // Logs only flips made by the player; while the guard is up the pictures change silently.
    if (!ignoreToggleChanges) Tap("flip_" + OnOff(flipControlsToggle && flipControlsToggle->isOn));
}

void Settings::RefreshRevive() {
    if (switchButton) switchButton->color = GameConstants::isReviveOn ? km::Color{0.2f, 0.75f, 0.3f, 1} : km::Color{0.85f, 0.2f, 0.2f, 1};
}

// ---- controls --------------------------------------------------------------------------------

void Settings::FlipControlsNew() {
    // A missing toggle counts as not flipped.
    bool on = flipControlsToggle && flipControlsToggle->isOn;
    PrefsPassThrough::setInt("drive", on ? 1 : 2);
    // Must be written before RefreshSide, which picks the pictures from this value and not from
    // the toggle.
    VGC::ControlsFlipped = on;
    NightDriveNotification::controlSide = on ? 1 : 2;
    fe::Show(RHCSelectedBtn, on);
    fe::Show(LHCSelectedBtn, !on);
    RefreshSide();
    // A level underneath has its driving controls updated at once.
    if (auto* ui = UIManager::ui.get()) ui->UpdateDrive();
}

void Settings::SelectSteering() {
    VGC::CurrentTurnControl = VGC::ControlTurnUsing::SteeringWheel;
    // A running level steers with the new input; its layout follows when the pause menu is left.
    if (hud::LevelRunning()) hud::Level().SetSteerInput(SteerInput::Wheel);
    // The choice is held twice, as CurrentTurnControl and as this number: 0 for the wheel, 1 for
    // the arrows. Both selectors must set the pair together.
    VGC::CurrentControl = 0;
    km::Prefs::Save();
    RefreshSteering();
    Tap("steering");
}

void Settings::SelectArrows() {
    VGC::CurrentTurnControl = VGC::ControlTurnUsing::Arrow;
    if (hud::LevelRunning()) hud::Level().SetSteerInput(SteerInput::Buttons);
    VGC::CurrentControl = 1;
    km::Prefs::Save();
    RefreshSteering();
    Tap("arrow");
}

void Settings::ChangeSensitivity() {
    if (!tiltSensitivitySlider) return;
    int v = int(tiltSensitivitySlider->value);
    // Movement within one whole step is dropped: with 3 stored, a slider at 3.8 is cut to 3 and
    // neither saves nor logs.
    if (v == VGC::tiltSensitivity) return;
    VGC::tiltSensitivity = v;
    PrefsPassThrough::setFloat(CarSensitivityKey(), float(v));
    km::Prefs::Save();
    Tap("steering_" + std::to_string(v));
}

void Settings::ToggleManualControl() {
    // The toggle's result is taken as the new state and goes into the log, while RefreshManual
    // reads the stored one.
    bool on = VGC::ToggleManualDrive();
    km::Prefs::Save();
    RefreshManual();
    Tap("manual_" + OnOff(on));
}

void Settings::ToggleABS() {
    if (!absToggle) return;
    VGC::ABSOn = absToggle->isOn;
    Tap("abs_" + OnOff(VGC::ABSOn));
}

// ---- audio -----------------------------------------------------------------------------------

void Settings::UpdateSFX() {
    // A call without a real change ends here, so it causes no second log entry. The exact float
    // comparison works because the stored value was copied from the slider.
    if (!sfxSlider || VGC::sfx.get() == sfxSlider->value) return;
    // The mixer level and the volume updates below get no value passed in, so the new one must be
    // stored before them.
    VGC::sfx = sfxSlider->value;
    if (auto* a = AudioManager::aud.get(); a && a->_audioMaster) a->_audioMaster->SetFloat("SFXVolume", AudioSettings::SfxDecibels());
    for (auto* c : km::FindObjectsOfType<ControlSFX>()) c->UpdateVolume();
    Tap("sfx_" + NumText(VGC::sfx));
}

void Settings::UpdateMusic() {
    if (!musicSlider || VGC::music.get() == musicSlider->value) return;
    VGC::music = musicSlider->value;
    for (auto* c : km::FindObjectsOfType<ControlMusic>()) c->UpdateVolume();
    if (auto* a = AudioManager::aud.get()) {
        // Only a volume of exactly 0 mutes the menu source; the lowest step above it still plays.
        if (a->menuAudioSource) a->menuAudioSource->mute = VGC::music.get() == 0;
        a->UpdateAudio();
    }
    Tap("sound_" + NumText(VGC::music));
}

void Settings::MuteMusic() {
    // The old state is read before it is flipped because the log entry depends on it. The volume
    // itself is not touched, so switching the music back on finds the slider's value unchanged.
    bool wasOn = AudioSettings::MusicOn();
    AudioSettings::MUSIC_STATE = wasOn ? 0 : 1;
    if (auto* a = AudioManager::aud.get()) a->UpdateAudio();
    for (auto* c : km::FindObjectsOfType<ControlMusic>()) c->UpdateVolume();
    Tap(wasOn ? "sound_off" : "sound_on");
}

void Settings::MuteSFX() {
    bool wasOn = AudioSettings::SfxOn();
    AudioSettings::SFX_STATE = wasOn ? 0 : 1;
    if (auto* a = AudioManager::aud.get()) {
        // Passes the old state: effects that were on are now to be muted.
        a->MuteSfx(wasOn);
        if (a->_audioMaster) a->_audioMaster->SetFloat("SFXVolume", AudioSettings::SfxDecibels());
    }
    for (auto* c : km::FindObjectsOfType<ControlSFX>()) c->UpdateVolume();
    Tap(wasOn ? "sfx_off" : "sfx_on");
}

void Settings::SoundsButtonAnalyticsEvent() { Tap("sound"); }

// ---- pages -----------------------------------------------------------------------------------

void Settings::ShowPage(const km::Ref<km::Object>& page) {
    auto* es = km::EventSystem::current();
    // Remembers the selected entry so that CloseSubMenu can return to it. This must happen before
    // the main page is hidden below, and a selection outside that page leaves the earlier entry in
    // place.
    if (km::Object* sel = es ? es->currentSelectedGameObject() : nullptr; sel && mainMenu && fe::Shown(mainMenu) &&
                                                                        sel->transform().IsChildOf(&mainMenu->transform()))
        menuEntry_ = km::Ref<km::Object>(sel);
    // One pass opens the wanted page and closes the others, so two pages are not left open
    // together when one is opened from another.
    for (auto* p : {&controlsPanel, &tutorialsPanel, &selectInstructorPanel, &audioPanel, &LanguaueScreen})
        fe::Show(*p, p->get() == page.get());
    fe::Show(mainMenu, false);
    fe::Show(btnBackSubMenu, true);
    // A page of text only (how to play) gives the keys to its Back.
    if (!fe::FocusFirst(page)) fe::FocusFirst(btnBackSubMenu);
}

void Settings::ShowControlsPanel() {
    // Drops a delayed call of this same method that is still pending, which would otherwise open
    // the page a second time.
    CancelInvoke("ShowControlsPanel");
    ShowPage(controlsPanel);
    Tap("controls");
}

void Settings::ShowAudioPanel() {
    ShowPage(audioPanel);
    SoundsButtonAnalyticsEvent();
}

void Settings::ShowTutorials() {
    ShowPage(tutorialsPanel);
    Tap("how_to_play");
}

// Hiding only switches the panel off; the main page and the back button are restored by
// CloseSubMenu.
void Settings::ShowInstructorSelect(bool show) {
    if (!show) {
        fe::Show(selectInstructorPanel, false);
        return;
    }
    ShowPage(selectInstructorPanel);
    Tap("choose_instructor");
}

void Settings::ShowSharePanel() {
    fe::Show(controlsPanel, false);
    fe::Show(tutorialsPanel, false);
}

void Settings::ShowLanguageScreen() {
    ShowPage(LanguaueScreen);
    // The "tap" here and the "close" in CloseLanguageScreen form a pair; comparing their
    // current_language shows whether the visit changed the language.
    FrontendEvents::Log("select_language", {{"default_language", "English"},
                                            {"current_language", VGC::UserSelectedLanguageCustom.get()},
                                            {"action", "tap"}});
    Tap("change_language", "setting_screen");
    fe::Show(thaiLanguageButton, true);
}

void Settings::CloseLanguageScreen() {
    fe::Show(LanguaueScreen, false);
    FrontendEvents::Log("select_language", {{"default_language", "English"},
                                            {"current_language", VGC::UserSelectedLanguageCustom.get()},
                                            {"action", "close"}});
    RefreshManual();
}

void Settings::LanguageEvent() {
    // Must log before the old language is overwritten. After a change from English to Thai the old
    // value is English and the current one Thai; once logged, the old value becomes Thai too, so a
    // later visit without a change reports Thai for both.
    FrontendEvents::Log("select_language", {{"content_name", ChapterRules::AnalyticsName(VGC::GameMode.get())},
                                            {"level", std::to_string(VGC::currentLevelNum)},
                                            {"current_language", VGC::UserSelectedOldLanguage.get()},
                                            {"new_language", km::Localization::CurrentLanguage()}});
    VGC::UserSelectedOldLanguage = VGC::UserSelectedLanguageCustom.get();
    km::Prefs::Save();
}

// ---- actions ---------------------------------------------------------------------------------

void Settings::OpenPrivacyPolicy() {
    // The tap is logged only when online, but the link is opened either way.
    if (fe::Online()) Tap("privacy_policy", "setting_screen");
    fe::OpenLink(fe::LinkSetting("privacy_policy"));
}

void Settings::OnGameCenter() {
    Tap("achievements");
    // The flag is set only when the achievements really opened; a failed attempt leaves it as it
    // was.
    if (fe::OpenAchievements()) VGC::IsAchievementsEnabled = true;
}

void Settings::MoreGames() {
    Tap("play_more_games");
    FrontendEvents::Log("tap_more_games", {{"source", "settings"},
                                           {"content_name", ChapterRules::AnalyticsName(VGC::GameMode.get())},
                                           {"level", std::to_string(VGC::currentLevelNum)}});
    // Set before the load, so it already holds when the home screen comes up.
    VGC::MoreGamesClicked = true;
    km::SceneManager::LoadScene("ChapterSelect");
}

void Settings::OpenStore() {
    Tap("store");
    // State and flag are set before the additive load, so the store scene finds them in place. The
    // settings stay loaded beneath it.
    VGC::gameState = VGC::GameStates::STORE;
    VGC::isStoreLoaded = true;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

void Settings::OpenFeedback() { FeedbackScript::Open("settings"); }

void Settings::WhatsappShare() {
    std::string text = fe::L("Settings.Share.Text");
    std::string encoded;
    // Percent-encodes the text for use in a query. The unsigned type matters: std::isalnum must
    // not be given a negative value, and bytes above 127 must print as two hex digits. A space
    // becomes %20, and the two UTF-8 bytes of é become %C3%A9.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') encoded.push_back(char(c));
        else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            encoded += buf;
        }
    }
    fe::OpenLink(fe::LinkSetting("share_link") + "?text=" + encoded);
}

void Settings::SwitchRevive() {
    if (!fe::DeveloperRun()) return;   // a test switch for developers only
    GameConstants::isReviveOn = !GameConstants::isReviveOn;
    RefreshRevive();
}

void Settings::ClearCloudData() {
    if (!fe::DeveloperRun()) return;   // erasing every preference is a developer tool
    km::Prefs::DeleteAll();
    // Saves the emptied preferences, so the deletion does not rest on a later save.
    km::Prefs::Save();
}

// ---- language entries ------------------------------------------------------------------------

void LanguageToggle::OnEnable() {
    if (!t) return;
    // The entry of the language in force switches itself on and sets the shared isCheckEnabled.
    // Entries enabled after it then stop at the check below, while those enabled before it set
    // themselves from the stored choice.
    if (km::Localization::CurrentLanguage() == l) {
        t->SetIsOnWithoutNotify(true);
        // The group keeps one entry on: the one of the language in force.
        if (auto* g = t->group.get()) g->NotifyToggleOn(t.get(), false);
        isCheckEnabled = true;
        return;
    }
    languageKey = l;
    if (isCheckEnabled) return;
    // The entry ignores changes for the next half second, until Listen opens it again, so that
    // toggles settling as the page opens are not taken for a choice.
    listenToChangeEvent = false;
    t->SetIsOnWithoutNotify(VGC::UserSelectedLanguageCustom.get() == l);
    StartRoutine(Listen());
}

km::Routine LanguageToggle::Listen() {
    co_await km::WaitRealSeconds{0.5f};
    listenToChangeEvent = true;
}

// The flag is shared by all entries, so it is cleared on closing to let the next opening run the
// check afresh.
void LanguageToggle::OnDisable() { isCheckEnabled = false; }

void LanguageToggle::OnLanguageChange() {
    // When a choice moves from one entry to another, the one switching off is ignored and only the
    // one now on sets the language.
    if (!t || !t->isOn || !listenToChangeEvent) return;
    // A language that cannot be set leaves both stored values untouched.
    if (!km::Localization::SetLanguage(l)) return;
    // The previous choice is kept before it is replaced; LanguageEvent reports it as the language
    // left behind.
    VGC::UserSelectedOldLanguage = VGC::UserSelectedLanguageCustom.get();
    VGC::UserSelectedLanguageCustom = l;
    km::Prefs::Save();
}
