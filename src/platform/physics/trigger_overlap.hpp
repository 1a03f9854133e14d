#pragma once
// Whether two convex primitives touch, for the trigger pass: boxes, spheres and capsules, the
// shapes that zones, sensors and people's trigger volumes are made of. Bullet's general contact
// test computes penetration depths and contact points (EPA) that a trigger never uses, and costs
// most of a physics step in a town full of zones; these tests answer only yes or no.
//
// The shapes are Bullet's own: a box is its shape without the collision margin, grown by the
// margin (rounded edges and corners), a sphere and a capsule are a point and a segment grown by
// their radius. Where an answer would depend on the rounding (two boxes about to touch at their
// edges) or a shape is of another kind, the test declines and Bullet decides.

#include <optional>

class btCollisionShape;
class btTransform;

namespace km {

// true: the shapes overlap or touch; false: they are apart; nullopt: not decided here.
std::optional<bool> PrimitivesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                                      const btTransform& tb);

}  // namespace km
