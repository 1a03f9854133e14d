/*
 * Simulates an advertising service on a clock of its own. Requests change a little state and put
 * events into pending_ with a due time; Tick advances the clock, ends an advert that has run its
 * length, and posts the events that have come due. Nothing is posted from inside a request, so
 * even a delay of 0 waits for a Tick. One advert can be on screen at a time, tracked by showing_,
 * with shownFor_ and showLength_ deciding when it ends. Loaded flags change when the matching
 * event is delivered, not when the load is asked for.
 */
#include "store/timed_ad_service.hpp"

#include <algorithm>

// A negative delay counts as 0, so an event is not dated before the present clock.
void TimedAdService::At(float delay, AdEventKind kind, uint64_t show, std::string placement) {
    pending_.push_back({clock_ + std::max(0.f, delay), kind, show, std::move(placement)});
}

void TimedAdService::Init(const std::string&, const std::vector<AdKind>&) {
    if (initialised_) return;
    initialised_ = true;
    At(settings.initSeconds, AdEventKind::InitCompleted);
}

void TimedAdService::LoadBanner() {
    // A second request during a load or after it is ignored, which keeps one outcome per load.
    if (bannerLoading_ || bannerLoaded_) return;
    bannerLoading_ = true;
    bannerShown_ = true;   // a loaded banner appears unless it is hidden
    At(settings.loadSeconds, settings.bannerFill ? AdEventKind::BannerLoaded : AdEventKind::BannerLoadFailed);
}

void TimedAdService::DisplayBanner() { bannerShown_ = true; }
void TimedAdService::HideBanner() { bannerShown_ = false; }

void TimedAdService::DestroyBanner() {
    bannerLoaded_ = bannerLoading_ = bannerShown_ = false;
    // Events of a load still under way are dropped too; otherwise its BannerLoaded would mark the
    // destroyed banner as loaded again.
    std::erase_if(pending_, [](const Pending& p) {
        return p.kind == AdEventKind::BannerLoaded || p.kind == AdEventKind::BannerLoadFailed;
    });
}

void TimedAdService::LoadInterstitial() {
    if (interstitialLoading_ || interstitialReady_) return;
    interstitialLoading_ = true;
    At(settings.loadSeconds,
       settings.interstitialFill ? AdEventKind::InterstitialReady : AdEventKind::InterstitialLoadFailed);
}

void TimedAdService::ShowInterstitial() {
    if (!interstitialReady_ || showing_ != Showing::None) return;
    // Used up even when the show then fails, so a new load is needed either way.
    interstitialReady_ = false;
    if (settings.interstitialShowFails) {
        At(0, AdEventKind::InterstitialShowFailed);
        return;
    }
    showing_ = Showing::Interstitial;
    shownFor_ = 0;
    showLength_ = settings.interstitialSeconds;
    At(0, AdEventKind::InterstitialOpened);
    At(0, AdEventKind::InterstitialShowSucceeded);
}

bool TimedAdService::IsRewardedVideoAvailable() const { return initialised_ && showing_ == Showing::None && RewardedReady(); }

void TimedAdService::ShowRewardedVideo(uint64_t show, const std::string& placement) {
    if (showing_ != Showing::None) {
        At(0, AdEventKind::RewardedShowFailed, show, placement);
        return;
    }
    // With nothing queued the video pays its reward and runs for the default length, as -1 selects
    // rewardedSeconds below.
    Queued next{RewardedOutcome::Reward, -1.f};
    if (!queued_.empty()) {
        next = queued_.front();
        queued_.pop_front();
    }
    // The queued outcome has been taken off by now, so a request that fails because no video is
    // ready uses it up as well.
    if (next.outcome == RewardedOutcome::ShowFailed || !RewardedReady()) {
        At(0, AdEventKind::RewardedShowFailed, show, placement);
        return;
    }
    showing_ = Showing::Rewarded;
    show_ = show;
    placement_ = placement;
    outcome_ = next.outcome;
    shownFor_ = 0;
    showLength_ = next.seconds >= 0 ? next.seconds : settings.rewardedSeconds;
    At(0, AdEventKind::RewardedOpened, show, placement);
}

void TimedAdService::QueueRewarded(RewardedOutcome outcome, float seconds) { queued_.push_back({outcome, seconds}); }

// Puts Rewarded before or after RewardedClosed according to the outcome, so both orders can be
// exercised. No reward is sent if the end was not reached or the outcome is NoReward. The events
// share one due time and keep this order through the stable sort in Tick.
void TimedAdService::EndRewarded(bool reachedEnd) {
    showing_ = Showing::None;
    bool pays = reachedEnd && outcome_ != RewardedOutcome::NoReward;
    if (pays && outcome_ == RewardedOutcome::Reward) At(0, AdEventKind::Rewarded, show_, placement_);
    At(0, AdEventKind::RewardedClosed, show_, placement_);
    if (pays && outcome_ == RewardedOutcome::RewardAfterClose) At(0, AdEventKind::Rewarded, show_, placement_);
    // The next video is ready again at once, as a mediation service keeps one cached.
    At(0, RewardedReady() ? AdEventKind::RewardedAvailable : AdEventKind::RewardedUnavailable);
}

void TimedAdService::CloseByPlayer() {
    if (showing_ == Showing::Interstitial) {
        showing_ = Showing::None;
        At(0, AdEventKind::InterstitialClosed);
    } else if (showing_ == Showing::Rewarded) {
        // Pays if the full length has been shown: closing a 10-second video at 4 seconds gives
        // false.
        EndRewarded(shownFor_ >= showLength_);
    }
}

void TimedAdService::Tick(float unscaledSeconds) {
    clock_ += unscaledSeconds;
    if (showing_ != Showing::None) {
        shownFor_ += unscaledSeconds;
        if (shownFor_ >= showLength_) {
            if (showing_ == Showing::Interstitial) {
                showing_ = Showing::None;
                At(0, AdEventKind::InterstitialClosed);
            } else if (outcome_ == RewardedOutcome::NoReward) {
                EndRewarded(false);
            } else {
                EndRewarded(true);
            }
        }
    }
    // Post what is due, in the order it was scheduled.
    std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // The small tolerance lets an event through when summed frame times land just short of its due
    // time.
    size_t n = 0;
    while (n < pending_.size() && pending_[n].due <= clock_ + 1e-9) ++n;
    // Moved out of pending_ before posting, so that a request made in response to an event can add
    // to pending_ without disturbing this loop. Its event waits for the next Tick.
    std::vector<Pending> due(pending_.begin(), pending_.begin() + long(n));
    pending_.erase(pending_.begin(), pending_.begin() + long(n));
    for (auto& p : due) {
        switch (p.kind) {
            case AdEventKind::BannerLoaded:
                bannerLoading_ = false;
                bannerLoaded_ = true;
                break;
            case AdEventKind::BannerLoadFailed:
                bannerLoading_ = false;
                bannerShown_ = false;
                break;
            case AdEventKind::InterstitialReady:
                interstitialLoading_ = false;
                interstitialReady_ = true;
                break;
            case AdEventKind::InterstitialLoadFailed: interstitialLoading_ = false; break;
            default: break;
        }
        // Posted after the flags above have changed, so a listener that asks for the state sees
        // the new one.
        Post(p.kind, p.show, std::move(p.placement));
    }
}
