// A transform watch must mark exactly the members whose version moved (every way a transform can
// move, by itself or through an ancestor), and keep its marks with its members when the owner
// moves them between slots or they go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/core/transform_watch.hpp"
#include "fixtures.hpp"

using namespace km;
using kmtest::EngineTest;

namespace {

std::vector<uint32_t> Drained(TransformWatch& w) {
    std::vector<uint32_t> out;
    w.Drain([&](uint32_t slot) { out.push_back(slot); });
    return out;
}

}  // namespace

TEST_F(EngineTest, TransformWatchMarksWhatMovedAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(Object* top, Object* mid, Object* leaf, Object* other)> change;
    };
    const Case cases[] = {
        {"nothing, only reads", [](Object* t, Object* m, Object* l, Object*) { (void)l->transform().position(); (void)m->transform().worldToLocal(); }},
        {"leaf moved", [](Object*, Object*, Object* l, Object*) { l->transform().SetLocalPosition({1, 2, 3}); }},
        {"leaf turned in the world", [](Object*, Object*, Object* l, Object*) { l->transform().SetRotation(EulerToQuat({0, 30, 0})); }},
        {"middle scaled", [](Object*, Object* m, Object*, Object*) { m->transform().SetLocalScale({2, 2, 2}); }},
        {"top placed at once", [](Object* t, Object*, Object*, Object*) { t->transform().SetPositionAndRotation({5, 0, 0}, EulerToQuat({0, 90, 0})); }},
        {"top looks somewhere", [](Object* t, Object*, Object*, Object*) { t->transform().LookAt({0, 0, -10}); }},
        {"leaf moved under the other", [](Object*, Object*, Object* l, Object* o) { l->transform().SetParent(&o->transform(), false); }},
        {"middle moved to the root, staying put", [](Object*, Object* m, Object*, Object*) { m->transform().SetParent(nullptr, true); }},
        {"other moved", [](Object*, Object*, Object*, Object* o) { o->transform().Translate({0, 1, 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* top = CreateObject("Top");
        Object* mid = CreateObject("Mid", top);
        Object* leaf = CreateObject("Leaf", mid);
        Object* other = CreateObject("Other");
        // Slots apart, across two words of marks.
        const std::vector<std::pair<Object*, uint32_t>> members = {{leaf, 3}, {other, 1}, {top, 70}, {mid, 64}};
        TransformWatch watch;
        for (auto [o, slot] : members) watch.Add(o->transform(), slot);
        std::vector<uint64_t> versions;
        for (auto [o, slot] : members) versions.push_back(o->transform().version());
        const uint64_t changes = watch.changes();

        c.change(top, mid, leaf, other);

        std::vector<uint32_t> moved;
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i].first->transform().version() != versions[i]) moved.push_back(members[i].second);
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(watch.changes() == changes, moved.empty());
        EXPECT_EQ(Drained(watch), moved);
        EXPECT_TRUE(Drained(watch).empty());   // drained once
        DestroyImmediate(top);
        DestroyImmediate(other);
    }
}

// A move's walk down its subtree stops where the world matrices are stale already (nothing read
// them since the last move), except towards watched transforms: every move still reaches them,
// also through ancestors they got by changing parents.
TEST_F(EngineTest, TransformWatchHearsEveryMoveBelowStaleMatrices) {
    Object* top = CreateObject("Top");
    Object* mid = CreateObject("Mid", top);
    Object* leaf = CreateObject("Leaf", mid);
    Object* other = CreateObject("Other");
    Object* hook = CreateObject("Hook", other);
    TransformWatch watch;
    watch.Add(leaf->transform(), 2);
    const std::vector<uint32_t> leafOnly = {2};

    top->transform().Translate({1, 0, 0});
    EXPECT_EQ(Drained(watch), leafOnly);
    top->transform().Translate({1, 0, 0});   // nothing read since: all below is stale
    EXPECT_EQ(Drained(watch), leafOnly);

    mid->transform().SetParent(&hook->transform(), false);
    EXPECT_EQ(Drained(watch), leafOnly);
    (void)other->transform().position();   // the new grandparent fresh, the hook still stale
    other->transform().Translate({0, 0, 1});
    EXPECT_EQ(Drained(watch), leafOnly);
    top->transform().Translate({1, 0, 0});
    EXPECT_TRUE(Drained(watch).empty());
    DestroyImmediate(top);
    DestroyImmediate(other);
}

// World matrices are worked out lazily and a move stops its walk at stale ones where nothing
// below is followed: whatever was read in between, every transform of a chain stands where its
// local poses put it, and a followed version moves exactly when its transform or an ancestor moved.
TEST_F(EngineTest, TransformChainStandsWhereItsLocalPosesPutItWhateverWasRead) {
    Object* top = CreateObject("Top");
    Object* mid = CreateObject("Mid", top);
    Object* leaf = CreateObject("Leaf", mid);
    Object* tip = CreateObject("Tip", leaf);
    Object* side = CreateObject("Side");
    Object* chain[] = {top, mid, leaf, tip};
    constexpr int kFollowed = 2;   // the versions of the top two are read; below them, only poses
    auto expected = [&](int depth) {
        const Transform* above = chain[0]->transform().parent();
        glm::mat4 m = above ? glm::translate(glm::mat4(1.f), above->localPosition()) : glm::mat4(1.f);
        for (int i = 0; i <= depth; ++i) {
            const Transform& t = chain[i]->transform();
            m = m * glm::translate(glm::mat4(1.f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
                glm::scale(glm::mat4(1.f), t.localScale());
        }
        return glm::vec3(m[3]);
    };
    auto standsRight = [&](int i) {
        EXPECT_NEAR(glm::distance(chain[i]->transform().position(), expected(i)), 0.f, 1e-3f) << chain[i]->name;
    };
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const int who = int(next() % 4);
        uint64_t before[kFollowed];
        for (int i = 0; i < kFollowed; ++i) before[i] = chain[i]->transform().version();
        int firstMoved = 4;   // the top of the chain's moved part; 4: nothing moved
        switch (next() % 6) {
        case 0: chain[who]->transform().SetLocalPosition({float(next() % 9), 1.f, -2.f}), firstMoved = who; break;
        case 1: chain[who]->transform().SetLocalRotation(EulerToQuat({0.f, float(next() % 360), 10.f})), firstMoved = who; break;
        case 2: chain[who]->transform().SetPositionAndRotation({3.f, float(next() % 5), 1.f}, EulerToQuat({20.f, 0.f, 0.f})), firstMoved = who; break;
        case 3:
            top->transform().SetParent(top->transform().parent() ? nullptr : &side->transform(), next() % 2 == 0);
            firstMoved = 0;
            break;
        case 4:
            side->transform().Translate({0.f, 0.f, 1.f});
            if (top->transform().parent()) firstMoved = 0;
            break;
        default: (void)chain[who]->transform().position(); break;
        }
        for (int i = 0; i < kFollowed; ++i) {
            if (i >= firstMoved) EXPECT_GT(chain[i]->transform().version(), before[i]) << i;
            else EXPECT_EQ(chain[i]->transform().version(), before[i]) << i;
        }
        // Read now and then, top down or bottom up, so that moves meet stale and fresh matrices.
        switch (next() % 4) {
        case 0: for (int i = 0; i < 4; ++i) standsRight(i); break;
        case 1: for (int i = 3; i >= 0; --i) standsRight(i); break;
        default: break;
        }
    }
    for (int i = 0; i < 4; ++i) standsRight(i);
    DestroyImmediate(top);
    DestroyImmediate(side);
}

TEST_F(EngineTest, TransformWatchSlotsFollowTheirOwner) {
    Object* a = CreateObject("A");
    Object* b = CreateObject("B");
    Object* c = CreateObject("C");
    TransformWatch watch;
    watch.Add(a->transform(), 0);
    watch.Add(b->transform(), 1);
    watch.Add(c->transform(), 2);
    watch.Add(a->transform(), 5);   // one transform in two slots

    // The owner fills slot 0 with its last member, as a list that swaps its last entry into a gap
    // does; the mark goes along.
    c->transform().Translate({1, 0, 0});
    watch.Remove(0);
    watch.Move(2, 0);
    EXPECT_EQ(watch.member(0), &c->transform());
    EXPECT_EQ(watch.member(2), nullptr);
    EXPECT_EQ(Drained(watch), (std::vector<uint32_t>{0}));
    c->transform().Translate({1, 0, 0});
    a->transform().Translate({1, 0, 0});
    EXPECT_EQ(Drained(watch), (std::vector<uint32_t>{0, 5}));

    // A mark the owner sets; a slot marked during the drain above the one visited is visited too.
    watch.Mark(1);
    std::vector<uint32_t> seen;
    watch.Drain([&](uint32_t slot) {
        seen.push_back(slot);
        if (slot == 1) c->transform().Translate({0, 1, 0}), a->transform().Translate({0, 1, 0});
    });
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 5}));
    EXPECT_EQ(Drained(watch), (std::vector<uint32_t>{0}));

    // A member that goes away leaves its slot empty and marked; a removed one is not heard again.
    watch.Remove(5);
    a->transform().Translate({1, 0, 0});
    EXPECT_TRUE(Drained(watch).empty());
    DestroyImmediate(b);
    Engine::Tick(0.02);   // the object is deleted at the end of the frame
    EXPECT_EQ(watch.member(1), nullptr);
    EXPECT_EQ(Drained(watch), (std::vector<uint32_t>{1}));

    // A watch that goes away first leaves its members moving freely.
    {
        TransformWatch gone;
        gone.Add(a->transform(), 40);
    }
    a->transform().Translate({1, 0, 0});
    EXPECT_EQ(Drained(watch), (std::vector<uint32_t>{}));
}
