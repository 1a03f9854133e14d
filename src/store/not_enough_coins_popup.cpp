/*
 * Runs a single pop-up that tells the player their coins fall short and, for a chapter, offers
 * rewarded videos as another way to unlock it. Opening goes through ShowNotEnoughCoins, which
 * records the subject and the callback, fills in the texts and hands over to SetShown; closing
 * goes through ClosePopup, which reports whether something was unlocked. Between the two, a
 * watched video changes a stored counter: chapters count videos up towards a remote target, while
 * cars count down from the catalogue's value. The subject's name and the chapter flag are shared
 * by the whole flow, so they must be set before the pop-up is shown or a video is asked for.
 */
#include "store/not_enough_coins_popup.hpp"

#include <algorithm>
#include <cctype>

#include "content/car_dynamic_data.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "interface/device_size.hpp"
#include "state/enum_helper.hpp"
#include "sound/interface_sounds.hpp"
#include "state/prefs_broker.hpp"
#include "state/state_links.hpp"
#include "state/vrel_extensions.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "engine/ui/rect_transform.hpp"
#include "interface/layout_kit.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

// WatchVideo chooses between the chapter and car routes by what the pop-up was opened for;
// WatchRVForChapterUnlock, registered beside it, skips that choice and treats the stored name as a
// chapter.
KM_COMPONENT(NotEnoughCoinsPopup) {
    t.Method("WatchVideo", &NotEnoughCoinsPopup::WatchVideo);
    t.Method("WatchRVForChapterUnlock", &NotEnoughCoinsPopup::WatchRVForChapterUnlock);
    t.Method("Close", &NotEnoughCoinsPopup::Close);
    t.Method("ShowForChapter", &NotEnoughCoinsPopup::ShowForChapter);
    t.Method("ShowForCar", &NotEnoughCoinsPopup::ShowForCar);
}

namespace {
// The cast matters: tolower is undefined for a negative char, which bytes outside ASCII can be.
std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    // ASCII only: other scripts have no case to change and must stay intact.
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}
// One, zero and negative counts take the singular text; from two up the plural is used. The number
// itself is passed on unclamped.
std::string RemainingLine(int n) {
    return Upper(km::Localization::GetFormat(n <= 1 ? "Cars.WatchVideo" : "Cars.WatchVideos", {n}));
}
// Both chapter keys use the lower-cased name, so "Night" and "night" share one target,
// rvs_to_unlock_night, and one count of watched videos.
int ChapterRequired(const std::string& chapter) { return StateLinks::RemoteInt("rvs_to_unlock_" + Lower(chapter)); }
std::string WatchedKey(const std::string& chapter) { return "rvs_watched_for_" + Lower(chapter); }

// The catalogue's record of a car and its index in the sorted list; null when none or several.
CarRecord FindCar(const std::string& name, int& index) {
    // With no catalogue loaded the answer is null too, so callers treat that the same as an
    // unknown car.
    auto* cat = CarDynamicData::carDynamicData.get();
    if (!cat) return nullptr;
    CarRecord found;
    int hits = 0;
    for (size_t i = 0; i < cat->SortedDynamicCars.size(); ++i) {
        auto& r = cat->SortedDynamicCars[i];
        // The match is exact, including case, and empty slots in the list are passed over.
        if (r && r->_CarName == name) {
            found = r;
            index = int(i);
            ++hits;
        }
    }
    // The index means something only when a record is returned: with no match it keeps the
    // caller's value, and with several it holds the last one found.
    return hits == 1 ? found : nullptr;
}
}  // namespace

// Returns the live pop-up or makes one that outlives scene changes. A new one is fully built but
// still hidden, so its Awake has not run when the caller gets it.
NotEnoughCoinsPopup& NotEnoughCoinsPopup::Ensure() {
    if (auto* p = Instance.get()) return *p;
    km::Object* o = layout::Canvas("NotEnoughCoinsPopup", VGC::LAYER);
    // Switched off before the component is added, so that Awake waits for the first showing, by
    // which time Instance and the built flag are set.
    o->SetActive(false);
    auto* p = o->AddComponent<NotEnoughCoinsPopup>();
    Instance = p;
    km::DontDestroyOnLoad(o);
    p->Build();
    return *p;
}

void NotEnoughCoinsPopup::Awake() {
    // A second copy removes itself and leaves at once, before it can build anything or take over
    // Instance.
    if (Instance && Instance.get() != this) {
        km::DestroyImmediate(gameObject());
        return;
    }
    // Made by Ensure: already built, and woken now because it is being shown.
    bool made = built_;
    Instance = this;
    km::DontDestroyOnLoad(gameObject());
    // Does nothing for a pop-up from Ensure. The built flag was read beforehand because this call
    // sets it, and the test below could then no longer tell the two origins apart.
    Build();
    if (!made) gameObject()->SetActive(false);   // hidden until a screen opens it
}

void NotEnoughCoinsPopup::Start() {
    km::Log::Info("CAR: " + std::to_string(int(DeviceSize::m_curAspectRatio)));
}

// The back handler captures this object, so it must go if the pop-up is destroyed while open.
// Instance is cleared only by its owner; a duplicate destroyed in Awake leaves the live one in
// place.
void NotEnoughCoinsPopup::OnDestroy() {
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
    if (Instance.get() == this) Instance.reset();
}

// Runs once per object. The names given here are also lookup paths: SetShown finds the buttons
// under "Window" by name and ShowNotEnoughCoins finds "Shadow", so renaming one here means
// changing it there.
void NotEnoughCoinsPopup::Build() {
    if (built_) return;
    built_ = true;
    using namespace layout;
    km::Object* root = gameObject();
    MakeCanvas(root, VGC::LAYER);
    myCanvas = root->GetComponent<km::Canvas>();
    namespace pal = look::palette;
    const float wide = look::space::wideEdge;   // the backdrop reaches past wide screens' side insets
    Panel(root, "Dim", {{0, 0}, {1, 1}, {-wide, 0}, {wide, 0}}, Hex(pal::dim, look::popup::dimAlpha));
    // The shadow is 40 units larger than the window each way; ShowNotEnoughCoins keeps that margin
    // when it changes the height.
    Shadow(root, At({0.5f, 0.5f}, {800, 500}, {0, -8}));
    km::Object* w = Rounded(root, "Window", At({0.5f, 0.5f}, {760, 460}), Hex(pal::panel), look::Corner::Large);
    InterfaceSounds::MarkWindows(w);   // its open and close sounds
    window_ = w;
    Icon(w, "CoinIcon", At({0.f, 1.f}, {64, 64}, {70, -60}), look::icon::coin);
    lblTitle = Label(w, "Title", {{0, 1}, {1, 1}, {120, -104}, {-look::popup::padding, -look::space::l}}, "", look::type::heading - 2,
                     Hex(pal::text), true);
    lblChapterCarText = Label(w, "Subtitle", At({0.5f, 1.f}, {680, 44}, {0, -140}), "", look::type::body, Hex(pal::textMuted));
    km::Object* vp = Rounded(w, "VideoPanel", At({0.5f, 0.5f}, {640, 150}, {0, -14}), Hex(pal::card), look::Corner::Medium);
    VideoPanel = vp;
    lblRVsToUnlock = Label(vp, "RVsToUnlock", At({0.5f, 0.76f}, {600, 44}), "", look::type::subheading, Hex(pal::star), true);
    AddIcon(Button(vp, "WatchButton", At({0.5f, 0.3f}, {340, 64}), "NotEnoughCoins.Watch", look::ButtonKind::Primary,
                   [this] { WatchVideo(); }, this), look::icon::video, Hex(pal::textDark));
    // Closing by this button reports false, meaning nothing was unlocked.
    AddIcon(Button(w, "CloseButton", At({0.5f, 0.f}, {240, 64}, {0, 58}), "NotEnoughCoins.Close", look::ButtonKind::Secondary,
                   [this] { ClosePopup(false); }, this), look::icon::close);
}

// These two openers pass an empty callback, so nobody is told how the pop-up closed.
void NotEnoughCoinsPopup::ShowForChapter(std::string chapter) { ShowNotEnoughCoins(true, chapter, {}); }
void NotEnoughCoinsPopup::ShowForCar(std::string car) { ShowNotEnoughCoins(false, car, {}); }

// The object's own active flag is the only record of being open; there is no second flag to keep
// in step.
bool NotEnoughCoinsPopup::shown() const { return gameObject()->activeSelf(); }

// Does nothing when the state is already as asked, so each opening adds one back handler and each
// closing removes it.
void NotEnoughCoinsPopup::SetShown(bool on) {
    km::Object* o = gameObject();
    if (on == o->activeSelf()) return;
    if (on) {
        // On top of whatever screen asked for it (customisation's panels sort high of their own).
        VGC::LAYER = layout::SortAboveEverything(o, VGC::LAYER + 1);
        // The raised layer is kept in the shared VGC::LAYER and given to the canvas before the
        // object is switched on.
        if (auto* c = myCanvas.get()) c->sortingOrder = VGC::LAYER;
        // For a pop-up made by Ensure, the first pass here is what wakes it; Awake sees it is
        // already built and does not hide it again.
        o->SetActive(true);
        // The handler takes the press for itself and then closes as a refusal, just as the Close
        // button does.
        backToken_ = km::EventSystem::backPressed.Add(this, [this] {
            km::EventSystem::TakeBackPress();
            ClosePopup(false);
        });
        if (auto* es = km::EventSystem::current()) {
            // Focus starts on Watch for a chapter. Otherwise the video panel is hidden, so Close
            // gets it.
            km::Transform* t = o->transform().Find(popupForChapter ? "Window/VideoPanel/WatchButton" : "Window/CloseButton");
            es->SetSelectedGameObject(t ? t->gameObject() : nullptr);
        }
    } else {
        if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
        // Zero marks that no handler is registered, so OnDestroy will not try to remove it a
        // second time.
        backToken_ = 0;
        o->SetActive(false);
        km::Scene* active = km::SceneManager::GetActiveScene();
        // Opening hid the banner; it is asked for again here only on the chapter selection screen,
        // whatever the case of the scene's name.
        if (active && Lower(active->name()) == "chapterselect") VrelAdHelper::ToggleBanner(true, "");
    }
}

// Calling this while the pop-up is open rewrites its contents in place, and the new callback
// replaces the earlier one, which is then not called.
void NotEnoughCoinsPopup::ShowNotEnoughCoins(bool isForChapter, const std::string& chapterCarName,
                                             std::function<void(bool)> onCloseCallback) {
    popupForChapter = isForChapter;
    chapterOrCarName = chapterCarName;
    closeCallback = std::move(onCloseCallback);
    VrelAdHelper::ToggleBanner(false, "");
    auto set = [](km::Ref<km::UiText>& t, const std::string& s) {
        if (auto* p = t.get()) p->SetText(s);
    };
    bool video = false;
    if (isForChapter) {
        set(lblTitle, km::Localization::Get("Not.Enough.Coins.Chapter"));
        set(lblChapterCarText, km::Localization::Get("Unlock.This.Chapter"));
        // With 3 videos required and 1 already watched, the line offers the remaining 2.
        WriteRemaining(ChapterRequired(chapterCarName) - PrefsPassThrough::getInt(WatchedKey(chapterCarName), 0));
        video = true;
    } else if (chapterCarName == "car_color_spectrum") {
        set(lblTitle, Upper(km::Localization::Get("Not.Enough.Coins.ColorSpectrum")));
        set(lblChapterCarText, "");
    } else if (chapterCarName == "car_customisation") {
        set(lblTitle, Upper(km::Localization::Get("Not.Enough.Coins.Customizations")));
        set(lblChapterCarText, "");
    } else {
        set(lblTitle, km::Localization::Get("Not.Enough.Coins.Car"));
        set(lblChapterCarText, "");
    }
    if (auto* vp = VideoPanel.get()) vp->SetActive(video);
    // Without the video panel the window is only as tall as its title and its Close.
    const float height = video ? 460.f : 280.f;
    // Only the height changes: 460 with the video panel and 280 without, which makes the shadow
    // 500 or 320.
    if (auto* w = window_.get())
        if (auto* rt = w->GetComponent<km::RectTransform>()) rt->sizeDelta = {rt->sizeDelta.x, height};
    if (km::Transform* shadow = gameObject()->transform().Find("Shadow"))
        if (auto* rt = shadow->gameObject()->GetComponent<km::RectTransform>()) rt->sizeDelta = {rt->sizeDelta.x, height + 40.f};
    // Comes last because SetShown reads the chapter flag to place the focus, and the texts and
    // sizes are then settled before the window appears.
    SetShown(true);
}

void NotEnoughCoinsPopup::ClosePopup(bool isUnlocked) {
    // Once per opening: the back key and the close control can both arrive.
    if (!shown()) return;
    // The callback runs before hiding, so shown() is still true inside it.
    if (closeCallback) closeCallback(isUnlocked);
    SetShown(false);
}

void NotEnoughCoinsPopup::WriteRemaining(int n) {
    if (auto* t = lblRVsToUnlock.get()) t->SetText(RemainingLine(n));
}

void NotEnoughCoinsPopup::WatchVideo() {
    if (popupForChapter) WatchRVForChapterUnlock();
    else WatchVideoForCarUnlock();
}

// The connection is checked before the supply of videos, so an offline player gets the message
// about the connection. Either refusal logs its reason, leaves the count alone and keeps the
// pop-up open.
void NotEnoughCoinsPopup::WatchRVForChapterUnlock() {
    std::string word = StoreAnalytics::ChapterWordOf(chapterOrCarName);
    if (!VGC::IsInternetAvailable()) {
        StoreAnalytics::LogEvent("chapter_unlocked", {{"chapter_name", word}, {"popup", "no_internet"}});
        VGC::ShowNoInternetPopup();
        return;
    }
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        StoreAnalytics::LogEvent("chapter_unlocked", {{"chapter_name", word}, {"popup", "no_ads"}});
        StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                          {"level", VGC::lastPlayedLevel.get()},
                                                          {"popup", "no_ads"}});
        VGC::ShowNoVideoPopup();
        return;
    }
    std::string placement = "chapter_video_" + VrelExtensions::GetShortChapterNameForFA(chapterOrCarName) + "_no_coins";
    VrelAdHelper::ShowRewardedVideo([this](bool ok) { VideoWatchedForChapter(ok); }, placement, this);
}

// A video that did not succeed changes nothing, and the player may try again. The chapter name is
// read when the result arrives, not when the video was requested.
void NotEnoughCoinsPopup::VideoWatchedForChapter(bool success) {
    if (success) RVWatchedFor(chapterOrCarName);
}

// Counts one more video for the chapter and closes with true once the target is met. It does not
// unlock the chapter itself; that news reaches the opener through the callback.
void NotEnoughCoinsPopup::RVWatchedFor(const std::string& chapter) {
    int watched = PrefsPassThrough::getInt(WatchedKey(chapter), 0) + 1;
    PrefsPassThrough::setInt(WatchedKey(chapter), watched);
    // Saved before the events and the closing, so the count is already written when the callback
    // runs.
    km::Prefs::Save();
    int n = ChapterRequired(chapter) - watched;
    WriteRemaining(n);
    std::string source = StoreLinks::levelEnd ? "no_coins_levelend" : "no_coins_home";
    std::string placement = "chapter_video_" + VrelExtensions::GetShortChapterNameForFA(chapter) + "_no_coins";
    StoreAnalytics::LogEvent("chapter_unlock_video_watched", {{"chapter_name", StoreAnalytics::ChapterWordOf(chapter)},
                                                              {"level", VGC::lastPlayedLevel.get()},
                                                              {"source", source},
                                                              {"videos", std::to_string(watched)}});
    StoreAnalytics::LogEvent("unlock_item_attempt", {{"content_name", StoreAnalytics::ChapterWord()},
                                                     {"level", VGC::lastPlayedLevel.get()},
                                                     {"source", source},
                                                     {"action", "video"},
                                                     {"item_type", "chapter"},
                                                     {"type", placement},
                                                     {"item_name", chapter},
                                                     {"count", std::to_string(watched)}});
    // With 3 required and 2 watched before, the new count is 3, n is 0 and the pop-up closes. A
    // remote target lowered to 2 would give -1, which the test also accepts.
    if (n <= 0) ClosePopup(true);
}

// The stored number is the videos still to watch, the reverse of the chapter count. Until one is
// stored the catalogue's value stands in, or 0 for a car that is not found.
int NotEnoughCoinsPopup::VideosToUnlockCar(const std::string& carName) const {
    int index = 0;
    CarRecord car = FindCar(carName, index);
    int def = car ? car->_AdsValue : 0;
    return PrefsPassThrough::getInt(carName + std::string(VGC::KEY_NOADSWATCHED), def);
}

void NotEnoughCoinsPopup::WatchVideoForCarUnlock() {
    int index = 0;
    CarRecord car = FindCar(chapterOrCarName, index);
    if (!car) return;   // no such car: nothing can be unlocked by videos
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        StoreAnalytics::LogEvent("garage", {{"car_name", car->_CarName}, {"popup_type_car", "no_internet"}, {"popup_category", "car"}});
        return;
    }
    // As with chapters, a refusal here leaves the stored number untouched and the pop-up open.
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        VGC::ShowNoVideoPopup();
        StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                          {"level", VGC::lastPlayedLevel.get()},
                                                          {"popup", "no_ads"}});
        StoreAnalytics::LogEvent("garage", {{"car_name", car->_CarName}, {"popup_type_car", "no_ads"}, {"popup_category", "car"}});
        return;
    }
    VrelAdHelper::ShowRewardedVideo([this](bool ok) { UnlockRVWatched(ok); }, "car_video_catalogue_no_coins", this);
}

void NotEnoughCoinsPopup::UnlockRVWatched(bool success) {
    if (!success) return;
    int index = 0;
    // The car is looked up afresh because this runs later, when the video's result arrives.
    CarRecord car = FindCar(chapterOrCarName, index);
    if (!car) return;
    VGC::eGameOverCarUpsellStatus = VGC::GameOverCarUpsellStatusEnum::VideoAdShownIntrest;
    const std::string key = car->_CarName + std::string(VGC::KEY_NOADSWATCHED);
    // For a car that needs 3 videos with nothing stored yet, the first one leaves 2 remaining and
    // makes watched 1; the third stores 0 and makes watched 3.
    int remaining = PrefsPassThrough::getInt(key, car->_AdsValue) - 1;
    PrefsPassThrough::setInt(key, remaining);
    int watched = car->_AdsValue - remaining;
    if (!car->_IsCarUnlocked)
        StoreAnalytics::LogEvent("car_unlocked_by_video", {{"car_name", car->_CarName},
                                                           {"content_name", StoreAnalytics::ChapterWord()},
                                                           {"source", "car_video_no_coins"},
                                                           {"level", VGC::lastPlayedLevel.get()},
                                                           {"car_no", std::to_string(index + 1)},
                                                           {"video_count", std::to_string(watched)}});
    StoreAnalytics::LogEvent("unlock_item_attempt", {{"content_name", StoreAnalytics::ChapterWord()},
                                                     {"level", VGC::lastPlayedLevel.get()},
                                                     {"source", "catalogue"},
                                                     {"action", "video"},
                                                     {"item_type", "car"},
                                                     {"item_no", std::to_string(car->_CarNumbInGarage)},
                                                     {"type", "car_video_no_coins"},
                                                     {"item_name", car->_CarName},
                                                     {"count", std::to_string(watched)}});
    // While at least one video remains, the progress is saved, the line is refreshed and the
    // pop-up stays open. At 0 or below the code goes on to unlock the car.
    if (PrefsPassThrough::getInt(key, 0) >= 1) {
        km::Prefs::Save();
        WriteRemaining(VideosToUnlockCar(car->_CarName));
        return;
    }
    StoreAnalytics::LogEvent("car_unlocked_by_video_cumulative", {{"car_name", car->_CarName},
                                                                  {"content_name", StoreAnalytics::ChapterWord()},
                                                                  {"level", VGC::lastPlayedLevel.get()},
                                                                  {"car_no", std::to_string(index + 1)},
                                                                  {"source", "car_video_no_coins"},
                                                                  {"video_count", std::to_string(watched)}});
    // The unlock is written both to the stored setting and to the catalogue's record in memory,
    // and both purchase flags are cleared along with it.
    VGC::CarIsUnlocked.set(car->_CarName, true);
    car->_IsCarUnlocked = true;
    car->_UnlockByCoin = false;
    car->_UnlockByAds = false;
    UnlockColors(car->_CarName);
    VGC::CurrentCar = car->_CarName;
    // Called after the record's flags are changed, so the catalogue saves its data with the new
    // state in place.
    if (auto* cat = CarDynamicData::carDynamicData.get()) cat->SaveCarData();
    StoreAnalytics::LogEvent("cars_unlocked_property");
    // Closing comes last, so the callback finds the car already unlocked and set as the current
    // one.
    ClosePopup(true);
}

// Works only when the remote value is exactly 1. It then marks colours 0 to 3 as unlocked for this
// car, under keys such as color_0_unlocked_ followed by the car's name.
void NotEnoughCoinsPopup::UnlockColors(const std::string& name) {
    if (StateLinks::RemoteInt("unlock_colors_with_car") != 1) return;
    for (int i = 0; i < 4; ++i) PrefsPassThrough::setInt("color_" + std::to_string(i) + "_unlocked_" + name, 1);
    km::Prefs::Save();
}
