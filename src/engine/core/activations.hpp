#pragma once
// Counts the scene queries rely on.
//
// ObjectActivations grows whenever an object becomes active in a loaded scene or a component
// joins an active object. A search over the scene that found nothing stays right until the count
// changes, so a per-frame lookup can keep its miss instead of walking every object again.
//
// SceneTreeVersion grows with every change that can change what a search over the scenes finds:
// an object made, destroyed, activated or deactivated, moved in the tree or between scenes, a
// component added or removed, a tag changed, a scene loaded or unloaded. The searches by type and
// by tag keep their answers until it moves, so asking every frame costs a copy, not a walk.
//
// ParentChanges grows whenever an existing object is moved under another parent (SetParent): with
// the interface's epoch it tells a cache of what lies under some objects that it still holds.
//
// ObjectLayersVersion grows whenever an object's layer is given a new value: the physics sync,
// which otherwise visits only the colliders that moved, compares every layer only then.
#include <cstdint>

namespace km {

uint64_t ObjectActivations();

namespace detail {
inline uint64_t sceneTreeVersion = 1;
inline uint64_t objectLayersVersion = 1;
inline uint64_t parentChanges = 1;
}
inline uint64_t SceneTreeVersion() { return detail::sceneTreeVersion; }
inline void SceneTreeChanged() { ++detail::sceneTreeVersion; }
inline uint64_t ObjectLayersVersion() { return detail::objectLayersVersion; }
inline void ObjectLayersChanged() { ++detail::objectLayersVersion; }
inline uint64_t ParentChanges() { return detail::parentChanges; }

}  // namespace km
