#pragma once
// Where the driving controls sit for the driver's hand: the wheel and pedals on the driver's
// side, the engine, belt, horn, light and indicator buttons under the opposite corner, and the
// rows that move when rain takes the indicators away or the manual gearbox's lever shows.
// Positions are in reference-resolution units from each control's anchor corner.
class UIManager;

namespace controllayout {

// `rightHand`: the wheel on the right; `rain`: the light button takes the indicators' row;
// `manual`: the wiper button makes room for the gear lever.
void PlaceForHand(UIManager& ui, bool rightHand, bool rain, bool manual);
// Tilt steering has no wheel: the two pedals take the lower corners.
void PlaceTiltPedals(UIManager& ui, bool rightHand);

}  // namespace controllayout
