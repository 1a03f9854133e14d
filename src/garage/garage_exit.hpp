#pragma once
// Where the garage's select button leads: back into the level flow it was opened from (the level
// end, the interim screen or the pause menu: the next level, or the same one after a chapter's
// last; the level lists: the chapter's last unlocked level), with the offline grace-play check,
// else the home screen. The flags that say where the garage was opened from are cleared here.
class BaseGarage;

namespace garageexit {

void AfterSelect(BaseGarage& garage);

}  // namespace garageexit
