#pragma once
// An advertising service that runs here: banners, interstitials and rewarded videos whose loads,
// fills, failures and play times follow its settings, on the game's own clock. The desktop's
// house adverts and the scripted service of the tests both build on it; they differ only in
// what they draw and where their settings come from.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "store/ad_provider.hpp"

struct AdServiceSettings {
    bool bannerFill = true;
    bool interstitialFill = true;
    bool rewardedFill = true;
    bool interstitialShowFails = false;
    float initSeconds = 0.1f;          // s from Init to InitCompleted
    float loadSeconds = 0.5f;          // s from a load request to its answer
    float interstitialSeconds = 5.f;   // s an interstitial stays before it closes by itself
    float rewardedSeconds = 15.f;      // s a rewarded video plays to its end
};

// What one rewarded showing does.
enum class RewardedOutcome {
    Reward,             // plays to its end: rewarded, then closed
    RewardAfterClose,   // plays to its end: closed, then rewarded
    NoReward,           // closed before its end
    ShowFailed,         // never opens
};

class TimedAdService : public IAdProvider {
public:
    enum class Showing { None, Interstitial, Rewarded };
    AdServiceSettings settings;

    void Init(const std::string& appKey, const std::vector<AdKind>& kinds) override;
    void LoadBanner() override;
    void DisplayBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    bool BannerShowing() const override { return bannerLoaded_ && bannerShown_; }
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return interstitialReady_; }
    void ShowInterstitial() override;
    bool IsRewardedVideoAvailable() const override;
    void ShowRewardedVideo(uint64_t show, const std::string& placement) override;
    void Tick(float unscaledSeconds) override;
    bool IsShowing() const override { return showing_ != Showing::None; }

    // The player's Close: an interstitial closes; a rewarded video that has not reached its end
    // closes without reward.
    void CloseByPlayer();

    // The next rewarded showings' outcomes and play times (a play time below 0 takes the
    // setting); when none is queued a showing plays to its end and pays.
    void QueueRewarded(RewardedOutcome outcome, float seconds = -1.f);
    void ClearQueued() { queued_.clear(); }

    Showing showing() const { return showing_; }
    float shownFor() const { return shownFor_; }      // s the current advert has been on screen
    float showLength() const { return showLength_; }  // s it plays before it ends by itself
    const std::string& placement() const { return placement_; }
    bool bannerLoaded() const { return bannerLoaded_; }
    bool bannerLoading() const { return bannerLoading_; }

protected:
    virtual bool RewardedReady() const { return settings.rewardedFill; }

private:
    struct Pending {
        double due;
        AdEventKind kind;
        uint64_t show;
        std::string placement;
    };
    void At(float delay, AdEventKind kind, uint64_t show = 0, std::string placement = {});
    void EndRewarded(bool reachedEnd);

    double clock_ = 0;
    std::vector<Pending> pending_;
    bool initialised_ = false;
    bool bannerLoading_ = false, bannerLoaded_ = false, bannerShown_ = false;
    bool interstitialLoading_ = false, interstitialReady_ = false;
    Showing showing_ = Showing::None;
    float shownFor_ = 0, showLength_ = 0;
    uint64_t show_ = 0;
    std::string placement_;
    RewardedOutcome outcome_ = RewardedOutcome::Reward;
    struct Queued {
        RewardedOutcome outcome;
        float seconds;
    };
    std::deque<Queued> queued_;
};
