#pragma once
// The wording of the instruments' read-outs, in the player's language.
#include <string>

namespace instrumenttexts {

// The speed read-out for the level's speed value ("124 mph" for 100).
std::string Speed(int value);
// The reward notice's amount ("+1 credit added!!", "-3 credits lost!!").
std::string RewardAmount(int reward);

}  // namespace instrumenttexts
