/*
 * Coin amounts pass a per-credit limit, are summed with saturation and go to the preferences
 * store; spends, credits and quiet grants all share that sum. A separate earned counter rises with
 * credits and is drawn down when a purchase is booked, independently of the balance. Level queries
 * build a store key from chapter and number, and unlock and star records count only for six
 * chapter names.
 */
#include "state/score_manager.hpp"

#include <algorithm>
#include <array>

#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "state/save_migrations.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(ScoreManager) {}

namespace {
bool IsLevelChapter(std::string_view c) {
    static constexpr std::array<std::string_view, 6> kChapters{"License", "ParkingGarage", "CarControl",
                                                               "RoadSigns", "Night", "Weather"};
    for (auto k : kChapters)
        if (k == c) return true;
    return false;
}
}  // namespace

void ScoreManager::Awake() {
    // A duplicate fails the claim and leaves here, so the migration does not run a second time.
    if (!km::ClaimSingleton(this, instance)) return;
    SaveMigrations::RestoreChapterLevelPrefs();
}

void ScoreManager::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the live instance.
    if (instance.get() == this) instance.reset();
}

int ScoreManager::GetCoinBalance() { return PrefsPassThrough::getInt(VGC::KEY_COINBALANCE, 0); }

int ScoreManager::SaturatedSum(long long a, long long b) {
    // The sum is made in 64 bits before clamping: 999,999,900 + 500 gives 999,999,999, and 100 -
    // 250 gives 0.
    return static_cast<int>(std::clamp(a + b, 0LL, static_cast<long long>(kMaxBalance)));
}

namespace {
bool CreditRefused(int coins) {
    // Exactly 1,000,000 still passes, and so does any negative amount, which is how a spend gets
    // through.
    if (coins <= ScoreManager::kMaxCredit) return false;
    km::Log::Warning("wallet: a credit of " + std::to_string(coins) + " coins is more than one credit may bring (" +
                     std::to_string(ScoreManager::kMaxCredit) + "); refused");
    return true;
}
}  // namespace

bool ScoreManager::UpdateCoinBalance(int coins) {
    if (CreditRefused(coins)) return false;
    PrefsPassThrough::setInt(VGC::KEY_COINBALANCE, SaturatedSum(GetCoinBalance(), coins));
    bool saved = km::Prefs::Save();
    VGC::coinBalanceUpdateEvent.Raise();
    OnCoinBalanceUpdate.Raise();
    return saved;
}

bool ScoreManager::EarnCoins(int coins) {
    if (CreditRefused(coins)) return false;
    bool saved = UpdateCoinBalance(coins);
    // Listeners to the balance events have already run by now, so they see the new balance with
    // the old counter.
    CoinsEarned = SaturatedSum(CoinsEarned.get(), coins);
    return saved;
}

bool ScoreManager::GrantCoinsQuietly(int coins) {
    if (CreditRefused(coins)) return false;
    PrefsPassThrough::setInt(VGC::KEY_COINBALANCE, SaturatedSum(GetCoinBalance(), coins));
    // This write also saves the store, so the balance set just before it needs no save of its own.
    CoinsEarned = SaturatedSum(CoinsEarned.get(), coins);
    return true;
}

bool ScoreManager::SpendCoins(int price) {
    if (price < 0 || GetCoinBalance() < price) return false;
    // The price is known to be non-negative here, so negating it cannot overflow.
    UpdateCoinBalance(-price);
    return true;
}

int ScoreManager::EarnedCoins::get() const { return VGC::CoinsEarned.get(); }

void ScoreManager::EarnedCoins::set(int value) const {
    VGC::CoinsEarned = value;   // floors at 0 and saves
    km::Log::Info("unlock_item_earned" + std::to_string(VGC::CoinsEarned.get()));
}

std::string ScoreManager::IsCoinsBought(int amount) {
    int earned = CoinsEarned.get();
    if (earned >= amount) {
        CoinsEarned = earned - amount;
        return "Earned";
    }
    return "Bought";
}

bool ScoreManager::IsLevelUnlocked(int level) {
    std::string mode = VGC::GameMode.get();
    // The first License level is open without a stored record, so a fresh save has somewhere to
    // start.
    if (mode == "License" && level == 1) return true;
    if (!IsLevelChapter(mode)) return false;
    return PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, mode, level), 0) == 1;
}

int ScoreManager::NextLogicalLevel(int) {
    // The number passed in plays no part; the level record decides when it has an answer.
    if (LevelRecord* level = StateLinks::level.get())
        if (auto n = level->NextLevelNumber()) return *n;
    // Before any level has been played there is no result record: the level after the current one.
    return VGC::currentLevelNum + 1;
}

bool ScoreManager::isNextLevelUnlocked(int level) { return IsLevelUnlocked(NextLogicalLevel(level)); }

int ScoreManager::GetStarsFor(int level, std::string_view chapter) {
    std::string c = chapter.empty() ? VGC::GameMode.get() : std::string(chapter);
    if (!IsLevelChapter(c)) return 0;
    return PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, c, level), 0);
}

float ScoreManager::GetScoreFor(int level) {
    return PrefsPassThrough::getFloat(VGC::LevelKey(VGC::KEY_LEVELSCORE, "Level", level), 0.f);
}

bool ScoreManager::RecordStars(int level, std::string_view chapter, int stars) {
    if (!IsLevelChapter(chapter)) return true;
    std::string key = VGC::LevelKey(VGC::KEY_LEVELSTARS, chapter, level);
    // With 3 stored, a win with 2 leaves 3 and returns true, because nothing failed to save.
    if (stars < PrefsPassThrough::getInt(key, 0)) return true;
    PrefsPassThrough::setInt(key, stars);
    return km::Prefs::Save();
}
