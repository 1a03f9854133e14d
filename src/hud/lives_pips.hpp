#pragma once
// The colour of each lives pip for the lives left. One or two lives left turn the first pips red
// or yellow; the rest are painted gray only up to the pips the earlier, fuller state had
// coloured, and pips beyond keep what they show.
#include <array>

namespace livespips {

enum class Pip { Keep, Green, Yellow, Red, Gray };

// Lives outside 0..6 count as the nearest end.
std::array<Pip, 6> For(int livesLeft);

}  // namespace livespips
