#pragma once
// What a won level counts and pays, apart from the level itself: the achievements, the install
// day's wins, the stars and XP, and the coins of the chapter's reward arrays.
#include <string>

namespace level_win {

// The achievement counters: a win of level 1 with full lives counts; a second such win at
// level 2 unlocks the quick learner.
void CountAchievements(int level, bool fullLives);

// The rating prompt's count of wins on the first three days since install.
void CountInstallDayWin();

// Stars by lives left: 3 or more give 3, 2 two, 1 one; none leaves `stars` as it was.
int StarsForLives(int lives, int stars);

// The stars of this win into the game state: the level's stars and XP, the first three levels'
// three-star counter and the star total.
void CountStars(int level, int stars);

// The coins of a win of `level` with `stars` from the chapter `payFrom`'s arrays; without stars,
// the level's bonus factor applied to `coins` (rounded up).
int CoinsForWin(const std::string& payFrom, int level, int stars, int coins);

// Pays the win through the wallet and returns the coins: from the arrays of the chapter in play
// (a mode outside the chapters pays from the License arrays), booked as the level's reward.
int PayWin(int level, int stars, int coins);

// The level's stars record (never lowered) and the next level unlocked; nothing outside the
// chapters, and no level past the chapter's last.
void RecordStars(int level, int stars);
void UnlockNext(int nextLevel);

}  // namespace level_win
