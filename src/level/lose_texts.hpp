#pragma once
// The lose screen's texts on the level's own end panel while a lost level waits for a revive
// and after it has ended: the rule-breaking texts in Road Signs, the crash texts elsewhere.
namespace lose_texts {

// `duringRevive`: the localised texts of the revive wait; otherwise the end's own, which a crash
// without a rule offence leaves alone while the feedback form shows.
void Show(bool ruleOffence, bool duringRevive);

}  // namespace lose_texts
