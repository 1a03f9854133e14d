/*
 * Shows the level's intro pages and hands over to play when they are done. Start fills in the
 * texts and pictures and opens the first page; NextPage then walks through allPages, and stepping
 * past the last one starts the camera. Night levels skip the reading and go through StartGame
 * after a delay. ShowPage, Update and ShownPageButton share the rule that a page under the loading
 * overlay can't be turned, with focusPending_ holding the button to select later. Two smaller
 * pagers, InGameIntro and Tutorials, work on their own page lists.
 */
#include "hud/in_game_hud.hpp"
#include "world/levels/level_description.hpp"

#include <algorithm>

#include "sound/interface_sounds.hpp"
#include "store/vrel_ad_helper.hpp"
#include "hud/hud_analytics.hpp"
#include "hud/hud_common.hpp"
#include "hud/driving_objects.hpp"
#include "hud/standalone_level.hpp"
#include "hud/level_end_events.hpp"
#include "hud/ui_manager.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "sound/audio_manager.hpp"
#include "content/car_dynamic_data.hpp"
#include "level/life/ai_cars.hpp"
#include "vehicle/camera_helpers.hpp"
#include "vehicle/car_cameras.hpp"
#include "interface/device_size.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(InGameHUD) {
    t.Field("allPages", &InGameHUD::allPages);
    t.Field("pageCounter", &InGameHUD::pageCounter);
    t.Field("isTutorial", &InGameHUD::isTutorial);
    t.Field("tutorialObj", &InGameHUD::tutorialObj);
    t.Field("selectControlPanel", &InGameHUD::selectControlPanel);
    t.Field("lhcSelected", &InGameHUD::lhcSelected);
    t.Field("rhcSelected", &InGameHUD::rhcSelected);
    t.Field("introText", &InGameHUD::introText);
    t.Field("introTitle", &InGameHUD::introTitle);
    t.Field("instructorFace", &InGameHUD::instructorFace);
    t.Field("instructorFaceSprites", &InGameHUD::instructorFaceSprites);
    t.Field("weatherFriendsSprites", &InGameHUD::weatherFriendsSprites);
    t.Field("weatherFriendNameSprites", &InGameHUD::weatherFriendNameSprites);
    t.Field("weatherFriendsNames", &InGameHUD::weatherFriendsNames);
    t.Field("lblOKButtontext", &InGameHUD::lblOKButtontext);
    t.Field("introBG", &InGameHUD::introBG);
    t.Field("robotoMediumFont", &InGameHUD::robotoMediumFont);
    t.Field("pageButtons", &InGameHUD::pageButtons);
    t.Method("NextPage", &InGameHUD::NextPage);
    t.Method("StartGame", &InGameHUD::StartGame);
    t.Method("SelectControl", &InGameHUD::SelectControl);
    t.Method("ContinuePressedSelectControlScreen", &InGameHUD::ContinuePressedSelectControlScreen);
    t.Method("ShowInitialControlSelection", &InGameHUD::ShowInitialControlSelection);
    t.Method("StartCam", &InGameHUD::StartCam);
    t.Method("FadeIntroBG", &InGameHUD::FadeIntroBG);
}

KM_COMPONENT(InGameIntro) {
    t.Field("allPages", &InGameIntro::allPages);
    t.Field("pageCounter", &InGameIntro::pageCounter);
    t.Field("characterImage", &InGameIntro::characterImage);
    t.Field("levelIntroText", &InGameIntro::levelIntroText);
    t.Field("characterImages", &InGameIntro::characterImages);
    t.Field("levelIntroTexts", &InGameIntro::levelIntroTexts);
    t.Method("Continue", &InGameIntro::Continue);
}

KM_COMPONENT(Tutorials) {
    t.Field("tutorialPages", &Tutorials::tutorialPages);
    t.Field("prevButton", &Tutorials::prevButton);
    t.Field("nextButton", &Tutorials::nextButton);
    t.Field("counter", &Tutorials::counter);
    t.Method("ShowNextTutorial", &Tutorials::ShowNextTutorial);
    t.Method("ShowPrevTutorial", &Tutorials::ShowPrevTutorial);
}

// The position in this list is also the index into instructorFaceSprites and characterImages, so
// all three must keep the same order. An unknown name gives -1, which the callers test before
// indexing.
int InstructorIndex(const std::string& name) {
    static const char* names[] = {"Amelia", "Daniel", "Emma", "Jason"};
    for (int i = 0; i < 4; ++i)
        if (name == names[i]) return i;
    return -1;
}

namespace hud {
// Levels count from 1 and the list from 0, so level 3 reads entry 2. Without an intro, or with a
// level outside the list, the result is empty.
std::string WeatherFriendOfLevel(int level) {
    auto* intro = InGameHUD::instance.get();
    if (!intro || level < 1 || level > static_cast<int>(intro->weatherFriendsNames.size())) return {};
    return intro->weatherFriendsNames[level - 1];
}
}  // namespace hud

namespace {
// The car chosen in the garage is one with a siren (the police car).
bool ChosenCarHasSiren() {
    auto* cat = CarDynamicData::carDynamicData.get();
    if (!cat) return false;
    const int i = VGC::CurrentCarIndex.get();
    // The index comes from a stored setting and may not fit the catalogue, so its range and the
    // entry itself are checked first; a miss means no siren.
    return i >= 0 && i < static_cast<int>(cat->SortedDynamicCars.size()) && cat->SortedDynamicCars[i] &&
           cat->SortedDynamicCars[i]->_HasSiren;
}

// Once-only events: the event's name is the preference that remembers it was sent.
void SendOnce(const std::string& name, hud::EventPairs pairs) {
    // The mark is saved before the event goes out, so a stop in between loses the event instead of
    // sending it again on the next run. Renaming an event makes it count as unsent.
    if (km::Prefs::HasKey(name)) return;
    km::Prefs::SetInt(name, 1);
    km::Prefs::Save();
    hud::Analytics::Send(name, std::move(pairs));
}

// Night levels have their own banner switch; the other modes share one. A switch is on at exactly
// 1.
void BannerByChapter(const char* source) {
    const bool night = VGC::GameMode.get() == "Night";
    VrelAdHelper::ToggleBanner(night ? VGC::IsNightModeBannerOn.get() == 1 : VGC::IsInGameBannerOn.get() == 1, source);
}

// The search goes on after the inserted text, so a replacement that contains the searched words is
// not replaced again. The searched string must not be empty: it would be found at every position
// and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}
}  // namespace

std::string InGameHUD::DescriptionKey(const std::string& mode, int level) { return world::LevelIntroKey(mode, level); }

void InGameHUD::Awake() { instance = this; }

void InGameHUD::OnDestroy() {
    // A newer intro may already have taken the shared reference, and that one must stay.
    if (instance.get() == this) instance.reset();
}

// The page is opened before its texts are set. Night levels leave after the banner is switched
// off, so the text and picture work below is for the other modes. The picture comes last because
// its layout depends on where the words were put.
void InGameHUD::Start() {
    // The level's car may have come into place before this interface listened for it.
    if (hud::Car().Present()) FadeIntroBG();
    if (lblOKButtontext) {
        lblOKButtontext->fontSize = 12;
        lblOKButtontext->resizeTextForBestFit = true;
        lblOKButtontext->resizeTextMinSize = 12;
        lblOKButtontext->resizeTextMaxSize = 32;
        lblOKButtontext->SetText(km::Localization::Get("Description.L.Letsgo.Button"));
    }
    const std::string mode = VGC::GameMode.get();
    const int level = hud::Level().thisLevelNumber();
    const std::string chapter = hud::Analytics::CurrentChapterWord();
    SendOnce("select_chapter", {{"chapter_name", chapter}, {"source", "ftue"}, {"chapter_state", "unlocked"}});
    SendOnce("ftue_chapter_name", {{"chapter_name", hud::Analytics::ChapterWord(gameObject()->name)}});
    SendOnce("ftue_tap_level_1", {{"level_1", chapter}});
    SendOnce("display_ftue_level_intro", {{"content_name", hud::Analytics::ChapterWord(mode)}, {"level", std::to_string(level)}});
    if (!allPages.empty()) ShowPage(0);
    VrelAdHelper::ToggleBanner(false, "In game hud");
    if (mode == "Night") {
        // Night levels start by themselves once the car has come into view; the driver walks in
        // meanwhile.
        hud::Level().BeginWalkIn();
        StartRoutine(StartGameLater());
        return;
    }
    hud::Analytics::Send("display_intro_screen", {{"content_name", chapter}, {"level", hud::LevelEndEvents::LevelText()}});

    if (introText) {
        introText->resizeTextForBestFit = true;
        // The size set in the scene becomes the upper limit, so fitting can shrink the text but
        // not enlarge it. Japanese and Thai then take a fixed 28 instead.
        introText->resizeTextMaxSize = introText->fontSize;
        const std::string lang = VGC::UserSelectedLanguageCustom.get();
        if (lang == "Japanese" || lang == "Thai") {
            introText->fontSize = 28;
            introText->resizeTextForBestFit = false;
        }
        const std::string key = DescriptionKey(mode, level);
        if (mode == "License" && level == 1) {
            std::string text = km::Localization::Format(km::Localization::Get(key), {VGC::CurrentlyChosenCharacter.get()});
            // The translation carries its line breaks as a backslash and a letter. Backslash-N
            // becomes a line feed and backslash-n a carriage return with a line feed; the first
            // pass inserts no backslash, so the second doesn't touch its result.
            text = Replace(Replace(text, "\\N", "\n"), "\\n", "\r\n");
            introText->SetText(text);
        } else if (!key.empty()) {
            // A level with no description key keeps the text already in the scene.
            introText->SetText(km::Localization::Get(key));
        }
        if (auto* rt = introText->GetComponent<km::RectTransform>()) {
            rt->anchoredPosition = {0, 0};
            rt->sizeDelta = {0, 165};
            km::RectTransform::SetLeft(*rt, 403);
            // Wide screens get a larger right margin: at 16:9 (about 1.78) it is 16, at 2.1 it is
            // 116.
            km::RectTransform::SetRight(*rt, 16 + (DeviceSize::AspectRatio > 1.8f ? 100.f : 0.f));
        }
    }
    if (introTitle) {
        km::UiText* label = nullptr;
        // The visible title is looked for among introTitle's siblings: a text that also has a
        // LocalizedText component. With several matches the last one is used.
        if (auto* parent = introTitle->transform().parent())
            for (auto* c : parent->children())
                if (auto* t = c->gameObject()->GetComponent<km::UiText>(); t && c->gameObject()->GetComponent("LocalizedText")) label = t;
        if (label) {
            if (auto* rt = label->GetComponent<km::RectTransform>()) {
                rt->anchorMin = {0, 0.5f};
                rt->anchorMax = {1, 0.5f};
                rt->anchoredPosition = {0, 22};
                rt->sizeDelta = {0, 50};
                km::RectTransform::SetLeft(*rt, 403);
                km::RectTransform::SetRight(*rt, 16);
            }
            // The title stays two sizes above the description: 30 beside the fixed 28, or 16 when
            // there is no description text.
            label->fontSize = (introText ? introText->fontSize : 14) + 2;
            label->fontStyle = km::FontStyle::Bold;
            if (!robotoMediumFont.empty()) label->font = robotoMediumFont;
        }
    }
    if (mode == "FreeDrive" && introBG) introBG->color = km::Color::Black();
    if (introText)
        if (auto* parent = introText->transform().parent())
            if (auto* ch = parent->Find("Character"))
                if (auto* rt = ch->gameObject()->GetComponent<km::RectTransform>()) {
                    rt->transform().SetLocalScale({1, 1, 1});
                    rt->anchoredPosition = {100, 0};
                }
    // Capitals come after both ways of setting the text, so they also cover the inserted character
    // name and a text left from the scene.
    if (introText) introText->SetText(hud::UpperInvariant(introText->text));

    static const int kFaceLevels[] = {8, 17, 18, 19, 20};
    // Road sign levels outside this list keep the picture from the scene, enlarged, and leave
    // before the instructor's face could replace it. The listed ones go on to the face like the
    // other modes.
    if (mode == "RoadSigns" && std::find(std::begin(kFaceLevels), std::end(kFaceLevels), level) == std::end(kFaceLevels)) {
        if (instructorFace)
            if (auto* rt = instructorFace->GetComponent<km::RectTransform>()) {
                // The right edge lies at 25 + 425 = 450, and 16 more gives 466, so words that
                // began at 403 move to 466 while words already further right stay. The positions
                // compare only under a shared parent, hence the test for it.
                rt->anchoredPosition = {25, -110};
                rt->sizeDelta = {425, 425};
                // The larger picture reaches 450 px into the window: the lesson's words start
                // clear of it.
                if (introText)
                    if (auto* words = introText->GetComponent<km::RectTransform>())
                        if (words->transform().parent() == rt->transform().parent())
                            km::RectTransform::SetLeft(*words, std::max(words->offsetMin().x, 25.f + 425.f + 16.f));
            }
        return;
    }
    if (!instructorFace) return;
    if (mode != "Weather") {
        const int i = InstructorIndex(VGC::CurrentlyChosenCharacter.get());
        // An unknown character or a short sprite list leaves the picture from the scene.
        if (i >= 0 && i < static_cast<int>(instructorFaceSprites.size())) instructorFace->SetSprite(instructorFaceSprites[i]);
    } else {
        const std::string friendName = hud::WeatherFriendOfLevel(level);
        auto it = std::find(weatherFriendNameSprites.begin(), weatherFriendNameSprites.end(), friendName);
        // The two lists run in parallel: a friend found at place 2 in the names takes sprite 2. A
        // name that is not found falls back to sprite 0.
        const size_t i = it == weatherFriendNameSprites.end() ? 0 : size_t(it - weatherFriendNameSprites.begin());
        if (i < weatherFriendsSprites.size()) instructorFace->SetSprite(weatherFriendsSprites[i]);
    }
}

km::Routine InGameHUD::StartGameLater() {
    co_await km::WaitSeconds{4};
    // If the game has been started by another way during the wait, started_ turns this call into
    // nothing.
    StartGame();
}

// An index outside the list hides all the pages and frees the background's clicks, which is how
// NextPage closes the intro.
void InGameHUD::ShowPage(int index) {
    for (int i = 0; i < static_cast<int>(allPages.size()); ++i)
        if (allPages[i]) allPages[i]->SetActive(i == index);
    // A selection still waiting for the previous page is cancelled first, or it could land on a
    // button that is now hidden.
    focusPending_ = -1;
    if (index >= 0 && index < static_cast<int>(allPages.size()) && allPages[index]) {
        StartRoutine(TranslateOk(allPages[index].get()));
        // Under the loading overlay the page is not seen yet: Enter must not turn it unread.
        if (hud::LoadingOverlayUp()) focusPending_ = index;
        else if (index < static_cast<int>(pageButtons.size()) && pageButtons[index]) hud::Select(pageButtons[index].get());
    } else {
        ReleaseBackground();
    }
}

void InGameHUD::Update() {
    if (focusPending_ < 0 || hud::LoadingOverlayUp()) return;
    const int index = focusPending_;
    // Cleared before the button is tested, so the selection is tried once. A button hidden
    // meanwhile is left alone.
    focusPending_ = -1;
    if (index < static_cast<int>(pageButtons.size()) && pageButtons[index] && pageButtons[index]->activeInHierarchy())
        hud::Select(pageButtons[index].get());
}

bool InGameHUD::BackgroundShowing() const {
    // The limit is a little above zero, so what waits for this ends just before the fade does:
    // from full opacity it is passed when t is about 0.998.
    return introBG && introBG->gameObject()->activeInHierarchy() && introBG->color.a > 0.01f;
}

// No button is given under the loading overlay, so the Space key can't turn a page nobody has
// seen. Pages and buttons are matched by index, and the shorter list sets the end.
km::Object* InGameHUD::ShownPageButton() const {
    if (hud::LoadingOverlayUp()) return nullptr;
    for (size_t i = 0; i < allPages.size() && i < pageButtons.size(); ++i)
        if (allPages[i] && allPages[i]->activeInHierarchy() && pageButtons[i] && pageButtons[i]->activeInHierarchy())
            return pageButtons[i].get();
    return nullptr;
}

// With its pages gone the intro's background is only a fading backdrop: it must not keep the
// clicks from the interface beneath (the start notice's OK, the controls).
void InGameHUD::ReleaseBackground() {
    if (introBG) introBG->raycastTarget = false;
}

km::Routine InGameHUD::TranslateOk(km::Object* page) {
    // The routine sleeps until the end of the frame and the page may be destroyed by then, so it
    // is held through a Ref that can be tested. Reading that late also sees texts written during
    // the frame.
    km::Ref<km::Object> keep = page;
    co_await km::EndOfFrame{};
    if (!keep) co_return;
    for (auto* t : keep->GetComponentsInChildren<km::UiText>(false)) {
        std::string s = t->text;
        // For a blank text both searches find nothing: the first erase empties the string, and the
        // second starts at npos + 1, which wraps to 0 and is harmless on an empty string.
        s.erase(0, s.find_first_not_of(" \t\r\n"));
        s.erase(s.find_last_not_of(" \t\r\n") + 1);
        // The cast to unsigned char matters for translated texts: tolower is undefined for the
        // negative values that bytes above 127 can have as plain char.
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The whole trimmed word must match: " OK " is replaced, "Okay" is not. Other texts are
        // left as they were, since the trimming worked on a copy.
        if (s == "ok") t->SetText(km::Localization::Get("Description.L.Letsgo.Button"));
    }
}

void InGameHUD::SirenIfPolice() {
    if (ChosenCarHasSiren()) hud::Car().PoliceSiren(true);
}

// NextPage runs this on every turn, so the level's start time is that of the latest turn and time
// spent reading earlier pages doesn't count.
void InGameHUD::StartOfPlayBookkeeping() {
    VGC::levelStartTime = DateTime::Now();
    VGC::reviveCoinsSpentInLevel = 0;
    VGC::reviveVideosWatchedInLevel = 0;
    tutorialCompleted = true;
}

void InGameHUD::NextPage() {
    ++pageCounter;
    if (pageCounter < static_cast<int>(allPages.size())) InterfaceSounds::Play(InterfaceSounds::kPage);
    ShowPage(pageCounter);
    // With two pages, the first press takes the counter from 0 to 1 and shows the second page; the
    // next makes it 2, hides both and starts the camera. The test is for equality, so a further
    // press doesn't start it again.
    if (pageCounter == static_cast<int>(allPages.size())) {
        SirenIfPolice();
        StartCam();
        BannerByChapter("In game hud");
    }
    StartOfPlayBookkeeping();
}

// Starts play without the pages being turned, once per intro. The pages are hidden before the
// control panel is closed, so closing it finds no page button to give the focus back to.
void InGameHUD::StartGame() {
    if (started_) return;
    started_ = true;
    for (auto& p : allPages)
        if (p) p->SetActive(false);
    // A selection waiting for the loading overlay belongs to a page that is now hidden.
    focusPending_ = -1;
    ReleaseBackground();
    tutorialCompleted = true;
    ContinuePressedSelectControlScreen();
    Chaser::startChaserEvent.Raise();
    AIBehaviour::startAICarEvent.Raise();
    StartOfPlayBookkeeping();
    SirenIfPolice();
    hud::Car().SetupEngineSounds();
    if (auto* aud = AudioManager::aud.get())
        if (auto* listener = aud->gameObject()->GetComponent("AudioListener")) listener->SetEnabled(true);
    hud::Level().CheckFreeDrivePreview();
    FadeIntroBG();   // in case the level's car was in place before the intro listened
    if (UIManager::ui) UIManager::ui->StartGame();
}

void InGameHUD::ShowInitialControlSelection() {
    if (selectControlPanel) selectControlPanel->SetActive(true);
    InitalControlSetup = 1;
    // The first choice is stored at once, so pressing Continue without touching anything leaves a
    // valid setting.
    SelectControl(1);
    // The keys and the controller start on Continue, with its ring drawn at once (the page's own
    // focus, still waiting for the loading overlay to go, comes back when the panel closes).
    focusPending_ = -1;
    if (selectControlPanel)
        if (auto* cont = selectControlPanel->transform().Find("Window/Continue")) hud::Select(cont->gameObject());
}

// The choice is saved before UpdateDrive runs, so the preference is current by then. Of the
// values, 2 alone flips the controls.
void InGameHUD::SelectControl(int num) {
    km::Prefs::SetInt("drive", num);
    km::Prefs::Save();
    if (UIManager::ui) UIManager::ui->UpdateDrive();
    VGC::ControlsFlipped = num == 2;
}

void InGameHUD::ContinuePressedSelectControlScreen() {
    // StartGame also comes through here with the panel closed. The state is read before the panel
    // is hidden, so the focus moves only when a panel was really in front.
    const bool wasOpen = selectControlPanel && selectControlPanel->activeSelf();
    if (selectControlPanel) selectControlPanel->SetActive(false);
    // Back on the intro page, its button has the focus again.
    if (wasOpen)
        if (km::Object* page = ShownPageButton()) hud::Select(page);
    hud::Level().DelayedUI();
    BannerByChapter("In game hud");
}

void InGameHUD::StartCam() {
    if (auto* chase = hud::ChaseCamera()) chase->StartCam();
}

// Start and StartGame both ask for the fade, and it can also be called by name; the flag lets the
// first call through, so two fades never write the opacity at once.
void InGameHUD::FadeIntroBG() {
    if (fadeStarted_) return;
    fadeStarted_ = true;
    StartRoutine(FadeBackground());
}

km::Routine InGameHUD::FadeBackground() {
    co_await km::WaitSeconds{2};
    if (!introBG) co_return;
    // Read after the wait, so the fade begins from the opacity the background has at that moment.
    const float from = introBG->color.a;
    for (float t = 0; t < 1.f;) {
        // Time is capped at 1, so the last step gives an opacity of exactly 0 however long the
        // frame was.
        t = std::min(1.f, t + km::Time::deltaTime());
        // Most of the change comes at the end: at t = 0.5 the eased value is about 0.03, leaving
        // 97% of the opacity.
        const float eased = t * t * t * t * t;   // quintic ease-in
        introBG->color.a = from * (1 - eased);
        co_await km::NextFrame{};
        if (!introBG) co_return;
    }
    // A clear background must not keep the taps from the controls under it.
    introBG->raycastTarget = false;
}

// ---- the simpler pager ----------------------------------------------------------------------

void InGameIntro::Awake() {
    for (auto& p : allPages)
        if (p) p->SetActive(false);
    if (!allPages.empty() && allPages[0]) allPages[0]->SetActive(true);
}

void InGameIntro::Start() {
    const int level = hud::Level().thisLevelNumber();
    // Level 1 takes the first text. A level beyond the list keeps the text from the scene.
    if (!levelIntroTexts.empty() && levelIntroText && level >= 1 && level <= static_cast<int>(levelIntroTexts.size()))
        levelIntroText->SetText(hud::TextOrKey(levelIntroTexts[level - 1]));
    const int i = InstructorIndex(VGC::CurrentlyChosenCharacter.get());
    if (characterImage && i >= 0 && i < static_cast<int>(characterImages.size())) characterImage->SetSprite(characterImages[i]);
}

// Turning past the last page starts the camera and switches this whole object off. The counter is
// raised before the pages are set, so at that moment none matches and all are hidden.
void InGameIntro::Continue() {
    ++pageCounter;
    for (int i = 0; i < static_cast<int>(allPages.size()); ++i)
        if (allPages[i]) allPages[i]->SetActive(i == pageCounter);
    // The siren is decided by the car model's object name here, not by the catalogue's flag as in
    // InGameHUD, so renaming the model would silence it.
    if (auto* car = hud::Level().playerCarModel(); car && car->name == "Dodge_Charger_Police") hud::Car().PoliceSiren(true);
    if (pageCounter == static_cast<int>(allPages.size())) {
        if (auto* chase = hud::ChaseCamera()) chase->StartCam();
        gameObject()->SetActive(false);
    }
}

// ---- tutorial pager -------------------------------------------------------------------------

void Tutorials::ShowOnly(int index) {
    for (int i = 0; i < static_cast<int>(tutorialPages.size()); ++i)
        if (tutorialPages[i]) tutorialPages[i]->SetActive(i == index);
}

void Tutorials::ShowNextTutorial() {
    const int last = static_cast<int>(tutorialPages.size()) - 1;
    // The counter stops at the last page. With three pages it goes 0, 1, 2, and on reaching 2 the
    // next button is switched off while the previous one comes on.
    if (counter < last) ++counter;
    if (counter == last && nextButton) nextButton->SetInteractable(false);
    if (prevButton) prevButton->SetInteractable(true);
    ShowOnly(counter);
    // Must follow the SetInteractable calls, because KeepFocus acts on a button that is already
    // off and needs the other one ready to take the focus.
    KeepFocus(nextButton, prevButton);
}

// The mirror of ShowNextTutorial: it stops at 0, switches the previous button off there and passes
// the focus to the next one.
void Tutorials::ShowPrevTutorial() {
    if (counter > 0) --counter;
    if (counter == 0 && prevButton) prevButton->SetInteractable(false);
    if (nextButton) nextButton->SetInteractable(true);
    ShowOnly(counter);
    KeepFocus(prevButton, nextButton);
}

// A button that has just stopped taking clicks hands the keys and the controller to the other one,
// so the pager is never left without a focus at its first or last page.
void Tutorials::KeepFocus(const km::Ref<km::Button>& from, const km::Ref<km::Button>& to) {
    auto* es = km::EventSystem::current();
    if (!es || !from || !to || from->IsInteractable()) return;
    // The focus moves only if the switched-off button held it, so a selection elsewhere in the
    // interface is not taken away.
    if (es->currentSelectedGameObject() == from->gameObject()) es->SetSelectedGameObject(to->gameObject());
}
