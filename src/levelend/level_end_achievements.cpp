/*
 * Maps a finished level of the License chapter to the achievement identifiers it earns, through a
 * switch on the level number. Some cases first check the stars held by ScoreManager, so the
 * level's own result must be recorded before the call.
 */
#include "levelend/level_end_achievements.hpp"

#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

namespace achievements {

std::vector<std::string> For(const std::string& mode, int level) {
    if (mode != "License") return {};
    auto starsUpTo = [](int last) {
        int sum = 0;
        for (int l = 1; l <= last; ++l) sum += ScoreManager::GetStarsFor(l, "");
        return sum;
    };
    switch (level) {
        case 2: return {VGC::ACH_Quick_Learner()};
        // Three stars on each of levels 1 to 3, so 3 x 3 = 9.
        case 3: return starsUpTo(3) == 9 ? std::vector<std::string>{VGC::ACH_Skilled_Novice()} : std::vector<std::string>{};
        case 4: return ScoreManager::GetStarsFor(4, "") == 3 ? std::vector<std::string>{VGC::ACH_Safety_Expert()}
                                                             : std::vector<std::string>{};
        case 6: return {VGC::ACH_8_track_Pro()};
        case 19: return {VGC::ACH_Zigzag_Master()};
        case 24: return {VGC::ACH_Track_Champion()};
        case 240: {
            std::vector<std::string> out;
            // 720 is 240 levels at 3 stars each. The second identifier is added whatever the
            // total.
            if (starsUpTo(240) == 720) out.push_back(VGC::ACH_Test_Topper());
            out.push_back(VGC::ACH_License_Test_Ace());
            return out;
        }
        default: return {};
    }
}

}  // namespace achievements
