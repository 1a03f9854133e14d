#pragma once
// The one advertising facade: start-up of the advertising service (after the player's privacy
// choice), the banner, paced interstitials, rewarded videos and the routing of every reward to
// the request that showed it. Its state is static; one kept component drains the service's
// events once per frame and advances the pacing timer at every physics step.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "state/date_time.hpp"
#include "store/ad_provider.hpp"

enum class AdType { NONE = 0, Banner = 1, Interstitial = 2, Rewarded_Video = 3, MAX = 4 };
enum class AdStatus {
    NONE = 0, AdLoaded = 1, AdReady = 2, AdLoadFailed = 3, AdShowSucceeded = 4,
    AdShowFailed = 5, AdClicked = 6, AdOpened = 7, AdClosed = 8, MAX = 9
};

class VrelAdHelper : public km::Component {
public:
    static inline km::Ref<VrelAdHelper> instance;
    // The kept facade, made on an object that survives scene loads when no scene brought one.
    static VrelAdHelper& Instance();

    // ---- pacing, start-up and banner state -------------------------------------------------
    static inline float interstitialTimer = 0;   // s of scaled physics time since the last advert
    static inline bool isAdsSdkInitilised = false;
    static inline bool isBannerAdCreated = false;
    static inline bool GA_ReviveUsed = false;
    static inline std::string advertisingID;

    // A date-time kept in the preferences, read and assigned like a plain field.
    template <DateTime (*Read)(), void (*Write)(const DateTime&)>
    struct StoredTime {
        DateTime get() const { return Read(); }
        void set(const DateTime& t) const { Write(t); }
        operator DateTime() const { return Read(); }
        const StoredTime& operator=(const DateTime& t) const {
            Write(t);
            return *this;
        }
    };
    static DateTime ReadAdEnableTime();
    static void WriteAdEnableTime(const DateTime& t);
    static DateTime ReadNextVideoTapTime();
    static void WriteNextVideoTapTime(const DateTime& t);
    // The end of the video-earned ad pause. Kept in the preferences beside TempAdsDisabled, so a
    // pause won before a restart ends when it should and not at the first clock tick.
    static inline const StoredTime<&ReadAdEnableTime, &WriteAdEnableTime> adEnableTime{};
    // The store video's next allowed time: six preference ints "Year" .. "Second", each 1 when
    // absent (so a fresh install may watch at once); a write saves.
    static inline const StoredTime<&ReadNextVideoTapTime, &WriteNextVideoTapTime> nextVideoTapTime{};
    static bool IsStoreVideoTimeElpased();
    // The network clock's time, or the device clock until the network clock has its first reading.
    static DateTime ClockNow();

    int retryAttemptIntr = 0;
    int retryAttemptRew = 0;
    bool isVideoAdRewarded = false;
    km::Event<> InterstitialClosedEvent;

    // ---- start-up ------------------------------------------------------------------------
    // Starts the service once the player has made the privacy choice and a connection exists;
    // until then it asks again every second. A second call while one is under way does nothing.
    void InitAdNetwork();
    void CheckPermission();

    // ---- banner --------------------------------------------------------------------------
    static void ToggleBanner(bool isOn, const std::string& src = {});
    static void CreateBanner();
    static void DestroyBanner();

    // ---- interstitials --------------------------------------------------------------------
    // Shows an interstitial now if the rights, the ad pause, the connection and the pacing allow.
    bool CheckForAllowedInterstitial();
    bool CheckForMopubInterstitial() { return CheckForAllowedInterstitial(); }
    // The same without the rights and the pause (the load-failure retry).
    bool CheckForInterstitial();
    void RetryInterstitial() { CheckForInterstitial(); }   // the delayed call's form
    void AskInterstitial() { CheckForAllowedInterstitial(); }   // for bindings and scripts
    static bool CheckForInterstitialCore();
    static bool IsInterstitialReady();
    static void LoadInterstitial();
    static void ShowInterstitial();

    // ---- rewarded videos -------------------------------------------------------------------
    static bool IsRewardedVideoAvailable();
    // Callback way: the callback gets true once when this request's video pays. With an owner,
    // nothing is called once the owner is gone.
    static void ShowRewardedVideo(std::function<void(bool)> rvSuccessCallback, const std::string& placement,
                                  const km::Tracked* owner = nullptr);
    // Event way: the reward raises OnRewardedVideoWatched (subscribed beforehand); the action
    // itself is not called by the facade.
    static void ShowRewardedVideo(std::function<void()> action, const std::string& placement);
    // Flag way: the reward serves the reward flag the screen set just before it asked (or, with
    // none, revives the car in a running level).
    static void ShowRewardedVideo(const std::string& placement);

    static inline km::Event<> OnRewardedVideoWatched;
    static inline km::Event<> OnRewardedVideoWatched_Closed;
    static inline km::Event<> OnRewardedVideo_NoAds;
    static inline km::Event<> OnRewardedVideo_NoInternet;
    static void ClearRewardedVideoSubscribers();
    // A listener that ends with its owner (a screen's component).
    static int SubscribeRewardedVideoWatched(const km::Tracked* owner, std::function<void()> fn);
    static void UnsubscribeRewardedVideoWatched(int token) { OnRewardedVideoWatched.Remove(token); }

    // ---- the service ------------------------------------------------------------------------
    // Replaces the advertising service (the desktop's house adverts unless a test or a script
    // chose the scripted one). The facade's state starts over.
    static void SetProvider(std::unique_ptr<IAdProvider> provider);
    static IAdProvider& Provider();
    // Every static value back to its start (tests and a fresh provider).
    static void ResetState();

    // The request whose video is on screen or was asked for last (tests and the script verbs).
    enum class RequestWay { Callback, Event, Flag };
    struct RequestInfo {
        RequestWay way;
        std::string placement;
        uint64_t show;
        bool closed;
    };
    static std::optional<RequestInfo> PendingRequest();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    void InitMediation();
    void OnLevelLoaded();
    void Handle(const AdEvent& e);

private:
    void OnMediationInitialized();
    void OnBannerLoaded();
    void OnBannerLoadFailed();
    void OnInterstitialClosed();
    void OnRewardedClosed(const AdEvent& e);
    void OnRewarded(const AdEvent& e);

    int sceneToken_ = 0;
    bool started_ = false;   // callbacks registered and the service initialised
    km::RoutineHandle pendingBannerReload;
};
