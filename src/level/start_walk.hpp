#pragma once
// The driver's walk to the car at the start of a level, as its controller runs it: set up on the
// spawned car, begun by the interface (or by play itself when the level has no intro pages to
// begin it), and the view handed back once the driver is in.
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km { class Component; }
class DriverWalkIn;
class VehicleControl;

class StartWalk {
public:
    // The car is there. `prepare`: the level starts with the walk-in (from the parking place in
    // the car park). A walk asked for before the car was there begins now.
    void CarReady(km::Component& owner, VehicleControl* car, bool prepare, bool fromParking);
    // The interface asks for the walk now; before the car is there it waits for it.
    void Begin(km::Component& owner, VehicleControl* car);
    // Each frame: whether intro pages showed; once playing without them, the walk begins.
    void Frame(km::Component& owner, VehicleControl* car, bool playing);
    // Before the controls show: the walk under way, when there is one, is waited for.
    km::Routine BeforeControls();
    // Then the walk's camera goes back: at the driving view's next change, or at once.
    void HandBackCamera(bool atNextView);
    // The walk holds the back key while it runs.
    static bool HoldsBackKey();

private:
    bool asked_ = false;       // asked for before the car was there
    bool carReady_ = false;
    bool introSeen_ = false;   // the level's intro pages were there (they begin the walk)
    km::Ref<DriverWalkIn> walking_;
};
