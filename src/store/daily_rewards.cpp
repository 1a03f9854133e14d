/*
 * Runs the daily prize screen: decides whether a prize waits, pays it and draws the grid of days.
 * Available is the one test behind the claim, the button and the shared isRewardAvailable flag,
 * and it rests on two stored settings, the days claimed and the date of the last claim. Build
 * creates the tiles once, and Refresh repaints them from those settings whenever something
 * changes. Update picks up requests to open the screen and notices when a new day begins.
 */
#include "store/daily_rewards.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/selectable.hpp"
#include "sound/interface_sounds.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "interface/layout_kit.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(DailyRewardsInterface) {
    t.Field("canvas", &DailyRewardsInterface::canvas);
    t.Method("Claim", &DailyRewardsInterface::Claim);
    t.Method("Close", &DailyRewardsInterface::Close);
    t.Method("Show", &DailyRewardsInterface::Show);
}

int DailyRewardsInterface::PrizeFor(int day) {
    // A week's rising prizes, the seventh day the largest, each week a little more.
    static const int week[] = {100, 150, 200, 250, 300, 400, 750};
    if (day < 1 || day > kDays) return 0;
    // Day 7 gives 750. Day 8 starts the second week with 100 + 50 = 150, and day 30 gives 150 + 50
    // * 4 = 350.
    return week[(day - 1) % 7] + 50 * ((day - 1) / 7);
}

std::string DailyRewardsInterface::DayText(const DateTime& t) {
    char buf[16];
    // The zero padding matters because Available compares these texts: "2024-03-07" sorts before
    // "2024-03-10", while an unpadded 7 would sort after 10.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year(), t.Month(), t.Day());
    return buf;
}

bool DailyRewardsInterface::Available(const DateTime& today) {
    // After the last day there is nothing left to wait for, whatever the date.
    if (currentDay.get() >= kDays) return false;
    const std::string last = lastClaimDay.get();
    // The same fixed-width form compares by its text; a day ahead of today waits.
    return last.empty() || last < DayText(today);
}

void DailyRewardsInterface::Awake() {
    if (!instance) instance = this;
    // The tiles must exist before Refresh, which paints what it finds in dayTiles_.
    Build();
    VGC::isRewardAvailable = Available(VrelAdHelper::ClockNow());
    Refresh();
    // The status line holds text already looked up in one language, so it has to be written again
    // when the language changes.
    km::Localization::languageChanged.Add(this, [this](const km::LanguageChange&) { Refresh(); });
}

void DailyRewardsInterface::OnDestroy() {
    if (instance.get() == this) instance.reset();
    // Update no longer runs to correct the flag, so it is cleared here.
    VGC::DailyRewardOpen = false;
}

void DailyRewardsInterface::Update() {
    if (VGC::ShowingDailyRewardsFromFreeGift) {
        // An opener asked for the screen: show it once (its Close can then hide it).
        VGC::ShowingDailyRewardsFromFreeGift = false;
        Show();
    }
    VGC::DailyRewardOpen = canvas && canvas->activeSelf();
    const bool ready = Available(VrelAdHelper::ClockNow());
    // The repaint is done only when the answer changes, not in every frame.
    if (ready != VGC::isRewardAvailable) {   // a new day began (or the clock moved back)
        VGC::isRewardAvailable = ready;
        Refresh();
    }
}

void DailyRewardsInterface::Show() {
    if (auto* c = canvas.get()) c->SetActive(true);
    // Set at once, so that other code does not have to wait for the next Update to see the screen
    // as open.
    VGC::DailyRewardOpen = true;
    Refresh();
    if (auto* es = km::EventSystem::current(); es && claimButton_) es->SetSelectedGameObject(claimButton_.get());
}

void DailyRewardsInterface::Close() {
    if (auto* c = canvas.get()) c->SetActive(false);
    VGC::DailyRewardOpen = false;
    VGC::isRewardedScreenOpen = false;
}

// Pays one day's prize. With 6 days claimed, day becomes 7, 750 coins are paid and 7 is stored.
void DailyRewardsInterface::Claim() {
    // One reading of the clock serves both the test and the stored date, so midnight passing in
    // between cannot make them differ.
    const DateTime now = VrelAdHelper::ClockNow();
    if (!Available(now)) return;
    const int day = currentDay.get() + 1;
    const int coins = PrizeFor(day);
    // The day and date are recorded before the coins are paid, so from here on Available refuses a
    // second claim for the same date. They stay recorded even if the balance update reports a
    // failure.
    currentDay = day;
    lastClaimDay = DayText(now);
    if (!ScoreManager::UpdateCoinBalance(coins)) km::Log::Warning("daily rewards: the balance was not saved; it is kept for the next save");
    km::Prefs::Save();
    // Matches what Available now returns, so the next Update sees no change and does not repaint
    // again.
    VGC::isRewardAvailable = false;
    Refresh();
    interimScreenCameraEvent.Raise();
}

void DailyRewardsInterface::Build() {
    using namespace layout;
    km::Object* root = gameObject();
    // Advancing the shared counter gives this canvas a higher layer than the one last handed out.
    MakeCanvas(root, ++VGC::LAYER);
    // The shown part lives below the component's object, which keeps running while it is hidden.
    namespace pal = look::palette;
    const float wide = look::space::wideEdge;   // the backdrop reaches past wide screens' side insets
    km::Object* overlay = Panel(root, "Overlay", {{0, 0}, {1, 1}, {-wide, 0}, {wide, 0}}, Hex(pal::dim, look::popup::dimAlpha));
    // A canvas assigned beforehand is kept; otherwise the overlay is what Show and Close switch.
    if (!canvas) canvas = overlay;
    Shadow(overlay, At({0.5f, 0.5f}, {1080, 620}, {0, -8}));
    km::Object* w = Rounded(overlay, "Window", At({0.5f, 0.5f}, {1040, 580}), Hex(pal::panel), look::Corner::Large);
    InterfaceSounds::MarkWindows(w);   // its open and close sounds
    Icon(w, "Gift", At({0.5f, 1.f}, {64, 64}, {-230, -46}), "ui/icons/gift_orange.png");
    Label(w, "Title", At({0.5f, 1.f}, {700, 60}, {30, -46}), "DailyReward.Title", look::type::heading, Hex(pal::text), true);
    km::Object* grid = Rounded(w, "Days", At({0.5f, 0.5f}, {990, 334}, {0, 12}), Hex(pal::sunken), look::Corner::Medium);
    dayTiles_.clear();
    for (int i = 0; i < kDays; ++i) {
        const int col = i % 10, row = i / 10;
        // Offsets point to tile centres: a margin of 12 plus half the size, then steps of 97 and
        // 105. Day 13 (i = 12) is in column 2, row 1, at x = 250 and y = -166. Refresh finds the
        // children by name, so names changed here must change there.
        km::Object* tile = Rounded(grid, "Day" + std::to_string(i + 1),
                                   At({0.f, 1.f}, {88, 98}, {12 + 44 + col * 97.f, -12 - 49 - row * 105.f}), Hex(pal::card),
                                   look::Corner::Small);
        Label(tile, "Number", At({0.5f, 1.f}, {80, 26}, {0, -18}), "", look::type::caption, Hex(pal::textMuted), true)
            ->SetText(std::to_string(i + 1));
        Icon(tile, "Coin", At({0.5f, 0.5f}, {30, 30}, {0, 2}), look::icon::coin);
        Label(tile, "Coins", At({0.5f, 0.f}, {84, 28}, {0, 18}), "", look::type::caption, Hex(pal::coin), true)
            ->SetText(std::to_string(PrizeFor(i + 1)));
        Icon(tile, "Claimed", At({0.5f, 0.5f}, {40, 40}, {0, 2}), look::icon::check, Hex(pal::text))->gameObject()->SetActive(false);
        // The index in this list is the day minus one, which Refresh compares with the number of
        // days claimed.
        dayTiles_.emplace_back(tile);
    }
    status_ = Label(w, "Status", At({0.5f, 0.f}, {900, 36}, {0, 124}), "", look::type::body, Hex(pal::textMuted));
    km::Button* claim = Button(w, "ClaimButton", At({0.5f, 0.f}, {260, 64}, {-150, 58}), "DailyReward.Claim", look::ButtonKind::Primary,
                               [this] { Claim(); }, this);
    claimButton_ = claim->gameObject();
    Button(w, "CloseButton", At({0.5f, 0.f}, {220, 64}, {150, 58}), "DailyReward.Close", look::ButtonKind::Secondary,
           [this] { Close(); }, this);
}

void DailyRewardsInterface::Refresh() {
    // With 3 days claimed, tiles 0 to 2 are done and tile 3, day 4, is today's, but only while a
    // prize is ready. After a claim the next tile stays plain until the date changes.
    const int claimed = currentDay.get();
    const bool ready = Available(VrelAdHelper::ClockNow());
    for (int i = 0; i < int(dayTiles_.size()); ++i) {
        km::Object* tile = dayTiles_[i].get();
        auto* img = tile ? tile->GetComponent<km::Image>() : nullptr;
        if (!img) continue;
        // Claimed days wear a tick in the green, today's prize the amber with dark figures.
        const bool done = i < claimed, today = i == claimed && ready;
        img->color = look::Colour(done ? look::palette::go : today ? look::palette::accent : look::palette::card);
        auto colour = [&](const char* child, unsigned rgb) {
            if (km::Transform* t = tile->transform().Find(child))
                if (auto* text = t->gameObject()->GetComponent<km::UiText>()) text->color = look::Colour(rgb);
        };
        colour("Number", today ? look::palette::textDark : done ? look::palette::text : look::palette::textMuted);
        colour("Coins", today ? look::palette::textDark : look::palette::coin);
        for (const char* child : {"Coin", "Coins"})
            if (km::Transform* t = tile->transform().Find(child)) t->gameObject()->SetActive(!done);
        if (km::Transform* t = tile->transform().Find("Claimed")) t->gameObject()->SetActive(done);
    }
    // This only shows the state; Claim makes its own test as well.
    if (auto* b = claimButton_ ? claimButton_->GetComponent<km::Button>() : nullptr) b->SetInteractable(ready);
    if (auto* s = status_.get()) {
        // Tested first, because ready is also false after the last day and the text would
        // otherwise promise a prize for tomorrow.
        if (claimed >= kDays) s->SetText(km::Localization::Get("DailyReward.AllClaimed"));
        else if (ready) s->SetText(km::Localization::GetFormat("DailyReward.Today", {PrizeFor(claimed + 1)}));
        else s->SetText(km::Localization::Get("DailyReward.Tomorrow"));
    }
}
