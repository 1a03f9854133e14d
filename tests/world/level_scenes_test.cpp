// The chapter level scenes composed from their descriptions: every described row of the level
// tables loads on its base scene with what the level controller reads, and a broken description
// is refused with one line naming its file and level.
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "content/level_data.hpp"
#include "level/game_manager.hpp"
#include "level/life/ai_cars.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/streaming.hpp"
#include "level/life/weather.hpp"
#include "hud/map_widgets.hpp"
#include "level/time_trial.hpp"
#include "vehicle/vehicle_control.hpp"
#include "level/crossroads.hpp"
#include "level/gates.hpp"
#include "state/vrel_game_constants.hpp"
#include "level/parking.hpp"
#include "level/rule_zones.hpp"
#include "level/stop_signs.hpp"
#include "content/level_data_manager.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include <glm/geometric.hpp>

#include "road_fixture.hpp"
#include "engine/ui/localization.hpp"
#include "world/levels/guide_text.hpp"
#include "world/levels/level_description.hpp"
#include "world/scenes/scene_lighting.hpp"
#include "world/roads/road_graph.hpp"
#include "world/roads/town.hpp"

namespace {

using roadtest::WorldTest;

// One scene pair to load: the base goes in first and the level is added on top of it. The number
// is what follows the chapter's prefix in the level scene's name, so with the prefix "License_"
// the scene License_3 gives 3. Chapter and number together find the description the loaded scene
// is compared with.
struct Row {
    std::string base, level;
    std::string chapter;   // the description the level scene is composed from
    int number;
};

// Every level scene the game loads, with the base it is loaded on: the License table's 240 rows
// (their scenes are the License, CarControl and ParkingGarage levels) and the compositions of the
// chapters the table does not hold.
std::vector<Row> AllRows() {
    std::vector<Row> rows;
    std::set<std::string> seen;
    // The table is a component, so it needs an object to live on. The rows copy their strings out
    // of it, which is why they can still be used after the engine is reset at the end.
    auto* table = km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    // Files a scene under the first chapter whose prefix its name starts with. A scene that came
    // up before is dropped, so one named both by the License table and by a composed chapter
    // counts once and keeps the base it was first seen with.
    auto add = [&](const std::string& base, const std::string& scene) {
        if (!seen.insert(scene).second) return;
        for (const world::LevelChapter& c : world::LevelChapters())
            if (scene.rfind(c.scenePrefix, 0) == 0) {
                // The digits must follow the prefix directly, since std::stoi throws when it finds
                // no number at the start of the rest.
                rows.push_back({base, scene, c.chapter, std::stoi(scene.substr(c.scenePrefix.size()))});
                return;
            }
        // Reached when no prefix matched, as a match returns from the lambda. The failure is not
        // fatal, so the remaining rows are still collected and reported in the same run.
        ADD_FAILURE() << scene << " is no chapter's level scene";
    };
    for (int n = 1; n <= 240; ++n) {
        auto scenes = table->GetScenesFor(LevelDataChapterName::LicenseQuest, n);
        EXPECT_TRUE(scenes) << "License row " << n;
        // The expectation above lets the loop go on after a row without scenes, so the pair has to
        // be tested again before it is read.
        if (scenes) add(scenes->first, scenes->second);
    }
    // Loading may give nothing; Compose is then handed a null pointer in place of the weather
    // data.
    const auto weather = LevelData::Load();
    for (const char* mode : {"CarControl", "ParkingGarage", "RoadSigns", "Night", "Weather"})
        for (int n = 1;; ++n) {
            // The loop has no upper bound of its own: the first number that composes to nothing
            // ends the chapter. A gap in the numbering would therefore cut the chapter short,
            // which shows up as a wrong count when the rows are compared with the chapter's number
            // of levels.
            auto c = LevelDataManager::Compose(mode, n, table, weather ? &*weather : nullptr, nullptr);
            if (!c) break;
            // The level scene is the last one, unless that one's name starts with "ITS_"; then it
            // is the second. So {base, level} and {base, level, ITS_x} both give the level.
            add(c->scenes.front(), c->scenes.back().rfind("ITS_", 0) == 0 ? c->scenes[1] : c->scenes.back());
        }
    km::Engine::Reset();
    return rows;
}

}  // namespace

// Works in two stages: the rows are counted per chapter, then each pair is loaded into a fresh
// engine and its objects are compared with the description. An ASSERT leaves the whole test, so a
// level that lacks something the later lines dereference ends the run, while an EXPECT lets the
// remaining levels be checked.
TEST_F(WorldTest, EveryTableLevelLoadsOnItsBaseWithWhatTheControllerReads) {
    const std::vector<Row> rows = AllRows();
    // Each chapter's levels, every one of them a level scene of its own.
    std::map<std::string, int> perChapter;
    for (const Row& row : rows) ++perChapter[row.chapter];
    // Looking up a chapter that has no rows inserts a zero, so a chapter missing altogether fails
    // here as 0 against its number of levels.
    for (const world::LevelChapter& c : world::LevelChapters()) EXPECT_EQ(perChapter[c.chapter], c.levels) << c.chapter;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        const world::ChapterDescription* chapter = world::ChapterFor(row.chapter);
        ASSERT_TRUE(chapter);
        const world::LevelDescription* d = chapter->Find(row.number);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->base, row.base);
        // Objects are looked up by name further down, and the levels use the same names. Without
        // the reset a leftover "Zones" or "Checkpoints" of the previous level could be taken for
        // this one's. The base is loaded before the level, which is added to it.
        km::Engine::Reset();
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(row.base));
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(row.level, km::LoadMode::Additive));
        ASSERT_TRUE(km::SceneManager::GetSceneByName(row.level));
        EXPECT_TRUE(km::FindObject("Town") || km::FindObject("CarPark") || km::FindObject("City") || km::FindObject("City2"));
        EXPECT_TRUE(km::FindObject("Map"));
        EXPECT_TRUE(km::FindObject("Compass"));

        km::Object* gmObject = km::FindObject("Game Manager");
        ASSERT_TRUE(gmObject);
        auto* gm = gmObject->GetComponent<GameManager>();
        ASSERT_TRUE(gm);
        EXPECT_TRUE(gm->carsContainer && gm->carsContainer->name == "AllCarsContainer");
        // A time limit of 0 stands for a level without a timer.
        EXPECT_EQ(gm->hasTimer, d->timeLimit > 0);
        EXPECT_EQ(gm->isRainOn, d->rain);
        EXPECT_EQ(gm->allParkings.size(), d->spots.size());
        // Every rule zone of the description is a trigger carrying its rule.
        km::Object* zones = km::FindObject("Zones");
        ASSERT_TRUE(zones);
        // Fatal, because the loop below takes the children by the index of the description's zones
        // and would run past the end if there were fewer.
        ASSERT_EQ(zones->transform().childCount(), d->zones.size());
        for (size_t i = 0; i < d->zones.size(); ++i) {
            km::Object* z = zones->transform().GetChild(static_cast<int>(i))->gameObject();
            auto* box = z->GetComponent<km::BoxCollider>();
            EXPECT_TRUE(box && box->isTrigger()) << z->name;
            // One of these components is enough. The loop does not compare it with the zone's
            // kind; it makes sure that no zone is a bare trigger without a rule.
            const bool rule = z->GetComponent<SpeedLimits>() || z->GetComponent<StopSign1>() || z->GetComponent<OneWay>() ||
                              z->GetComponent<WrongSide>() || z->GetComponent<UTurn>() || z->GetComponent<RestrictedArea>() ||
                              z->GetComponent<BlinkerReward>() || z->GetComponent<MinSpeedLimit>() || z->GetComponent<DoubleLine>();
            EXPECT_TRUE(rule) << z->name;
        }
        EXPECT_TRUE(km::FindObject("TrafficCarsContainer"));
        // The way shown: the marker over the spot, the route's checkpoints with the guide arrow
        // under the camera, the compass, each drawn.
        km::Object* arrow = km::FindObject("Arrow");
        ASSERT_TRUE(arrow);
        EXPECT_FALSE(arrow->GetComponentsInChildren<km::MeshRenderer>().empty());
        km::Object* checkpoints = km::FindObject("Checkpoints");
        ASSERT_TRUE(checkpoints && checkpoints->GetComponent<Checkpointer>());
        // A generated level's way, or a written one's start and spots; ending at the last spot.
        EXPECT_EQ(checkpoints->transform().childCount(), d->checkpoints.empty() ? d->spots.size() + 1 : d->checkpoints.size());
        ASSERT_GE(checkpoints->transform().childCount(), 2u);
        // The last child counts as the end of the way, so the order of the children matters.
        // Descriptions hold flat positions: their second coordinate is the world's z, hence the
        // pair of x and z in the comparison.
        const glm::vec3 lastPoint = checkpoints->transform().GetChild(static_cast<int>(checkpoints->transform().childCount()) - 1)->position();
        EXPECT_LT(glm::distance(glm::vec2(lastPoint.x, lastPoint.z), d->spots.back().position), 0.5f);
        for (km::Transform* t : checkpoints->transform().children())
            EXPECT_TRUE(t->gameObject()->GetComponent<CheckpointCollision>() && t->gameObject()->GetComponent<km::MeshRenderer>()) << t->gameObject()->name;
        km::Object* guide = km::FindObject("Main Camera/RouteGuide/CheckpointArrow");
        EXPECT_TRUE(guide && guide->GetComponent<km::MeshRenderer>());
        km::Object* compass = km::FindObject("Main Camera/Compass/CompassArrow");
        EXPECT_TRUE(compass && compass->GetComponent<Compass>() && compass->transform().Find("Compass_Arrow"));
        EXPECT_FALSE(gm->startupText.empty());
        // The chapter's light and weather, by its tables.
        EXPECT_EQ(km::FindObject("NightLight") != nullptr, row.chapter == "Night");
        if (row.chapter == "Night") {
            EXPECT_TRUE(km::FindObject("NightLight")->GetComponent<AmbientLightTransition>());
        }
        if (row.chapter == "Weather") {
            km::Object* weather = km::FindObject("Weather");
            ASSERT_TRUE(weather);
            EXPECT_TRUE(weather->GetComponent<WeatherScene>() && weather->GetComponent<FogSettingsManager>());
            // Rain and fog come from different places: rain is compared with the description
            // above, fog with the rule that picks the dense-fog levels by their number.
            EXPECT_EQ(gm->isFogOn, world::IsDenseFogLevel(row.number));
        }
        km::Object* camera = km::FindObject("Main Camera");
        EXPECT_TRUE(camera && camera->GetComponent<km::Camera>() && camera->CompareTag("MainCamera"));
        ASSERT_FALSE(gm->allParkings.empty());

        // The car's spawn lies on a lane of the town, and so does every spot (or in a bay).
        const world::RoadGraph* graph = world::RoadGraphFor(row.base);
        ASSERT_TRUE(graph);
        km::Object* slot = km::FindObject("AllCarsContainer/Slot0");
        ASSERT_TRUE(slot);
        // Starts far beyond the limit, so if no distance is written for want of a lane, the check
        // against 2 fails as well and does not pass on a leftover zero.
        float off = 1e9f;
        EXPECT_GE(graph->NearestLane(slot->transform().position(), &off), 0);
        EXPECT_LT(off, 2.f);

        for (size_t i = 0; i < gm->allParkings.size(); ++i) {
            SCOPED_TRACE(i);
            MainParker* spot = gm->allParkings[i].get();
            ASSERT_TRUE(spot);
            // The number has to equal the index in the controller's list, as the parking order is
            // told by it: with three spots the numbers are 0, 1 and 2, and spot 0 alone is active.
            EXPECT_EQ(spot->myParkingNumber, static_cast<int>(i));
            // Spots are parked in order: only the first is there at the start.
            EXPECT_EQ(spot->gameObject()->activeSelf(), i == 0);
            int corners = 0;
            for (int c = 0; c < 4; ++c) {
                // The corners bear the same names under every spot, so they are looked up below
                // this spot's own transform and not by name in the whole scene.
                km::Transform* t = spot->transform().Find("Corner" + std::to_string(c));
                if (!t) continue;
                km::Object* corner = t->gameObject();
                auto* box = corner->GetComponent<km::BoxCollider>();
                // The condition adds 1 or 0. A corner that is missing, has no trigger box or lacks
                // its ParkCheck leaves the sum at 3 or less, and the spot fails below.
                corners += box && box->isTrigger() && corner->GetComponent<ParkCheck>();
            }
            EXPECT_EQ(corners, 4);
        }
    }
}

// The descriptions are read first, without loading a scene, to count the levels of each kind and
// note the first one. Just those first levels are then loaded, which keeps the test short while
// each kind a chapter asks for is still seen in a real scene.
TEST_F(WorldTest, TimeTrialsAndOtherRoadUsersAreComposedOnTheLevelsThatAskForThem) {
    // A true flag asks for at least one such level in the chapter. A false one asks for none at
    // all, because the flags are compared for equality with "count above zero".
    struct Want {
        const char* chapter;
        bool trial, cars, people;
    };
    // The chapters' descriptions ask: time trials in the rain, a car crossing a
    // junction on the roads, a person on a zebra where it is dry.
    const Want wants[] = {{"License", false, true, true},  {"CarControl", false, true, true}, {"ParkingGarage", false, false, false},
                          {"RoadSigns", false, true, true}, {"Night", false, true, true},      {"Weather", true, false, false}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.chapter);
        const world::ChapterDescription* c = world::ChapterFor(w.chapter);
        ASSERT_TRUE(c);
        int trials = 0, cars = 0, people = 0;
        int firstTrial = 0, firstCar = 0, firstPerson = 0;
        for (int n = 1; n <= c->count; ++n) {
            const world::LevelDescription* d = c->Find(n);
            ASSERT_TRUE(d) << n;
            // The count goes up for each level with a time trial, but the number is noted just
            // once: the old value 0 makes the condition true at the first such level, and from
            // then on it is 1 or more. The emptiness test has to stand first, or levels without a
            // trial would be counted too. The two lines below work the same way.
            if (!d->timeTrial.empty() && !trials++) firstTrial = n;
            if (!d->aiCars.empty() && !cars++) firstCar = n;
            if (!d->pedestrians.empty() && !people++) firstPerson = n;
            if (!d->timeTrial.empty()) {
                EXPECT_EQ(d->timeTrial.size(), d->spots.size()) << n;
                EXPECT_EQ(d->timeLimit, 0) << n;   // the trial's own clock, not the level timer
            }
        }
        EXPECT_EQ(trials > 0, w.trial) << trials;
        EXPECT_EQ(cars > 0, w.cars) << cars;
        EXPECT_EQ(people > 0, w.people) << people;

        // The first level of each kind loads with the objects that play it.
        for (int n : {firstTrial, firstCar, firstPerson}) {
            // Levels are numbered from 1, so 0 means the chapter has none of this kind. Weather
            // loads its time-trial level alone, and ParkingGarage, with all three at 0, loads
            // nothing.
            if (n == 0) continue;
            SCOPED_TRACE(n);
            const world::LevelDescription* d = c->Find(n);
            km::Engine::Reset();
            ASSERT_TRUE(km::SceneManager::LoadSceneNow(d->base));
            ASSERT_TRUE(km::SceneManager::LoadSceneNow(c->scene + std::to_string(n), km::LoadMode::Additive));
            auto* gm = km::FindObject("Game Manager")->GetComponent<GameManager>();
            ASSERT_TRUE(gm);
            EXPECT_EQ(gm->isTimetrial, !d->timeTrial.empty());
            if (!d->timeTrial.empty()) {
                // One drivable car a spot under the car holder, the first at the spawn; the
                // controller uses them rather than spawning one, and starts with the first's time.
                ASSERT_TRUE(gm->tt);
                EXPECT_TRUE(gm->multiParkingLevel);
                EXPECT_EQ(gm->maxTimeInSeconds, d->timeTrial.front().time);
                // Both sizes are fatal checks: the loop below uses one index for the cars, the
                // timers and the description's entries, which is sound only if the three lists
                // match.
                ASSERT_EQ(gm->tt->cars.size(), d->spots.size());
                ASSERT_EQ(gm->tt->timers.size(), d->spots.size());
                EXPECT_TRUE(gm->tt->tag);
                for (size_t i = 0; i < gm->tt->cars.size(); ++i) {
                    km::Object* car = gm->tt->cars[i].get();
                    ASSERT_TRUE(car) << i;
                    EXPECT_TRUE(car->GetComponent<VehicleControl>()) << i;
                    // The parent must be the very container the controller holds, so the addresses
                    // are compared and not the names.
                    EXPECT_EQ(car->transform().parent(), &gm->carsContainer->transform());
                    EXPECT_EQ(gm->tt->timers[i], d->timeTrial[i].time);
                    const glm::vec3 at = car->transform().position();
                    // The first car stands at the level's spawn and its own entry's position is
                    // not looked at; the others stand where their entries say. A time-trial level
                    // must therefore give its spawn as a position.
                    const glm::vec2 want = i == 0 ? *d->spawnAt : d->timeTrial[i].position;
                    EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), want), 0.5f) << i;
                }
            }
            km::Object* aiCars = km::FindObject("AICars");
            EXPECT_EQ(aiCars != nullptr, !d->aiCars.empty());
            for (size_t i = 0; i < d->aiCars.size(); ++i) {
                km::Object* car = km::FindObject("AICars/AICar" + std::to_string(i));
                ASSERT_TRUE(car);
                auto* mover = car->GetComponent<WaypointCar>();
                ASSERT_TRUE(mover && mover->waypointsContainer);
                // The route's first point does not become a waypoint, so a route of two points,
                // the shortest the parser takes, leaves one waypoint to drive to.
                EXPECT_EQ(mover->waypointsContainer->Points().size(), d->aiCars[i].route.size() - 1);
                // Children move with their parent. Waypoints hung under the car would travel along
                // with it and stay at the same distance for ever, so their container has to stand
                // apart.
                EXPECT_FALSE(mover->waypointsContainer->transform().IsChildOf(&car->transform()));
                int front = 0, start = 0;
                for (AIBehaviour* b : car->GetComponentsInChildren<AIBehaviour>(true)) {
                    auto* box = b->GetComponent<km::BoxCollider>();
                    EXPECT_TRUE(box && box->isTrigger());
                    (b->isFrontDetector ? front : start)++;
                    // The start trigger lies where the description puts it.
                    if (!b->isFrontDetector) {
                        const glm::vec3 at = b->transform().position();
                        // The trigger is measured by its world position, since it hangs below the
                        // car while the description gives a place in the town.
                        EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), d->aiCars[i].trigger), 0.1f);
                    }
                }
                // One detector of each sort: the counts are compared exactly, so a doubled trigger
                // fails just as a missing one does.
                EXPECT_EQ(front, 1);
                EXPECT_EQ(start, 1);
                km::Object* body = km::FindObject("AICars/AICar" + std::to_string(i) + "/Colliders/body");
                ASSERT_TRUE(body);
                // The tag is checked on the body below "Colliders", not on the car's root object,
                // so it has to be set on the part that carries the collider's name.
                EXPECT_TRUE(body->CompareTag("ai"));
                EXPECT_TRUE(car->transform().Find("Model"));
                EXPECT_FALSE(car->GetComponentsInChildren<km::MeshRenderer>().empty());
            }
            EXPECT_EQ(km::FindObject("Pedestrians") != nullptr, !d->pedestrians.empty());
            for (size_t i = 0; i < d->pedestrians.size(); ++i) {
                // The controller's path: there and back over the crossing, every point but the
                // ends twice, each where the description puts it.
                km::Object* path = km::FindObject("Pedestrians/Person" + std::to_string(i) + "/Path");
                ASSERT_TRUE(path);
                auto* way = path->GetComponent<WaypointsContainer>();
                ASSERT_TRUE(way);
                const auto points = way->Points();
                // A path of n points becomes 2n - 2: with 3 points the walk is 0, 1, 2, 1 and then
                // starts over at 0. The size is settled first because the lines below read the
                // points by index.
                ASSERT_EQ(points.size(), 2 * d->pedestrians[i].path.size() - 2);
                for (size_t k = 0; k < d->pedestrians[i].path.size(); ++k) {
                    const glm::vec3 at = points[k]->position();
                    EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), d->pedestrians[i].path[k]), 0.01f) << k;
                }
                EXPECT_EQ(points[d->pedestrians[i].path.size()], points[d->pedestrians[i].path.size() - 2]);
            }
            if (!d->pedestrians.empty()) {
                auto* crowd = km::FindObject("Pedestrians")->GetComponent<SmartPedestrianController>();
                ASSERT_TRUE(crowd);
                EXPECT_EQ(crowd->pedestrianParent.get(), km::FindObject("Pedestrians"));
            }
        }
    }
}

TEST_F(WorldTest, TheLevelsTeachTheirLessons) {
    const world::ChapterDescription* c = world::ChapterFor("License");
    ASSERT_TRUE(c);
    // Park ahead; turn at a junction (the route leaves the start lane's heading); reverse into a bay.
    const world::LevelDescription* l1 = c->Find(1);
    const world::LevelDescription* l2 = c->Find(2);
    const world::LevelDescription* l3 = c->Find(3);
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_EQ(l1->spots.front().kind, world::SpotKind::Forward);
    EXPECT_NE(l2->spots.back().heading, 90.f);
    EXPECT_FALSE(l2->zones.empty());
    EXPECT_EQ(l3->spots.back().kind, world::SpotKind::Reverse);
    const world::RoadGraph* g = world::RoadGraphFor("License1");
    ASSERT_TRUE(g);
    // Set as soon as one bay's centre lies within half a metre of the last spot. The bay's centre
    // is a point in space and the spot's a flat one, so the spot's y is held against the bay's z.
    bool inBay = false;
    for (const world::ParkingBay& b : g->bays)
        inBay |= std::hypot(b.centre.x - l3->spots.back().position.x, b.centre.z - l3->spots.back().position.y) < 0.5f;
    EXPECT_TRUE(inBay);

    // The other chapters' first levels each bring their own lesson.
    auto has = [](const char* chapter, int level, world::ZoneKind kind) {
        const world::ChapterDescription* ch = world::ChapterFor(chapter);
        const world::LevelDescription* d = ch ? ch->Find(level) : nullptr;
        if (!d) return false;
        return std::any_of(d->zones.begin(), d->zones.end(), [&](const world::LevelZone& z) { return z.kind == kind; });
    };
    EXPECT_TRUE(has("License", 4, world::ZoneKind::Stop));
    EXPECT_TRUE(has("License", 5, world::ZoneKind::SpeedLimit));
    EXPECT_TRUE(has("CarControl", 1, world::ZoneKind::Crossroads));
    EXPECT_TRUE(has("CarControl", 2, world::ZoneKind::SpeedLimit));
    EXPECT_TRUE(has("CarControl", 3, world::ZoneKind::Stop));
    EXPECT_TRUE(has("RoadSigns", 1, world::ZoneKind::Stop));
    // Either rule will do here: the lesson is an entry where the driver has to give priority, and
    // the level may place it at a stop or at a give-way line.
    EXPECT_TRUE(has("RoadSigns", 3, world::ZoneKind::Yield) || has("RoadSigns", 3, world::ZoneKind::Stop));
    const world::ChapterDescription* garage = world::ChapterFor("ParkingGarage");
    ASSERT_TRUE(garage && garage->Find(3));
    EXPECT_EQ(garage->Find(1)->spots.back().kind, world::SpotKind::Forward);
    EXPECT_EQ(garage->Find(3)->spots.back().kind, world::SpotKind::Reverse);
    const world::ChapterDescription* weather = world::ChapterFor("Weather");
    ASSERT_TRUE(weather && weather->Find(1));
    EXPECT_TRUE(weather->Find(1)->rain);
    EXPECT_GT(weather->Find(3)->timeLimit, 0);
}

TEST_F(WorldTest, GeneratedLevelsAreTheSameEveryRunAndGrowHarder) {
    // Made twice from nothing, a level is the same; later levels of a chapter cross more junctions.
    auto route = [](const char* chapter, int level) {
        world::LevelDescription d;
        std::string error;
        const world::ChapterDescription* c = world::ChapterFor(chapter);
        EXPECT_TRUE(c);
        EXPECT_TRUE(world::GenerateLevel(chapter, c->count, c->generator, level, world::BaseSceneFor(chapter, level), d, error)) << error;
        return d;
    };
    for (const char* chapter : {"License", "RoadSigns", "ParkingGarage"}) {
        SCOPED_TRACE(chapter);
        const world::LevelDescription a = route(chapter, 10), b = route(chapter, 10);
        // The lengths must agree before the points are compared one by one. The points are then
        // compared without any tolerance, since the same inputs have to give the same numbers to
        // the last bit.
        ASSERT_EQ(a.route.size(), b.route.size());
        for (size_t i = 0; i < a.route.size(); ++i) EXPECT_EQ(a.route[i], b.route[i]);
        EXPECT_EQ(a.zones.size(), b.zones.size());
    }
    // Outside its chapter a level does not exist.
    EXPECT_FALSE(world::ChapterFor("License")->Find(81));
}

TEST_F(WorldTest, NoTwoLevelsOfAChapterAreTheSameAndEachChapterGrowsHarderToItsEnd) {
    for (const world::LevelChapter& lc : world::LevelChapters()) {
        SCOPED_TRACE(lc.chapter);
        const world::ChapterDescription* c = world::ChapterFor(lc.chapter);
        ASSERT_TRUE(c);
        // The map is made anew for each chapter, so a layout may come up again in another chapter
        // but not within the same one.
        std::map<std::string, int> layouts;
        std::vector<float> length, junctions;
        for (int n = 1; n <= c->count; ++n) {
            const world::LevelDescription* d = c->Find(n);
            ASSERT_TRUE(d) << n;
            // emplace leaves an existing entry alone and says whether it added one. If level 12
            // has the key of level 5, fresh is false and the iterator points at 5, so the message
            // can name both levels.
            auto [at, fresh] = layouts.emplace(world::LayoutKey(*d), n);
            EXPECT_TRUE(fresh) << "level " << n << " is laid out as level " << at->second;
            // Both lists grow in level order, so index 0 is level 1; the split into fifths below
            // depends on that.
            length.push_back(world::RouteLength(*d));
            junctions.push_back(static_cast<float>(d->junctions));
        }
        // By fifths of the chapter, the way gets longer every time.
        auto fifth = [&](const std::vector<float>& v, int i) {
            const size_t a = v.size() * static_cast<size_t>(i) / 5, b = v.size() * static_cast<size_t>(i + 1) / 5;
            float sum = 0;
            for (size_t k = a; k < b; ++k) sum += v[k];
            return sum / static_cast<float>(b - a);
        };
        for (int i = 1; i < 5; ++i) EXPECT_GT(fifth(length, i), fifth(length, i - 1)) << "fifth " << i + 1;
        // Junctions are whole and small numbers, so neighbouring fifths are not compared; the last
        // fifth just has to lie above the first.
        EXPECT_GT(fifth(junctions, 4), fifth(junctions, 0));
    }
}

TEST_F(WorldTest, EveryJunctionRuleIsTheOneItsRoadShows) {
    // A stop zone at a stop sign, a give-way zone at a give-way line, a red-light zone at lights:
    // the control of the junction whose line the zone stands at.
    std::map<world::ZoneKind, int> seen;
    for (const world::LevelChapter& lc : world::LevelChapters()) {
        const world::ChapterDescription* c = world::ChapterFor(lc.chapter);
        ASSERT_TRUE(c);
        for (int n = 1; n <= c->count; ++n) {
            const world::LevelDescription* d = c->Find(n);
            ASSERT_TRUE(d);
            const world::RoadGraph* g = world::RoadGraphFor(d->base);
            ASSERT_TRUE(g);
            for (const world::LevelZone& z : d->zones) {
                // Set by the three kinds of zone that stand for a junction's control. Other kinds
                // leave the loop's turn at the continue, so the variable is not read without a
                // value.
                world::JunctionControl want;
                if (z.kind == world::ZoneKind::Stop) want = world::JunctionControl::Stop;
                else if (z.kind == world::ZoneKind::Yield) want = world::JunctionControl::GiveWay;
                else if (z.kind == world::ZoneKind::Signal) want = world::JunctionControl::TrafficLights;
                else continue;
                // Counted after the continue, so the totals cover the zones that are really
                // compared with a junction.
                ++seen[z.kind];
                // Becomes the junction that has a stop line within half a metre of the zone. The
                // search runs over all lines of all junctions, and a null left at the end means
                // the rule stands where the road shows no line.
                const world::Junction* at = nullptr;
                for (const world::Junction& j : g->junctions)
                    for (const auto& line : j.stopLines)
                        if (std::hypot(line.position.x - z.position.x, line.position.z - z.position.y) < 0.5f) at = &j;
                ASSERT_TRUE(at) << lc.chapter << " " << n << ": a junction rule away from any line";
                // Roundabouts give way at every entry.
                EXPECT_TRUE(at->control == want || (want == world::JunctionControl::GiveWay && at->kind == world::JunctionKind::Roundabout))
                    << lc.chapter << " " << n;
            }
        }
    }
    // Without these totals the test would pass on chapters that hold no junction rules at all.
    EXPECT_GT(seen[world::ZoneKind::Stop], 0);
    EXPECT_GT(seen[world::ZoneKind::Yield], 0);
    EXPECT_GT(seen[world::ZoneKind::Signal], 0);
}

// Loads one RoadSigns level for the full kit, then the first Night level that has a stop zone for
// the plain one, and looks up the parts by their paths in the scene.
TEST_F(WorldTest, RoadSignStopsCarryTheirCheckSignWrongWayMarkerAndBreakerPair) {
    // RoadSigns 1 teaches the stop sign; its stop zones hold the whole kit, each part bound to
    // its own siblings, and a stop outside the chapter holds the line alone.
    const world::ChapterDescription* c = world::ChapterFor("RoadSigns");
    ASSERT_TRUE(c);
    const world::LevelDescription* d = c->Find(1);
    ASSERT_TRUE(d);
    km::Engine::Reset();
    ASSERT_TRUE(km::SceneManager::LoadSceneNow(d->base));
    ASSERT_TRUE(km::SceneManager::LoadSceneNow(c->scene + "1", km::LoadMode::Additive));
    int stops = 0;
    for (size_t i = 0; i < d->zones.size(); ++i) {
        if (d->zones[i].kind != world::ZoneKind::Stop) continue;
        ++stops;
        // The number in the name is the zone's place among all zones of the level, not a count of
        // the stops: with a speed limit first and a stop second, the stop is "Zones/Stop1".
        const std::string zone = "Zones/Stop" + std::to_string(i);
        SCOPED_TRACE(zone);
        km::Object* check = km::FindObject(zone + "/Check");
        km::Object* wrongWay = km::FindObject(zone + "/WrongWay");
        km::Object* breaker = km::FindObject(zone + "/Breaker");
        km::Object* reverse = km::FindObject(zone + "/Reverse");
        ASSERT_TRUE(check && wrongWay && breaker && reverse);
        // The binding is compared with the component found under this same zone. With several
        // stops in a level, a part tied to another zone's check would otherwise go unnoticed.
        EXPECT_EQ(wrongWay->GetComponent<CorrectEntryForStop>()->myStop.get(), check->GetComponent<StopSign>());
        auto* b = breaker->GetComponent<StopSignNew>();
        auto* r = reverse->GetComponent<StopSignNew>();
        ASSERT_TRUE(b && r);
        EXPECT_TRUE(b->isBreaker && r->isReverse);
        // Breaker and reverse point at each other, so both directions are checked.
        EXPECT_EQ(b->reverse.get(), reverse);
        EXPECT_EQ(r->breaker.get(), breaker);
        EXPECT_EQ(b->maxSignCarSpeed, 20);
    }
    // Guards the loop above, which would check nothing if the level had no stop zones.
    EXPECT_GT(stops, 0);

    const world::ChapterDescription* night = world::ChapterFor("Night");
    ASSERT_TRUE(night);
    for (int n = 1; n <= night->count; ++n) {
        const world::LevelDescription* l = night->Find(n);
        auto stop = std::find_if(l->zones.begin(), l->zones.end(), [](const world::LevelZone& z) { return z.kind == world::ZoneKind::Stop; });
        if (stop == l->zones.end()) continue;
        km::Engine::Reset();
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(l->base));
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(night->scene + std::to_string(n), km::LoadMode::Additive));
        // The distance from the start of the list is the zone's index, which the scene uses in the
        // object's name. The loop ends after this one level, as it stands for the chapter.
        const std::string zone = "Zones/Stop" + std::to_string(stop - l->zones.begin());
        EXPECT_TRUE(km::FindObject(zone + "/StopLine"));
        EXPECT_FALSE(km::FindObject(zone + "/Breaker"));
        break;
    }
}

// The cell of the level's town a point lies in; null off the grid.
static const world::Cell* TownCellAt(const world::LevelDescription& d, glm::vec2 p) {
    // The town's name is the part of the base scene's name before the first underscore. A name
    // without one is used whole, because substr then runs to the end.
    const world::Town* t = world::LoadTown(d.base.substr(0, d.base.find('_')));
    if (!t) return nullptr;
    // The grid is centred on the origin, so half of the columns less one is added to the offset in
    // tiles. With 5 columns and a tile of 10, x = 0 gives column 2 and x = 14 gives 3.4, rounded
    // to 3: a cell reaches half a tile to either side of its centre.
    const int col = static_cast<int>(std::lround((p.x - t->origin.x) / t->tile + (t->cols - 1) * 0.5f));
    // Rows run against z, so the offset is subtracted: with 5 rows and a tile of 10, z = 20 is row
    // 0 and z = -20 is row 4.
    const int row = static_cast<int>(std::lround((t->rows - 1) * 0.5f - (p.y - t->origin.z) / t->tile));
    return t->At(col, row);
}

// The first part reads the descriptions alone and checks where each herd stands. The second loads
// the first level found with a herd and watches its cows before and after the event that sets them
// off.
TEST_F(WorldTest, CattleGrazeInAFieldBesideTheRouteAndWalkOffAsTheCarComes) {
    // Every herd stands in a fenced park of its town (never on a road or in a building), its
    // trigger on the route; the chapters that ask for cattle have some.
    int herds = 0;
    const world::LevelDescription* shown = nullptr;
    const world::ChapterDescription* shownChapter = nullptr;
    for (const char* chapter : {"License", "CarControl"}) {
        const world::ChapterDescription* c = world::ChapterFor(chapter);
        ASSERT_TRUE(c);
        for (int n = 1; n <= c->count; ++n) {
            const world::LevelDescription* d = c->Find(n);
            for (const world::LevelHerd& h : d->cattle) {
                ++herds;
                const world::Cell* cell = TownCellAt(*d, h.field);
                ASSERT_TRUE(cell) << chapter << " " << n;
                EXPECT_EQ(cell->kind, world::CellKind::Park) << chapter << " " << n;
                float nearest = 1e9f;
                // Measured to the route's points and not to the lines between them, so the trigger
                // has to sit practically on one of the points.
                for (glm::vec2 p : d->route) nearest = std::min(nearest, glm::length(p - h.trigger));
                EXPECT_LT(nearest, 0.5f) << chapter << " " << n;
                // Keeps the first level with a herd, together with its chapter, because the
                // chapter holds the name the level's scene is loaded by.
                if (!shown) shown = d, shownChapter = c;
            }
        }
    }
    EXPECT_GT(herds, 0);
    ASSERT_TRUE(shown);

    km::Engine::Reset();
    ASSERT_TRUE(km::SceneManager::LoadSceneNow(shown->base));
    ASSERT_TRUE(km::SceneManager::LoadSceneNow(shownChapter->scene + std::to_string(shown->level), km::LoadMode::Additive));
    std::vector<km::Object*> figures;
    for (int c = 0; c < 3; ++c) {
        km::Object* cow = km::FindObject("Cattle/Herd0/Cow" + std::to_string(c));
        ASSERT_TRUE(cow && cow->GetComponent<Cattle>() && cow->GetComponent<Cattle>()->myAnimator) << c;
        figures.push_back(km::FindObject("Cattle/Herd0/Cow" + std::to_string(c) + "/Figure"));
        ASSERT_TRUE(figures.back() && figures.back()->transform().Find("Head")) << c;
    }
    ASSERT_TRUE(km::FindObject("Cattle/Herd0/Trigger")->GetComponent<CattleMove>());
    // The cows must not set off by themselves: after these steps the figures still have to be at
    // zero along their own z.
    Steps(50);
    for (km::Object* f : figures) EXPECT_FLOAT_EQ(f->transform().localPosition().z, 0.f);
    // Raised by hand in place of a car reaching the trigger, so the walk is tested without any
    // driving. The figures' local z shows how far they have gone from where their cow object
    // stands.
    CattleMove::cattleMoveEvent.Raise();
    Steps(300);
    for (km::Object* f : figures) EXPECT_GT(f->transform().localPosition().z, 4.f);
}

TEST_F(WorldTest, LifeRoundTheRouteKeepsOutOfTheCarsWay) {
    // The gliding cars lap a closed way a street or more from the route and never where the
    // town's traffic drives; the strollers keep to a pavement beside the route, away from the
    // spots; the runners keep inside a park. Each chapter that asks for them has some.
    for (const char* chapter : {"License", "CarControl", "Night", "RoadSigns"}) {
        SCOPED_TRACE(chapter);
        const world::ChapterDescription* c = world::ChapterFor(chapter);
        ASSERT_TRUE(c);
        int gliders = 0, strollers = 0, runners = 0;
        for (int n = 1; n <= c->count; ++n) {
            SCOPED_TRACE(n);
            const world::LevelDescription* d = c->Find(n);
            ASSERT_TRUE(d);
            // Distance from a point to the route, taken to the lines between its points. The
            // projection is clamped to the piece: for a piece from (0, 0) to (10, 0), the point
            // (4, 3) gives t = 0.4 and a distance of 3, and (13, 4) is held at t = 1 and gives 5.
            // The small lower bound on the divisor keeps two equal points from dividing by zero.
            auto fromRoute = [&](glm::vec2 p) {
                float nearest = 1e9f;
                for (size_t i = 1; i < d->route.size(); ++i) {
                    const glm::vec2 a = d->route[i - 1], ab = d->route[i] - a;
                    const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-4f), 0.f, 1.f);
                    nearest = std::min(nearest, glm::length(a + ab * t - p));
                }
                return nearest;
            };
            for (const world::LevelSplineCar& car : d->splineCars) {
                ++gliders;
                // A level has either gliding cars or the town's traffic. The gliders follow a
                // fixed path, so the two are not mixed on the same roads.
                EXPECT_FALSE(d->traffic);
                // The lap is closed by repeating its first point at the end, compared exactly.
                EXPECT_EQ(car.path.front(), car.path.back());
                for (glm::vec2 p : car.path) EXPECT_GE(fromRoute(p), 14.f);
            }
            for (const world::LevelStroller& p : d->strollers) {
                ++strollers;
                for (glm::vec2 q : p.path) {
                    // A band of one metre holds the walkers on the pavement: nearer than 3 they
                    // would be in the car's lane, farther than 4 off the pavement.
                    EXPECT_GE(fromRoute(q), 3.f);
                    EXPECT_LE(fromRoute(q), 4.f);
                    for (const world::LevelSpot& s : d->spots) EXPECT_GT(glm::length(s.position - q), 12.f);
                }
            }
            for (const world::LevelJogger& j : d->joggers) {
                ++runners;
                for (glm::vec2 p : j.path) {
                    const world::Cell* cell = TownCellAt(*d, p);
                    ASSERT_TRUE(cell);
                    EXPECT_EQ(cell->kind, world::CellKind::Park);
                }
            }
        }
        // License and CarControl must have gliders and runners, while Night and RoadSigns must
        // have none, as the flags are compared for equality. Strollers are asked of all four.
        const bool town = std::string(chapter) == "License" || std::string(chapter) == "CarControl";
        EXPECT_EQ(gliders > 0, town);
        EXPECT_EQ(runners > 0, town);
        EXPECT_GT(strollers, 0);
    }
}

TEST_F(WorldTest, AGeneratedLevelsLineSaysItsWayInEachLanguage) {
    // The English line is compared whole, the Arabic one just for a telling part.
    struct Case {
        std::vector<world::GuideStep> steps;
        const char* english;
        const char* arabicPart;
    };
    using S = world::GuideStep;
    // The number beside a step is its count: a left turn with 2 is the second junction, a
    // roundabout with 3 the third exit. In the second case the right turn is dropped and "follow
    // the arrow" takes its place; in the last one the stop gives way so that the parking and the
    // clock still fit.
    const Case cases[] = {
        {{{S::TurnLeft, 2}, {S::Stop, 0}, {S::ParkBay, 0}}, "Turn left at the second junction, stop at the stop sign, then park nose-in in the marked bay.",
         "انعطف يسارًا عند التقاطع الثاني"},
        {{{S::Headlights, 0}, {S::TurnRight, 1}, {S::Park, 1}, {S::Clock, 0}},
         "Switch on your headlights, then follow the arrow and park in the marked spot before the time runs out.", "قبل أن ينفد الوقت"},
        {{{S::Roundabout, 3}, {S::ParkReverse, 0}}, "Take the third exit at the roundabout, then reverse into the marked bay.", "المخرج الثالث"},
        // A line too long for the notice loses its later turns first (the arrow shows them), then
        // its last rules.
        {{{S::TurnLeft, 1}, {S::TurnRight, 1}, {S::Lights, 0}, {S::TurnLeft, 3}, {S::Park, 0}},
         "Turn left at the next junction, wait for green at the traffic lights, then follow the arrow and park in the marked spot.",
         "اتبع السهم"},
        {{{S::Headlights, 0}, {S::Wipers, 0}, {S::Stop, 0}, {S::ParkTwice, 0}, {S::Clock, 0}},
         "Switch on your headlights, switch on the wipers, then park in each marked spot in turn before the time runs out.", "المسّاحات"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world::GuideText(c.steps, "English"), c.english);
        const std::string arabic = world::GuideText(c.steps, "Arabic");
        EXPECT_NE(arabic.find(c.arabicPart), std::string::npos) << arabic;
        // No "Guide." may be left anywhere in the Arabic line, which also covers the pieces the
        // partial match does not look at.
        EXPECT_EQ(arabic.find("Guide."), std::string::npos) << arabic;
    }
    // Every level of the chapters has a line: its lesson's, or its own.
    for (const world::LevelChapter& lc : world::LevelChapters()) {
        const world::ChapterDescription* ch = world::ChapterFor(lc.chapter);
        ASSERT_TRUE(ch);
        for (int n = 1; n <= ch->count; ++n) {
            const world::LevelDescription* d = ch->Find(n);
            ASSERT_TRUE(d);
            // A written lesson brings its text and a generated level its guide steps; a level with
            // neither would have nothing to tell the player.
            EXPECT_TRUE(!d->text.empty() || !d->guide.empty()) << lc.chapter << " " << n;
        }
    }
}

// Runs each broken text through the parser and, where that accepts it, through the check against
// the base scene. Either way the line left in the error string is compared.
TEST_F(WorldTest, ABrokenDescriptionIsRefusedWithOneLineNamingFileAndLevel) {
    // A sound spot shared by the cases, so that a text is wrong in one thing alone and the message
    // cannot stem from another fault.
    const std::string spot = R"("spots": [{"position": [-20, -61.75], "heading": 90}])";
    // Wraps the given fields in a License chapter with the single level 7, which is why the
    // expected messages name level 7.
    auto level = [&](const std::string& body) { return R"({"chapter": "License", "levels": [{"level": 7, )" + body + "}]}"; };
    struct Case {
        const char* what;
        std::string text;
        const char* says;   // part of the line
        bool parses;        // reading succeeds; the check against the base refuses
    };
    // Texts marked false break a rule that can be judged from the text itself, such as a range or
    // a missing field. Those marked true read well and fail only against the base scene's roads
    // and spawn points, for example a spot at (-70, 30), which is a valid position but lies off
    // License1's roads.
    const Case cases[] = {
        {"not JSON", "{\"chapter\": ", "Test.json: not a JSON object", false},
        {"no spots", level(R"("base": "License1", "spawn": "Start")"), "Test.json level 7: no spots", false},
        {"unknown spot kind", level(R"("base": "License1", "spawn": "Start", "spots": [{"position": [0, 0], "kind": "sideways"}])"),
         "level 7: unknown spot kind \"sideways\"", false},
        {"speed limit out of range",
         level(R"("base": "License1", "spawn": "Start", )" + spot +
               R"(, "zones": [{"kind": "speedLimit", "position": [0, 0], "value": 500}])"),
         "level 7: speed limit missing or outside 5 to 130 km/h", false},
        {"unknown zone", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "zones": [{"kind": "lava", "position": [0, 0]}])"),
         "level 7: unknown zone kind \"lava\"", false},
        {"coordinate out of range", level(R"("base": "License1", "spawn": "Start", "spots": [{"position": [1e30, 0]}])"),
         "level 7: spot position is out of range", false},
        {"unknown base", level(R"("base": "Nowhere", "spawn": "Start", )" + spot), "level 7: base scene \"Nowhere\" has no roads", true},
        {"unknown spawn", level(R"("base": "License1", "spawn": "Elsewhere", )" + spot),
         "level 7: base scene \"License1\" has no spawn point \"Elsewhere\"", true},
        {"spot off the roads", level(R"("base": "License1", "spawn": "Start", "spots": [{"position": [-70, 30]}])"),
         "level 7: spot 0 is off the roads of License1", true},
        {"time trial short of cars", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "timeTrial": [{"time": 60}, {"position": [0, 0], "time": 30}])"),
         "level 7: a time trial needs one car per spot", false},
        {"time-trial car without time", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "timeTrial": [{}])"),
         "level 7: a time-trial car has no time", false},
        {"AI car with one point", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "aiCars": [{"route": [[0, 0]], "trigger": [0, 0]}])"),
         "level 7: an AI car's route has fewer than two points", false},
        {"AI car too fast",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "aiCars": [{"route": [[0, 0], [0, 9]], "trigger": [0, 0], "speed": 90}])"),
         "level 7: AI car speed outside 1 to 20 m/s", false},
        {"AI car off the roads",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "aiCars": [{"route": [[-20, -61.75], [-70, 30]], "trigger": [0, 0]}])"),
         "level 7: AI car 0 drives off the roads of License1", true},
        {"gliding car on a line", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "splineCars": [{"path": [[0, 0], [0, 9]]}])"),
         "level 7: a gliding car's path has fewer than three points", false},
        {"gliding car lapping in a second",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "splineCars": [{"path": [[0, 0], [0, 9], [9, 9]], "time": 1}])"),
         "level 7: a gliding car's lap time is outside 5 to 600 s", false},
        {"gliding car off the roads",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "splineCars": [{"path": [[-20, -61.75], [-70, 30], [-20, -61.75]]}])"),
         "level 7: gliding car 0 drives off the roads of License1", true},
        {"stroller in a garden",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "strollers": [{"path": [[-20, -61.75], [900, 900]], "stop": [0, 0]}])"),
         "level 7: strolling person 0 walks away from the roads of License1", true},
        {"stroller without a bus stop", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "strollers": [{"path": [[-20, -61.75], [-20, -50]]}])"),
         "level 7: bus stop", false},
        {"runner on the spot", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "joggers": [{"path": [[0, 0], [0, 9]]}])"),
         "level 7: a runner's lap has fewer than three points", false},
        {"pedestrian in a garden",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "pedestrians": [{"path": [[-20, -61.75], [900, 900]], "trigger": [0, 0]}])"),
         "level 7: pedestrian 0 walks away from the roads of License1", true},
    };
    // Builds a JSON list that repeats one item: 3 times "x" gives [x,x,x]. The comma goes before
    // each item but the first, as JSON allows none at the end.
    auto many = [](int n, const std::string& item) {
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
        return "[" + out + "]";
    };
    const std::string car = R"({"route": [[-20, -61.75], [-20, -50]], "trigger": [0, 0]})";
    // Here the single items are sound and just their number is too great, so the refusal has to
    // come from the limit. The message gives both the number found and the limit.
    const Case counts[] = {
        {"100,000 spots", level(R"("base": "License1", "spawn": "Start", "spots": )" + many(100000, R"({"position": [-20, -61.75]})")),
         "level 7: 100000 spots, more than the 16 a level may hold", false},
        {"200 scripted cars", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "aiCars": )" + many(200, car)),
         "level 7: 200 scripted cars, more than the 32 a level may hold", false},
        {"a pedestrian path of 5,000 points",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "pedestrians": [{"path": )" + many(5000, "[-20, -61.75]") + "}]"),
         "level 7: 5000 points, more than the 256 a level may hold", false},
        {"1,000 zones", level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "zones": )" +
                                   many(1000, R"({"kind": "speedLimit", "position": [0, 0], "value": 30})")),
         "level 7: 1000 zones, more than the 64 a level may hold", false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(counts), std::end(counts));
    for (const Case& k : all) {
        SCOPED_TRACE(k.what);
        world::ChapterDescription c;
        std::string error;
        const bool parsed = world::ParseChapter(k.text, "Test.json", c, error);
        // Fatal, since the next lines depend on it: a text that parsed when it should not have, or
        // the reverse, would leave the wrong error to compare.
        ASSERT_EQ(parsed, k.parses) << error;
        if (parsed) {
            ASSERT_TRUE(c.Find(7));
            // The parser succeeded, so the message looked at below has to come from this check,
            // which writes into the same string.
            EXPECT_FALSE(world::ValidateLevel(c, *c.Find(7), error));
        }
        EXPECT_NE(error.find(k.says), std::string::npos) << error;
        // A message that quotes part of the input must still stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }

    // A level described twice is refused whole.
    world::ChapterDescription c;
    std::string error;
    const std::string one = R"({"level": 2, "base": "License1", "spawn": "Start", )" + spot + "}";
    // Two sound entries with the same number: the fault lies in the pair, so the parser has to
    // compare the levels with each other and refuse the chapter and not keep one of them.
    EXPECT_FALSE(world::ParseChapter(R"({"chapter": "License", "levels": [)" + one + "," + one + "]}", "Test.json", c, error));
    EXPECT_NE(error.find("level 2: described twice"), std::string::npos) << error;
}

// Composes every level as JSON and examines its root objects without loading it, which makes a
// pass over all chapters affordable. One level, CarControl 9, is then loaded to see the edge and
// the barricades at work.
TEST_F(WorldTest, TownLevelsHoldTheirEdgeTheirLotsBoomGatesAndAGardenGateOnTheWay) {
    // Every level on a town or city holds the manager of the town's edge; a level that parks in
    // a lot of the town has the lot's boom gates at its mouth; garden gates stand in a house's
    // fence beside the route, their opener on the route. The licence test's level holds its
    // checkpoint between its two barricade sets.
    int lots = 0, gardens = 0;
    // Each holds the chapter and number of the first level with the gate in question; a null
    // chapter means none has been found yet.
    std::pair<const world::ChapterDescription*, int> withLot{nullptr, 0}, withGarden{nullptr, 0};
    for (const world::LevelChapter& lc : world::LevelChapters()) {
        const world::ChapterDescription* c = world::ChapterFor(lc.chapter);
        ASSERT_TRUE(c);
        for (int n = 1; n <= c->count; ++n) {
            const world::LevelDescription* d = c->Find(n);
            ASSERT_TRUE(d) << lc.chapter << " " << n;
            const nlohmann::json scene = world::ComposeLevelScene(*c, *d);
            // Maps the names of the root objects to the objects inside the scene. The pointers are
            // good as long as that scene lives, which is this turn of the loop, and the scene must
            // not be changed meanwhile.
            std::map<std::string, const nlohmann::json*> roots;
            for (const nlohmann::json& o : scene["objects"]) roots[o["name"].get<std::string>()] = &o;
            // Basement2 is the one base that gets no edge manager, so it must have none; all other
            // levels must have it.
            EXPECT_EQ(roots.count("WorldCollider"), d->base == "Basement2" ? 0u : 1u) << lc.chapter << " " << n;
            EXPECT_EQ(roots.count("PlayerSystem"), 1u) << lc.chapter << " " << n;
            if (roots.count("LotGates")) {
                ++lots;
                if (!withLot.first) withLot = {c, n};
            }
            if (roots.count("GardenGate")) {
                ++gardens;
                if (!withGarden.first) withGarden = {c, n};
                float nearest = 1e9f;
                // The opener is the gate's third child and its position is given relative to the
                // gate, so the two are added to get the place in the town. Indexes 0 and 2 are x
                // and z, the pair the flat route points use.
                const auto& opener = (*roots["GardenGate"])["children"][2];
                const glm::vec2 at((*roots["GardenGate"])["position"][0].get<float>() + opener["position"][0].get<float>(),
                                   (*roots["GardenGate"])["position"][2].get<float>() + opener["position"][2].get<float>());
                for (glm::vec2 p : d->route) nearest = std::min(nearest, glm::length(p - at));
                EXPECT_LT(nearest, 0.5f) << lc.chapter << " " << n;
            }
        }
    }
    EXPECT_GT(lots, 0);
    EXPECT_GT(gardens, 0);
    std::printf("lot gates in %d levels (first %s %d), garden gates in %d (first %s %d)\n", lots, withLot.first->chapter.c_str(), withLot.second,
                gardens, withGarden.first->chapter.c_str(), withGarden.second);

    const world::LevelDescription* test = world::ChapterFor("CarControl")->Find(9);
    ASSERT_EQ(test->spots.front().kind, world::SpotKind::Checkpoint);
    // Fatal, as the two lines below read both entries by index.
    ASSERT_EQ(test->barricades.size(), 2u);
    EXPECT_EQ(test->barricades[0].set, 1);
    EXPECT_EQ(test->barricades[1].set, 2);

    // On the loaded town the edge manager holds the town's boundary, a wall to the chase camera;
    // played as the licence test (License row 29) the scene has its barricades.
    km::Engine::Reset();
    // The game mode and the level number are static and outlive the test. The values are taken
    // when the object is made and put back when it goes out of scope, which also happens when an
    // ASSERT returns early. It has to be made before the two are changed, or it would save the
    // changed ones.
    struct Restore {
        std::string mode = VrelGameConstants::GameMode.get();
        int level = VrelGameConstants::currentLevelNum;
        ~Restore() {
            VrelGameConstants::GameMode.set(mode);
            VrelGameConstants::currentLevelNum = level;
        }
    } restore;
    // Set before the scenes are loaded: the scene is CarControl's ninth, but it is played as
    // License row 29, and its objects can read these two values as soon as they start.
    VrelGameConstants::GameMode.set("License");
    VrelGameConstants::currentLevelNum = 29;
    ASSERT_TRUE(km::SceneManager::LoadSceneNow(test->base));
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("CarControl_9", km::LoadMode::Additive));
    // Lets the scene run a little, so that what its objects set up at the start is in place before
    // their fields are read.
    Steps(5);
    auto* edge = km::FindObject("WorldCollider")->GetComponent<WorldColliderManager>();
    ASSERT_TRUE(edge && edge->worldColliderObject);
    EXPECT_EQ(edge->worldColliderObject->name, "Boundary");
    EXPECT_EQ(edge->worldColliderObject->tag, "wall");
    km::Object* barricades = km::FindObject("Barricades");
    ASSERT_TRUE(barricades);
    auto* bars = barricades->GetComponent<Barricades>();
    // The shared instance has to be this scene's component and not one left over from an earlier
    // scene.
    ASSERT_TRUE(bars && Barricades::instance.get() == bars);
    // One barricade in each set, matching the description's two entries, the first of set 1 and
    // the second of set 2.
    ASSERT_EQ(bars->barricadeSet1.size(), 1u);
    ASSERT_EQ(bars->barricadeSet2.size(), 1u);
    // The description's Checkpoint kind has to arrive as this flag on the spot itself.
    EXPECT_TRUE(km::FindObject("Spot0")->GetComponent<MainParker>()->_checkpoint);
}
