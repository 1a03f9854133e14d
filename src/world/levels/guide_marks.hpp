#pragma once
// What shows a driver the way in a level: the marker over the spot to park in, the spot's lit
// outline, the chevrons of the route's checkpoints, the guide arrow over the car and the compass
// arrow. Drawn unlit in bright colours so they read from afar, by day, at night and in fog.
namespace km {
class Object;
}

namespace world {

// The marker kept above the active spot: a downward arrow, about 2 m tall, its tip at the
// object's origin.
void BuildSpotMarker(km::Object* o);
// The spot's outline on the ground (`width` x `length` m, centred, nose towards +Z), with a
// chevron at its mouth pointing in.
void BuildSpotOutline(km::Object* o, float width, float length);
// Chevrons across a lane pointing along +Z, for a route checkpoint: on `o` itself (its own
// renderer), raised `lift` m above the road by the object's own height.
void BuildCheckpointMark(km::Object* o, float lift);
// A flat arrow pointing along +Z, `length` m long: the guide arrow and the compass.
void BuildPointer(km::Object* o, float length, bool compass);

}  // namespace world
