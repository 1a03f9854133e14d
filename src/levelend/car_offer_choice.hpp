#pragma once
// Which car the level end's right panel offers next, and in which form: the turn through the
// remote offer list (its counter kept across level ends), the cars a chapter hides, and the
// status rules that pass a car over when the last level end already offered it that way.
#include "content/car_properties.hpp"
#include "state/vrel_game_constants.hpp"

namespace caroffer {

using Status = VrelGameConstants::GameOverCarUpsellStatusEnum;

// A built-in car, or a pack car whose pack is on the device.
bool Displayable(const _DynamicCarProperties& car);

// The car to offer now, with `status` moved to the form it is offered in; null when the whole list
// was passed over (the panel keeps what it showed). `passes` counts the offers this level end has
// passed over already: beyond one turn of the list only owned cars to drive are tried.
CarRecord Choose(int passes, Status& status);

// The two ways a candidate is judged: as an owned car to drive, and by the offer table.
bool OfferToDrive(const _DynamicCarProperties& car, Status& status);
bool OfferByTable(const _DynamicCarProperties& car, Status& status);

}  // namespace caroffer
