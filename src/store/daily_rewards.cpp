#include "store/daily_rewards.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/localization.hpp"
#include "platform/ui/selectable.hpp"
#include "state/interface_sounds.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_ui.hpp"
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
    return week[(day - 1) % 7] + 50 * ((day - 1) / 7);
}

std::string DailyRewardsInterface::DayText(const DateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year(), t.Month(), t.Day());
    return buf;
}

bool DailyRewardsInterface::Available(const DateTime& today) {
    if (currentDay.get() >= kDays) return false;
    const std::string last = lastClaimDay.get();
    // The same fixed-width form compares by its text; a day ahead of today waits.
    return last.empty() || last < DayText(today);
}

void DailyRewardsInterface::Awake() {
    if (!instance) instance = this;
    Build();
    VGC::isRewardAvailable = Available(VrelAdHelper::ClockNow());
    Refresh();
    km::Localization::languageChanged.Add(this, [this](const km::LanguageChange&) { Refresh(); });
}

void DailyRewardsInterface::OnDestroy() {
    if (instance.get() == this) instance.reset();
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
    if (ready != VGC::isRewardAvailable) {   // a new day began (or the clock moved back)
        VGC::isRewardAvailable = ready;
        Refresh();
    }
}

void DailyRewardsInterface::Show() {
    if (auto* c = canvas.get()) c->SetActive(true);
    VGC::DailyRewardOpen = true;
    Refresh();
    if (auto* es = km::EventSystem::current(); es && claimButton_) es->SetSelectedGameObject(claimButton_.get());
}

void DailyRewardsInterface::Close() {
    if (auto* c = canvas.get()) c->SetActive(false);
    VGC::DailyRewardOpen = false;
    VGC::isRewardedScreenOpen = false;
}

void DailyRewardsInterface::Claim() {
    const DateTime now = VrelAdHelper::ClockNow();
    if (!Available(now)) return;
    const int day = currentDay.get() + 1;
    const int coins = PrizeFor(day);
    currentDay = day;
    lastClaimDay = DayText(now);
    if (!ScoreManager::UpdateCoinBalance(coins)) km::Log::Warning("daily rewards: the balance was not saved; it is kept for the next save");
    km::Prefs::Save();
    VGC::isRewardAvailable = false;
    Refresh();
    interimScreenCameraEvent.Raise();
}

void DailyRewardsInterface::Build() {
    using namespace store_ui;
    km::Object* root = gameObject();
    MakeCanvas(root, ++VGC::LAYER);
    // The shown part lives below the component's object, which keeps running while it is hidden.
    km::Object* overlay = Panel(root, "Overlay", Fill(), Hex(0x000000, 0.7f));
    if (!canvas) canvas = overlay;
    km::Object* w = Panel(overlay, "Window", At({0.5f, 0.5f}, {1040, 560}), Hex(0x1F2937));
    InterfaceSounds::MarkWindows(w);   // its open and close sounds
    Panel(w, "Header", {{0, 1}, {1, 1}, {0, -80}, {0, 0}}, Hex(0xF59E0B));
    Label(w, "Title", At({0.5f, 1.f}, {900, 70}, {0, -40}), "DailyReward.Title", 32, Hex(0x1F2937), true);
    km::Object* grid = Panel(w, "Days", At({0.5f, 0.5f}, {980, 330}, {0, 5}), Hex(0x111827));
    dayTiles_.clear();
    for (int i = 0; i < kDays; ++i) {
        const int col = i % 10, row = i / 10;
        km::Object* tile = Panel(grid, "Day" + std::to_string(i + 1),
                                 At({0.f, 1.f}, {88, 96}, {10 + 44 + col * 97.f, -10 - 48 - row * 106.f}), Hex(0x374151));
        Label(tile, "Number", At({0.5f, 1.f}, {80, 30}, {0, -18}), "", 20, Hex(0xE5E7EB), true)->SetText(std::to_string(i + 1));
        Label(tile, "Coins", At({0.5f, 0.f}, {84, 34}, {0, 26}), "", 20, Hex(0xFDE68A), true)->SetText(std::to_string(PrizeFor(i + 1)));
        dayTiles_.emplace_back(tile);
    }
    status_ = Label(w, "Status", At({0.5f, 0.f}, {900, 40}, {0, 118}), "", 22, Hex(0xE5E7EB));
    km::Button* claim = Button(w, "ClaimButton", At({0.5f, 0.f}, {260, 64}, {-150, 52}), "DailyReward.Claim", Hex(0x059669),
                               [this] { Claim(); }, this);
    claimButton_ = claim->gameObject();
    Button(w, "CloseButton", At({0.5f, 0.f}, {220, 64}, {150, 52}), "DailyReward.Close", Hex(0x6B7280), [this] { Close(); }, this);
}

void DailyRewardsInterface::Refresh() {
    const int claimed = currentDay.get();
    const bool ready = Available(VrelAdHelper::ClockNow());
    for (int i = 0; i < int(dayTiles_.size()); ++i) {
        auto* img = dayTiles_[i] ? dayTiles_[i]->GetComponent<km::Image>() : nullptr;
        if (!img) continue;
        if (i < claimed) img->color = store_ui::Hex(0x065F46);                  // claimed
        else if (i == claimed && ready) img->color = store_ui::Hex(0xD97706);  // today's
        else img->color = store_ui::Hex(0x374151);
    }
    if (auto* b = claimButton_ ? claimButton_->GetComponent<km::Button>() : nullptr) b->SetInteractable(ready);
    if (auto* s = status_.get()) {
        if (claimed >= kDays) s->SetText(km::Localization::Get("DailyReward.AllClaimed"));
        else if (ready) s->SetText(km::Localization::GetFormat("DailyReward.Today", {PrizeFor(claimed + 1)}));
        else s->SetText(km::Localization::Get("DailyReward.Tomorrow"));
    }
}
