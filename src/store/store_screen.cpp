/*
 * Puts the store screen together from layout-kit widgets and runs it while its scene is open.
 * Build makes the widgets once and keeps references to the ones that change later; OnEnable,
 * Update and UpdateCountdown then refresh them from the coin balance, the video cooldown and the
 * unlock flag. Button presses go to small handlers that log an event, load a scene or ask
 * VrelAdHelper for a video. Much of the state is shared through VGC statics and the static source
 * and instance, so OnEnable and OnDisable work as a pair. The coin count-up runs outside the
 * component and finds the store again through instance.
 */
#include "store/store_screen.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_components.hpp"
#include "state/game_session.hpp"
#include "state/settings_links.hpp"
#include "state/date_master.hpp"
#include "state/prefs_broker.hpp"
#include "state/score_manager.hpp"
#include "state/setting.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"
#include "interface/layout_kit.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

// Binds handlers to string names as well as to the lambdas in Build, so a handler can be reached
// without its button. AddCoins repeats the developer check for that reason.
KM_COMPONENT(Store) {
    t.Method("WatchRewardedVideo", &Store::WatchRewardedVideo);
    t.Method("BackButton", &Store::BackButton);
    t.Method("GarageBtn", &Store::GarageBtn);
    t.Method("SettingsBtn", &Store::SettingsBtn);
    t.Method("OpenDeals", &Store::OpenDeals);
    t.Method("DailyRewardButton", &Store::DailyRewardButton);
    t.Method("UpdateCoinBalance", &Store::UpdateCoinBalance);
    t.Method("AddCoins", &Store::AddCoins);
    t.Method("WatchVideoBtn", &Store::WatchVideoBtn);
}

namespace {
// Latch for the first-opening event: Start sends ftue_open_store while this reads false and sets
// it just before sending.
const Setting<bool> kFtueOpenStore{.key = "ftue_open_store_sent"};

// The cast matters because std::tolower is undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Text of nothing but blanks, or no text, gives an empty string; checking a is enough because both
// searches fail together. For " freeCoin\t", a is 1 and b is 8, so 8 characters are kept.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
// Without an active scene the name is empty, which StoreSource matches to nothing and BackButton
// treats as a scene that shows the banner.
std::string ActiveName() {
    km::Scene* s = km::SceneManager::GetActiveScene();
    return s ? s->name() : std::string();
}
std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
}  // namespace

void Store::Awake() { Build(); }

// Fills the references that the other methods use, and built_ keeps a second call from creating
// the widgets twice. The order counts in places: the pager needs the finished arrows and dots, and
// the blip needs the garage button.
void Store::Build() {
    if (built_) return;
    built_ = true;
    using namespace layout;
    km::Object* root = gameObject();
    namespace pal = look::palette;
    // LAYER + 1 is the value OnEnable arrives at when it raises LAYER by one and writes it to the
    // canvas. With LAYER at 3, both give 4.
    km::Object* header = ScreenFrame(root, "Store.Title", pal::info, VGC::LAYER + 1);
    myCanvas = root->GetComponent<km::Canvas>();
    km::Button* back = Button(header, "BackButton", At({0.f, 0.5f}, {170, 60}, {look::space::edge + 85, 0}), "Store.Back",
                              look::ButtonKind::Secondary, [this] { BackButton(); }, this);
    AddIcon(back, look::icon::back);
    totalCoinsText = CoinBox(header, At({1.f, 0.5f}, {240, 60}, {-look::space::edge - 120, 0}));

    // Two pages in a snap scroller: the free coins, then the daily reward and the deals.
    km::Object* panels = Panel(root, "Panels", {{0, 0}, {1, 1}, {120, 150}, {-120, -130}}, Hex(0x000000, 0.f));
    km::Object* viewport = Panel(panels, "Viewport", Fill(), Hex(0x000000, 0.004f));
    viewport->AddComponent<km::RectMask2D>();
    // The strip spans -520 to 520 about the centre, 1040 units, which equals the width of one page
    // below. Change the two together.
    km::Object* pages = Panel(viewport, "Pages", {{0.5f, 0}, {0.5f, 1}, {-520, 0}, {520, 0}}, Hex(0x000000, 0.f));
    auto page = [&](const char* name) {
        km::Object* p = Panel(pages, name, At({0.5f, 0.5f}, {1040, 440}), Hex(0x000000, 0.f));
        // The page's own image would otherwise take pointer hits although it is fully transparent.
        p->GetComponent<km::Image>()->raycastTarget = false;
        return p;
    };
    km::Object* first = page("FreeCoinsPage");
    km::Object* second = page("GiftsPage");
    // Unrestricted movement without inertia means the scroller neither springs the strip back nor
    // lets it glide on after a drag, so its own motion does not compete with the snapping.
    if (auto* scroll = panels->AddComponent<km::ScrollRect>()) {
        scroll->content = pages->GetComponent<km::RectTransform>();
        scroll->viewport = viewport->GetComponent<km::RectTransform>();
        scroll->horizontal = true;
        scroll->vertical = false;
        scroll->movementType = km::ScrollRect::MovementType::Unrestricted;
        scroll->inertia = false;
    }
    // A card: the rounded face, a sheen over its top and the picture that says what it gives.
    auto card = [&](km::Object* parent, const char* name, Rect r, unsigned tone) {
        return Card(parent, name, r, look::Colour(tone), 0.45f);
    };
    km::Object* free = card(first, "FreeCoinsPanel", At({0.5f, 0.5f}, {620, 400}), pal::go);
    Label(free, "Title", At({0.5f, 1.f}, {560, 60}, {0, -48}), "Store.FreeCoins.Title", look::type::title - 4,
          Hex(pal::text), true);
    Icon(free, "Coin", At({0.5f, 0.62f}, {190, 130}), look::icon::prizeCoins);
    // The line holds a number, so it is formatted here instead of being looked up by key alone. It
    // is set once, with the reward amount as it stands when the screen is built.
    Label(free, "Line", At({0.5f, 0.34f}, {560, 44}), "", look::type::body + 2, Hex(pal::textMuted))
        ->SetText(km::Localization::GetFormat("Store.FreeCoins.Line", {VGC::RewardVideo_Store_Coins.get()}));
    watchVideoBtn = Button(free, "WatchVideoButton", At({0.5f, 0.f}, {420, 70}, {0, 64}), "", look::ButtonKind::Primary,
                           [this] { WatchRewardedVideo(); }, this);
    // The caption is a label of its own because UpdateCountdown rewrites it, and its left inset of
    // 72 keeps the text clear of the video icon.
    videoBtnText = Label(watchVideoBtn->gameObject(), "Label", {{0, 0}, {1, 1}, {72, 0}, {-look::space::l, 0}}, "",
                         look::type::subheading, Hex(pal::textDark), true);
    Icon(watchVideoBtn->gameObject(), "Icon", {{0, 0.5f}, {0, 0.5f}, {look::space::xl, -20}, {look::space::xl + 40, 20}},
         look::icon::video, Hex(pal::textDark));
    // OrderPanels hides each registered panel and shows those whose name is in the saved order, so
    // this name has to match an entry there, apart from case and outer blanks. The gift cards are
    // not registered and stay as built.
    _StoreNameTransforms.push_back({"freeCoin", free});

    // Each row describes one card, and the member pointer lets a single loop wire different
    // handlers. The x values 0.25 and 0.75 centre the cards in the left and right halves of the
    // page.
    const struct {
        const char* name;
        const char* title;
        const char* line;
        const char* action;
        void (Store::*fn)();
        float x;
        unsigned tone;
        const char* picture;
    } gifts[] = {{"DailyRewardPanel", "Store.DailyReward", "Store.Page.DailyReward.Line", "Store.Page.Open", &Store::DailyRewardButton,
                  0.25f, pal::ember, "ui/icons/gift_orange.png"},
                 {"DealsPanel", "Store.Deals", "Store.Page.Deals.Line", "Store.Page.Open", &Store::OpenDeals, 0.75f, pal::violet,
                  look::icon::garage}};
    for (auto& g : gifts) {
        km::Object* c = card(second, g.name, At({g.x, 0.5f}, {460, 400}), g.tone);
        Label(c, "Title", At({0.5f, 1.f}, {420, 60}, {0, -48}), g.title, look::type::heading + 4, Hex(pal::text), true);
        Icon(c, "Picture", At({0.5f, 0.64f}, {120, 110}), g.picture);
        Label(c, "Line", At({0.5f, 0.34f}, {420, 70}), g.line, look::type::body, Hex(pal::textMuted));
        // Copied so that the click lambda holds the pointer itself. The table and g are gone once
        // Build returns, long before a click.
        auto fn = g.fn;
        Button(c, "OpenButton", At({0.5f, 0.f}, {300, 66}, {0, 62}), g.action, look::ButtonKind::Primary,
               [this, fn] { (this->*fn)(); }, this);
    }

    // The scroller binds the arrows' clicks itself.
    km::Button* prevButton = Button(root, "PrevPage", At({0.f, 0.5f}, {64, 120}, {look::space::edge + 40, 10}), "",
                                    look::ButtonKind::Info, [] {}, this);
    km::Button* nextButton = Button(root, "NextPage", At({1.f, 0.5f}, {64, 120}, {-look::space::edge - 40, 10}), "",
                                    look::ButtonKind::Info, [] {}, this);
    // The chevrons turn round in right-to-left languages, where the pages run the other way.
    Icon(prevButton->gameObject(), "Label", At({0.5f, 0.5f}, {36, 36}), look::icon::chevronLeft)->mirrorPictureForRightToLeft = true;
    Icon(nextButton->gameObject(), "Label", At({0.5f, 0.5f}, {36, 36}), look::icon::chevronRight)->mirrorPictureForRightToLeft = true;
    km::Object* prev = prevButton->gameObject();
    km::Object* next = nextButton->gameObject();
    for (auto [arrow, word] : {std::pair{prev, "previous_page"}, std::pair{next, "next_page"}})
        if (auto* tap = arrow->AddComponent<AnalyticsEventForButton>()) {
            tap->source = int(VGC::SourceForScreenButtonTap::store_screen);
            tap->button_name = word;
        }
    km::Object* dots = Panel(root, "PageDots", At({0.5f, 0.f}, {60, 20}, {0, 138}), Hex(0x000000, 0.f));
    for (int i = 0; i < 2; ++i) {
        // The anchors put the dots at 12 and 48 of the panel's 60 units, so their centres are 36
        // apart.
        km::Object* dot = Panel(dots, "Dot" + std::to_string(i + 1), At({i == 0 ? 0.2f : 0.8f, 0.5f}, {16, 16}), km::Color::White());
        dot->GetComponent<km::Image>()->sprite = look::icon::dot;
    }
    // Hands over the scroller, both arrows and the dots, so it has to follow their creation. The
    // arrows were given empty click handlers above.
    StoreLinks::Tell(StoreLinks::pager, &StorePager::MakePager, panels, prev, next, dots);

    Panel(root, "BottomBar", {{0, 0}, {1, 0}, {0, 0}, {0, 120}}, Hex(pal::panel));
    // Covers the same area as the painted bar but is transparent and ignores the pointer; it
    // serves as the parent of the buttons.
    km::Object* bar = Panel(root, "Bottom", {{0, 0}, {1, 0}, {0, 0}, {0, 120}}, Hex(0x000000, 0.f));
    bar->GetComponent<km::Image>()->raycastTarget = false;
    const struct {
        const char* name;
        const char* key;
        void (Store::*fn)();
        float x;
        const char* icon;
    } buttons[] = {{"GarageButton", "Store.Garage", &Store::GarageBtn, 0.2f, look::icon::garage},
                   {"SettingsButton", "Store.Settings", &Store::SettingsBtn, 0.4f, look::icon::gear},
                   {"DealsButton", "Store.Deals", &Store::OpenDeals, 0.6f, look::icon::store},
                   {"DailyRewardButton", "Store.DailyReward", &Store::DailyRewardButton, 0.8f, "ui/icons/gift_orange.png"}};
    for (auto& b : buttons) {
        auto fn = b.fn;
        km::Button* btn = Button(bar, b.name, At({b.x, 0.5f}, {236, 64}), b.key, look::ButtonKind::Secondary,
                                 [this, fn] { (this->*fn)(); }, this);
        AddIcon(btn, b.icon);
    }
    // Finds the button by the name given in the table above and uses the result at once, so the
    // name there and here must stay equal and the loop must have run first.
    km::Object* blip = Rounded(bar->transform().Find("GarageButton")->gameObject(), "CarUnlockBlip",
                               At({1.f, 1.f}, {70, 30}, {-20, -4}), Hex(pal::danger), look::Corner::Small);
    Label(blip, "Text", Fill(), "Store.New", look::type::small, Hex(pal::text), true);
    CarUnlockBlip = blip;
    // Hidden until Update copies the unlock flag to it.
    blip->SetActive(false);
    // The debug coin handler is a developer's tool only.
    if (km::App::options().developer)
        Button(root, "AddCoinsButton", At({1.f, 0.f}, {180, 44}, {-110, 150}), "", Hex(0x7F1D1D), [this] { AddCoins(); }, this);
    FitScreenShape(root);
}

// Enables the video button when online and then lets UpdateCountdown have the last word. With 90
// seconds of cooldown left, the button is switched on and straight off again, and the caption ends
// in 01:30. Offline, countdownOn_ stays false, so the caption is set once here and Update leaves
// it alone.
void Store::OnEnable() {
    VGC::isStoreLoaded = true;
    ++VGC::LAYER;
    if (auto* c = myCanvas.get()) c->sortingOrder = VGC::LAYER;
    UpdateCoinBalance();
    countdownOn_ = false;
    if (VGC::IsInternetAvailable()) {
        if (auto* b = watchVideoBtn.get()) b->interactable = true;
        // OnDisable sends the opposite value, giving the car camera back when the store goes away.
        StoreLinks::Tell(StoreLinks::interim, &RewardedInterim::SetCarCamera, false);
        countdownOn_ = true;
        StoreAnalytics::LogEvent("open_store", {{"source", StoreSource()}});
    }
    UpdateCountdown();
}

void Store::Start() {
    if (!kFtueOpenStore.get()) {
        kFtueOpenStore = true;
        StoreAnalytics::LogEvent("ftue_open_store", {{"shown", "shown"}});
    }
    // UpdateCoins looks the store up through this reference at each step, so it has to be set
    // before a count-up can show.
    instance = this;
    VrelAdHelper::ToggleBanner(false, "store");
    OrderPanels();
    if (auto* es = km::EventSystem::current())
        es->SetSelectedGameObject(watchVideoBtn ? watchVideoBtn->gameObject() : nullptr);
}

// Hides all registered panels, then shows the listed ones in list order. k advances on a match
// alone, so unknown entries leave no gap: for "x" followed by " FreeCoin ", the first matches
// nothing and the second still gets sibling index 0.
void Store::OrderPanels() {
    for (auto& p : _StoreNameTransforms)
        if (auto* o = p.storePanel.get()) o->SetActive(false);
    int k = 0;
    for (const std::string& entry : VGC::SavedStoreOrderOrBuiltIn()) {
        std::string want = Lower(Trim(entry));
        for (auto& p : _StoreNameTransforms) {
            km::Object* o = p.storePanel.get();
            if (!o || Lower(Trim(p.name)) != want) continue;
            o->SetActive(true);
            o->transform().SetSiblingIndex(k++);
            break;
        }
    }
}

void Store::Update() {
    if (auto* blip = CarUnlockBlip.get()) blip->SetActive(VGC::CarUnlockBlip.get());
    // Repeated each frame and not just in Start, so that a banner asked for elsewhere does not
    // stay up over the store.
    VrelAdHelper::ToggleBanner(false, "store");
    if (countdownOn_) UpdateCountdown();
}

std::string Store::CountdownCaption(double remaining) {
    // The caption shows only while the video is locked, so it never reads 00:00: the seconds
    // left are rounded up.
    auto whole = std::max<int64_t>(1, int64_t(std::ceil(remaining)));
    // Whole hours drop out through the modulo: 3700 seconds are 61 minutes 40 seconds and read
    // 01:40. A remainder of 89.2 is rounded up to 90 and reads 01:30, and zero or less reads
    // 00:01.
    int m = int((whole / 60) % 60), s = int(whole % 60);
    return km::Localization::Get("FreeGift.CollectIn.Text") + " " + TwoDigits(m) + ":" + TwoDigits(s);
}

// Sets caption and button from the cooldown alone. The button is written just when its state
// differs, so the per-frame calls from Update leave it untouched between changes.
void Store::UpdateCountdown() {
    auto* text = videoBtnText.get();
    auto* b = watchVideoBtn.get();
    if (VrelAdHelper::IsStoreVideoTimeElpased()) {
        if (text) text->SetText(km::Localization::Get("Store.CollectFreeCoins.Text"));
        if (b && !b->interactable) b->interactable = true;
    } else {
        // Measured against ClockNow, the helper's own clock, so the caption does not depend on
        // frame time and is right again after a pause.
        double remaining = DateTime(VrelAdHelper::nextVideoTapTime).SecondsSince(VrelAdHelper::ClockNow());
        if (text) text->SetText(CountdownCaption(remaining));
        if (b && b->interactable) b->interactable = false;
    }
}

void Store::OnDisable() {
    // Static, so it would outlive this opening and label the next one. Once empty, StoreSource
    // falls back to the scene name.
    source.clear();
    VGC::isStoreLoaded = false;
    StoreLinks::Tell(StoreLinks::interim, &RewardedInterim::SetCarCamera, true);
    StoreLinks::Tell(StoreLinks::levelEnd, &RewardedLevelEnd::UpdateCoinsFromStore);
    StoreLinks::Tell(StoreLinks::interim, &RewardedInterim::UpdateLocalisedTexts);
}

// A source set by the opener wins; otherwise the active scene's name decides, the first matching
// fragment being taken. "ChapterSelect" is lowered to "chapterselect" and gives "home_screen". An
// unknown scene gives an empty string, which open_store logs as it is.
std::string Store::StoreSource() {
    if (!source.empty()) return source;
    std::string n = Lower(ActiveName());
    if (n.find("levelselect") != std::string::npos) return "level_select";
    if (n.find("chapterselect") != std::string::npos) return "home_screen";
    if (n.find("interim") != std::string::npos) return "interim_screen";
    if (n.find("gameover") != std::string::npos) return "end_screen";
    if (n.find("garage") != std::string::npos) return "garage";
    if (n.find("rewards") != std::string::npos) return "free_gift";
    return {};
}

// Checks run from cheapest to last: a running cooldown returns silently, while no connection and
// no video each show a popup and log two events. Past those checks the request is marked as the
// store's before the video is shown, so that its outcome can be credited to the store. The
// cooldown time is read but not moved here.
void Store::WatchRewardedVideo() {
    if (!VrelAdHelper::IsStoreVideoTimeElpased()) return;
    StoreAnalytics::Pairs base{{"content_name", StoreAnalytics::ChapterWord()}, {"level", VGC::lastPlayedLevel.get()}};
    // Works on a copy of base, so each event gets the common pairs plus its own.
    auto with = [&](std::initializer_list<std::pair<std::string, std::string>> more) {
        auto p = base;
        p.insert(p.end(), more);
        return p;
    };
    if (!VGC::IsInternetAvailable()) {
        StoreAnalytics::LogEvent("watch_rewarded_video", with({{"popup", "no_internet"}, {"type", "free_coins_store_video"}}));
        StoreAnalytics::LogEvent("store_free_coins", with({{"popup", "no_internet"}}));
        VGC::ShowNoInternetPopup();
        return;
    }
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        VGC::ShowNoVideoPopup();
        StoreAnalytics::LogEvent("store_free_coins", with({{"popup", "no_ads"}}));
        StoreAnalytics::LogEvent("watch_rewarded_video", with({{"popup", "no_ads"}, {"type", "free_coins_store_video"}}));
        return;
    }
    // The store asks with its own flag, set here for this one request.
    GameSession::Current().WatchFor(WatchVideoFor::RewardFromStore);
    VrelAdHelper::ShowRewardedVideo("free_coins_store_video");
    PrefsPassThrough::setInt("VideoStore", 1);
    km::Prefs::Save();
}

void Store::WatchVideoBtn() { VrelAdHelper::ShowRewardedVideo("Collect_Now"); }

void Store::BackButton() {
    if (VGC::isStoreLoaded) {
        // Read before the unload, and compared with exact case, unlike in StoreSource. The banner
        // returns except over these scenes: "Garage" asks for it off, "ChapterSelect" for it on.
        std::string active = ActiveName();
        VrelAdHelper::ToggleBanner(!(active == "Garage" || active == "roadsigns" || active == "roadsigns_dusk"), "store");
        VGC::isStoreLoaded = false;
        km::SceneManager::UnloadScene("Store");
    } else {
        // Reached when the store is not marked as loaded over another scene; there is then nothing
        // to fall back to, so the chapter screen is loaded instead.
        VGC::gameState = VGC::GameStates::LEVEL_SELECT_LICENSE_TEST;
        km::SceneManager::LoadScene("ChapterSelect");
    }
}

// The event is logged before LoadScene replaces the current scenes. Without a DateMaster the days
// since install are reported as 1.
void Store::GarageBtn() {
    StoreAnalytics::LogEvent("garage", {{"chapter_name", StoreAnalytics::ChapterWord()},
                                        {"current_level_played", StoreAnalytics::LevelText()},
                                        {"source", "store"},
                                        {"session", std::to_string(VGC::SessionCounter.get())},
                                        {"days_since_install",
                                         std::to_string(int(DateMaster::instance ? DateMaster::instance->returnDays() : 1))},
                                        {"gameplays", std::to_string(VGC::GamePlayCounter.get())}});
    km::SceneManager::LoadScene("Garage");
}

void Store::SettingsBtn() {
    StoreAnalytics::LogEvent("screen_button_tap", {{"source", "store"}, {"button_name", "settings"}});
    // Told before the load, so the settings screen can know its opener when it starts. The load is
    // additive, which keeps the store underneath.
    SettingsLinks::OpeningFrom("Store");
    km::SceneManager::LoadScene("Settings", km::LoadMode::Additive);
}

void Store::OpenDeals() { km::SceneManager::LoadScene("Deals", km::LoadMode::Additive); }

void Store::DailyRewardButton() {
    VrelAdHelper::ToggleBanner(false, "store");
    // Both flags are set before the load, so the daily reward scene finds them in place; the name
    // check then keeps a second tap from stacking another copy.
    VGC::isRewardedScreenOpen = true;
    VGC::ShowingDailyRewardsFromFreeGift = true;
    if (!km::SceneManager::GetSceneByName("DailyReward")) km::SceneManager::LoadScene("DailyReward", km::LoadMode::Additive);
}

void Store::UpdateCoinBalance() {
    if (auto* t = totalCoinsText.get()) t->SetText(std::to_string(ScoreManager::GetCoinBalance()));
}

void Store::AddCoins() {
    if (!km::App::options().developer) return;
    // Through the wallet, so the balance events and the save happen as for any coins.
    ScoreManager::UpdateCoinBalance(10000);
    UpdateCoinBalance();
}

void Store::UpdateCoins(int coinsToAdd) {
    // Started on the helper's object so the count-up survives the store being closed. The lambda
    // captures nothing and takes coins as a parameter, because a coroutine copies its parameters
    // into its frame while captures would die with the temporary lambda.
    VrelAdHelper::Instance().StartRoutine([](int coins) -> km::Routine {
        // The reward is already in the balance, so counting starts below it. With 500 coins after
        // a reward of 100, it runs from 400 in steps of 5, 20 steps or about 2 seconds. Rewards
        // under 40 move one coin at a time.
        int target = ScoreManager::GetCoinBalance();
        int shown = target - std::clamp(coins, 0, target);   // a refused or saturated credit counts up less
        int step = std::max(1, coins / 20);
        while (shown < target) {
            shown += step;
            if (Store* s = instance.get())
                if (auto* t = s->totalCoinsText.get()) t->SetText(std::to_string(shown));
            co_await km::WaitRealSeconds{0.1f};
        }
        // Steps may pass the target: 70 coins give a step of 3, so 430 climbs to 502 before this
        // puts back 500.
        if (Store* s = instance.get()) s->UpdateCoinBalance();
    }(coinsToAdd));
}
