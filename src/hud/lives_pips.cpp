/*
 * Looks up the colours of the six pips in a fixed table with one row for each lives count.
 */
#include "hud/lives_pips.hpp"

#include <algorithm>

namespace livespips {

std::array<Pip, 6> For(int livesLeft) {
    using P = Pip;
    static constexpr std::array<std::array<Pip, 6>, 7> kByLives{{
        {P::Keep, P::Keep, P::Keep, P::Keep, P::Keep, P::Keep},
        {P::Red, P::Gray, P::Gray, P::Keep, P::Keep, P::Keep},
        {P::Yellow, P::Yellow, P::Gray, P::Keep, P::Keep, P::Keep},
        {P::Green, P::Green, P::Green, P::Gray, P::Keep, P::Keep},
        {P::Green, P::Green, P::Green, P::Green, P::Gray, P::Gray},
        {P::Green, P::Green, P::Green, P::Green, P::Green, P::Gray},
        {P::Green, P::Green, P::Green, P::Green, P::Green, P::Green},
    }};
    // Clamping keeps the index within the seven rows: 9 reads row 6, all green, and -1 reads row
    // 0, all Keep.
    return kByLives[std::clamp(livesLeft, 0, 6)];
}

}  // namespace livespips
