#pragma once
// Draws the physics debug lines (colliders, triggers, wheel rays) over the frame while
// km::Physics::debugView is on: the --developer flag turns it on, F3 toggles it.
namespace km {
void InstallPhysicsDebugView();
}
