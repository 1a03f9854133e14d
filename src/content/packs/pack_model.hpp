#pragma once
// Putting a car pack's model on a car the game has built. A pack is data only: the meshes,
// materials and textures of the car's parts, named as the game's car models name them. The car
// keeps its own objects, components and switches (lamps dark until lit, the cockpit hidden until
// the interior view, the rig's wheels and camera points); the pack gives each part its look.
#include <string>

namespace km { class Object; struct Model; }

namespace packs {

// Gives every object under carRoot the mesh and materials of the pack node at the same path
// (names below the pack's root; the k-th of equal names matches the k-th); a pack node the car
// lacks is added with its pose. Returns the number of meshes placed. 0, and nothing changed, when
// none of the pack's parts is a part of the car (a model of another shape).
int DressWithModel(km::Object* carRoot, const km::Model& model);

}  // namespace packs
