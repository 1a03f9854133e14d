#pragma once
// The payment layer: pays a price in one currency. Coins are paid at once from the wallet as one
// checked spend; a video is paid later through the reward event; keys and blueprints have a slot
// but never pay.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "state/price_options.hpp"

class ICurrencyPurchaser {
public:
    virtual ~ICurrencyPurchaser() = default;
    virtual bool Purchase(int price) = 0;
};

class CoinPurchaser : public ICurrencyPurchaser {
public:
    bool Purchase(int price) override;
};

class KeyPurchaser : public ICurrencyPurchaser {
public:
    bool Purchase(int) override { return false; }
};

class BlueprintPurchaser : public ICurrencyPurchaser {
public:
    bool Purchase(int) override { return false; }
};

class VideoPurchaser : public ICurrencyPurchaser {
public:
    enum class VideoPlacement { NONE = 0, CUSTOMISE_COLOR = 1, CUSTOMISE_DECAL = 2, CUSTOMISE_NEON = 3,
                                CUSTOMISE_RIM = 4, CUSTOMISE_SPOILER = 5, MAX = 6 };
    using Result = std::function<void(bool success, int pricePaid)>;

    // A video is only paid through the asynchronous form.
    bool Purchase(int) override { return false; }
    void Purchase(int price, VideoPlacement placement, Result purchaseResult);
    static std::string GetAdplacement(VideoPlacement placement);
};

struct CurrencyPurchaser {
    static bool Purchase(PriceOptions option, int price);
    static void PurchaseByVideo(int price, VideoPurchaser::VideoPlacement placement, VideoPurchaser::Result purchaseResult);
    static std::array<std::unique_ptr<ICurrencyPurchaser>, 4>& purchasers();
};
