#pragma once
// The skip offer after repeated losses: each loss online counts toward the remote-configured
// number of tries, and reaching it unlocks the next level for a skip.
namespace skipoffer {

// Counts a loss of the level before `nextLevelNumber`; true when that level was unlocked for a
// skip (the count then starts again). The first License levels and offline losses never count.
bool CountLoss(int nextLevelNumber);

}  // namespace skipoffer
