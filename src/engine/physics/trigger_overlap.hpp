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
//
// A trigger moving with a body also meets the ground and the kerbs, which are triangle meshes:
// Bullet runs its general test (and EPA) against every triangle under the trigger's bounds each
// step. PrimitiveTouchesMesh answers that pair triangle by triangle and stops at the first one
// touched.

#include <optional>

class btCollisionShape;
class btTransform;

namespace km {

// true: the shapes overlap or touch; false: they are apart; nullopt: not decided here.
std::optional<bool> PrimitivesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                                      const btTransform& tb);

// A box, sphere or capsule against a triangle mesh (Bullet's bounding-volume mesh shape, with no
// margin on its triangles). nullopt: another kind of shape, or a mesh with a margin.
std::optional<bool> PrimitiveTouchesMesh(const btCollisionShape& primitive, const btTransform& tp,
                                         const btCollisionShape& mesh, const btTransform& tm);

}  // namespace km
