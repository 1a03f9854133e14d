#include "store/house_ad_service.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/activations.hpp"
#include "engine/core/object.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_system.hpp"
#include "interface/back_button_helper.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_node.hpp"
#include "state/setting.hpp"
#include "interface/layout_kit.hpp"

namespace {
const Setting<bool> kBannerFill{.key = "HouseAdsBannerFill", .def = true};
const Setting<bool> kInterstitialFill{.key = "HouseAdsInterstitialFill", .def = true};
const Setting<bool> kRewardedFill{.key = "HouseAdsRewardedFill", .def = true};
const Setting<bool> kInterstitialShowFails{.key = "HouseAdsInterstitialShowFails"};
const Setting<bool> kRewardedShowFails{.key = "HouseAdsRewardedShowFails"};
const Setting<bool> kRewardAfterClose{.key = "HouseAdsRewardAfterClose"};
const Setting<float> kInterstitialSeconds{.key = "HouseAdsInterstitialSeconds", .def = 5.f};
const Setting<float> kRewardedSeconds{.key = "HouseAdsRewardedSeconds", .def = 15.f};

struct Advert {
    const char* title;
    const char* line;
    unsigned colour;
    unsigned accent;
};
// The game's own adverts: its chapters, its cars and the free drive.
constexpr std::array<Advert, 6> kAdverts{{
    {"HouseAd.Night.Title", "HouseAd.Night.Line", 0x14213D, 0xFCA311},
    {"HouseAd.Weather.Title", "HouseAd.Weather.Line", 0x2F4858, 0x86BBD8},
    {"HouseAd.FreeDrive.Title", "HouseAd.FreeDrive.Line", 0x1B4332, 0x95D5B2},
    {"HouseAd.Cars.Title", "HouseAd.Cars.Line", 0x5A189A, 0xF72585},
    {"HouseAd.ParkingGarage.Title", "HouseAd.ParkingGarage.Line", 0x3D405B, 0xF2CC8F},
    {"HouseAd.RoadSigns.Title", "HouseAd.RoadSigns.Line", 0x7F1D1D, 0xFDE68A},
}};

using namespace layout;

// A pop-up's backdrop: a see-through image over (nearly) the whole screen.
bool Backdrop(const km::Image& img, const km::RectTransform& rt, float w, float h) {
    const float a = img.color.a;
    if (a < 0.2f || a >= 0.95f) return false;
    const km::Rect r = rt.worldRect();
    return r.width >= 0.95f * w && r.height >= 0.95f * h;
}

// Whether some shown image that takes the pointer, outside the adverts, could be a backdrop. The
// images under the canvases (less the adverts' own) are gathered again only when that set can
// have changed: an interface component made or destroyed (the interface's epoch: an image wakes
// as its object is first shown, and one never shown cannot count), an object moved under another
// parent, or the canvases switched on or off. While none could be one (most of a level's frames)
// the interface need not be searched at the banner. The cheap tests go first: only a see-through
// image has its rectangle worked out.
bool AnyBackdrop(const km::Object* adverts, float w, float h) {
    struct Candidate {
        km::Ref<km::Image> image;
        const km::RectTransform* rect;   // lives as long as the image's object
    };
    static uint64_t epoch = 0, parents = 0;
    static const km::Object* gatheredFor = nullptr;
    static std::vector<const km::Canvas*> canvases;
    static std::vector<Candidate> images;
    const auto& now = km::Canvas::all();
    if (epoch != km::UiEpoch::value || parents != km::ParentChanges() || gatheredFor != adverts ||
        !std::equal(canvases.begin(), canvases.end(), now.begin(), now.end())) {
        images.clear();
        for (km::Canvas* c : km::Canvas::all())
            for (km::Image* img : c->gameObject()->GetComponentsInChildren<km::Image>(true)) {
                if (adverts && img->transform().IsChildOf(&adverts->transform())) continue;
                auto* rt = img->gameObject()->GetComponent<km::RectTransform>();
                if (rt) images.push_back({img, rt});
            }
        epoch = km::UiEpoch::value;
        parents = km::ParentChanges();
        gatheredFor = adverts;
        canvases.assign(now.begin(), now.end());
    }
    km::RectReadScope fixed;   // nothing is laid out while we look: shared parents are worked out once
    for (const Candidate& c : images) {
        km::Image* img = c.image.get();
        if (!img || !img->raycastTarget) continue;
        const float a = img->color.a;
        if (a < 0.2f || a >= 0.95f || !img->isActiveAndEnabled()) continue;
        if (Backdrop(*img, *c.rect, w, h)) return true;
    }
    return false;
}

// Whether a pop-up's backdrop lies over the banner's place: a see-through image over (nearly) the
// whole screen that takes the pointer there, on a screen other than the adverts' own.
bool PopupOverBanner(const km::Object* adverts) {
    const float w = float(km::Screen::width()), h = float(km::Screen::height());
    if (!AnyBackdrop(adverts, w, h)) return false;
    for (const km::RaycastResult& hit : km::UiSystem::RaycastAll({w / 2, h - 25.f})) {
        if (adverts && hit.gameObject->transform().IsChildOf(&adverts->transform())) continue;
        auto* img = dynamic_cast<km::Image*>(hit.graphic);
        auto* rt = hit.gameObject->GetComponent<km::RectTransform>();
        if (img && rt && Backdrop(*img, *rt, w, h)) return true;
    }
    return false;
}

km::Object* Child(km::Object* root, std::string_view path) {
    km::Transform* t = root ? root->transform().Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

void Paint(km::Object* overlay, const Advert& a) {
    if (auto* img = overlay->GetComponent<km::Image>()) img->color = Hex(a.colour);
    if (auto* card = Child(overlay, "Card")) card->GetComponent<km::Image>()->color = Hex(a.accent, 0.25f);
    SetText(overlay, "Card/Title", km::Localization::Get(a.title));
    SetText(overlay, "Card/Line", km::Localization::Get(a.line));
}

// One full-screen advert: background, a card with its texts, a status line and Close.
km::Object* Overlay(km::Object* root, const std::string& name, const km::Tracked* owner, std::function<void()> close) {
    km::Object* o = Panel(root, name, Fill(), Hex(0x000000));
    Label(o, "Tag", At({0.f, 1.f}, {260, 40}, {150, -36}), "HouseAd.Tag", 20, Hex(0xFFFFFF, 0.7f));
    km::Object* card = Panel(o, "Card", At({0.5f, 0.55f}, {900, 360}), Hex(0xFFFFFF, 0.2f));
    Label(card, "Title", At({0.5f, 0.72f}, {860, 90}), "", 56, km::Color::White(), true);
    Label(card, "Line", At({0.5f, 0.35f}, {860, 120}), "", 28, Hex(0xFFFFFF, 0.9f));
    Label(o, "Status", At({0.5f, 0.f}, {900, 50}, {0, 130}), "", 26, Hex(0xFFFFFF, 0.9f));
    km::Object* bar = Panel(o, "Progress", At({0.5f, 0.f}, {900, 14}, {0, 90}), Hex(0xFFFFFF, 0.25f));
    km::Object* fill = Panel(bar, "Fill", Fill(), Hex(0xFFFFFF));
    auto* img = fill->GetComponent<km::Image>();
    img->type = km::ImageType::Filled;
    img->fillMethod = km::FillMethod::Horizontal;
    img->fillAmount = 0;
    auto* b = Button(o, "Close", At({1.f, 1.f}, {160, 56}, {-100, -40}), "HouseAd.Close", Hex(0x222222, 0.85f),
                     std::move(close), owner);
    (void)b;
    o->SetActive(false);
    return o;
}
}  // namespace

std::unique_ptr<IAdProvider> MakeHouseAdService() { return std::make_unique<HouseAdService>(); }

void HouseAdService::ReadSettings() {
    settings.bannerFill = kBannerFill;
    settings.interstitialFill = kInterstitialFill;
    settings.rewardedFill = kRewardedFill;
    settings.interstitialShowFails = kInterstitialShowFails;
    settings.interstitialSeconds = std::max(0.5f, kInterstitialSeconds.get());
    settings.rewardedSeconds = std::max(0.5f, kRewardedSeconds.get());
}

void HouseAdService::LoadBanner() {
    ReadSettings();
    TimedAdService::LoadBanner();
}

void HouseAdService::LoadInterstitial() {
    ReadSettings();
    TimedAdService::LoadInterstitial();
}

void HouseAdService::ShowInterstitial() {
    ReadSettings();
    if (IsInterstitialReady()) advert_ = (advert_ + 1) % int(kAdverts.size());
    TimedAdService::ShowInterstitial();
}

void HouseAdService::ShowRewardedVideo(uint64_t show, const std::string& placement) {
    ReadSettings();
    ClearQueued();
    if (kRewardedShowFails) QueueRewarded(RewardedOutcome::ShowFailed);
    else QueueRewarded(kRewardAfterClose ? RewardedOutcome::RewardAfterClose : RewardedOutcome::Reward);
    advert_ = (advert_ + 1) % int(kAdverts.size());
    TimedAdService::ShowRewardedVideo(show, placement);
}

void HouseAdService::Build() {
    // A player's Close: the advert may have been replaced or the service dropped meanwhile, so
    // the button asks the service through a liveness token.
    km::Object* root = Canvas("HouseAds", 900);
    km::DontDestroyOnLoad(root);
    root_ = root;
    // The standard banner, 320 x 50 at the top centre: screens keep that corner of their top bars free.
    km::Object* banner = Panel(root, "Banner", layout::At({0.5f, 1.f}, {320, 50}, {0, -25}), Hex(0x111827));
    for (km::UiText* t : {Label(banner, "Title", layout::At({0.5f, 0.68f}, {280, 24}), "", 18, km::Color::White(), true),
                          Label(banner, "Line", layout::At({0.5f, 0.25f}, {290, 18}), "", 12, Hex(0xFFFFFF, 0.8f))}) {
        t->resizeTextForBestFit = true;   // the advert's own line, shrunk to the small banner
        t->resizeTextMinSize = 8;
        t->resizeTextMaxSize = t->fontSize;
    }
    Label(banner, "Tag", layout::At({0.f, 1.f}, {30, 14}, {18, -8}), "HouseAd.Tag", 10, Hex(0xFFFFFF, 0.6f));
    banner->SetActive(false);
    Overlay(root, "Interstitial", root, [this] { CloseByPlayer(); });
    Overlay(root, "Rewarded", root, [this] { CloseByPlayer(); });
}

void HouseAdService::Sync() {
    km::Object* root = root_.get();
    bool wanted = BannerShowing() || showing() != Showing::None;
    if (!root) {
        if (!wanted) return;
        Build();
        root = root_.get();
    }
    if (km::Object* banner = Child(root, "Banner")) {
        // The banner never lies over a pop-up or the loading screen: it waits under them.
        bool on = BannerShowing() && showing() == Showing::None && !VrelBackButtonHelper::isLevelLoading &&
                  !PopupOverBanner(root);
        if (on && !banner->activeSelf()) {
            const Advert& a = kAdverts[size_t(bannerAdvert_++ % int(kAdverts.size()))];
            banner->GetComponent<km::Image>()->color = Hex(a.colour);
            SetText(banner, "Title", km::Localization::Get(a.title));
            SetText(banner, "Line", km::Localization::Get(a.line));
        }
        banner->SetActive(on);
    }
    km::Object* inter = Child(root, "Interstitial");
    km::Object* rewarded = Child(root, "Rewarded");
    for (km::Object* o : {inter, rewarded}) {
        if (!o) continue;
        bool on = (o == inter && showing() == Showing::Interstitial) || (o == rewarded && showing() == Showing::Rewarded);
        if (on && !o->activeSelf()) Paint(o, kAdverts[size_t(std::max(0, advert_))]);
        o->SetActive(on);
        if (!on) continue;
        float left = std::max(0.f, showLength() - shownFor());
        int secs = int(std::ceil(left));
        std::string status = o == inter
            ? km::Localization::GetFormat("HouseAd.ClosesIn", {std::to_string(secs)})
            : (left > 0 ? km::Localization::GetFormat("HouseAd.RewardIn", {std::to_string(secs)})
                        : km::Localization::Get("HouseAd.RewardEarned"));
        SetText(o, "Status", status);
        if (auto* fill = Child(o, "Progress/Fill"))
            fill->GetComponent<km::Image>()->fillAmount = showLength() > 0 ? std::min(1.f, shownFor() / showLength()) : 1.f;
    }
}

void HouseAdService::Tick(float unscaledSeconds) {
    TimedAdService::Tick(unscaledSeconds);
    Sync();
}
