#pragma once
// Game-facing physics: scene queries and world settings. Queries see the world as the last
// fixed step left it.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/physics/physics_types.hpp"

namespace km {

class PhysicsWorld;

class Physics {
public:
    using Line = DebugLine;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr int kIgnoreRaycastLayer = 2;   ///< left out of DefaultRaycastLayers
    static constexpr uint32_t AllLayers = ~0u;
    static constexpr uint32_t DefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

    static PhysicsWorld& world();

    static glm::vec3 gravity();                 ///< m/s^2, (0, -9.81, 0) by default
    static void SetGravity(const glm::vec3& g);
    // What QueryTriggerInteraction::UseGlobal means; true by default.
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool on);
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity, uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = kInfinity,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    // Every collider the ray crosses, nearest first, each once.
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = kInfinity, uint32_t layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                           float maxDistance = kInfinity, uint32_t layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, uint32_t layerMask = AllLayers,
                                                QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                             const glm::quat& rotation = glm::quat(1.f, 0.f, 0.f, 0.f),
                                             uint32_t layerMask = AllLayers,
                                             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    // The debug view: the developer flag the windowed game reads, and the segments to draw
    // (colliders green, triggers yellow, sleeping bodies grey, wheel rays blue, rims white,
    // wheel contact normals red).
    static inline bool debugView = false;
    static void DebugLines(std::vector<Line>& out);
};

}  // namespace km
