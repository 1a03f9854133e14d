#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/light_reach.hpp"

namespace km {
namespace {

LightData Point(glm::vec3 at, float range) {
    LightData l;
    l.type = LightType::Point;
    l.position = at;
    l.range = range;
    return l;
}

LightData Spot(glm::vec3 at, glm::vec3 dir, float range, float angle) {
    LightData l = Point(at, range);
    l.type = LightType::Spot;
    l.direction = dir;
    l.spotAngle = angle;
    return l;
}

TEST(LightReach, APointLightReachesAsFarAsItsShareShowsInAnEightBitColour) {
    // The lit shader's falloff at distance d for a light of range r: (1 - x)^2 / (1 + 25 x), x = d^2 / r^2.
    auto share = [](const LightData& l, float d) {
        const float x = d * d / (l.range * l.range);
        return x >= 1.f ? 0.f : l.intensity * (1.f - x) * (1.f - x) / (1.f + 25.f * x);
    };
    const float halfStep = 0.5f / 255.f;
    for (float intensity : {0.5f, 1.f, 3.f, 20.f}) {
        LightData l = Point({0, 0, 0}, 18);
        l.intensity = intensity;
        const float reach = PointReach(l);
        EXPECT_GT(reach, 0.f);
        EXPECT_LT(reach, l.range);
        EXPECT_GT(share(l, reach * 0.99f), halfStep) << intensity;
        EXPECT_LT(share(l, reach * 1.01f), halfStep) << intensity;
    }
    LightData faint = Point({0, 0, 0}, 18);
    faint.intensity = 0.001f;   // never as much as half a step
    EXPECT_EQ(PointReach(faint), 0.f);
    EXPECT_FALSE(LightReaches(faint, {0, 0, 0}, {1, 1, 1}));
}

TEST(LightReach, LampsAgainstAPieceOfRoad) {
    // A 12 m square of road, 0.2 m thick, round the origin; a street lamp's reach on it.
    const glm::vec3 c(0.f), e(6.f, 0.1f, 6.f);
    const float reach = PointReach(Point({0, 0, 0}, 18));
    struct Case {
        const char* what;
        LightData light;
        bool reaches;
    } cases[] = {
        {"street lamp overhead", Point({0, 5, 0}, 18), true},
        {"lamp 14 m off the edge, 5 m up", Point({20, 5, 0}, 18), true},
        {"lamp whose sphere meets the piece's bounding sphere but not its box", Point({0, 5, 25}, 18), false},
        {"reach ends just past the edge", Point({0, 0, 6 + reach - 0.1f}, 18), true},
        {"reach ends just short of the edge", Point({0, 0, 6 + reach + 0.1f}, 18), false},
        {"a lamp that is off (no range)", Point({0, 5, 0}, 0), false},
        {"headlamp aimed at it", Spot({0, 0.7f, -10}, {0, 0, 1}, 30, 70), true},
        {"headlamp aimed away from it", Spot({0, 0.7f, -10}, {0, 0, -1}, 30, 70), false},
        {"headlamp aimed past it, sideways", Spot({0, 0.7f, -20}, {1, 0, 0}, 30, 70), false},
        {"headlamp aimed at it from beyond its reach", Spot({0, 0.7f, -45}, {0, 0, 1}, 30, 70), false},
        {"headlamp standing on it, aimed along the road", Spot({0, 0.7f, 5}, {0, 0, 1}, 30, 70), true},
        {"narrow beam whose cone passes beside it", Spot({-20, 0.7f, -20}, {0, 0, 1}, 60, 20), false},
        {"narrow beam passing close beside it, inside the sphere round it", Spot({10, 0.7f, -10}, {0, 0, 1}, 30, 20), false},
        {"wide beam whose cone takes in its corner", Spot({-20, 0.7f, -20}, {0.5f, 0, 1}, 60, 70), true},
    };
    for (const Case& k : cases) EXPECT_EQ(LightReaches(k.light, c, e), k.reaches) << k.what;
}

// A strip of quads along +x, `count` of them, each `length` m long, in one sub-mesh per range.
std::shared_ptr<Mesh> Strip(const std::vector<float>& starts, float length) {
    auto m = std::make_shared<Mesh>();
    for (float x : starts) {
        const uint32_t b = uint32_t(m->vertices.size());
        for (glm::vec3 p : {glm::vec3(x, 0, 0), glm::vec3(x + length, 0, 0), glm::vec3(x + length, 0, 4), glm::vec3(x, 0, 4)})
            m->vertices.push_back({p, {0, 1, 0}, {0, 0}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(b + i);
    }
    m->MarkChanged();
    return m;
}

// Pieces cover their sub-mesh's triangles once, in order, each within its bounds.
void ExpectCover(const Mesh& m, const SubMesh& sm, const std::vector<LitPiece>& pieces) {
    uint32_t next = sm.indexStart;
    for (const LitPiece& p : pieces) {
        EXPECT_EQ(p.indexStart, next);
        EXPECT_GT(p.indexCount, 0u);
        EXPECT_EQ(p.indexCount % 3, 0u);
        for (uint32_t i = p.indexStart; i < p.indexStart + p.indexCount; ++i) {
            const glm::vec3 d = glm::abs(m.vertices[m.indices[i]].position - p.bounds.center) - p.bounds.extents;
            EXPECT_LE(std::max({d.x, d.y, d.z}), 1e-4f);
        }
        next = p.indexStart + p.indexCount;
    }
    EXPECT_EQ(next, sm.indexStart + sm.indexCount);
}

TEST(LightReach, LargeMeshesCutIntoPiecesInTheirOwnOrder) {
    std::vector<float> starts;
    for (int i = 0; i < 20; ++i) starts.push_back(2.f * i);
    auto road = Strip(starts, 2.f);   // 40 m of road in 2 m quads
    auto pieces = CutIntoPieces(*road, 0, 12.f, 64);
    ASSERT_EQ(pieces.size(), 4u);     // 12, 12, 12 and the last 4 m
    ExpectCover(*road, road->subMesh(0), pieces);
    for (const LitPiece& p : pieces) EXPECT_LE(2.f * p.bounds.extents.x, 12.f + 1e-4f);

    // One quad larger than a piece is a piece of its own.
    auto square = Strip({0.f}, 30.f);
    pieces = CutIntoPieces(*square, 0, 12.f, 64);
    ASSERT_EQ(pieces.size(), 1u);
    ExpectCover(*square, square->subMesh(0), pieces);

    // Triangles that jump between two places 100 m apart would make a piece each: the size grows
    // until the pieces are few, and they still cover the triangles in order.
    std::vector<float> apart;
    for (int i = 0; i < 40; ++i) apart.push_back(i % 2 ? 100.f + i : float(i));
    auto scattered = Strip(apart, 1.f);
    pieces = CutIntoPieces(*scattered, 0, 12.f, 8);
    EXPECT_LE(pieces.size(), 8u);
    ExpectCover(*scattered, scattered->subMesh(0), pieces);

    // Sub-meshes are cut apart, each within its own range.
    road->subMeshes = {{0, 60}, {60, 60}};
    for (int s = 0; s < 2; ++s) ExpectCover(*road, road->subMesh(s), CutIntoPieces(*road, s, 12.f, 64));
    // Kept on the mesh until its data changes.
    const LitPieces* kept = &PiecesOf(*road, 12.f, 64);
    EXPECT_EQ(kept->subMeshes.size(), 2u);
    EXPECT_EQ(&PiecesOf(*road, 12.f, 64), kept);
    road->MarkChanged();
    EXPECT_EQ(road->litPieces, nullptr);
}

}  // namespace
}  // namespace km
