/*
 * Pays prices through a table with one purchaser per currency. CurrencyPurchaser::Purchase picks
 * the entry by its PriceOptions value and answers at once, which only the coin entry can do with
 * success. PurchaseByVideo goes to the video entry instead and reports later through a callback.
 */
#include "store/currency_purchaser.hpp"

#include "state/score_manager.hpp"
#include "store/rewarded_ad_placements.hpp"
#include "store/vrel_ad_helper.hpp"

bool CoinPurchaser::Purchase(int price) {
    // A negative price would credit coins: refuse it, as a short balance is refused.
    if (price < 0 || ScoreManager::GetCoinBalance() < price) return false;
    // The price is known to be zero or more here, so negating it cannot overflow. A balance equal
    // to the price is enough and ends at 0.
    ScoreManager::UpdateCoinBalance(-price);
    return true;
}

std::string VideoPurchaser::GetAdplacement(VideoPlacement placement) {
    switch (placement) {
        case VideoPlacement::CUSTOMISE_COLOR: return std::string(RewardedAdPlacements::Color_Video);
        case VideoPlacement::CUSTOMISE_DECAL: return std::string(RewardedAdPlacements::Decals_Video);
        case VideoPlacement::CUSTOMISE_NEON: return std::string(RewardedAdPlacements::Neonlight_Video);
        case VideoPlacement::CUSTOMISE_RIM: return std::string(RewardedAdPlacements::Rims_Video);
        case VideoPlacement::CUSTOMISE_SPOILER: return std::string(RewardedAdPlacements::Spoiler_Video);
        // NONE, MAX and unknown values give an empty placement name.
        default: return {};
    }
}

void VideoPurchaser::Purchase(int, VideoPlacement placement, Result purchaseResult) {
    // Drops earlier subscribers, so that the callback of a former request is not run by this
    // video's events.
    VrelAdHelper::ClearRewardedVideoSubscribers();
    auto paid = [purchaseResult] {
        // An empty std::function would throw when called, hence the test. The amount reported is 1
        // for a watched video, whatever the price.
        if (purchaseResult) purchaseResult(true, 1);
    };
    auto failed = [purchaseResult] {
        if (purchaseResult) purchaseResult(false, 0);
    };
    VrelAdHelper::OnRewardedVideoWatched.Add(paid);
    VrelAdHelper::OnRewardedVideo_NoAds.Add(failed);
    VrelAdHelper::OnRewardedVideo_NoInternet.Add(failed);
    VrelAdHelper::ShowRewardedVideo(std::function<void()>(paid), GetAdplacement(placement));
}

std::array<std::unique_ptr<ICurrencyPurchaser>, 4>& CurrencyPurchaser::purchasers() {
    // The position is the numeric PriceOptions value, so both orders must match; PurchaseByVideo
    // casts the VIDEO entry without a check.
    static std::array<std::unique_ptr<ICurrencyPurchaser>, 4> table{
        std::make_unique<VideoPurchaser>(), std::make_unique<KeyPurchaser>(), std::make_unique<CoinPurchaser>(),
        std::make_unique<BlueprintPurchaser>()};
    return table;
}

bool CurrencyPurchaser::Purchase(PriceOptions option, int price) {
    size_t i = size_t(option);
    // A negative value turns into a huge size_t and is refused here too.
    if (i >= purchasers().size()) return false;
    return purchasers()[i]->Purchase(price);
}

void CurrencyPurchaser::PurchaseByVideo(int price, VideoPurchaser::VideoPlacement placement,
                                        VideoPurchaser::Result purchaseResult) {
    static_cast<VideoPurchaser*>(purchasers()[size_t(PriceOptions::VIDEO)].get())
        ->Purchase(price, placement, std::move(purchaseResult));
}
