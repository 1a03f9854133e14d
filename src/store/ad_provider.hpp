#pragma once
// What the advertising facade asks of an advertising service, and the queue that carries the
// service's events to the game. A service may raise events from any thread; the facade drains
// the queue once per frame on the main thread, so every handler runs between frames.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class AdEventKind {
    InitCompleted,
    BannerLoaded,
    BannerLoadFailed,
    BannerClicked,
    InterstitialReady,
    InterstitialLoadFailed,
    InterstitialOpened,
    InterstitialShowSucceeded,
    InterstitialClicked,
    InterstitialShowFailed,
    InterstitialClosed,
    RewardedOpened,
    RewardedClosed,
    Rewarded,
    RewardedAvailable,
    RewardedUnavailable,
    RewardedClicked,
    RewardedShowFailed,
};

struct AdEvent {
    AdEventKind kind;
    // The showing a rewarded-video event belongs to (the number the facade passed to
    // ShowRewardedVideo); 0 for events of no particular showing.
    uint64_t show = 0;
    std::string placement;
};

class AdEventQueue {
public:
    void Post(AdEvent e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    std::vector<AdEvent> Drain() {
        std::lock_guard lock(mutex_);
        std::vector<AdEvent> out(events_.begin(), events_.end());
        events_.clear();
        return out;
    }

private:
    std::mutex mutex_;
    std::deque<AdEvent> events_;
};

enum class AdKind { RewardedVideo, Interstitial, Banner };

class IAdProvider {
public:
    virtual ~IAdProvider() = default;
    virtual const char* name() const = 0;
    // Starts the service; InitCompleted follows.
    virtual void Init(const std::string& appKey, const std::vector<AdKind>& kinds) = 0;
    virtual void SetAdaptersDebug(bool) {}
    virtual void SetConsent(bool) {}
    virtual void OnApplicationPause(bool) {}
    // Banner of the standard size at the top of the screen.
    virtual void LoadBanner() = 0;
    virtual void DisplayBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void DestroyBanner() = 0;
    virtual bool BannerShowing() const = 0;
    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo(uint64_t show, const std::string& placement) = 0;
    // Called by the facade once per frame with the frame's unscaled seconds: an advert plays on
    // while the game's time scale is 0.
    virtual void Tick(float unscaledSeconds) = 0;
    // Something of the service is on screen (an interstitial or a video).
    virtual bool IsShowing() const = 0;

    void Attach(AdEventQueue* queue) { queue_ = queue; }

protected:
    void Post(AdEventKind kind, uint64_t show = 0, std::string placement = {}) {
        if (queue_) queue_->Post({kind, show, std::move(placement)});
    }

private:
    AdEventQueue* queue_ = nullptr;
};
