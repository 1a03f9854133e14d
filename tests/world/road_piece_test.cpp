// The road kit's pieces carry a car: one dropped on each kind of piece (and on the car park's
// aisle and ramp, and in the tunnel) settles on its wheels at road height and stays put.
#include <map>
#include <string>

#include "engine/core/scene.hpp"
#include "road_fixture.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"
#include "world/roads/town_kit.hpp"

namespace {

using roadtest::WorldTest;

std::string PieceOf(const world::Cell& c) {
    using world::CellKind;
    if (c.kind == CellKind::Roundabout) return "roundabout";
    if (c.kind == CellKind::ParkingLot) return "parking lot";
    const int n = c.ConnectionCount();
    if (n == 1) return "dead end";
    if (n == 2) return c.Connected(world::N) == c.Connected(world::S) ? (c.oneWay >= 0 ? "one-way straight" : "straight") : "bend";
    return n == 3 ? "T junction" : "cross junction";
}

struct Drop {
    std::string scene, piece;
    glm::vec3 at;
    float heading;
};

// The first cell of each kind of piece across the towns, with a place on its lanes.
std::vector<Drop> Drops() {
    std::vector<Drop> drops;
    std::map<std::string, bool> seen;
    for (const char* town : {"License1", "License2", "License3", "License4", "License5", "City1", "City2"}) {
        const world::TownKit* kit = world::TownKitFor(town);
        EXPECT_TRUE(kit) << town;
        if (!kit) continue;
        for (const world::Lane& lane : kit->graph.lanes) {
            if (lane.cell < 0) continue;
            const world::Cell& cell = kit->town->cells[lane.cell];
            const std::string piece = PieceOf(cell);
            if (seen[piece]) continue;
            seen[piece] = true;
            glm::vec3 at = lane.points[lane.points.size() / 2];
            float heading = world::HeadingOf(lane.DirectionAtEnd());
            if (cell.kind == world::CellKind::ParkingLot)
                for (const world::ParkingBay& bay : kit->graph.bays)
                    if (glm::distance(bay.centre, kit->town->CellCentre(lane.cell % kit->town->cols, lane.cell / kit->town->cols)) < 10.f)
                        at = bay.centre, heading = bay.heading;
            drops.push_back({town, piece, at, heading});
        }
    }
    for (const char* piece : {"straight", "bend", "T junction", "cross junction", "roundabout", "dead end", "parking lot", "one-way straight"})
        EXPECT_TRUE(seen[piece]) << "no town has a " << piece;
    const world::RoadGraph* park = world::RoadGraphFor("Basement2");
    drops.push_back({"Basement2", "car park bay", park->bays.front().centre, park->bays.front().heading});
    drops.push_back({"Basement2", "car park aisle", park->lanes.front().points[1], 90.f});
    drops.push_back({"Basement2", "car park ramp", {18.f, 1.6f, 17.f}, 90.f});
    const world::RoadGraph* tunnel = world::RoadGraphFor("Tunnel");
    drops.push_back({"Tunnel", "tunnel", tunnel->lanes.front().points[1], 90.f});
    return drops;
}

}  // namespace

TEST_F(WorldTest, ACarDroppedOnEachRoadPieceRestsOnIt) {
    for (const Drop& d : Drops()) {
        SCOPED_TRACE(d.scene + ": " + d.piece);
        km::Engine::Reset();
        km::PhysicsSystem::Get().ResetWorld();
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(d.scene));
        roadtest::TestCar car = roadtest::DropCar(d.at, d.heading);
        Steps(150);
        for (km::WheelCollider* w : car.wheels) EXPECT_TRUE(w->isGrounded());
        // Wheel tops sit a wheel radius plus half the travel above the surface at rest.
        const float rest = roadtest::kWheelRadius + roadtest::kTravel * 0.5f;
        EXPECT_NEAR(car.root->transform().position().y, d.at.y + rest, 0.12f);
        EXPECT_LT(glm::length(car.body->velocity()), 0.05f);
        EXPECT_LT(glm::distance(glm::vec2(car.root->transform().position().x, car.root->transform().position().z), glm::vec2(d.at.x, d.at.z)), 0.3f);
    }
}
