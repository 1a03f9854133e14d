/*
 * Runs the game's adverts by turning calls from screens into requests to one advertising service,
 * and the service's answers into state changes. Requests go out through Provider(). Answers land
 * in a shared queue, which the kept component drains in Update and passes to Handle, so game state
 * changes there and not inside a request. InitAdNetwork has to succeed before banners or rewarded
 * videos do anything, because both check the flag that InitCompleted sets. Interstitials move
 * through the requested and loaded flags and are paced by a timer that physics steps advance.
 * Rewarded videos go through RewardRouter, matched by the show number that each event carries.
 */
#include "store/vrel_ad_helper.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "engine/core/time.hpp"
#include "sound/audio_manager.hpp"
#include "state/date_master.hpp"
#include "state/prefs_broker.hpp"
#include "state/setting.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/house_ad_service.hpp"
#include "store/reward_router.hpp"
#include "store/store_analytics.hpp"
#include "store/store_links.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(VrelAdHelper) {
    t.Method("InitAdNetwork", &VrelAdHelper::InitAdNetwork);
    t.Method("CheckPermission", &VrelAdHelper::CheckPermission);
    // The delayed retry after a failed load looks this name up, so it has to match the string
    // given to Invoke. It binds the form that returns nothing, not the bool method of the same
    // name.
    t.Method("CheckForInterstitial", &VrelAdHelper::RetryInterstitial);
    t.Method("CheckForAllowedInterstitial", &VrelAdHelper::AskInterstitial);
}

namespace {
// Stays empty until Provider() is first called or SetProvider hands one over.
std::unique_ptr<IAdProvider> gProvider;
AdEventQueue gQueue;
bool gInitRequested = false;   // InitAdNetwork was asked for and is waiting or done

// The ad-pause end, as UTC-free local ticks in decimal text.
const Setting<std::string> kAdEnableTime{.key = "AdEnableTime"};
const Setting<bool> kPermissionAsked{.key = "CoarseLocationPermissionAsked"};

const Setting<int> kTapYear{.key = "Year", .def = 1};
const Setting<int> kTapMonth{.key = "Month", .def = 1};
const Setting<int> kTapDay{.key = "Day", .def = 1};
const Setting<int> kTapHour{.key = "Hour", .def = 1};
const Setting<int> kTapMinute{.key = "Minute", .def = 1};
const Setting<int> kTapSecond{.key = "Second", .def = 1};

// Any one of the three rights is enough to stop interstitials. The banner code makes its own,
// narrower checks.
bool InterstitialsBarred() {
    return VGC::AllCarsRight.get() || VGC::NoAdsRight.get() || VGC::AllChaptersRight.get();
}

// Menu music and gameplay music are muted separately, and either object may be absent in the
// current scene. OnInterstitialClosed gives both back.
void MuteMusicForAd(bool mute) {
    if (auto* aud = AudioManager::aud.get()) {
        if (mute) {
            if (auto* src = aud->menuAudioSource.get()) src->mute = true;
        } else {
            // Back to what the player's music setting says, not simply on.
            if (auto* src = aud->menuAudioSource.get()) src->mute = !AudioSettings::MusicOn();
            aud->UpdateAudio();
        }
    }
    if (auto* g = GameplayAudio::instance.get()) g->muteMusicDuringAd(mute);
}
}  // namespace

// ---- stored times ---------------------------------------------------------------------------

DateTime VrelAdHelper::ReadAdEnableTime() {
    // Absent text means no pause was stored and gives a default time without a warning. Otherwise
    // the whole text must be one non-negative number: "123" is taken, while "123x" and "-5" are
    // refused.
    std::string s = kAdEnableTime.get();
    if (s.empty()) return {};
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!end || *end != '\0' || v < 0) {
        km::Log::Warning("The stored end of the ad pause is unreadable; the pause ends now");
        return {};
    }
    return DateTime{v};
}

void VrelAdHelper::WriteAdEnableTime(const DateTime& t) { kAdEnableTime = std::to_string(t.ticks); }

DateTime VrelAdHelper::ReadNextVideoTapTime() {
    // Each part is read on its own, so one bad value, such as month 13, discards all six instead
    // of giving a mixed date.
    int y = kTapYear, mo = kTapMonth, d = kTapDay, h = kTapHour, mi = kTapMinute, s = kTapSecond;
    // A hand-edited or damaged part reads as the fresh-install time.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 59)
        return DateTime::FromParts(1, 1, 1, 1, 1, 1);
    return DateTime::FromParts(y, mo, d, h, mi, s);
}

void VrelAdHelper::WriteNextVideoTapTime(const DateTime& t) {
    // One flush for the six parts.
    PrefsPassThrough::setInt("Year", t.Year());
    PrefsPassThrough::setInt("Month", t.Month());
    PrefsPassThrough::setInt("Day", t.Day());
    PrefsPassThrough::setInt("Hour", t.Hour());
    PrefsPassThrough::setInt("Minute", t.Minute());
    PrefsPassThrough::setInt("Second", t.Second());
    km::Prefs::Save();
}

// Zero ticks marks a network clock that has no reading yet.
DateTime VrelAdHelper::ClockNow() { return DateTimeManager::currentTime.ticks ? DateTimeManager::currentTime : DateTime::Now(); }

// The stored moment itself already counts as elapsed. On a fresh install the parts give the first
// day of year 1, which any real clock has passed.
bool VrelAdHelper::IsStoreVideoTimeElpased() { return ClockNow() >= nextVideoTapTime.get(); }

// ---- the kept component ------------------------------------------------------------------------

VrelAdHelper& VrelAdHelper::Instance() {
    if (auto* h = instance.get()) return *h;
    km::Object* o = km::CreateObject("VrelAdHelper");
    // Adding the component may run Awake at once, and Awake then claims the instance itself. The
    // block below covers the case where it has not.
    auto* h = o->AddComponent<VrelAdHelper>();
    if (!instance) {   // an object made outside a loaded scene wakes at once only in some states
        instance = h;
        km::DontDestroyOnLoad(o);
    }
    return *instance.get();
}

void VrelAdHelper::Awake() {
    // A second copy stops here and binds nothing. The other callbacks compare themselves with the
    // instance for the same reason: two live copies would count the timer twice and share out the
    // events between them.
    if (!km::ClaimSingleton(this, instance)) return;
    // The times are the facade's statics: they answer after the facade has gone too.
    struct Times final : AdTimes {
        void SetNextVideoTapTime(const DateTime& t) override { nextVideoTapTime = t; }
        DateTime AdEnableTime() const override { return adEnableTime.get(); }
    };
    static Times times;
    StateLinks::ads.Bind(times);
}

void VrelAdHelper::OnEnable() {
    if (instance.get() != this) return;
    sceneToken_ = km::SceneManager::sceneLoaded.Add(this, [this](km::Scene*, km::LoadMode) { OnLevelLoaded(); });
}

void VrelAdHelper::OnDisable() {
    // A zero token means this copy never subscribed, as with a duplicate that OnEnable turned
    // away.
    if (sceneToken_) km::SceneManager::sceneLoaded.Remove(sceneToken_);
    sceneToken_ = 0;
}

void VrelAdHelper::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the kept component.
    if (instance.get() == this) instance.reset();
}

void VrelAdHelper::OnApplicationPause(bool paused) {
    // Reads the pointer directly, since Provider() would create a service merely to tell it about
    // a pause.
    if (gProvider) gProvider->OnApplicationPause(paused);
}

void VrelAdHelper::FixedUpdate() {
    if (instance.get() == this) interstitialTimer += km::Time::fixedDeltaTime();
}

void VrelAdHelper::Update() {
    if (instance.get() != this) return;
    // Ticking before draining lets events posted by this tick be handled in the same frame.
    // Unscaled time keeps adverts running while game time is stopped.
    Provider().Tick(km::Time::unscaledDeltaTime());
    for (const AdEvent& e : gQueue.Drain()) Handle(e);
}

IAdProvider& VrelAdHelper::Provider() {
    if (!gProvider) {
        gProvider = MakeHouseAdService();
        // The queue is attached before anyone can use the service, so its first answer already has
        // somewhere to go.
        gProvider->Attach(&gQueue);
    }
    return *gProvider;
}

void VrelAdHelper::SetProvider(std::unique_ptr<IAdProvider> provider) {
    // Resetting first throws away events still queued by the old service, which would otherwise be
    // taken for answers of the new one. A null provider is accepted: the next Provider() call then
    // makes the house service.
    ResetState();
    gProvider = std::move(provider);
    if (gProvider) gProvider->Attach(&gQueue);
}

void VrelAdHelper::ResetState() {
    gQueue.Drain();
    gInitRequested = false;
    interstitialTimer = 0;
    isAdsSdkInitilised = false;
    isBannerAdCreated = false;
    VGC::isInterstitialLoaded = false;
    VGC::isInterstitialRequested = false;
    RewardRouter::Reset();
    if (auto* h = instance.get()) {
        h->retryAttemptIntr = h->retryAttemptRew = 0;
        h->isVideoAdRewarded = false;
        // Lets InitMediation run again, but nothing here calls it; the caller has to ask through
        // InitAdNetwork.
        h->started_ = false;
        // Drops a waiting start-up poll or interstitial retry, and the next line drops a waiting
        // banner reload, so none of them acts on the fresh state.
        h->CancelInvoke();
        h->StopAllRoutines();
    }
}

// ---- start-up ---------------------------------------------------------------------------------

void VrelAdHelper::InitAdNetwork() {
    gInitRequested = true;
    InitMediation();
}

void VrelAdHelper::InitMediation() {
    if (started_) return;
    // Ads wait for the player's privacy choice and for a connection; ask again each second.
    if (!VGC::VrelGDPRPopupShown.get() || !VGC::IsInternetAvailable()) {
        // Cancelling before scheduling leaves a single poll waiting, however many callers asked in
        // the meantime.
        CancelInvoke("InitAdNetwork");
        Invoke("InitAdNetwork", 1.f);
        return;
    }
    // Set before Init, so later calls return at the top. The service reports back through
    // InitCompleted, and only then do adverts start loading.
    started_ = true;
    IAdProvider& p = Provider();
    p.SetAdaptersDebug(false);
    p.SetConsent(true);
    p.Init(VGC::appKey(), {AdKind::RewardedVideo, AdKind::Interstitial, AdKind::Banner});
}

void VrelAdHelper::CheckPermission() {
    StartRoutine([]() -> km::Routine {
        co_await km::WaitRealSeconds{1.f};
        if (!kPermissionAsked.get()) kPermissionAsked = true;
    }());
}

void VrelAdHelper::OnMediationInitialized() {
    // Must come before the banner call, which returns early while this flag is false.
    isAdsSdkInitilised = true;
    ToggleBanner(true, "init");
    LoadInterstitial();
}

// ---- banner -----------------------------------------------------------------------------------

void VrelAdHelper::ToggleBanner(bool isOn, const std::string&) {
    if (VGC::TempAdsDisabled.get()) return;
    if (!isAdsSdkInitilised) return;
    if (isBannerAdCreated) {
        // If the no-ads right arrives after the banner was made, the next toggle removes the
        // banner, whether it asked for on or off.
        if (VGC::NoAdsRight.get()) DestroyBanner();
        else if (isOn) Provider().DisplayBanner();
        else Provider().HideBanner();
    } else if (isOn) {
        // The first request to show only starts a load. OnBannerLoaded decides about visibility
        // once the answer arrives.
        CreateBanner();
    }
}

void VrelAdHelper::CreateBanner() {
    if (VGC::NoAdsRight.get()) return;
    if (!isBannerAdCreated && isAdsSdkInitilised) Provider().LoadBanner();
}

void VrelAdHelper::DestroyBanner() { Provider().DestroyBanner(); }

void VrelAdHelper::OnBannerLoaded() {
    // Set before toggling; otherwise a toggle to on would start a second load instead of
    // displaying this banner.
    isBannerAdCreated = true;
    km::Scene* active = km::SceneManager::GetActiveScene();
    std::string name = active ? active->name() : std::string();
    // The load may finish in a different scene from the one that asked, so visibility is decided
    // by the scene active now. Outside these scenes and a level, the banner keeps the state the
    // service gave it.
    if (name == "MainScene" || name == "Intro" || name == "Garage") {
        ToggleBanner(false, "banner_loaded");
    } else if (StoreLinks::level) {
        ToggleBanner(VGC::IsInGameBannerOn.get() == 1, "banner_loaded");
    }
    StoreAnalytics::AdsStatus(AdType::Banner, AdStatus::AdLoaded);
}

void VrelAdHelper::OnBannerLoadFailed() {
    isBannerAdCreated = false;
    StoreAnalytics::AdsStatus(AdType::Banner, AdStatus::AdLoadFailed);
    // At most one reload waits at a time. CreateBanner checks the right and the banner state again
    // when the wait ends.
    StopRoutine(pendingBannerReload);
    pendingBannerReload = StartRoutine([]() -> km::Routine {
        co_await km::WaitSeconds{2.f};
        CreateBanner();
    }());
}

void VrelAdHelper::OnLevelLoaded() {
    if (VGC::AllCarsRight.get() || VGC::NoAdsRight.get()) return;
    km::Scene* active = km::SceneManager::GetActiveScene();
    std::string name = active ? active->name() : std::string();
    static const char* kShown[] = {"LevelSelectLicenseTest", "LevelSelectParkingGarage", "LevelSelectCarControl",
                                   "LevelSelectRoadSigns",   "LevelSelectNight",         "LevelSelectFreeDrive",
                                   "GameOver",               "InterimScreen"};
    // A scene in neither list, such as MainScene, leaves the banner as it was.
    if (name == "Intro" || name == "Garage") ToggleBanner(false, "scene");
    else if (std::find(std::begin(kShown), std::end(kShown), name) != std::end(kShown)) ToggleBanner(true, "scene");
}

// ---- interstitials ------------------------------------------------------------------------------

bool VrelAdHelper::CheckForAllowedInterstitial() {
    if (InterstitialsBarred() || !VGC::IsInternetAvailable() || VGC::TempAdsDisabled.get()) return false;
    return CheckForInterstitialCore();
}

bool VrelAdHelper::CheckForInterstitial() {
    if (!VGC::IsInternetAvailable()) return false;
    return CheckForInterstitialCore();
}

bool VrelAdHelper::CheckForInterstitialCore() {
    // With nothing loaded and nothing on its way, this check spends itself on a load and a later
    // one shows the advert. While a request is pending, checks fall through to false, so loads do
    // not pile up.
    if (!VGC::isInterstitialRequested && !VGC::isInterstitialLoaded) {
        // Left false without a connection, so the next check tries again instead of waiting for an
        // answer.
        if (VGC::IsInternetAvailable()) VGC::isInterstitialRequested = true;
        LoadInterstitial();
        return false;
    }
    if (VGC::isInterstitialLoaded && IsInterstitialReady()) {
        // With a limit of 60 and a timer at 45 the answer is false, and the loaded advert is kept
        // for a later check.
        if (interstitialTimer >= float(VGC::InterstitialTimer.get())) {
            ShowInterstitial();
            return true;
        }
        return false;
    }
    return false;
}

bool VrelAdHelper::IsInterstitialReady() { return Provider().IsInterstitialReady(); }
void VrelAdHelper::LoadInterstitial() { Provider().LoadInterstitial(); }

void VrelAdHelper::ShowInterstitial() {
    if (Provider().IsInterstitialReady()) Provider().ShowInterstitial();
}

void VrelAdHelper::OnInterstitialClosed() {
    if (auto* aud = AudioManager::aud.get()) {
        if (auto* src = aud->menuAudioSource.get()) src->mute = !AudioSettings::MusicOn();
        aud->UpdateAudio();
    }
    // The router is asked only in free drive, and a true answer means its ad break used this
    // close. That path neither restarts the timer nor raises the closed event.
    if (VGC::GameMode.get() == "FreeDrive" && RewardRouter::FreeDriveBreakClosed()) {
        // The free-drive ad break took this close: the pacing timer keeps counting.
        if (!IsInterstitialReady()) {
            VGC::isInterstitialLoaded = false;
            // Marks the load below as pending, so that a check in the meantime does not start
            // another.
            VGC::isInterstitialRequested = true;
            LoadInterstitial();
        }
    } else {
        // Timer and flags are cleared before the check, which therefore takes its loading branch
        // and fetches the next advert. Listeners are told last and see the state already reset.
        interstitialTimer = 0;
        VGC::isInterstitialLoaded = false;
        VGC::isInterstitialRequested = false;
        CheckForInterstitial();
        InterstitialClosedEvent.Raise();
    }
    if (auto* g = GameplayAudio::instance.get()) g->muteMusicDuringAd(false);
    StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdClosed);
}

// ---- events of the service ----------------------------------------------------------------------

void VrelAdHelper::Handle(const AdEvent& e) {
    using K = AdEventKind;
    switch (e.kind) {
        case K::InitCompleted: OnMediationInitialized(); break;
        case K::BannerLoaded: OnBannerLoaded(); break;
        case K::BannerLoadFailed: OnBannerLoadFailed(); break;
        case K::BannerClicked: StoreAnalytics::AdsStatus(AdType::Banner, AdStatus::AdClicked); break;
        case K::InterstitialReady:
            // A successful load starts the retry delays over.
            retryAttemptIntr = 0;
            VGC::isInterstitialLoaded = true;
            VGC::isInterstitialRequested = false;
            StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdReady);
            break;
        case K::InterstitialLoadFailed: {
            VGC::isInterstitialLoaded = VGC::isInterstitialRequested = false;
            StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdLoadFailed);
            ++retryAttemptIntr;
            // The wait doubles with each failure in a row: 2 s after the first, 4 s after the
            // second, up to 64 s from the sixth on.
            Invoke("CheckForInterstitial", float(std::pow(2.0, std::min(6, retryAttemptIntr))));
            break;
        }
        case K::InterstitialOpened:
            MuteMusicForAd(true);
            StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdOpened);
            // The advert on screen is used up, so a later check has to load a new one.
            VGC::isInterstitialLoaded = VGC::isInterstitialRequested = false;
            StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdShowSucceeded);
            break;
        case K::InterstitialClicked: StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdClicked); break;
        case K::InterstitialShowFailed:
            VGC::isInterstitialLoaded = VGC::isInterstitialRequested = false;
            StoreAnalytics::AdsStatus(AdType::Interstitial, AdStatus::AdShowFailed);
            // Both flags are clear, so this loads a replacement. The timer is untouched, and the
            // replacement may show at the first check after it is ready.
            CheckForInterstitial();
            break;
        case K::InterstitialClosed: OnInterstitialClosed(); break;
        // Success was already reported when the advert opened; reporting it here would count it
        // twice.
        case K::InterstitialShowSucceeded: break;
        case K::RewardedOpened:
            // Cleared for each showing, so an earlier video's reward is not passed on with this
            // one's close.
            isVideoAdRewarded = false;
            StoreAnalytics::LogEvent("rv_impression");
            StoreAnalytics::AdsStatus(AdType::Rewarded_Video, AdStatus::AdOpened);
            break;
        case K::RewardedClosed:
            interstitialTimer = 0;
            // The reward may arrive before or after the close. If it comes after, the flag is
            // still false here and the router gets the reward later under the same show number.
            RewardRouter::OnClosed(e.show, isVideoAdRewarded);
            StoreAnalytics::AdsStatus(AdType::Rewarded_Video, AdStatus::AdClosed);
            break;
        case K::Rewarded:
            // Only a reward the router accepts restarts the pacing and marks the video as paid.
            if (RewardRouter::OnRewarded(e.show)) {
                interstitialTimer = 0;
                isVideoAdRewarded = true;
            }
            break;
        case K::RewardedAvailable: retryAttemptRew = 0; break;
        case K::RewardedUnavailable: ++retryAttemptRew; break;
        case K::RewardedClicked: StoreAnalytics::AdsStatus(AdType::Rewarded_Video, AdStatus::AdClicked); break;
        case K::RewardedShowFailed: RewardRouter::OnShowFailed(e.show); break;
    }
}

// ---- rewarded videos ------------------------------------------------------------------------------

bool VrelAdHelper::IsRewardedVideoAvailable() { return isAdsSdkInitilised && Provider().IsRewardedVideoAvailable(); }

// The three overloads differ in how the reward comes back: by callback, by event or by flag. Each
// only passes the request to the router, so the pending request is kept in one place.
void VrelAdHelper::ShowRewardedVideo(std::function<void(bool)> cb, const std::string& placement,
                                     const km::Tracked* owner) {
    RewardRouter::AskByCallback(std::move(cb), placement, owner);
}

void VrelAdHelper::ShowRewardedVideo(std::function<void()>, const std::string& placement) {
    RewardRouter::AskByEvent(placement);
}

void VrelAdHelper::ShowRewardedVideo(const std::string& placement) { RewardRouter::AskByFlag(placement); }

// Removes the listeners of all four rewarded-video events, whoever added them.
// InterstitialClosedEvent keeps its own.
void VrelAdHelper::ClearRewardedVideoSubscribers() {
    OnRewardedVideoWatched.Clear();
    OnRewardedVideoWatched_Closed.Clear();
    OnRewardedVideo_NoAds.Clear();
    OnRewardedVideo_NoInternet.Clear();
}

int VrelAdHelper::SubscribeRewardedVideoWatched(const km::Tracked* owner, std::function<void()> fn) {
    // Without an owner the listener stays until its token is removed or the event is cleared.
    return owner ? OnRewardedVideoWatched.Add(owner, std::move(fn)) : OnRewardedVideoWatched.Add(std::move(fn));
}

std::optional<VrelAdHelper::RequestInfo> VrelAdHelper::PendingRequest() { return RewardRouter::Pending(); }
