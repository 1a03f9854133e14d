/*
 * Picks the pair of texts for a lost level from the cause, the mode and whether a revive is
 * pending, and hands them to the end panel.
 */
#include "level/lose_texts.hpp"

#include <string>

#include "level/level_links.hpp"
#include "level/offence.hpp"
#include "state/game_constants.hpp"

namespace lose_texts {

void Show(bool ruleOffence, bool duringRevive) {
    // Without loaded constants the mode counts as not Road Signs, which selects the crash texts.
    const bool roadSigns = GameConstants::constants && GameConstants::constants->currentMode == GameConstants::Modes::Road_Signs;
    if (duringRevive) {
        if (ruleOffence && roadSigns)
            LevelLinks::Tell(LevelLinks::endPanel, &LevelEndLoseTexts::SetLevelEndLoseTexts, offence::Text("EndScreen.Message_1"), std::string(), offence::Text("EndScreen.Message_2"));
        else
            LevelLinks::Tell(LevelLinks::endPanel, &LevelEndLoseTexts::SetLevelEndLoseTexts, offence::Text("EndScreen.Message_3"), std::string(), offence::Text("EndScreen.Message_4"));
        return;
    }
    // Outside Road Signs a rule offence still shows the crash texts, even over the feedback form;
    // only a plain crash gives way to it.
    if (ruleOffence && roadSigns)
        LevelLinks::Tell(LevelLinks::endPanel, &LevelEndLoseTexts::SetLevelEndLoseTexts, std::string("RETRY!"), std::string(), std::string("FOLLOW THE RULES!"));
    else if (ruleOffence || !LevelLinks::FeedbackShowing())
        LevelLinks::Tell(LevelLinks::endPanel, &LevelEndLoseTexts::SetLevelEndLoseTexts, std::string("CRASHED!"), std::string(), std::string("TOO MANY ACCIDENTS!"));
}

}  // namespace lose_texts
