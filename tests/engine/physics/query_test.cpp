// Ray casts, sphere casts and overlap tests: first and all hits, layer masks, triggers.
#include <algorithm>

#include "physics_fixture.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"

using namespace km;
using kmtest::PhysicsTest;

namespace {

// Along +Z from the origin: a trigger, a box, a box on a kinematic cart, a box on the
// ignore-raycast layer.
struct Row : PhysicsTest {
    Rigidbody* cart = nullptr;
    // The boxes are 1 m deep, so each front face is 0.5 m before its centre: Zone at 1.5, Near at
    // 4.5, Far at 7.5 (the cart's 8 plus a local 0) and Hidden at 10.5. The distances expected
    // below come from these.
    void SetUp() override {
        PhysicsTest::SetUp();
        Place("Zone", 2, 0, true, nullptr);
        Place("Near", 5, 0, false, nullptr);
        Object* c = CreateObject("Cart");
        c->transform().SetPosition({0, 0, 8});
        cart = c->AddComponent<Rigidbody>();
        cart->isKinematic = true;
        Place("Far", 0, 3, false, c);
        Place("Hidden", 11, Physics::kIgnoreRaycastLayer, false, nullptr);
        Steps(1);
    }
    // The position is local: for an object with a parent, z counts from the parent, for the others
    // from the world's origin.
    static void Place(const char* name, float z, int layer, bool trigger, Object* parent) {
        Object* o = CreateObject(name, parent);
        o->transform().SetLocalPosition({0, 0, z});
        o->layer = layer;
        o->AddComponent<BoxCollider>()->SetIsTrigger(trigger);
    }
    static std::string Name(const RaycastHit& h) { return h.collider ? h.collider->gameObject()->name : "-"; }
};

}  // namespace

TEST_F(Row, RaycastFindsTheFirstHitItMaySee) {
    using Q = QueryTriggerInteraction;
    struct Case {
        const char* name;
        uint32_t mask;
        Q q;
        bool globalTriggers;
        float maxDistance;
        const char* hit;   // "-" for none
        float distance;
    };
    // Zone and Near are on layer 0, so clearing bit 0 leaves Far as the first hit. The row on
    // default layers keeps bit 2 alone and expects nothing, which holds when the default mask
    // lacks that bit. A reach of 4 m ends before Near's face at 4.5.
    const Case cases[] = {
        {"triggers ignored", Physics::AllLayers, Q::Ignore, true, 100, "Near", 4.5f},
        {"triggers included", Physics::AllLayers, Q::Collide, true, 100, "Zone", 1.5f},
        {"global switch off", Physics::AllLayers, Q::UseGlobal, false, 100, "Near", 4.5f},
        {"global switch on", Physics::AllLayers, Q::UseGlobal, true, 100, "Zone", 1.5f},
        {"layer 0 masked out", ~1u, Q::Ignore, true, 100, "Far", 7.5f},
        {"default layers skip ignore-raycast", Physics::DefaultRaycastLayers & (1u << 2), Q::Ignore, true, 100, "-", 0},
        {"too short", Physics::AllLayers, Q::Ignore, true, 4, "-", 0},
    };
    for (const Case& c : cases) {
        // The switch is set even where the query names its own mode: in the first row it is on,
        // yet Ignore has to win.
        Physics::SetQueriesHitTriggers(c.globalTriggers);
        RaycastHit hit;
        // The direction has length 2 on purpose. Distances must still come out in metres, 4.5 for
        // Near and not 2.25.
        const bool any = Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit, c.maxDistance, c.mask, c.q);
        EXPECT_EQ(any ? Name(hit) : std::string("-"), c.hit) << c.name;
        // On a miss the hit's fields are not looked at.
        if (!any) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.name;
        EXPECT_NEAR(hit.point.z, c.distance, 1e-3f) << c.name;
        EXPECT_NEAR(hit.normal.z, -1.f, 1e-3f) << c.name;
    }
    // The switch is global, so it is turned on again for the query below and for what runs later.
    Physics::SetQueriesHitTriggers(true);
    RaycastHit far;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, far, 100, 1u << 3));
    // Far has no body of its own; the hit names the one on its parent.
    EXPECT_EQ(far.rigidbody(), cart);
}

TEST_F(Row, RaycastAllListsEachColliderOnceNearestFirst) {
    // The ray starts at z -1, so each distance is 1 more than the z of the face: Near's face at
    // 4.5 is 5.5 away. Both hidden kinds are asked for here, the trigger by Collide and the last
    // box by AllLayers.
    auto hits = Physics::RaycastAll({0, 0, -1}, {0, 0, 1}, 100, Physics::AllLayers, QueryTriggerInteraction::Collide);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(Name(h));
    EXPECT_EQ(names, (std::vector<std::string>{"Zone", "Near", "Far", "Hidden"}));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_NEAR(hits[1].distance, 5.5f, 1e-3f);
    EXPECT_NEAR(hits[1].point.z, 4.5f, 1e-3f);
}

TEST_F(Row, SphereCastAndOverlapsSeeWhatARayMisses) {
    RaycastHit hit;
    // At x 0.8 the ray passes the boxes, which end at x 0.5. The sphere of radius 0.5 reaches in
    // to x 0.3 and catches Near: with 0.3 m sideways to the edge, sqrt(0.25 - 0.09) = 0.4 m remain
    // along z, so it stops at 4.5 - 0.4 = 4.1.
    EXPECT_FALSE(Physics::Raycast({0.8f, 0, 0}, {0, 0, 1}, hit, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    ASSERT_TRUE(Physics::SphereCast({0.8f, 0, 0}, 0.5f, {0, 0, 1}, hit, 100, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(Name(hit), "Near");
    // It touches the box's near edge (x 0.5, z 4.5) when its centre is 0.4 m short of the face.
    EXPECT_NEAR(hit.distance, 4.1f, 0.05f);

    auto names = [](std::vector<Collider*> v) {
        std::vector<std::string> out;
        for (auto* c : v) out.push_back(c->gameObject()->name);
        // Sorted, so the checks do not depend on the order in which an overlap lists its
        // colliders.
        std::sort(out.begin(), out.end());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 5}, 0.2f)), V{"Near"});
    // The second argument is half the size: z runs from 4.5 to 8.5, over Near and Far, and stays
    // clear of Zone, which ends at 2.5, and Hidden, which starts at 10.5.
    EXPECT_EQ(names(Physics::OverlapBox({0, 0, 6.5f}, {0.4f, 0.4f, 2.f})), (V{"Far", "Near"}));
    EXPECT_EQ(names(Physics::OverlapBox({0, 0, 6.5f}, {0.4f, 0.4f, 2.f}, glm::quat(1, 0, 0, 0), 1u << 3)), V{"Far"});
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 2}, 0.2f, Physics::AllLayers, QueryTriggerInteraction::Ignore)), V{});
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 2}, 0.2f, Physics::AllLayers, QueryTriggerInteraction::Collide)), V{"Zone"});
}

TEST_F(PhysicsTest, MeshColliderByNameThroughTheLoader) {
    auto plane = std::make_shared<MeshData>();
    plane->vertices = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
    // Two triangles, both wound so that their normals point up, toward the ray that comes from
    // above. They share the diagonal x + z = 0, and the ray at x 1, z 1 keeps away from it.
    plane->indices = {0, 2, 1, 1, 2, 3};
    MeshCollider::meshLoader = [plane](std::string_view name) { return name == "plane" ? plane : nullptr; };
    struct Case {
        const char* mesh;
        bool hit;
        int warnings;
    };
    for (const Case& c : {Case{"plane", true, 0}, Case{"missing", false, 1}}) {
        SetUp();
        // Made anew for each case, so the warning of the missing mesh is counted for that case
        // alone.
        LogCapture log;
        Object* o = CreateObject("Floor");
        o->transform().SetPosition({0, 1, 0});
        o->AddComponent<MeshCollider>()->SetMesh(c.mesh);
        Steps(1);
        RaycastHit hit;
        // A name the loader does not know leaves nothing to hit and gives one warning, not a
        // failure.
        EXPECT_EQ(Physics::Raycast({1, 5, 1}, {0, -1, 0}, hit), c.hit) << c.mesh;
        if (c.hit) { EXPECT_NEAR(hit.point.y, 1.f, 1e-4f); }
        EXPECT_EQ(log.Count("MeshCollider", LogLevel::Warning), c.warnings) << c.mesh;
    }
    // The loader is static and would otherwise stay in place, with its mesh, for the tests that
    // follow.
    MeshCollider::meshLoader = nullptr;
}

// Scenery enters the broadphase in one go at the next step or query: a query right after it is
// made, after it moved, or after some of it went, sees exactly what stands.
TEST_F(PhysicsTest, SceneryIsSeenByQueriesBeforeAnyStep) {
    std::vector<Object*> posts;
    for (int i = 0; i < 300; ++i) {
        Object* o = CreateObject("Post");
        // The posts are 1 m wide and 2 m apart, so a ray meets at most one from above: x 20
        // belongs to post 10.
        o->transform().SetPosition({2.f * i, 0, 0});
        o->AddComponent<BoxCollider>();
        posts.push_back(o);
    }
    RaycastHit hit;
    // No step has run yet, so the query itself has to bring the new scenery in.
    ASSERT_TRUE(Physics::Raycast({20, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), posts[10]);

    Object* late = CreateObject("Late");
    late->transform().SetPosition({0, 0, 50});
    late->AddComponent<BoxCollider>();
    Object* gone = CreateObject("Gone");
    gone->transform().SetPosition({0, 0, 60});
    gone->AddComponent<BoxCollider>();
    // One box is destroyed and another moved before any step or query has seen them. Afterwards z
    // 40 must be occupied, and 50 and 60 empty.
    Engine::DestroyNow(gone);
    late->transform().SetPosition({0, 0, 40});
    Steps(1);
    EXPECT_TRUE(Physics::Raycast({0, 5, 40}, {0, -1, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 5, 50}, {0, -1, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 5, 60}, {0, -1, 0}, hit));
    // The posts end near x 598, within reach of the ray, and Late stands off its line. Exactly 300
    // hits means that no post was lost and none was listed twice.
    EXPECT_EQ(Physics::RaycastAll({-1, 0, 0}, {1, 0, 0}, 1000).size(), 300u);
}
