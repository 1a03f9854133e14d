/*
 * Drives the level and chapter selection screens: it starts levels, leads to the store, garage and
 * settings, and flips through panels and pages of level buttons. LevelSelect either launches a
 * level by itself in Start, when a flag or a preview asks for one, or waits for its buttons; both
 * ways hand the start over to ChapterSelect. Locks, records, panel indices and container positions
 * are read from the stored preferences, which is how these components see the same progress
 * without knowing each other. LevelPage shows its pages itself or, over a ScrollSnapRect, leaves
 * that to the scroller and only follows it.
 */
#include "frontend/level_select.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sound/interface_sounds.hpp"
#include "frontend/chapter_select.hpp"
#include "frontend/frontend_common.hpp"
#include "frontend/scroll_snap.hpp"
#include "frontend/settings.hpp"
#include "level/game_manager.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "state/date_master.hpp"
#include "state/prefs_codec.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_screen.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;
using LPS = VGC::LevelPreviewState;

KM_COMPONENT(LevelSelect) {
    t.Field("coinBalance", &LevelSelect::coinBalance);
    t.Field("CarUnlockBlip", &LevelSelect::CarUnlockBlip);
    t.Field("noInternetPopup", &LevelSelect::noInternetPopup);
    t.Field("FTUE_LoadingCanvas", &LevelSelect::FTUE_LoadingCanvas);
    t.Field("tempLevelNo", &LevelSelect::tempLevelNo);
    t.Method("StartLevel", &LevelSelect::StartLevel);
    t.Method("LevelCarUnlockedPanelPopup", &LevelSelect::LevelCarUnlockedPanelPopup);
    t.Method("OpenStore", &LevelSelect::OpenStore);
    t.Method("BackButton", &LevelSelect::BackButton);
    t.Method("GarageBtn", &LevelSelect::GarageBtn);
    t.Method("SettingsBtn", &LevelSelect::SettingsBtn);
}
KM_COMPONENT(LevelSelectionAnim) {
    t.Field("panels", &LevelSelectionAnim::panels);
    t.Field("currentPanel", &LevelSelectionAnim::currentPanel);
    t.Field("panelNum", &LevelSelectionAnim::panelNum);
    t.Field("left", &LevelSelectionAnim::left);
    t.Field("right", &LevelSelectionAnim::right);
    t.Field("isBasement", &LevelSelectionAnim::isBasement);
    t.Field("isCartest", &LevelSelectionAnim::isCartest);
    t.Field("isCity", &LevelSelectionAnim::isCity);
    t.Field("isSnow", &LevelSelectionAnim::isSnow);
    t.Field("isRain", &LevelSelectionAnim::isRain);
    t.Field("isRoadSigns", &LevelSelectionAnim::isRoadSigns);
    t.Field("isNewCity1", &LevelSelectionAnim::isNewCity1);
    t.Field("isNewCity2", &LevelSelectionAnim::isNewCity2);
    t.Field("isNewCity3", &LevelSelectionAnim::isNewCity3);
    t.Method("OpenPanel", &LevelSelectionAnim::OpenPanel);
    t.Method("Leftbutton", &LevelSelectionAnim::Leftbutton);
    t.Method("RightBtn", &LevelSelectionAnim::RightBtn);
    t.Method("buttonEnable", &LevelSelectionAnim::buttonEnable);
}
KM_COMPONENT(LevelPage) {
    t.Field("pages", &LevelPage::pages);
    t.Field("pageCounter", &LevelPage::pageCounter);
    t.Field("prevBtn", &LevelPage::prevBtn);
    t.Field("nextBtn", &LevelPage::nextBtn);
    t.Field("scrollRect", &LevelPage::scrollRect);
    t.Method("NextPage", &LevelPage::NextPage);
    t.Method("PrevPage", &LevelPage::PrevPage);
    t.Method("ValueChanged", &LevelPage::ValueChanged);
}
KM_COMPONENT(SelectLevelButtons) {
    t.Field("myButtonNumber", &SelectLevelButtons::myButtonNumber);
    t.Field("star", &SelectLevelButtons::star);
    t.Field("noStar", &SelectLevelButtons::noStar);
    t.Field("star1", &SelectLevelButtons::star1);
    t.Field("star2", &SelectLevelButtons::star2);
    t.Field("star3", &SelectLevelButtons::star3);
    t.Field("locksprite", &SelectLevelButtons::locksprite);
    t.Field("text", &SelectLevelButtons::text);
    t.Method("TaskOnClick", &SelectLevelButtons::TaskOnClick);
}
KM_COMPONENT(ChapterStatus) {
    t.Field("playerprefs_name", &ChapterStatus::playerprefs_name);
    t.Field("lockImage", &ChapterStatus::lockImage);
    t.Field("starImage", &ChapterStatus::starImage);
    t.Field("toast", &ChapterStatus::toast);
    t.Field("lockStar", &ChapterStatus::lockStar);
    t.Field("lockStatus", &ChapterStatus::lockStatus);
    t.Field("lockcondition", &ChapterStatus::lockcondition);
    t.Field("Stars_achived", &ChapterStatus::Stars_achived);
    t.Field("stars_required", &ChapterStatus::stars_required);
    t.Field("totalStarsForThisChapter", &ChapterStatus::totalStarsForThisChapter);
    t.Field("isLicence", &ChapterStatus::isLicence);
    t.Method("toastedMsg", &ChapterStatus::toastedMsg);
    t.Method("showtoast", &ChapterStatus::showtoast);
    t.Method("HideToast", &ChapterStatus::HideToast);
}
KM_COMPONENT(Chapters) {
    t.Method("Parking", &Chapters::Parking);
    t.Method("Racing", &Chapters::Racing);
    t.Method("TimeTrial", &Chapters::TimeTrial);
}
KM_COMPONENT(OstrelSelect) {}
KM_COMPONENT(SharePanel) {}

namespace {
std::string Num(long long n) { return std::to_string(n); }

void Tap(const char* button) { FrontendEvents::Log("screen_button_tap", {{"source", "level_select"}, {"button_name", button}}); }

// Level numbers on the older screens are texts: their leading digits, 0 without any.
int LevelNumberOf(const std::string& text) { return std::atoi(text.c_str()); }

// The stored text "12.5,-40" gives x 12.5 and y -40. An empty text means nothing was stored yet
// and gives the default of 0, 20 without a warning.
glm::vec2 StoredPosition(const char* key) {
    float x = 0, y = 20;
    std::string s = PrefsPassThrough::getString(key, "");
    if (!s.empty() && std::sscanf(s.c_str(), "%f,%f", &x, &y) != 2) {
        km::Log::Warning(std::string("level select: stored position '") + key + "' is unreadable; using 0, 20");
        // When only the first number could be read, x already holds it, so both are set back
        // together.
        x = 0, y = 20;
    }
    return {x, y};
}
void StorePosition(const char* key, glm::vec2 p) {
    char buf[64];
    // %g keeps six significant digits, so 1234.567 comes back as 1234.57. Two such numbers and a
    // comma fit well within the buffer.
    std::snprintf(buf, sizeof buf, "%g,%g", p.x, p.y);
    PrefsPassThrough::setString(key, buf);
    km::Prefs::Save();
}
}  // namespace

// ---- LevelSelect -----------------------------------------------------------------------------

void LevelSelect::Awake() {
    instance = this;
    // With V4_2_FTUE set, Start goes straight on to level 1, so the screen is covered from the
    // beginning and not logged as seen. The flag is still needed there and must not be cleared
    // here.
    if (!VGC::V4_2_FTUE) FrontendEvents::Log("screen_seen", {{"screen_type", "level_select_screen"}});
    else fe::Show(FTUE_LoadingCanvas, true);
    // A chapter that is open has its first level open on these screens.
    const std::string mode = VGC::GameMode;
    if (mode == "ParkingGarage" || mode == "CarControl" || mode == "RoadSigns" || mode == "Night" || mode == "Weather")
        if (const ChapterRule* r = ChapterRules::Of(mode); r && r->flag->get() == 1) {
            // For Night the key is "islevelunlocked_Night_1_1". It is written at each opening of
            // the screen while the chapter's flag is 1, so a chapter opened elsewhere gets its
            // first level the next time this screen wakes.
            PrefsPassThrough::setInt("islevelunlocked_" + mode + "_1_1", 1);
            km::Prefs::Save();
        }
}

void LevelSelect::Start() {
    fe::SetText(coinBalance, VGC::ConvertNumber(ScoreManager::GetCoinBalance()));
    if (GetLoadedSceneByName("Pause")) {
        km::SceneManager::UnloadScene("Pause");
        km::Time::timeScale = 1;
    }
    // Set whether or not a Pause scene was found: the time scale is global, and a value left by
    // the scene before would carry on here.
    km::Time::timeScale = 1;
    VrelAdHelper::ToggleBanner(true);
    // This flag wins over a waiting preview. It is cleared before the start, so the automatic
    // launch of level 1 happens once and the next visit shows the normal screen.
    if (VGC::V4_2_FTUE) {
        fe::Show(FTUE_LoadingCanvas, true);
        VGC::V4_2_FTUE = false;
        StartLevel("1");
    } else if (VGC::LevelPreviewInfo.state == LPS::Preview) {
        fe::Show(FTUE_LoadingCanvas, true);
        StartLevel(Num(VGC::LevelPreviewInfo.LevelToPreview));
    }
}

// Polled every frame because the store opens on top of this scene, so the balance can change while
// this screen stays alive and is never started again.
void LevelSelect::Update() {
    fe::SetText(coinBalance, VGC::ConvertNumber(ScoreManager::GetCoinBalance()));
    fe::Show(CarUnlockBlip, VGC::CarUnlockBlip);
}

void LevelSelect::OnDestroy() {
    // If another LevelSelect has already woken and taken the instance over, the old one must not
    // clear it on its way out.
    if (instance.get() == this) instance.reset();
}

void LevelSelect::StartLevel(const std::string& levelName) {
    // The number arrives as text: "7" starts level 7, and a text without leading digits gives 0.
    // The pop-up and the loading overlay belong to this screen, so they are passed along for
    // LaunchLevel to use.
    ChapterSelect::LaunchLevel(*this, LevelNumberOf(levelName), noInternetPopup, FTUE_LoadingCanvas, true);
}

void LevelSelect::LevelCarUnlockedPanelPopup() {
    int n = tempLevelNo ? LevelNumberOf(tempLevelNo->text) : 0;
    // Without the connection checks, but never a level the chapter's tables do not hold.
    std::string why;
    // FreeDrive skips the table lookup and goes on with whatever number was read. In other modes
    // an empty scene list stops the start, and the reason goes to the log; a missing tempLevelNo
    // gives level 0, which takes the same path.
    if (VGC::GameMode.get() != "FreeDrive" && ChapterSelect::ScenesFor(VGC::GameMode, n, &why).empty()) {
        km::Log::Error("level select: level not started: " + why);
        return;
    }
    ChapterSelect::BeginLevelStart(*this, n);
}

void LevelSelect::OpenStore(int num) {
    Tap("store");
    // The state, panel number and loaded flag are set before the load, so they are in place when
    // the Store scene wakes. The additive load keeps this screen beneath it.
    VGC::gameState = VGC::GameStates::STORE;
    Store::storePanelActiveNum = num;
    VGC::isStoreLoaded = true;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

void LevelSelect::BackButton() {
    Tap("back");
    VGC::gameState = VGC::GameStates::CHAPTER_SELECT;
    km::SceneManager::LoadScene("ChapterSelect");
}

void LevelSelect::GarageBtn() {
    Tap("garage");
    int played = 0;
    // The running game's level is preferred; without a GameManager the stored last level is used,
    // and a text that does not start with a number counts as 0.
    if (auto* gm = GameManager::gameManager.get()) played = gm->thisLevelNumber;
    else played = std::atoi(VGC::lastPlayedLevel.get().c_str());
    // Without a DateMaster the event reports 0 days. The cast below drops the fraction, so 2.9
    // days are logged as 2.
    double days = DateMaster::instance ? DateMaster::instance->returnDays() : 0;
    FrontendEvents::Log("garage", {{"chapter_name", AnalyticsHelper::ToChapternameString(VGC::ChapterName())},
                                   {"current_level_played", Num(played)},
                                   {"source", "level_select"},
                                   {"session", Num(VGC::SessionCounter)},
                                   {"days_since_install", Num(static_cast<long long>(days))},
                                   {"gameplays", Num(VGC::GamePlayCounter)}});
    // Set before the load, so that the garage scene can already see where the player came from.
    VGC::GarageFromLevelSelect = true;
    km::SceneManager::LoadScene("Garage");
}

void LevelSelect::SettingsBtn() {
    Tap("settings");
    Settings::gaSettingsSource = "Level Select";
    // A second tap while the settings are open must not stack another copy of the scene on this
    // one.
    if (!fe::SceneLoaded("Settings")) km::SceneManager::LoadScene("Settings", km::LoadMode::Additive);
}

bool LevelSelect::GetLoadedSceneByName(const std::string& name) { return fe::SceneLoaded(name); }

// Returns null when the picture cannot be loaded, so the caller has to test the result. The sprite
// is given the resource's name because Create receives only the texture.
std::shared_ptr<km::Sprite> LevelSelect::GetSpriteFromResources(const std::string& name) {
    auto tex = km::RenderAssets::LoadTexture(name);
    if (!tex) {
        km::Log::Warning("level select: no picture '" + name + "'");
        return nullptr;
    }
    auto s = km::Sprite::Create(tex);
    s->name = name;
    return s;
}

// Level 6 is in the first table and gives London_License1, level 8 gives London_License2, and
// level 7 is in neither and gives London_License3. So does any number outside the tables, such as
// 0 or 26; no level is refused here.
std::string LevelSelect::LicenseTestCitySceneFor(int level) {
    static const int first[] = {1, 4, 6, 16, 18, 22, 23, 24, 25};
    static const int second[] = {2, 3, 5, 8, 13, 19, 20, 21};
    if (std::find(std::begin(first), std::end(first), level) != std::end(first)) return "London_License1";
    if (std::find(std::begin(second), std::end(second), level) != std::end(second)) return "London_License2";
    return "London_License3";
}

// Only the first city's levels are listed; any other number, in range or not, falls to
// London_City2. The suffix is added unchanged and has to complete the name of an existing scene.
std::string LevelSelect::OstrelCitySceneFor(int level, const std::string& suffix) {
    static const int first[] = {1, 3, 5, 9, 10, 11, 15, 17, 19, 20, 22, 25, 26, 27, 29, 30, 37, 38, 39, 40, 41, 42, 49};
    bool one = std::find(std::begin(first), std::end(first), level) != std::end(first);
    return (one ? "London_City1" : "London_City2") + suffix;
}

void LevelSelect::ChooseLicenseTestCityScene(int level) {
    fe::LoadSceneIfPresent(LicenseTestCitySceneFor(level), km::LoadMode::Single, "level select");
}
void LevelSelect::ChooseOstrelCityScene(int level, const std::string& suffix) {
    fe::LoadSceneIfPresent(OstrelCitySceneFor(level, suffix), km::LoadMode::Single, "level select");
}

glm::vec2 LevelSelect::LTContainerAnchoredPosition() { return StoredPosition("LTContainerAnchoredPosition"); }
void LevelSelect::SetLTContainerAnchoredPosition(glm::vec2 p) { StorePosition("LTContainerAnchoredPosition", p); }
glm::vec2 LevelSelect::AContainerAnchoredPosition() { return StoredPosition("AContainerAnchoredPosition"); }
void LevelSelect::SetAContainerAnchoredPosition(glm::vec2 p) { StorePosition("AContainerAnchoredPosition", p); }

// ---- LevelSelectionAnim ----------------------------------------------------------------------

std::string LevelSelectionAnim::StatusKey() const {
    // The order matters when several flags are set: the first match wins, so isBasement together
    // with isCity gives "status2". With none set the key is plain "status".
    const std::pair<bool, const char*> keys[] = {{isBasement, "status2"}, {isCartest, "status3"},  {isCity, "status4"},
                                                 {isSnow, "status5"},     {isRain, "status6"},     {isRoadSigns, "status7"},
                                                 {isNewCity1, "status8"}, {isNewCity2, "status9"}, {isNewCity3, "status10"}};
    for (auto& [set, key] : keys)
        if (set) return key;
    return "status";
}

void LevelSelectionAnim::OnEnable() {
    km::Time::timeScale = 1;
    // A switch left half done by the previous screen must not lock this one.
    canSwitch = true;
    // The stored index may come from a time with more panels: 4 with three panels becomes 2. The
    // inner max keeps the upper bound at 0 for an empty list, since clamp needs bounds in order.
    int n = std::clamp(PrefsPassThrough::getInt(StatusKey(), 0), 0, std::max(0, int(panels.size()) - 1));
    for (int i = 0; i < int(panels.size()); ++i) fe::Show(panels[i], i == n);
    // Both counters start equal: the arrow buttons count with panelNum, while OpenPanel compares
    // with currentPanel.
    currentPanel = panelNum = n;
    buttonEnable();
}

void LevelSelectionAnim::OnDestroy() {
    // If the component goes before FinishSwitch is through, nothing else would give canSwitch
    // back. Only the one that took it does so, so that destroying an idle one does not release a
    // switch running elsewhere.
    if (switching_) canSwitch = true;
}

namespace {
void PlayOn(const km::Ref<km::Object>& o, const char* state) {
    // An empty slot or a panel without an animator is accepted; such a panel just appears or
    // disappears without sliding.
    if (!o) return;
    if (auto* a = o->GetComponent<km::Animator>()) a->Play(state);
}
}  // namespace

void LevelSelectionAnim::OpenPanel(int n) {
    // Refuses an index outside the list, the panel already open, and any request during a running
    // switch. The arrows are refreshed below in each of these cases as well.
    if (n >= 0 && n < int(panels.size()) && n != currentPanel && canSwitch) {
        canSwitch = false;
        // Taken before currentPanel changes, because the old panel stays visible while it slides
        // out and is hidden only by FinishSwitch.
        km::Ref<km::Object> old = currentPanel >= 0 && currentPanel < int(panels.size()) ? panels[currentPanel] : km::Ref<km::Object>();
        fe::Show(panels[n], true);
        // Going from panel 1 to 2, the old one leaves to the left and the new one enters from the
        // right; going back mirrors this. The new panel is shown first, so its animator is active
        // when Play is called.
        if (n > currentPanel) {
            PlayOn(old, "slideOutLeft");
            PlayOn(panels[n], "slideInRight");
        } else {
            PlayOn(old, "SlideOutRight");
            PlayOn(panels[n], "slideInLeft");
        }
        currentPanel = n;
        switching_ = true;
        StartRoutine(FinishSwitch(old));
    }
    buttonEnable();
}

// The reference is taken by value because the routine outlives OpenPanel, whose local would be
// gone after the first wait. The 0.3 s keep the old panel on screen during its slide and hold off
// further switches until it is hidden.
km::Routine LevelSelectionAnim::FinishSwitch(km::Ref<km::Object> old) {
    co_await km::WaitSeconds{0.3f};
    fe::Show(old, false);
    swipeenable = true;
    canSwitch = true;
    switching_ = false;
}

void LevelSelectionAnim::Leftbutton() {
    if (panelNum > 0) OpenPanel(--panelNum);
}

void LevelSelectionAnim::RightBtn() {
    if (panelNum < int(panels.size()) - 1) OpenPanel(++panelNum);
}

void LevelSelectionAnim::buttonEnable() {
    const bool first = currentPanel == 0, last = currentPanel == int(panels.size()) - 1;
    if (left) left->SetInteractable(!first);
    if (right) right->SetInteractable(first || !last);
}

// ---- LevelPage -------------------------------------------------------------------------------

int LevelPage::PageOf(const std::string& mode) {
    // Only these three chapters open on the page of the player's progress; the others start on the
    // first page.
    if (mode != "License" && mode != "ParkingGarage" && mode != "CarControl") return 0;
    int level = ChapterRules::LastUnlockedLevel(mode);
    // Ten levels to a page: level 10 lies on page 0 and level 11 on page 1. Division towards zero
    // puts a level of 0 on page 0 too.
    return (level - 1) / 10;
}

ScrollSnapRect* LevelPage::Scroller() const {
    // A null result selects the simple mode, in which LevelPage shows one page at a time itself.
    // The other methods ask again on each call instead of remembering the mode.
    return scrollRect ? scrollRect->GetComponent<ScrollSnapRect>() : nullptr;
}

void LevelPage::CollectPages() {
    // Awake and Start may both collect, so the list is emptied first or pages would appear twice.
    // The order of the children gives the page numbers, and children without "Page" in their names
    // do not count.
    pages.clear();
    for (int i = 0; i < transform().childCount(); ++i) {
        km::Object* c = transform().GetChild(i)->gameObject();
        if (c->name.find("Page") != std::string::npos) pages.emplace_back(c);
    }
}

int LevelPage::OpeningPage() const {
    int p = PageOf(VGC::GameMode);
    // Level 45 asks for page 4; with three pages, page 2 is shown instead. The list must not be
    // empty, as clamp would then get an upper bound of -1 below its lower one; both callers test
    // this first.
    if (p < 0 || p >= int(pages.size())) {
        km::Log::Warning("level pages: the current level lies beyond the pages; showing the last");
        p = std::clamp(p, 0, int(pages.size()) - 1);
    }
    return p;
}

void LevelPage::Awake() {
    // Over a paged scroller the pages stay side by side and the scroller opens on the page of
    // the chapter's last unlocked level: it is told before it starts.
    if (ScrollSnapRect* snap = Scroller()) {
        CollectPages();
        if (!pages.empty()) snap->startingPage = pageCounter = OpeningPage();
    }
}

void LevelPage::Start() {
    CollectPages();
    if (pages.empty()) return;
    const int p = OpeningPage();
    pageCounter = p;
    if (ScrollSnapRect* snap = Scroller()) {
        // The starting page set in Awake is normally enough; the scroller is moved only if it
        // stands elsewhere. The pages stay visible side by side in this mode, so the hiding below
        // must not be reached.
        if (snap->currentPage() != p) snap->SetPage(p);
        return;
    }
    for (int i = 0; i < int(pages.size()); ++i) fe::Show(pages[i], i == p);
    ShowPage(p);
}

void LevelPage::Update() {
    // The scroller can also be moved by a swipe, so its page is copied here; without one, NextPage
    // and PrevPage keep the counter themselves.
    if (ScrollSnapRect* snap = Scroller()) pageCounter = snap->currentPage();
}

void LevelPage::ShowPage(int i) {
    // With three pages, page 0 allows only next and page 2 only previous; with a single page both
    // buttons are off.
    if (nextBtn) nextBtn->SetInteractable(i < int(pages.size()) - 1);
    if (prevBtn) prevBtn->SetInteractable(i > 0);
}

void LevelPage::NextPage() {
    if (ScrollSnapRect* snap = Scroller()) {
        snap->NextScreen();
        return;
    }
    if (pageCounter < int(pages.size()) - 1) {
        // The current page is hidden before the counter moves on, since the same variable then
        // names the page to show. On the last page nothing changes and no sound plays, but the
        // buttons are still brought up to date.
        fe::Show(pages[pageCounter], false);
        fe::Show(pages[++pageCounter], true);
        InterfaceSounds::Play(InterfaceSounds::kPage);
    }
    ShowPage(pageCounter);
}

void LevelPage::PrevPage() {
    if (ScrollSnapRect* snap = Scroller()) {
        snap->PreviousScreen();
        return;
    }
    if (pageCounter > 0) {
        fe::Show(pages[pageCounter], false);
        fe::Show(pages[--pageCounter], true);
        InterfaceSounds::Play(InterfaceSounds::kPage);
    }
    ShowPage(pageCounter);
}

// ---- SelectLevelButtons ----------------------------------------------------------------------

int SelectLevelButtons::Record(int level) { return PrefsPassThrough::getInt("Level" + Num(level), 0); }

void SelectLevelButtons::Ping() {
    if (auto* a = gameObject()->GetComponent<km::Animator>()) a->Play("pingpong");
}

void SelectLevelButtons::OnEnable() {
    // The first time this runs before Start, with the number set in the scene. Start runs only
    // once, so on later showings this is what sets the animation going again.
    if (Record(myButtonNumber) == 1) Ping();
}

void SelectLevelButtons::Start() {
    auto* b = gameObject()->GetComponent<km::Button>();
    if (b) b->onClick.AddListener(this, [this] { TaskOnClick(); });
    // The name must begin with the number: "12" gives 12, while "Level12" gives 0, which logs a
    // warning and keeps the number set in the scene.
    int n = LevelNumberOf(gameObject()->name);
    if (n <= 0) km::Log::Warning("level button '" + gameObject()->name + "' is not named by its level number");
    else myButtonNumber = n;
    const int record = Record(myButtonNumber);
    km::Image* stars[] = {star1.get(), star2.get(), star3.get()};
    // Level 1 stays open even without a record. For the others 0 means locked, and 1 means open
    // with no stars to show yet.
    if (record == 0 && myButtonNumber != 1) {
        if (b) b->SetInteractable(false);
        for (auto* s : stars)
            if (s) s->gameObject()->SetActive(false);
        fe::Show(text, false);
        fe::Show(locksprite, true);
        return;
    }
    fe::Show(locksprite, false);
    // Records 2 to 4 stand for one to three stars: 3 fills the first two slots and leaves the last
    // one empty. Other values keep the scene's own pictures.
    if (record >= 2 && record <= 4) {
        for (int i = 0; i < 3; ++i)
            if (stars[i]) stars[i]->SetSprite(i < record - 1 ? star : noStar);
        fe::Show(text, true);
    }
    if (record == 1) Ping();
}

void SelectLevelButtons::TaskOnClick() { km::SceneManager::LoadScene("Loading", km::LoadMode::Additive); }

// ---- ChapterStatus ---------------------------------------------------------------------------

bool ChapterStatus::Locked() const { return !isLicence && PrefsPassThrough::getInt(playerprefs_name, 0) != 1; }

void ChapterStatus::Start() {
    // A scene may provide fewer texts than are written here; a missing slot is skipped.
    auto set = [this](size_t i, const std::string& s) {
        if (i < lockcondition.size()) fe::SetText(lockcondition[i], s);
    };
    const std::string stars = Num(Stars_achived) + "/" + Num(totalStarsForThisChapter);
    // This chapter is never locked, so only its star count is written and its lock, star and toast
    // objects stay as the scene has them.
    if (isLicence) {
        set(0, stars);
        return;
    }
    if (!Locked()) {
        fe::Show(lockImage, false);
        set(0, stars);
        fe::Show(starImage, true);
        fe::Show(lockStar, false);
        if (playerprefs_name == "unlockFree") fe::Show(lockStatus, false);
    } else {
        // While locked, slot 0 changes its meaning: it holds the bare number of stars required
        // instead of the "12/30" form, and slot 1 holds the sentence.
        fe::Show(lockImage, true);
        fe::Show(starImage, false);
        set(1, fe::L("LevelSelect.Need") + " " + Num(stars_required));
        set(0, Num(stars_required));
        fe::Show(lockStar, true);
    }
    fe::Show(toast, false);
}

void ChapterStatus::toastedMsg() {
    // Taps are ignored while the toast is up, because each one would start another timer, and the
    // earliest timer would cut a later toast short.
    if (!Locked() || toastShowing_) return;
    showtoast(1.f);
}

void ChapterStatus::showtoast(float time) {
    fe::Show(toast, true);
    toastShowing_ = true;
    StartRoutine(HideAfter(time));
}

km::Routine ChapterStatus::HideAfter(float seconds) {
    co_await km::WaitSeconds{seconds};
    HideToast();
}

void ChapterStatus::HideToast() {
    // Cleared together with the toast, or toastedMsg would refuse to show it again. If this is
    // called early, the timer still running only hides it once more.
    toastShowing_ = false;
    fe::Show(toast, false);
}

// ---- Chapters --------------------------------------------------------------------------------

void Chapters::Go(const char* scene) {
    // The loading overlay only for a scene that will replace it: over a refused load it would
    // never go.
    if (!km::SceneManager::Exists(scene)) {
        fe::LoadSceneIfPresent(scene, km::LoadMode::Single, "chapters");
        return;
    }
    // The overlay goes up first, beside the current scene; the second load then replaces both,
    // which is what takes the overlay away again.
    km::SceneManager::LoadScene("Loading", km::LoadMode::Additive);
    km::SceneManager::LoadScene(scene);
}
