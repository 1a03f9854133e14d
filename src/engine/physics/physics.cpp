/*
 * The static face of physics for game code: each call forwards to the one PhysicsWorld that
 * PhysicsSystem holds, so nothing is stored here. Ray and sphere casts return the world's hits as
 * they are, while the overlap queries turn its PhysicsCollider handles into the Collider
 * components that own them.
 */
#include "engine/physics/physics.hpp"

#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"

namespace km {

namespace {

// Hits of colliders without a component (world-only) are of no use to game code.
std::vector<Collider*> Owners(const std::vector<PhysicsCollider*>& in) {
    // Keeps the order of the input; the result is shorter than the input when some handles have no
    // owner.
    std::vector<Collider*> out;
    for (auto* c : in)
        if (c->owner) out.push_back(c->owner);
    return out;
}

}  // namespace

PhysicsWorld& Physics::world() { return PhysicsSystem::Get().world(); }
glm::vec3 Physics::gravity() { return world().gravity(); }
void Physics::SetGravity(const glm::vec3& g) { world().SetGravity(g); }
bool Physics::queriesHitTriggers() { return world().queriesHitTriggers; }
// Written straight into the world's own flag, so it also applies to queries made on the world
// directly with UseGlobal.
void Physics::SetQueriesHitTriggers(bool on) { world().queriesHitTriggers = on; }
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { world().IgnoreLayerCollision(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return world().GetIgnoreLayerCollision(a, b); }

// On a miss, hit keeps whatever the caller had in it, so read it only after a true result.
bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction q) {
    return world().Raycast(origin, direction, hit, maxDistance, layerMask, q);
}

// For callers who need only yes or no; the same search runs and its hit is dropped.
bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction q) {
    RaycastHit hit;
    return world().Raycast(origin, direction, hit, maxDistance, layerMask, q);
}

// Unlike the overlap queries, this does not filter by owner: a hit on a world-only collider
// arrives with a null collider.
std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggerInteraction q) {
    return world().RaycastAll(origin, direction, maxDistance, layerMask, q);
}

bool Physics::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                         float maxDistance, uint32_t layerMask, QueryTriggerInteraction q) {
    return world().SphereCast(origin, radius, direction, hit, maxDistance, layerMask, q);
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                                              QueryTriggerInteraction q) {
    return Owners(world().OverlapSphere(center, radius, layerMask, q));
}

// Takes half edge lengths, unlike BoxCollider::size: a 2 m cube is passed as (1, 1, 1).
std::vector<Collider*> Physics::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                           const glm::quat& rotation, uint32_t layerMask, QueryTriggerInteraction q) {
    return Owners(world().OverlapBox(center, halfExtents, rotation, layerMask, q));
}

void Physics::DebugLines(std::vector<Line>& out) { world().DebugLines(out); }

}  // namespace km
