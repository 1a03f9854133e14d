#pragma once
// The revive pop-up's analytics: the pop-up shown and its outcome, the offer's display event
// with the car it shows, and the coins a revive spends.
#include <string>

namespace reviveevents {

// "revive_popup_shown" with its action; `withVideos` adds the videos watched so far, `skip` the
// loss that the declined offer ends in.
void Shown(const std::string& action, bool withVideos, bool skip = false);
// The offer's display event (the preview's own name during a free-drive preview) with the car
// and the action; `withEnd` adds the loss it follows.
void Offer(const std::string& action, bool withEnd);
// "spend_virtual_currency" for a coin revive at that price.
void CoinsSpent(int price);

}  // namespace reviveevents
