/*
 * Counts online losses and, at the configured number, stores the next level as unlocked and
 * enables the skip button.
 */
#include "levelend/skip_offer.hpp"

#include <string>

#include "engine/prefs/prefs.hpp"
#include "levelend/game_over.hpp"
#include "levelend/level_flow.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace skipoffer {

bool CountLoss(int nextLevelNumber) {
    const std::string mode = VGC::GameMode.get();
    if (!VGC::IsInternetAvailable() || (mode == "License" && nextLevelNumber <= 3)) return false;
    VGC::LostLevelCount = VGC::LostLevelCount.get() + 1;
    const int needed = VGC::UnlockOnRetryCount.get();
    // A needed count of 0 turns the offer off, though the loss was counted above. With 3, the
    // third loss unlocks the level and restarts the count.
    if (needed == 0 || VGC::LostLevelCount.get() < needed || !levelflow::ChapterRecord(mode) || nextLevelNumber <= 0) return false;
    VGC::SkipButtonEnabled = true;
    VGC::LostLevelCount = 0;
    km::Prefs::SetInt(std::string(VGC::KEY_ISLEVELUNLOCKED) + GameOver::GetCurrentGameMode() + std::to_string(nextLevelNumber), 1);
    km::Prefs::Save();
    return true;
}


}  // namespace skipoffer
