/*
 * Runs the gift screen from box choice to payout, and the button that opens it. RewardButton polls
 * the shared RewardSystem clock, notes which screen it was tapped on and loads the "Rewards"
 * scene, where RewardInterface builds its controls and waits for that clock to be initialised.
 * ShowRewardScreen is the hub: it reshuffles boxes and prizes, then shows either open boxes or the
 * countdown. A box click goes through RewardBoxOpened, which pays the prize, restarts the clock
 * and shows the won panel; closing that panel leads back to ShowRewardScreen.
 * ShowRewardScreen(true) and GiveDoubleCoins apply the outcome of a watched video, while WatchFor
 * merely starts one.
 */
#include "store/reward_interface.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "sound/interface_sounds.hpp"
#include "state/game_session.hpp"
#include "state/score_manager.hpp"
#include "state/setting.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/coin_widgets.hpp"
#include "store/reward_system.hpp"
#include "store/store_analytics.hpp"
#include "interface/layout_kit.hpp"
#include "store/vrel_ad_helper.hpp"
#include "engine/core/random.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(RewardBox) {
    t.Field("coins", &RewardBox::coins);
    t.Field("index", &RewardBox::index);
}
KM_COMPONENT(RewardInterface) {
    t.Method("WatchVideoToResetRewardTimer", &RewardInterface::WatchVideoToResetRewardTimer);
    t.Method("WatchVideoToDoubleCoins", &RewardInterface::WatchVideoToDoubleCoins);
    t.Method("CloseRewardInterface", &RewardInterface::CloseRewardInterface);
    t.Method("OpenStore", &RewardInterface::OpenStore);
    // Invoke and CancelInvoke use this same string for the delayed close in GiveDoubleCoins, so a
    // rename has to change all of them together.
    t.Method("CloseCoinsWonPanel", &RewardInterface::CloseCoinsWonPanel);
    t.Field("TotalRewardCoinsEarned", &RewardInterface::TotalRewardCoinsEarned);
}
KM_COMPONENT(RewardButton) {
    t.Field("_image", &RewardButton::_image);
    t.Field("_button", &RewardButton::_button);
    t.Field("blip", &RewardButton::blip);
    t.Field("timer", &RewardButton::timer);
    t.Field("availableImage", &RewardButton::availableImage);
    t.Method("OpenRewardScreen", &RewardButton::OpenRewardScreen);
}

namespace {
// Whether the countdown may offer a video to skip the wait. It counts as true until something is
// stored.
const Setting<bool> kUnlockableByVideo{.key = "isRewardsUnlockablebyVideo", .def = true};
// Returns the engine's shared generator by reference, so each draw advances its state; a copy
// would hand out the same numbers again.
std::mt19937& Rng() {
    std::mt19937& rng = km::Random::Engine();
    return rng;
}
// Draws from lo up to hiExclusive - 1, so (2, 5) gives 2, 3 or 4. The standard distribution
// includes both ends and is undefined when the lower bound exceeds the upper, so an empty range
// such as (3, 3) returns lo before it is reached.
int RandomRange(int lo, int hiExclusive) {
    if (hiExclusive <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hiExclusive - 1)(Rng());
}
std::string Lower(std::string s) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Puts the chapter and level in front of the event's own pairs, so the gift events share the same
// first two entries.
StoreAnalytics::Pairs GiftPairs(std::initializer_list<std::pair<std::string, std::string>> more) {
    StoreAnalytics::Pairs p{{"chapter_name", StoreAnalytics::ChapterWord()},
                            {"current_level_played", StoreAnalytics::LevelText()}};
    p.insert(p.end(), more);
    return p;
}
}  // namespace

// ---- box -----------------------------------------------------------------------------------

void RewardBox::Awake() {
    if (!BoxButton) BoxButton = gameObject()->GetComponent<km::Button>();
    if (auto* b = BoxButton.get())
        b->onClick.AddListener(this, [this] {
            // Coins and index are read at the click, not when the listener is added, so the values
            // dealt by each reshuffle apply without wiring the button again.
            if (auto* ri = RewardInterface::instance.get()) ri->RewardBoxOpened(coins, index);
        });
}

// ---- screen --------------------------------------------------------------------------------

bool RewardInterface::isRewardsUnlockablebyVideo() {
    // The first read stores the default, so from then on the setting exists with an explicit
    // value.
    if (!kUnlockableByVideo.exists()) kUnlockableByVideo = true;
    return kUnlockableByVideo.get();
}
void RewardInterface::setRewardsUnlockablebyVideo(bool v) { kUnlockableByVideo = v; }

// Picks how many coins one frame of the count-up adds. The range comes from the smallest and
// largest prize, in whole-number division: prizes from 100 to 50000 give lo 1 and hi 5, so a step
// of 1 to 4, while 500 to 5000 gives lo 5 and hi 0, which RandomRange turns into a fixed 5. The
// prize list must not be empty, as both iterators are dereferenced.
int RewardInterface::CoinIncrementStep() const {
    const auto& r = VGC::Rewards;
    int lo = *std::min_element(r.begin(), r.end()) / 100, hi = *std::max_element(r.begin(), r.end()) / 10000;
    // At least one coin a step, so the count-up always ends.
    return std::max(1, RandomRange(lo, hi));
}

std::string RewardInterface::Countdown(double seconds) {
    // Rounded up: a gift still locked never reads 00:00:00; only an open one does.
    int64_t s = seconds > 0 ? int64_t(std::ceil(seconds)) : 0;
    char buf[32];
    // Hours wrap at 24, so 90000 seconds, which is 25 hours, prints 01:00:00. With rounding up,
    // 0.3 seconds prints 00:00:01 and 3599.2 prints 01:00:00. Zero or negative input prints zeros.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int((s / 3600) % 24), int((s / 60) % 60), int(s % 60));
    return buf;
}

void RewardInterface::Awake() {
    instance = this;
    // Build has to run before the layer counter moves, because it passes LAYER + 1 to the frame.
    // With LAYER at 7 the frame gets 8, then the counter becomes 8 and the canvas is sorted at
    // that same 8. Build also sets myCanvas, which is used just below.
    Build();
    ++VGC::LAYER;
    if (auto* c = myCanvas.get()) c->sortingOrder = VGC::LAYER;
}

void RewardInterface::Build() {
    // A second call would add another full set of controls and five more entries to Rboxes.
    if (built_) return;
    built_ = true;
    using namespace layout;
    km::Object* root = gameObject();
    namespace pal = look::palette;
    km::Object* header = ScreenFrame(root, "FreeGift.Title", pal::violet, VGC::LAYER + 1);
    myCanvas = root->GetComponent<km::Canvas>();
    AddIcon(Button(header, "CloseButton", At({0.f, 0.5f}, {170, 60}, {look::space::edge + 85, 0}), "FreeGift.Close",
                   look::ButtonKind::Secondary, [this] { CloseRewardInterface(); }, this), look::icon::close);
    AddIcon(Button(header, "StoreButton", At({1.f, 0.5f}, {170, 60}, {-look::space::edge - 340, 0}), "FreeGift.Store",
                   look::ButtonKind::Info, [this] { OpenStore(); }, this), look::icon::store);
    TotalCoinsDisplay = CoinBox(header, At({1.f, 0.5f}, {240, 60}, {-look::space::edge - 120, 0}));

    km::Object* page = Panel(root, "RewardScreenPanel", {{0, 0}, {1, 1}, {0, 0}, {0, -96}}, Hex(0, 0));
    RewardScreenPanel = page;
    Title = Label(page, "Title", At({0.5f, 1.f}, {800, 60}, {0, -64}), "FreeGift.PickBox", look::type::title - 4, Hex(pal::star), true);
    km::Object* boxes = Panel(page, "BoxesPanel", At({0.5f, 0.58f}, {1100, 210}), Hex(0, 0));
    BoxesPanel = boxes;
    // The five anchors fall at 0.1, 0.3, 0.5, 0.7 and 0.9 of the panel's width. The buttons get no
    // click handler here because RewardBox::Awake adds it. Box i carries gift picture i, and
    // RewardBoxOpened relies on that to show the same gift on the won panel.
    for (int i = 0; i < 5; ++i) {
        // Each box is a wrapped gift on a card; the focused one wears the ring.
        auto* b = Button(boxes, "Box" + std::to_string(i + 1), At({0.1f + 0.2f * float(i), 0.5f}, {180, 190}), "",
                         Hex(pal::cardRaised), nullptr);
        Icon(b->gameObject(), "Gift", {{0, 0}, {1, 1}, {14, 14}, {-14, -14}}, look::icon::Gift(i));
        Rboxes.push_back(b->gameObject()->AddComponent<RewardBox>());
    }
    km::Object* timerPanel = Rounded(page, "TimeRemainingPanel", At({0.5f, 0.f}, {600, 140}, {0, 196}),
                                     Hex(pal::sunken, 0.92f), look::Corner::Large);
    TimeRemainingPanel = timerPanel;
    Label(timerPanel, "Caption", At({0.5f, 0.76f}, {560, 36}), "FreeGift.NextGiftIn", look::type::body, Hex(pal::textMuted));
    TimerText = Label(timerPanel, "TimerText", At({0.5f, 0.34f}, {560, 70}), "", look::type::display - 12, Hex(pal::text), true);
    CollectNowButton = Button(page, "CollectNowButton", At({0.5f, 0.f}, {520, 66}, {0, 72}), "FreeGift.ResetTimer",
                              look::ButtonKind::Primary, [this] { WatchVideoToResetRewardTimer(); }, this);
    AddIcon(CollectNowButton.get(), look::icon::video, Hex(pal::textDark));

    km::Object* won = Panel(root, "CoinsWonPanel", {{0, 0}, {1, 1}, {0, 0}, {0, -96}}, Hex(0, 0));
    CoinsWonPanel = won;
    // The opened gift with its prize spilling in front of it.
    BoxWon = Icon(won, "BoxWon", At({0.5f, 0.72f}, {170, 170}, {-70, 0}), look::icon::Gift(0));
    Icon(won, "Prize", At({0.5f, 0.66f}, {220, 180}, {80, -10}), look::icon::prizeCoins);
    CoinsWonCaptionText = Label(won, "Caption", At({0.5f, 0.45f}, {600, 44}), "FreeGift.YouWon", look::type::subheading + 2,
                                Hex(pal::textMuted));
    // The amount beside its coin, the two centred together.
    CoinsWon = Label(won, "CoinsWon", At({0.5f, 0.34f}, {260, 80}, {94, 0}), "", look::type::display, Hex(pal::coin), true);
    CoinsWon->alignment = km::TextAnchor::MiddleLeft;
    Icon(won, "Coin", At({0.5f, 0.34f}, {64, 64}, {-80, 0}), look::icon::coin);
    DoubleItButton = Button(won, "DoubleItButton", At({0.5f, 0.f}, {330, 66}, {-180, 80}), "FreeGift.DoubleIt",
                            look::ButtonKind::Primary, [this] { WatchVideoToDoubleCoins(); }, this);
    AddIcon(DoubleItButton.get(), look::icon::video, Hex(pal::textDark));
    Button(won, "CollectButton", At({0.5f, 0.f}, {330, 66}, {180, 80}), "FreeGift.Collect", look::ButtonKind::Go,
           [this] { CloseCoinsWonPanel(); }, this);
    FitScreenShape(root);
    // The won panel starts hidden; UpdateCoinsWonPanel is what shows it when there is a prize.
    won->SetActive(false);
}

void RewardInterface::OnEnable() {
    VrelAdHelper::ToggleBanner(false, "");
    // Back leaves one step at a time: from the won panel to the boxes or countdown, and from there
    // out of the screen. The press is taken only when one of the two panels was showing; otherwise
    // it is left for other listeners.
    backToken_ = km::EventSystem::backPressed.Add(this, [this] {
        if (CoinsWonPanel && CoinsWonPanel->activeInHierarchy()) ShowRewardScreen(false);
        else if (RewardScreenPanel && RewardScreenPanel->activeInHierarchy()) CloseRewardInterface();
        else return;
        km::EventSystem::TakeBackPress();
    });
}

void RewardInterface::Start() {
    if (km::Scene* s = km::SceneManager::GetSceneByName("Rewards")) km::SceneManager::SetActiveScene(s);
    RewardSystem& clock = RewardSystem::Ensure();
    if (auto* t = TotalCoinsDisplay.get()) t->SetText(std::to_string(ScoreManager::GetCoinBalance()));
    if (clock.isInitialized) {
        ShowRewardScreen(false);
    } else {
        // The screen reference is passed as a parameter because a coroutine copies its parameters
        // into its own frame, whereas lambda captures stay in the closure, a temporary here that
        // is gone before the wait ends. The reference is checked again after the wait, since the
        // screen may have been closed meanwhile.
        StartRoutine([](km::Ref<RewardInterface> self) -> km::Routine {
            km::WaitUntil ready{[] { return RewardSystem::instance && RewardSystem::instance->isInitialized; }};
            co_await ready;
            if (auto* s = self.get()) s->ShowRewardScreen(false);
        }(this));
    }
}

void RewardInterface::Update() {
    // Repeated every frame, so a banner switched on elsewhere while this screen is open is hidden
    // again.
    VrelAdHelper::ToggleBanner(false, "");
    // The countdown runs only while its panel is showing. At zero the whole screen is set up
    // again, which hides this panel once the clock reports a gift.
    if (TimeRemainingPanel && TimeRemainingPanel->activeInHierarchy() && RewardSystem::instance) {
        double r = RewardSystem::instance->GetRemainingTime();
        if (r <= 0) ShowRewardScreen(false);
        if (auto* t = TimerText.get()) t->SetText(Countdown(r));
    }
}

void RewardInterface::OnDestroy() {
    if (backToken_) km::EventSystem::backPressed.Remove(backToken_);
    // Cleared only if it still points here, so a newer screen that has already registered itself
    // keeps its place.
    if (instance.get() == this) instance.reset();
    km::Scene* active = km::SceneManager::GetActiveScene();
    std::string n = active ? active->name() : std::string();
    // The banner returns only over these two scenes; with another scene active, or none, it stays
    // as it is.
    if (n == "ChapterSelect" || n == "GameOver") VrelAdHelper::ToggleBanner(true, "");
}

// Sets the screen up from scratch for the current state of the clock. Pass true only after the
// reset video has been watched, as that grants a gift and logs the view; every other path passes
// false and just reads the state.
void RewardInterface::ShowRewardScreen(bool byvideo) {
    RewardSystem& clock = RewardSystem::Ensure();
    if (byvideo) {
        RewardSystem::setRewardAvailablebyVideo(true);
        StoreAnalytics::LogEvent("display_free_gifts", GiftPairs({{"action", "tap"},
                                                                  {"source_screen", VGC::rewardsystemClickedFrom},
                                                                  {"video_count", "1"},
                                                                  {"source_type", "resettimer_video_watched"},
                                                                  {"action", "video"}}));
        StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                          {"level", VGC::lastPlayedLevel.get()},
                                                          {"source", VGC::rewardsystemClickedFrom},
                                                          {"type", "freegift_resettimer_video"},
                                                          {"count_video", "1"},
                                                          {"action", "video"}});
    }
    // The clock is asked to check for a due gift only when no video has granted one already.
    if (!RewardSystem::isRewardAvailablebyVideo()) clock.CheckifRewardsAvailable();
    if (auto* p = RewardScreenPanel.get()) p->SetActive(false);
    if (auto* p = CoinsWonPanel.get()) p->SetActive(false);
    // GiveDoubleCoins hides this button after use, so it is brought back here for the next prize.
    if (auto* b = DoubleItButton.get()) b->gameObject()->SetActive(true);
    // This must come before RewardBoxesEnable below, because shuffling ends by disabling every
    // box.
    InitialiseRewardBoxes();
    bool byInterval = clock.isRewardAvailable();
    // A gift that the clock itself reports turns the video offer back on for the wait that
    // follows.
    if (byInterval) setRewardsUnlockablebyVideo(true);
    bool available = RewardSystem::isRewardAvailablebyVideo() || byInterval;
    if (auto* p = TimeRemainingPanel.get()) p->SetActive(!available);
    if (auto* b = CollectNowButton.get()) b->gameObject()->SetActive(!available && isRewardsUnlockablebyVideo());
    RewardBoxesEnable(available);
    if (auto* t = Title.get()) t->gameObject()->SetActive(available);
    if (auto* p = RewardScreenPanel.get()) p->SetActive(true);
    if (auto* es = km::EventSystem::current()) {
        // Focus goes to the first box when a gift is open, otherwise to the video offer if it is
        // showing, otherwise to nothing. Boxes trade places on screen but not in the list, so the
        // first box can sit in any of the five positions.
        km::Object* first = available && !Rboxes.empty() && Rboxes[0] ? Rboxes[0]->gameObject()
                            : CollectNowButton && CollectNowButton->gameObject()->activeSelf() ? CollectNowButton->gameObject()
                                                                                               : nullptr;
        es->SetSelectedGameObject(first);
    }
}

void RewardInterface::InitialiseRewardBoxes() {
    ShuffleBoxes();
    ShuffleRewards();
    // Stops at the shorter of the two lists. If there are more prizes than boxes, the shuffle
    // decides which ones are on offer this time.
    for (size_t i = 0; i < Rboxes.size() && i < VGC::Rewards.size(); ++i)
        if (auto* b = Rboxes[i].get()) b->coins = VGC::Rewards[i];
}

// Shuffles where the boxes stand while their order in Rboxes stays fixed, so index keeps matching
// the list slot that RewardBoxOpened looks up. Position i trades with a random j from i to the
// end, so with five boxes the first picks among five and the last can only pick itself, which is
// skipped.
void RewardInterface::ShuffleBoxes() {
    int n = int(Rboxes.size());
    for (int i = 0; i < n; ++i) {
        if (auto* b = Rboxes[size_t(i)].get()) b->index = i;
        int j = RandomRange(i, n);
        auto* a = Rboxes[size_t(i)].get();
        auto* c = Rboxes[size_t(j)].get();
        if (!a || !c || a == c) continue;
        auto* ra = a->gameObject()->GetComponent<km::RectTransform>();
        auto* rc = c->gameObject()->GetComponent<km::RectTransform>();
        std::swap(ra->anchorMin, rc->anchorMin);
        std::swap(ra->anchorMax, rc->anchorMax);
        std::swap(ra->anchoredPosition, rc->anchoredPosition);
    }
    // Boxes stay locked until ShowRewardScreen has decided whether a gift is available.
    RewardBoxesEnable(false);
}

// Reorders the shared prize list in place, so the new order remains after this screen closes. The
// amounts themselves do not change, which leaves the range in CoinIncrementStep the same.
void RewardInterface::ShuffleRewards() {
    int m = int(VGC::Rewards.size());
    for (int i = 0; i < m; ++i) std::swap(VGC::Rewards[size_t(i)], VGC::Rewards[size_t(RandomRange(i, m))]);
}

void RewardInterface::RewardBoxesEnable(bool enable) {
    for (auto& r : Rboxes)
        if (auto* b = r.get()) {
            if (!b->BoxButton) b->BoxButton = b->gameObject()->GetComponent<km::Button>();
            if (auto* btn = b->BoxButton.get()) btn->interactable = enable;
        }
}

// Pays out one box and uses up the gift. The earned total is cleared and the double button shown
// before UpdateCoinsWonPanel runs, because that method adds to the total and gives the button
// focus only if it is active.
void RewardInterface::RewardBoxOpened(int coins, int boxNo) {
    // A box can only be opened while a gift is there (a second tap in the same frame pays nothing).
    if (!RewardSystem::Ensure().isRewardAvailable()) return;
    if (auto* p = RewardScreenPanel.get()) p->SetActive(false);
    TotalRewardCoinsEarned = 0;
    // An index outside the list leaves the previous gift picture in place; the coins are still
    // paid.
    if (boxNo >= 0 && size_t(boxNo) < Rboxes.size() && Rboxes[size_t(boxNo)])
        if (auto* img = BoxWon.get()) img->SetSprite(look::icon::Gift(boxNo));
    // Kept so that GiveDoubleCoins can pay the same amount once more.
    _coinsWon = coins;
    if (auto* b = DoubleItButton.get()) b->gameObject()->SetActive(true);
    StoreAnalytics::LogEvent("display_free_gifts", GiftPairs({{"action", "tap"},
                                                              {"source_screen", VGC::rewardsystemClickedFrom},
                                                              {"coins_by_box", std::to_string(coins)},
                                                              {"source_type", "coins_by_box"}}));
    if (auto* t = CoinsWonCaptionText.get()) t->SetText(km::Localization::Get("FreeGift.YouWon"));
    UpdateCoinsWonPanel(coins);
    RewardSystem::instance->ResetTimer();
    // Closing the gift here is what makes the check at the top turn away a second tap.
    RewardSystem::instance->setRewardAvailable(false);
}

// Credits n coins and shows the running total for this gift. A box of 200 shows 200; doubling
// calls this again with 200 and shows 400.
void RewardInterface::UpdateCoinsWonPanel(int n) {
    // An earlier count may still be running, and two at once would both write to the same balance
    // text.
    StopRoutine(countUp_);
    // The balance is read before EarnCoins below. Read afterwards, it would already hold the prize
    // and the count would end n too high.
    countUp_ = StartRoutine(TotalCoinUpdateAnimation(ScoreManager::GetCoinBalance(), n));
    if (auto* p = CoinsWonPanel.get()) p->SetActive(true);
    if (auto* es = km::EventSystem::current())
        es->SetSelectedGameObject(DoubleItButton && DoubleItButton->gameObject()->activeSelf() ? DoubleItButton->gameObject() : nullptr);
    TotalRewardCoinsEarned += n;
    if (auto* t = CoinsWon.get()) t->SetText(std::to_string(TotalRewardCoinsEarned));
    // The whole amount is credited at once, so closing the screen in the middle of the count-up
    // costs the player nothing.
    ScoreManager::EarnCoins(n);
}

// Counts the shown balance up by one random step per frame; it only changes text and plays ticks.
// With 10 coins and steps of 4, the display goes to +4, +8 and then +10, as the last step is
// capped at the target.
km::Routine RewardInterface::TotalCoinUpdateAnimation(int before, int coins) {
    int prev = before, target = before + coins;
    while (coins > 0) {
        int step = CoinIncrementStep();
        coins -= step;
        prev = std::min(target, prev + step);
        if (auto* t = TotalCoinsDisplay.get()) t->SetText(std::to_string(prev));
        // Sounds on every third step. The counter is a member and is not reset, so the rhythm
        // carries on from one count to the next.
        if (++ticks_ % 3 == 0) InterfaceSounds::Play(InterfaceSounds::kCoinTick, 0.6f);
        co_await km::NextFrame{};
    }
    // Also covers a prize of zero or less, where the loop does not run at all.
    if (auto* t = TotalCoinsDisplay.get()) t->SetText(std::to_string(target));
}

// Shared start of both video offers. A refusal is logged under both event names with the pop-up
// that is shown, and nothing else changes. On success it only starts the video; no coins or gift
// are given here.
void RewardInterface::WatchFor(WatchVideoFor why, const char* placement, const char* sourceType) {
    auto refused = [&](const char* popup) {
        StoreAnalytics::LogEvent("display_free_gifts", GiftPairs({{"action", "tap"},
                                                                  {"source_screen", VGC::rewardsystemClickedFrom},
                                                                  {"source_type", sourceType},
                                                                  {"popup", popup}}));
        StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                          {"level", VGC::lastPlayedLevel.get()},
                                                          {"source", VGC::rewardsystemClickedFrom},
                                                          {"type", placement},
                                                          {"count_video", "1"},
                                                          {"popup", popup}});
    };
    // The connection is checked before the stock of videos, so a player who is offline is told
    // about the connection rather than about missing videos.
    if (!VGC::IsInternetAvailable()) {
        refused("no_internet");
        VGC::ShowNoInternetPopup();
        return;
    }
    if (!VrelAdHelper::IsRewardedVideoAvailable()) {
        refused("no_ads");
        VGC::ShowNoVideoPopup();
        return;
    }
    // The reason is stored before the video starts, so it is already in place when the result has
    // to be matched to an offer.
    GameSession::Current().WatchFor(why);
    VrelAdHelper::ShowRewardedVideo(placement);
}

void RewardInterface::WatchVideoToResetRewardTimer() {
    WatchFor(WatchVideoFor::RewardScreen, "freegift_resettimer_video", "resettimer_video_watched");
}

void RewardInterface::WatchVideoToDoubleCoins() {
    WatchFor(WatchVideoFor::RewardDoubleCoin, "freegift_rewards_video", "doubleit_video_watched");
}

// Pays the box's prize a second time once the video has been watched. It relies on _coinsWon from
// the last RewardBoxOpened, which it leaves unchanged.
void RewardInterface::GiveDoubleCoins() {
    StoreAnalytics::LogEvent("display_free_gifts", GiftPairs({{"action", "tap"},
                                                              {"source_screen", VGC::rewardsystemClickedFrom},
                                                              {"coins_by_doubleit", std::to_string(_coinsWon)},
                                                              {"source_type", "doubleit_video_watched"},
                                                              {"video_count", "1"}}));
    StoreAnalytics::LogEvent("watch_rewarded_video", {{"content_name", StoreAnalytics::ChapterWord()},
                                                      {"level", VGC::lastPlayedLevel.get()},
                                                      {"source", VGC::rewardsystemClickedFrom},
                                                      {"type", "freegift_rewards_video"},
                                                      {"count_video", "1"},
                                                      {"action", "video"},
                                                      {"count_coins", std::to_string(_coinsWon)}});
    if (auto* t = CoinsWonCaptionText.get()) t->SetText(km::Localization::Get("FreeGift.TotalWon.Text"));
    UpdateCoinsWonPanel(_coinsWon);
    // Hidden so that one prize is not offered for doubling again; RewardBoxOpened shows it for the
    // next one.
    if (auto* b = DoubleItButton.get()) b->gameObject()->SetActive(false);
    // Any pending close is dropped first, so the panel gets its full five seconds from now.
    CancelInvoke("CloseCoinsWonPanel");
    Invoke("CloseCoinsWonPanel", 5.f);
}

void RewardInterface::CloseCoinsWonPanel() {
    // Collecting by hand inside the five seconds would otherwise leave the delayed call waiting,
    // and it would reshuffle the screen later.
    CancelInvoke("CloseCoinsWonPanel");
    ShowRewardScreen(false);
}

void RewardInterface::CloseRewardInterface() {
    StoreAnalytics::LogEvent("display_free_gifts",
                             GiftPairs({{"action", "close"}, {"source_screen", VGC::rewardsystemClickedFrom}}));
    km::SceneManager::UnloadSceneAsync("Rewards");
}

void RewardInterface::OpenStore() { OpenStoreOverlay(); }

// ---- gift button ---------------------------------------------------------------------------

void RewardButton::Awake() {
    if (!_button) _button = gameObject()->GetComponent<km::Button>();
    if (!_image) _image = gameObject()->GetComponent<km::Image>();
    // Remembered before the first refresh can swap the picture, so the button can return to it
    // when no gift is ready.
    if (auto* img = _image.get()) originalImage = img->sprite;
    if (auto* b = _button.get()) b->onClick.AddListener(this, [this] { OpenRewardScreen(); });
}

void RewardButton::Start() { UpdateRewardButton(); }

void RewardButton::Update() {
    // Refreshes about twice a second instead of every frame. The next time starts at zero, so the
    // first Update refreshes at once.
    if (km::Time::realtimeSinceStartup() < nextRefresh_) return;
    nextRefresh_ = km::Time::realtimeSinceStartup() + 0.5;
    UpdateRewardButton();
}

void RewardButton::UpdateRewardButton() {
    RewardSystem* clock = RewardSystem::instance.get();
    // Without a clock the button keeps its present look; unlike the gift screen, it does not
    // create one.
    if (!clock) return;
    // The check comes first so that the time and availability read below reflect this moment.
    clock->CheckifRewardsAvailable();
    double r = clock->GetRemainingTime();
    if (auto* t = timer.get()) t->SetText(RewardInterface::Countdown(r));
    bool available = clock->isRewardAvailable();
    if (auto* t = timer.get())
        if (km::Transform* parent = t->transform().parent()) parent->gameObject()->SetActive(!available);
    // With no picture set for the available state, the original one stays and only the blip marks
    // the gift.
    if (auto* img = _image.get()) img->sprite = available && !availableImage.empty() ? availableImage : originalImage;
    if (auto* b = blip.get()) b->SetActive(available);
}

void RewardButton::OpenRewardScreen() {
    if (!VGC::IsInternetAvailable()) {
        VGC::ShowNoInternetPopup();
        return;
    }
    km::Scene* active = km::SceneManager::GetActiveScene();
    // Set before the events below and kept for the gift screen, whose own events report it as
    // their source. The match ignores case, so "GameOver" gives "End Screen", while
    // "ChapterSelect" or no active scene gives "level_select".
    VGC::rewardsystemClickedFrom =
        active && Lower(active->name()).find("gameover") != std::string::npos ? "End Screen" : "level_select";
    StoreAnalytics::LogEvent("screen_button_tap", {{"source", VGC::rewardsystemClickedFrom}, {"button_name", "gift"}});
    StoreAnalytics::LogEvent("display_free_gifts",
                             GiftPairs({{"action", "shown"}, {"source_screen", VGC::rewardsystemClickedFrom}}));
    // Loaded on top of the current scene, which stays in place underneath; CloseRewardInterface
    // unloads only "Rewards".
    km::SceneManager::LoadScene("Rewards", km::LoadMode::Additive);
}
