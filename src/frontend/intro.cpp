/*
 * Runs the title screen, from its first frame to the load of ChapterSelect, plus the instructor
 * choice and introduction panels. Awake publishes the live Intro and binds the consent primer's
 * answer to it; the first Update then starts a three-second timer that ends in TapToContinue, as a
 * key press does. With the privacy choice made, that goes on to ChapterSelect. Otherwise it opens
 * the privacy pop-up, and accepting leads through the consent primer, if still due, to
 * AttPopupCallback. The exit panel stops the timer, and closing it starts the timer again.
 */
#include "frontend/intro.hpp"

#include "frontend/frontend_common.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "frontend/boot.hpp"
#include "services/app_tracking.hpp"
#include "services/game_services_helper.hpp"
#include "sound/audio_manager.hpp"
#include "state/date_master.hpp"
#include "interface/device_size.hpp"
#include "state/prefs_codec.hpp"
#include "state/privacy_choice.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(Intro) {
    t.Field("exitGamePanel", &Intro::exitGamePanel);
    t.Field("CharacterSelectPanel", &Intro::CharacterSelectPanel);
    t.Field("characterIntroScreen", &Intro::characterIntroScreen);
    t.Field("vrelPrivacyPopup", &Intro::vrelPrivacyPopup);
    t.Field("patch_Android", &Intro::patch_Android);
    t.Field("logo_Android", &Intro::logo_Android);
    t.Field("logo_iOS", &Intro::logo_iOS);
    t.Field("bgImage", &Intro::bgImage);
    t.Field("FTUE_LoadingCanvas", &Intro::FTUE_LoadingCanvas);
    // FirstFrame, BackKey and ExitGameNo schedule the timed continue by this string, so the name
    // and those calls must change together.
    t.Method("TapToContinue", &Intro::TapToContinue);
    t.Method("AcceptVrelPrivayPolicy", &Intro::AcceptVrelPrivayPolicy);
    t.Method("CharacterIntroContinuePressed", &Intro::CharacterIntroContinuePressed);
    t.Method("ExitGameNo", &Intro::ExitGameNo);
    t.Method("ExitGameYes", &Intro::ExitGameYes);
    t.Method("StaticExitAd", &Intro::StaticExitAd);
    t.Method("TermsOfService", &Intro::TermsOfService);
    t.Method("PrivacyPolicy", &Intro::PrivacyPolicy);
    t.Method("BackKey", &Intro::BackKey);
}
KM_COMPONENT(CharacterIntro) {
    t.Field("characterIntroText", &CharacterIntro::characterIntroText);
    t.Field("characterIntroImage", &CharacterIntro::characterIntroImage);
    t.Field("characterImages", &CharacterIntro::characterImages);
}
KM_COMPONENT(SelectInstructor) {
    t.Field("Chosen_CharacterTick", &SelectInstructor::Chosen_CharacterTick);
    t.Field("ContinueCharacterSelection", &SelectInstructor::ContinueCharacterSelection);
    t.Field("ContinueBtnText", &SelectInstructor::ContinueBtnText);
    t.Field("isSettings", &SelectInstructor::isSettings);
    t.Method("SelectCharacter", &SelectInstructor::SelectCharacter);
}

namespace {
// Sends an event only the first time ever (a preference of its name marks it).
void OnceEver(const std::string& name, const FrontendEvents::Params& params) {
    // The event name doubles as the preference key, so renaming an event makes it go out once more
    // for existing players.
    if (PrefsPassThrough::hasKey(name)) return;
    FrontendEvents::Log(name, params);
    PrefsPassThrough::setInt(name, 1);
}
}  // namespace

// The first number goes to qualityLevel and the second to VGC::QLevel. Graphics memory matters
// just between 1024 and 2047 MB of system memory: 1536 MB with 2048 MB of graphics gives {7, 2},
// but with exactly 1024 MB of graphics {6, 1}. From 2048 MB of system memory the result is {8, 3}
// whatever the graphics memory.
std::pair<int, int> Intro::QualityFor(int systemMB, int graphicsMB) {
    if (systemMB < 1024) return {6, 1};
    if (systemMB < 2048) return graphicsMB > 1024 ? std::pair{7, 2} : std::pair{6, 1};
    return {8, 3};
}

namespace {
// The title screen's answer to the consent primer: the title screen that lives carries on.
struct IntroHandback final : Vrel::ATT::TitleScreenHandback {
    void PrivacyStepDone() override {
        // The primer can answer after the title screen is gone; the answer is then ignored.
        if (Intro::instance) Intro::instance->AttPopupCallback();
    }
};
IntroHandback& Handback() {
    // One static object, so OnDestroy unbinds the very object that Awake bound.
    static IntroHandback answer;
    return answer;
}
}  // namespace

void Intro::Awake() {
    FillProgressBar::activityIndicatorOn = false;
    VGC::ChapterSelectedGameMode = std::string();
    instance = this;
    // The consent primer, opened from the privacy step, hands back to the title screen.
    Vrel::ATT::AppTrackingTransparencyApplication::titleScreen.Bind(Handback());
    PrefsCodec::SetBool("UnlockEveryCar", false);
    auto [q, level] = QualityFor(systemMemoryMB, graphicsMemoryMB);
    qualityLevel = q;
    VGC::QLevel = level;
    FrontendEvents::Log("screen_seen", {{"screen_type", "tap_to_continue_screen"}});
}

void Intro::Start() {}

void Intro::OnDestroy() {
    // If a newer Intro has already taken over instance, the older one leaves both the pointer and
    // the binding alone; clearing them would cut the newer screen off from the primer's answer.
    if (instance.get() != this) return;
    instance.reset();
    Vrel::ATT::AppTrackingTransparencyApplication::titleScreen.Unbind(Handback());
}

void Intro::FirstFrame() {
    // Set first, so the set-up below runs once per Intro.
    firstFrameDone_ = true;
    OnceEver("display_ftue_intro_screen", {{"shown", "shown"}});
    // Before the privacy choice this does nothing and uses up no attempt; AcceptVrelPrivayPolicy
    // calls it again.
    SilentSignIn();
    fe::Show(logo_Android, true);
    fe::Show(logo_iOS, false);
    auto aspect = DeviceSize::m_curAspectRatio;
    if (bgImage && (aspect == DeviceSize::ScreenAspect::ASPECT_3_2 || aspect == DeviceSize::ScreenAspect::ASPECT_4_3))
        if (auto* rt = bgImage->GetComponent<km::RectTransform>()) rt->anchoredPosition.x = 36;
    // The title goes on by itself after three seconds unless a tap or the exit panel cancels the
    // timer.
    Invoke("TapToContinue", 3.f);
}

void Intro::Update() {
    if (!firstFrameDone_) FirstFrame();
    // Repeated each frame, so a banner switched on while the title is up is hidden again.
    VrelAdHelper::ToggleBanner(false, "");
    if (km::Input::GetKeyUp(km::KeyCode::Escape)) BackKey();
    // A click anywhere is the screen's own full-screen button; Enter, Space and the controller's
    // A or Start continue at once as well, unless a pop-up or panel of the screen is up (its own
    // buttons take those keys).
    using km::Input;
    const bool pressed = Input::GetKeyDown(km::KeyCode::Return) || Input::GetKeyDown(km::KeyCode::KeypadEnter) ||
                         Input::GetKeyDown(km::KeyCode::Space) || Input::GetButtonDown(km::GamepadButton::A) ||
                         Input::GetButtonDown(km::GamepadButton::Start);
    if (pressed && !fe::Shown(exitGamePanel) && !fe::Shown(vrelPrivacyPopup) && !fe::Shown(CharacterSelectPanel) &&
        !fe::Shown(characterIntroScreen))
        TapToContinue();
}

// One press closes one thing, with the exit panel tested first. While the privacy pop-up is up the
// key does nothing, so it cannot be used to get past the choice. With nothing open, it brings up
// the exit panel.
void Intro::BackKey() {
    if (fe::Shown(exitGamePanel)) {
        fe::Show(exitGamePanel, false);
        Invoke("TapToContinue", 3.f);
    } else if (fe::Shown(CharacterSelectPanel)) {
        fe::Show(CharacterSelectPanel, false);
    } else if (fe::Shown(characterIntroScreen)) {
        fe::Show(characterIntroScreen, false);
    } else if (!fe::Shown(vrelPrivacyPopup)) {
        // Without this the old timer would outlive a quickly closed panel: opened at second 1 and
        // closed at second 2, the title would continue at second 3 instead of second 5.
        CancelInvoke("TapToContinue");
        fe::Show(exitGamePanel, true);
    }
}

void Intro::TapToContinue() {
    // Cancelled even when the call returns early below, so a tap is not followed by a second,
    // timed continue. Whoever closes the exit panel has to start the timer again, as BackKey and
    // ExitGameNo do.
    CancelInvoke("TapToContinue");
    if (fe::Shown(exitGamePanel) || fe::Shown(vrelPrivacyPopup)) return;   // a tap behind a pop-up
    // A key and the screen's button in one frame are one continue.
    if (continuedFrame_ == km::Time::frameCount()) return;
    continuedFrame_ = km::Time::frameCount();
    OnceEver("ftue_intro_screen", {{"tap", "tap"}});
    FrontendEvents::Log("Session Count", {{"Count", std::to_string(VGC::SessionCounter.get())}});
    // Without a DateMaster the day counts as 1.
    int day = DateMaster::instance ? int(DateMaster::instance->returnDays()) : 1;
    FrontendEvents::Log("Install Day", {{"Day_Count", std::to_string(day)}});
    // Retention goes out just for the days listed in ReturnDays: if 7 is listed, day 7 logs
    // "Retention_7" with the action "day7", while an unlisted day logs nothing here.
    for (int d : VGC::ReturnDays)
        if (d == day) FrontendEvents::Log("Retention_" + std::to_string(d), {{"action", "day" + std::to_string(d)}});
    FrontendEvents::Log("Internet", {{"action", fe::Online() ? "on" : "off"}});
    // On a first run the method ends with this pop-up open, and the events logged above stay held
    // until the player accepts.
    if (!PrivacyChoice::Made()) fe::Show(vrelPrivacyPopup, true);
    fe::Show(patch_Android, true);
    if (PrivacyChoice::Made()) {
        VrelAdHelper::Instance().CheckPermission();
        ShowCharacterSelectPanel();
    }
}

void Intro::ShowCharacterSelectPanel() {
    // TapToContinue and AcceptVrelPrivayPolicy lead here after the choice is recorded, so the ad
    // network starts after it.
    VrelAdHelper::Instance().InitAdNetwork();
    // Set before the load, so the new scene already finds the state when it starts.
    VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
    km::SceneManager::LoadScene("ChapterSelect");
}

// Game services sign in silently at most once per run, and only once the privacy choice is made:
// on a first run that is when the player accepts.
void Intro::SilentSignIn() {
    if (GameServicesHelper::isAuthenticated() || VGC::HasBeenAskedToLogin || !PrivacyChoice::Made()) return;
    // Marked before the connection test, so an offline start also uses up the run's one attempt.
    VGC::HasBeenAskedToLogin = true;
    if (fe::Online() && VGC::IsAchievementsEnabled.get()) GameServicesHelper::Authenticate();
}

void Intro::AcceptVrelPrivayPolicy() {
    // Must come before SilentSignIn, which returns without doing anything until the choice is
    // made.
    PrivacyChoice::Record();
    fe::Show(vrelPrivacyPopup, false);
    SilentSignIn();
    // The tracking-consent primer follows the privacy choice while it is still to be asked; its
    // answer comes back to AttPopupCallback. Once it is done, the title goes on at once.
    if (!Vrel::ATT::AppTrackingData{}.IsCompleted()) {
        // Loaded additively, so the title scene and this Intro stay alive to receive the primer's
        // answer.
        km::SceneManager::LoadScene("ConsentPrimer", km::LoadMode::Additive);
        return;
    }
    AttPopupCallback();
}

void Intro::AttPopupCallback() {
    VGC::V4_2_FTUE = true;
    // Shown before the scene load is requested, so it covers the title while ChapterSelect comes
    // in.
    fe::Show(FTUE_LoadingCanvas, true);
    ShowCharacterSelectPanel();
    VrelAdHelper::Instance().CheckPermission();
}

// The first choice of an instructor goes through the introduction screen, whose Continue button
// loads ChapterSelect; later choices load it directly.
void Intro::CharacterSelectContinue() {
    if (PrefsCodec::GetBool("CharacterIntroShown")) {
        VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
        km::SceneManager::LoadScene("ChapterSelect");
        return;
    }
    ShowCharacterIntroScreen();
    // Stored when the introduction opens, not when it is left, so a player who quits there does
    // not see it again.
    PrefsCodec::SetBool("CharacterIntroShown", true);
}

void Intro::ShowCharacterIntroScreen() {
    fe::Show(CharacterSelectPanel, false);
    fe::Show(characterIntroScreen, true);
}

void Intro::CharacterIntroContinuePressed() {
    VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
    km::SceneManager::LoadScene("ChapterSelect");
}

void Intro::ExitGameNo() {
    // BackKey cancelled the timer when it opened the panel, so a full three seconds start again
    // here.
    Invoke("TapToContinue", 3.f);
    fe::Show(exitGamePanel, false);
}

void Intro::ExitGameYes() {
    // Both checks let the game quit when there is no audio manager or menu source.
    if (auto* audio = AudioManager::aud.get())
        if (audio->menuAudioSource) audio->menuAudioSource->mute = true;
    km::Engine::Quit();
}

void Intro::StaticExitAd() {
    // %3D is an encoded equals sign, which keeps "utm_source=exit_ad" together as the value of the
    // single referrer parameter.
    fe::OpenLink(fe::StorePage(fe::LinkSetting("exit_ad_app_id"), "utm_source%3Dexit_ad"));
}
void Intro::TermsOfService() { fe::OpenLink(fe::LinkSetting("terms_of_service")); }
void Intro::PrivacyPolicy() { fe::OpenLink(fe::LinkSetting("privacy_policy")); }

std::string Intro::GetLocaleCode() {
    const char* lang = std::getenv("LANG");
    std::string s = lang ? lang : "";
    // Accepts a two-letter language, an underscore and two more characters: "de_DE.UTF-8" gives
    // "de_DE". An unset LANG, "C" or a three-letter language such as "ast_ES" falls back to en_US.
    if (s.size() >= 5 && s[2] == '_') return s.substr(0, 5);
    return "en_US";
}

// ---- instructor introduction and choice ------------------------------------------------------

void CharacterIntro::OnEnable() {
    std::string chosen = VGC::CurrentlyChosenCharacter;
    std::string nameKey;
    for (size_t i = 0; i < SelectInstructor::kNames.size(); ++i)
        if (chosen == SelectInstructor::kNames[i]) {
            // Text keys count from 1 while kNames counts from 0, so the first instructor uses
            // "Instructor.Name_1". The order of kNames therefore has to match both the text keys
            // and characterImages.
            nameKey = "Instructor.Name_" + std::to_string(i + 1);
            if (characterIntroImage && i < characterImages.size()) characterIntroImage->SetSprite(characterImages[i]);
        }
    fe::SetText(characterIntroText, km::Localization::Format(fe::L("InstructorIntro.Text"), {fe::L(nameKey)}));
}

// Keeps the button and its label in step: when off, the button takes no input and the text fades
// to a quarter of its opacity.
void SelectInstructor::SetContinue(bool on) {
    if (ContinueCharacterSelection)
        if (auto* b = ContinueCharacterSelection->GetComponent<km::Button>()) b->interactable = on;
    if (ContinueBtnText) ContinueBtnText->color = km::Color{0, 0, 0, on ? 1.f : 0.25f};
}

void SelectInstructor::OnEnable() {
    // Later openings keep the ticks and button as SelectCharacter left them.
    if (shownOnce_) return;
    shownOnce_ = true;
    // Tests whether a choice was ever stored, since the setting's value alone cannot tell a
    // default from a real choice.
    if (PrefsPassThrough::hasKey(VGC::CurrentlyChosenCharacter.key)) {
        std::string chosen = VGC::CurrentlyChosenCharacter;
        for (size_t i = 0; i < Chosen_CharacterTick.size(); ++i)
            fe::Show(Chosen_CharacterTick[i], i < kNames.size() && chosen == kNames[i]);
    } else {
        for (auto& t : Chosen_CharacterTick) fe::Show(t, false);
        // Continue stays blocked until SelectCharacter has stored a name.
        SetContinue(false);
    }
}

void SelectInstructor::SelectCharacter(int TickNo) {
    // TickNo counts from 0 and indexes kNames below, so a number outside it is dropped before
    // anything is stored.
    if (TickNo < 0 || TickNo >= int(kNames.size())) return;
    VGC::CurrentlyChosenCharacter = std::string(kNames[TickNo]);
    for (size_t i = 0; i < Chosen_CharacterTick.size(); ++i) fe::Show(Chosen_CharacterTick[i], int(i) == TickNo);
    SetContinue(true);
    std::string who = kNames[TickNo];
    FrontendEvents::Log("Instructor", {{"select", who}, {"source", isSettings ? "settings" : "ftue"}});
    // The general event above goes out on each choice; this one marks the first choice ever, even
    // if it was made from the settings.
    if (!PrefsPassThrough::hasKey("ftue_instructor")) {
        FrontendEvents::Log("ftue_instructor", {{"select", who}});
        PrefsPassThrough::setInt("ftue_instructor", 1);
    }
    // Outside the settings, choosing also moves on at once through the live title screen; in the
    // settings the panel stays as it is.
    if (!isSettings)
        if (auto* intro = Intro::instance.get()) intro->CharacterSelectContinue();
}
