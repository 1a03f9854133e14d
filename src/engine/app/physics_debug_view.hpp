#pragma once
// Developer views: the physics debug lines (colliders, triggers, wheel rays) drawn over the frame
// while km::Physics::debugView is on, and the developer overlay. --developer turns both on; F3
// toggles the physics view and F2 the overlay.
namespace km {
void InstallPhysicsDebugView();
}
