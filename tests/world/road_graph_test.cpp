// Town descriptions and the road graph derived from them: bad descriptions are refused with a
// line naming the town, pieces take their shape from their neighbours, one-way streets and
// roundabouts are driven one way only, every lane leads on, and signs face the drivers they
// are for.
#include <cmath>
#include <string>

#include "engine/core/log.hpp"
#include "road_fixture.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"

namespace {

using namespace world;

struct LogLines {
    std::vector<std::string> lines;
    int id;
    LogLines() : id(km::Log::AddSink([this](km::LogLevel, std::string_view m) { lines.emplace_back(m); })) {}
    ~LogLines() { km::Log::RemoveSink(id); }
    bool Has(const std::string& s) const {
        for (auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
};

// A closed loop round blocks, a one-way street southwards down one cross street, a roundabout
// on the other with a dead end off it.
const char* kTown = R"({
  "name": "Fixture", "tile": 20, "speedLimit": 40,
  "grid": [
    "#######",
    "#B#B#B#",
    "#Bv#O##",
    "#B#B#B#",
    "#######"
  ],
  "junctions": [{"cell": [2, 4], "control": "lights"}],
  "speedLimits": [{"cell": [0, 2], "limit": 30}],
  "zebras": [[1, 0]]
})";

Town Fixture() {
    auto t = ParseTown(kTown, "Fixture");
    EXPECT_TRUE(t);
    return t ? *t : Town{};
}

}  // namespace

TEST(RoadTown, BadDescriptionsAreRefusedWithALineNamingTheTown) {
    km::Log::quietStderr = true;
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "not a JSON object"},
        {R"({"tile": 20})", "no grid"},
        {R"({"grid": ["###", "##"]})", "is not 3 letters"},
        {R"({"grid": ["#x#"]})", "unknown grid letter 'x'"},
        {R"({"tile": 2, "grid": ["###"]})", "tile must be"},
        {R"({"tile": "wide", "grid": ["###"]})", "bad setting"},
    };
    for (auto [doc, why] : cases) {
        LogLines log;
        EXPECT_FALSE(ParseTown(doc, "Broken")) << doc;
        EXPECT_TRUE(log.Has("town Broken: ") && log.Has(why)) << doc;
    }
    // A bad entry of a list is skipped; the town stands.
    LogLines log;
    auto t = ParseTown(R"({"grid": ["###"], "zebras": [[9, 9], [1, 0]], "junctions": [{"cell": [0, 0], "control": "maybe"}]})", "Lists");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->At(1, 0)->zebra);
    EXPECT_TRUE(log.Has("zebras: bad entry [9,9]"));
    EXPECT_TRUE(log.Has("junctions: bad entry"));
    km::Log::quietStderr = false;
}

TEST(RoadTown, PiecesTakeTheirShapeFromTheirNeighbours) {
    const Town t = Fixture();
    struct Expect { int c, r; unsigned sides; };
    const Expect cases[] = {
        {0, 0, (1u << E) | (1u << S)},               // a bend at the corner
        {1, 0, (1u << E) | (1u << W)},               // a straight
        {2, 0, (1u << E) | (1u << W) | (1u << S)},   // a T junction: the one-way street starts here
        {2, 2, (1u << N) | (1u << S)},               // the one-way cell joins only along itself
        {3, 2, 1u << E},                             // beside it, not joined to it: a dead end off the roundabout
        {4, 2, 15u},                                 // the roundabout
    };
    for (const Expect& e : cases) EXPECT_EQ(t.At(e.c, e.r)->connections, e.sides) << e.c << "," << e.r;
    // Controls: signals where asked, a give-way stem at T junctions by default.
    EXPECT_EQ(t.At(2, 4)->control, JunctionControl::TrafficLights);
    EXPECT_EQ(t.At(2, 0)->control, JunctionControl::GiveWay);
    // A limit holds along its road up to the junctions at either end.
    EXPECT_EQ(t.At(0, 1)->speedLimit, 30.f);
    EXPECT_EQ(t.At(0, 3)->speedLimit, 30.f);
    EXPECT_EQ(t.At(0, 0)->speedLimit, 30.f);
    EXPECT_EQ(t.At(1, 0)->speedLimit, 0.f);
}

TEST(RoadGraphOfATown, OneWayStreetsAndRoundaboutsAreDrivenOneWay) {
    const Town t = Fixture();
    const RoadGraph g = BuildRoadGraph(t);
    int oneWayLanes = 0, ringLanes = 0;
    const glm::vec3 ring = t.CellCentre(4, 2);
    for (const Lane& l : g.lanes) {
        if (l.cell == 2 * t.cols + 2) {
            ++oneWayLanes;
            EXPECT_TRUE(l.oneWay);
            EXPECT_LT(l.DirectionAtEnd().z, -0.99f);   // southwards only
        }
        // Nothing drives into the one-way street from its southern end.
        const glm::vec3 wrongWay = t.CellCentre(2, 2) + glm::vec3(RoadProfile::laneOffset, 0, -10);
        EXPECT_FALSE(glm::distance(l.points.back(), wrongWay) < 0.1f && l.DirectionAtEnd().z > 0.9f) << l.id;
        // On the ring: every step turns the same way about the island (anticlockwise from above).
        const bool onRing = l.cell == 2 * t.cols + 4 && std::abs(glm::distance(l.points.front(), ring) - glm::distance(l.points.back(), ring)) < 0.01f;
        if (onRing) {
            ++ringLanes;
            for (size_t i = 1; i < l.points.size(); ++i) {
                glm::vec3 a = l.points[i - 1] - ring, b = l.points[i] - ring;
                EXPECT_GT(a.x * b.z - a.z * b.x, 0.f);
            }
        }
    }
    EXPECT_EQ(oneWayLanes, 1);
    EXPECT_EQ(ringLanes, 8);
    EXPECT_EQ(g.junctions.size(), 6u);   // five T junctions and the roundabout
}

TEST(RoadGraphOfATown, EveryLaneLeadsOnFromWhereItEnds) {
    const Town t = Fixture();
    const RoadGraph g = BuildRoadGraph(t);
    ASSERT_FALSE(g.lanes.empty());
    for (const Lane& l : g.lanes) {
        EXPECT_FALSE(g.Next(l.id).empty()) << "lane " << l.id << " ends at " << l.points.back().x << "," << l.points.back().z;
        EXPECT_LT(glm::distance(g.nodes[l.to].position, l.points.back()), 0.01f);
        EXPECT_LT(glm::distance(g.nodes[l.from].position, l.points.front()), 0.01f);
        for (size_t i = 1; i < l.points.size(); ++i) EXPECT_LE(glm::distance(l.points[i - 1], l.points[i]), t.tile * 0.5f + 0.01f);
    }
    // Pedestrians have pavements and the zebra; the crossing lies across the road.
    EXPECT_FALSE(g.walkways.empty());
    ASSERT_FALSE(g.crossings.empty());
    const glm::vec3 zebra = t.CellCentre(1, 0);
    bool found = false;
    for (const Crossing& x : g.crossings)
        if (glm::distance(x.centre, zebra) < 0.1f) {
            found = true;
            EXPECT_NEAR(std::abs(DirectionOf(x.heading).z), 1.f, 1e-4f);
        }
    EXPECT_TRUE(found);
}

TEST(RoadGraphOfATown, SignsFaceTheTrafficTheyAreFor) {
    const Town t = Fixture();
    const RoadGraph g = BuildRoadGraph(t);
    int oneWay = 0, noEntry = 0, speed = 0;
    for (const RoadSign& s : g.signs) {
        oneWay += s.kind == SignKind::OneWay;
        noEntry += s.kind == SignKind::NoEntry;
        speed += s.kind == SignKind::SpeedLimit && s.value == 30;
        // "No entry" is for drivers who have no lane: it looks down the one-way street's exit.
        if (s.kind == SignKind::NoEntry) {
            EXPECT_LT(DirectionOf(s.heading).z, -0.99f);
            continue;
        }
        if (s.kind == SignKind::Stop || s.kind == SignKind::GiveWay) continue;   // beside junction mouths
        // The traffic a sign is for drives towards its face: the nearest lane runs against it.
        float d = 0;
        const int lane = g.NearestLane(s.position, &d);
        ASSERT_GE(lane, 0);
        EXPECT_LT(d, 6.f);
        const glm::vec3 face = DirectionOf(s.heading);
        const Lane& l = g.lanes[lane];
        const glm::vec3 travel = glm::normalize(l.points.back() - l.points.front());
        EXPECT_LT(glm::dot(face, travel), 0.f) << int(s.kind);
        // And it stands on the right of that traffic, off the road.
        EXPECT_GT(glm::dot(s.position - l.points.front(), RightOf(travel)), 0.f) << int(s.kind);
    }
    EXPECT_EQ(oneWay, 1);
    EXPECT_EQ(noEntry, 1);
    EXPECT_EQ(speed, 2);   // one each way
}
