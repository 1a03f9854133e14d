#pragma once
// The coin wallet and the query side of level progress. All state is in the preferences store
// (no copies here), so every read sees the latest write of any screen. One persistent instance
// exists to run the start-up migration of chapter records once per launch.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"

class ScoreManager : public km::Component {
public:
    static inline km::Ref<ScoreManager> instance;
    static inline km::Event<> OnCoinBalanceUpdate;

    void Awake() override;
    void OnDestroy() override;

    // The balance saturates here instead of wrapping; the coin displays have room for it.
    static constexpr int kMaxBalance = 999'999'999;
    // The most one credit may bring. A larger one is refused whole (a hostile or broken amount),
    // so it never reaches the balance or the earned-coins counter.
    static constexpr int kMaxCredit = 1'000'000;

    static int GetCoinBalance();
    // Adds coins (negative to spend), saves, then raises coinBalanceUpdateEvent and
    // OnCoinBalanceUpdate in that order. The result stays within 0..kMaxBalance; a credit above
    // kMaxCredit changes nothing and returns false with one log line. Spenders check the balance
    // first. False also when the save failed (the new balance stands in memory and stays pending
    // for the next save).
    static bool UpdateCoinBalance(int coins);
    // A credit that also counts as earned: the balance and the earned-coins counter rise together
    // (both saturating), or neither does.
    static bool EarnCoins(int coins);
    // The one-time grants that arrive before any screen shows a balance: the same bounds, no events.
    static bool GrantCoinsQuietly(int coins);
    // The one checked spend: debits `price` (with the balance events) only when the balance
    // covers it; false, with nothing changed, when it does not or the price is negative.
    static bool SpendCoins(int price);
    // a + b kept within 0..kMaxBalance.
    static int SaturatedSum(long long a, long long b);

    // The earned-coins counter: never stored negative; each write saves and is logged.
    struct EarnedCoins {
        int get() const;
        void set(int value) const;
        operator int() const { return get(); }
        const EarnedCoins& operator=(int value) const {
            set(value);
            return *this;
        }
    };
    static inline const EarnedCoins CoinsEarned{};

    // Books a spend against the earned-coins counter: "Earned" when it covers the amount
    // (and is lowered by it), else "Bought" with nothing changed. Never touches the balance.
    static std::string IsCoinsBought(int amount);

    static bool IsLevelUnlocked(int level);
    static int NextLogicalLevel(int level);
    static bool isNextLevelUnlocked(int level);
    static int GetStarsFor(int level, std::string_view chapter = {});
    static float GetScoreFor(int level);
    // Records a level's stars at a win; a lower count never replaces a higher stored one. False
    // when the save failed.
    static bool RecordStars(int level, std::string_view chapter, int stars);
};
