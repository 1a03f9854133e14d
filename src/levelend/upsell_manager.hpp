#pragma once
// The coin multiplier offer: a rewarded video doubles or triples the coins the finished level
// paid. The level-end panel picks the variant in turn; the interim coin flip is paid through the
// same reward. Payment goes through the wallet with the multiplier that was on offer when the
// video was asked for.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"

namespace km { class Object; class UiText; }

class UpsellManager : public km::Component {
public:
    enum class UpsellOption { Coins2X = 0, Coins3X = 1, TestDrive = 2, ChapterPreview = 3, Zindle = 4 };

    struct UpsellOptionObjects {
        std::string name;
        UpsellOption upsellOption = UpsellOption::Coins2X;
        std::vector<km::Ref<km::Object>> optionObjects;
    };

    static inline km::Ref<UpsellManager> Instance;
    // The variant shown last (Coins2X on a new install).
    static inline const Setting<int> CurrentUpsellOption{.key = "Upsell_LastOptionShown", .save = Save::NoFlush};
    // 2 for Coins2X, 3 for Coins3X, 1 otherwise.
    static int Multiplier();

    std::vector<UpsellOptionObjects> _upsellOptionObjects;
    // Scene files list each variant's objects apart; Awake gathers them into the entries above.
    std::vector<km::Ref<km::Object>> coins2XObjects, coins3XObjects;
    km::Ref<km::Object> _watchVideoButton;
    km::Ref<km::UiText> _totalCoinText;
    km::Ref<km::Object> _videoWatched;

    void Awake() override;
    void OnDestroy() override;

    void EnableGOsForCurrentOption(int opt);
    void OnWatchAVideoTapped();
    void GiveReward();
    void GiveCoinReward2x3x(int mul);
    void RewardDoubleCoins(int multiplier);

    // The multiplier reward paid through the wallet; also the path of a reward that arrives while
    // no offer component is live. Returns the coins credited.
    static int PayMultiplier(int multiplier);
    // True when a rewarded video can be shown now; otherwise shows the no-internet or the no-video
    // pop-up and returns false.
    static bool VideoReadyOrExplain();
    // Raised after a multiplier reward was paid, with its multiplier (the coin flip listens).
    static inline km::Event<int> rewardPaid;
};
