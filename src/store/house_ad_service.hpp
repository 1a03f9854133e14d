#pragma once
// The desktop's advertising service: the game's own house adverts (its chapters, its cars and
// the free drive), drawn as a banner along the top and as full-screen overlays. An
// interstitial closes after its time or by Close; a rewarded video pays only when it plays to
// its end. Fill, no-fill, failures and the order of reward and close are preferences
// ("HouseAds..." keys), read as the adverts are asked for.
#include <memory>

#include "engine/core/ref.hpp"
#include "store/timed_ad_service.hpp"

namespace km {
class Object;
}

class HouseAdService : public TimedAdService {
public:
    const char* name() const override { return "house"; }
    void Tick(float unscaledSeconds) override;
    void LoadBanner() override;
    void LoadInterstitial() override;
    void ShowInterstitial() override;
    void ShowRewardedVideo(uint64_t show, const std::string& placement) override;

    // The advert shown last (index into the house adverts).
    int advert() const { return advert_; }

private:
    void ReadSettings();
    void Build();
    void Sync();
    km::Ref<km::Object> root_;
    int advert_ = -1;
    int bannerAdvert_ = 0;
};

std::unique_ptr<IAdProvider> MakeHouseAdService();
