// The trigger pass's own overlap test for boxes, spheres and capsules answers as Bullet's contact
// test does (touching: a contact point at or inside the surfaces): thousands of random pairs about touching distance, in every orientation, compared
// with Bullet's answer for the same shapes (and undecided pairs left to Bullet are few).
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/physics/trigger_overlap.hpp"

namespace {

// Bullet reports the closest points of shapes that are apart too; touching is a point at or
// inside the surfaces.
struct Touches : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                             int) override {
        if (p.getDistance() <= 0) hit = true;
        return 0;
    }
};

struct Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    bool Touch(btCollisionObject& a, btCollisionObject& b) {
        Touches t;
        world.contactPairTest(&a, &b, t);
        return t.hit;
    }
};

std::unique_ptr<btCollisionShape> RandomShape(std::mt19937& rng, int kind) {
    std::uniform_real_distribution<float> size(0.05f, 2.f);
    switch (kind) {
    case 0: return std::make_unique<btBoxShape>(btVector3(size(rng), size(rng), size(rng)));
    case 1: return std::make_unique<btSphereShape>(size(rng) * 0.5f);
    case 2: return std::make_unique<btCapsuleShape>(size(rng) * 0.4f, size(rng));
    case 3: return std::make_unique<btCapsuleShapeX>(size(rng) * 0.4f, size(rng));
    default: return std::make_unique<btCapsuleShapeZ>(size(rng) * 0.4f, size(rng));
    }
}

btTransform RandomPose(std::mt19937& rng, float spread) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    btQuaternion q(u(rng), u(rng), u(rng), u(rng));
    if (q.length2() < 1e-6) q = btQuaternion(0, 0, 0, 1);
    q.normalize();
    return btTransform(q, btVector3(u(rng), u(rng), u(rng)) * spread);
}

}  // namespace

TEST(TriggerOverlap, AgreesWithBulletsContactTest) {
    Bullet bullet;
    std::mt19937 rng(7);
    int decided = 0, undecided = 0, disagreements = 0, touching = 0;
    const char* names[] = {"box", "sphere", "capsule Y", "capsule X", "capsule Z"};
    for (int ka = 0; ka < 5; ++ka)
        for (int kb = 0; kb < 5; ++kb)
            for (int i = 0; i < 300; ++i) {
                auto sa = RandomShape(rng, ka), sb = RandomShape(rng, kb);
                btCollisionObject a, b;
                a.setCollisionShape(sa.get());
                b.setCollisionShape(sb.get());
                a.setWorldTransform(RandomPose(rng, 1.5f));
                b.setWorldTransform(RandomPose(rng, 1.5f));
                const auto fast = km::PrimitivesOverlap(*sa, a.getWorldTransform(), *sb, b.getWorldTransform());
                if (!fast) {
                    ++undecided;
                    continue;
                }
                ++decided;
                const bool slow = bullet.Touch(a, b);
                touching += slow;
                if (*fast != slow) {
                    ++disagreements;
                    ADD_FAILURE() << names[ka] << " and " << names[kb] << " (pair " << i << "): ours " << *fast << ", Bullet's " << slow;
                }
            }
    EXPECT_EQ(disagreements, 0);
    // The pairs are placed so that both answers are common.
    EXPECT_GT(touching, decided / 5);
    EXPECT_LT(touching, decided * 4 / 5);
    // Only boxes about to touch at their rounded edges are left to Bullet.
    EXPECT_LT(undecided, decided / 10);
}

// A trigger moving over the ground and the kerbs: a bumpy patch of triangles under a tilted
// pose, and primitives at about touching distance of it.
TEST(TriggerOverlap, AgreesWithBulletOnTriangleMeshes) {
    Bullet bullet;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> bump(-0.6f, 0.6f), u(-1.f, 1.f);
    const char* names[] = {"box", "sphere", "capsule Y", "capsule X", "capsule Z"};
    {
        btTriangleMesh tris;
        btVector3 grid[5][5];
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) grid[i][j] = btVector3(i - 2.f, bump(rng), j - 2.f);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                tris.addTriangle(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
                tris.addTriangle(grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]);
            }
        btBvhTriangleMeshShape mesh(&tris, true);
        btCollisionObject ground;
        ground.setCollisionShape(&mesh);
        const btTransform pose(btQuaternion(btVector3(0.3f, 1, 0.2f).normalized(), 0.4f), btVector3(3, -1, 2));
        ground.setWorldTransform(pose);
        int touching = 0, total = 0;
        for (int kind = 0; kind < 5; ++kind)
            for (int i = 0; i < 400; ++i) {
                auto shape = RandomShape(rng, kind);
                btCollisionObject trigger;
                trigger.setCollisionShape(shape.get());
                btTransform at = RandomPose(rng, 1.f);
                at.setOrigin(pose * btVector3(u(rng) * 1.5f, u(rng) * 1.2f, u(rng) * 1.5f));
                trigger.setWorldTransform(at);
                const auto fast = km::PrimitiveTouchesMesh(*shape, at, mesh, pose);
                ASSERT_TRUE(fast.has_value());
                const bool slow = bullet.Touch(trigger, ground);
                ++total;
                touching += slow;
                if (*fast != slow)
                    ADD_FAILURE() << names[kind] << " (pair " << i << "): ours " << *fast
                                  << ", Bullet's " << slow;
            }
        EXPECT_GT(touching, total / 5);
        EXPECT_LT(touching, total * 4 / 5);
    }
}

TEST(TriggerOverlap, OtherShapesAreLeftToBullet) {
    btBoxShape box(btVector3(1, 1, 1));
    btConvexHullShape hull;
    hull.addPoint(btVector3(0, 0, 0));
    hull.addPoint(btVector3(1, 0, 0));
    hull.addPoint(btVector3(0, 1, 0));
    btTransform at;
    at.setIdentity();
    EXPECT_FALSE(km::PrimitivesOverlap(box, at, hull, at).has_value());
    EXPECT_FALSE(km::PrimitivesOverlap(hull, at, box, at).has_value());
    EXPECT_FALSE(km::PrimitiveTouchesMesh(hull, at, box, at).has_value());
    // A mesh whose triangles have a margin.
    btTriangleMesh tris;
    tris.addTriangle(btVector3(-5, 0, -5), btVector3(5, 0, -5), btVector3(0, 0, 5));
    btBvhTriangleMeshShape mesh(&tris, true);
    EXPECT_TRUE(km::PrimitiveTouchesMesh(box, at, mesh, at).has_value());
    EXPECT_FALSE(km::PrimitiveTouchesMesh(hull, at, mesh, at).has_value());
    mesh.setMargin(0.05f);
    EXPECT_FALSE(km::PrimitiveTouchesMesh(box, at, mesh, at).has_value());
}
