// The chapter level scenes composed from their descriptions: every described row of the level
// tables loads on its base scene with what the level controller reads, and a broken description
// is refused with one line naming its file and level.
#include <map>
#include <set>
#include <string>

#include "content/level_data.hpp"
#include "level/game_manager.hpp"
#include "level/life/ai_cars.hpp"
#include "level/life/pedestrians.hpp"
#include "level/time_trial.hpp"
#include "vehicle/vehicle_control.hpp"
#include "level/crossroads.hpp"
#include "level/parking.hpp"
#include "level/rule_zones.hpp"
#include "level/stop_signs.hpp"
#include "content/level_data_manager.hpp"
#include "platform/core/scene.hpp"
#include "platform/render/render_components.hpp"
#include <glm/geometric.hpp>

#include "road_fixture.hpp"
#include "world/levels/level_description.hpp"
#include "world/roads/road_graph.hpp"

namespace {

using roadtest::WorldTest;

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
    auto* table = km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    auto add = [&](const std::string& base, const std::string& scene) {
        if (!seen.insert(scene).second) return;
        for (const world::LevelChapter& c : world::LevelChapters())
            if (scene.rfind(c.scenePrefix, 0) == 0) {
                rows.push_back({base, scene, c.chapter, std::stoi(scene.substr(c.scenePrefix.size()))});
                return;
            }
        ADD_FAILURE() << scene << " is no chapter's level scene";
    };
    for (int n = 1; n <= 240; ++n) {
        auto scenes = table->GetScenesFor(LevelDataChapterName::LicenseQuest, n);
        EXPECT_TRUE(scenes) << "License row " << n;
        if (scenes) add(scenes->first, scenes->second);
    }
    const auto weather = LevelData::Load();
    for (const char* mode : {"CarControl", "ParkingGarage", "RoadSigns", "Night", "Weather"})
        for (int n = 1;; ++n) {
            auto c = LevelDataManager::Compose(mode, n, table, weather ? &*weather : nullptr, nullptr);
            if (!c) break;
            add(c->scenes.front(), c->scenes.back().rfind("ITS_", 0) == 0 ? c->scenes[1] : c->scenes.back());
        }
    km::Engine::Reset();
    return rows;
}

}  // namespace

TEST_F(WorldTest, EveryTableLevelLoadsOnItsBaseWithWhatTheControllerReads) {
    const std::vector<Row> rows = AllRows();
    // Each chapter's levels, every one of them a level scene of its own.
    std::map<std::string, int> perChapter;
    for (const Row& row : rows) ++perChapter[row.chapter];
    for (const world::LevelChapter& c : world::LevelChapters()) EXPECT_EQ(perChapter[c.chapter], c.levels) << c.chapter;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        const world::ChapterDescription* chapter = world::ChapterFor(row.chapter);
        ASSERT_TRUE(chapter);
        const world::LevelDescription* d = chapter->Find(row.number);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->base, row.base);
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
        EXPECT_EQ(gm->hasTimer, d->timeLimit > 0);
        EXPECT_EQ(gm->isRainOn, d->rain);
        EXPECT_EQ(gm->allParkings.size(), d->spots.size());
        // Every rule zone of the description is a trigger carrying its rule.
        km::Object* zones = km::FindObject("Zones");
        ASSERT_TRUE(zones);
        ASSERT_EQ(zones->transform().childCount(), d->zones.size());
        for (size_t i = 0; i < d->zones.size(); ++i) {
            km::Object* z = zones->transform().GetChild(static_cast<int>(i))->gameObject();
            auto* box = z->GetComponent<km::BoxCollider>();
            EXPECT_TRUE(box && box->isTrigger) << z->name;
            const bool rule = z->GetComponent<SpeedLimits>() || z->GetComponent<StopSign1>() || z->GetComponent<OneWay>() ||
                              z->GetComponent<WrongSide>() || z->GetComponent<UTurn>() || z->GetComponent<RestrictedArea>() ||
                              z->GetComponent<BlinkerReward>();
            EXPECT_TRUE(rule) << z->name;
        }
        EXPECT_TRUE(km::FindObject("TrafficCarsContainer"));
        EXPECT_TRUE(km::FindObject("Arrow"));
        km::Object* camera = km::FindObject("Main Camera");
        EXPECT_TRUE(camera && camera->GetComponent<km::Camera>() && camera->CompareTag("MainCamera"));
        ASSERT_FALSE(gm->allParkings.empty());

        // The car's spawn lies on a lane of the town, and so does every spot (or in a bay).
        const world::RoadGraph* graph = world::RoadGraphFor(row.base);
        ASSERT_TRUE(graph);
        km::Object* slot = km::FindObject("AllCarsContainer/Slot0");
        ASSERT_TRUE(slot);
        float off = 1e9f;
        EXPECT_GE(graph->NearestLane(slot->transform().position(), &off), 0);
        EXPECT_LT(off, 2.f);

        for (size_t i = 0; i < gm->allParkings.size(); ++i) {
            SCOPED_TRACE(i);
            MainParker* spot = gm->allParkings[i].get();
            ASSERT_TRUE(spot);
            EXPECT_EQ(spot->myParkingNumber, static_cast<int>(i));
            // Spots are parked in order: only the first is there at the start.
            EXPECT_EQ(spot->gameObject()->activeSelf(), i == 0);
            int corners = 0;
            for (int c = 0; c < 4; ++c) {
                km::Transform* t = spot->transform().Find("Corner" + std::to_string(c));
                if (!t) continue;
                km::Object* corner = t->gameObject();
                auto* box = corner->GetComponent<km::BoxCollider>();
                corners += box && box->isTrigger && corner->GetComponent<ParkCheck>();
            }
            EXPECT_EQ(corners, 4);
        }
    }
}

TEST_F(WorldTest, TimeTrialsAndOtherRoadUsersAreComposedOnTheLevelsThatAskForThem) {
    struct Want {
        const char* chapter;
        bool trial, cars, people;
    };
    // The chapters' descriptions ask: time trials in the rain, a car crossing a
    // junction on the roads, a person on a zebra where it is dry.
    const Want wants[] = {{"License", false, true, true},  {"CarControl", false, true, true}, {"ParkingGarage", false, false, false},
                          {"RoadSigns", false, true, true}, {"Night", false, true, false},     {"Weather", true, false, false}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.chapter);
        const world::ChapterDescription* c = world::ChapterFor(w.chapter);
        ASSERT_TRUE(c);
        int trials = 0, cars = 0, people = 0;
        int firstTrial = 0, firstCar = 0, firstPerson = 0;
        for (int n = 1; n <= c->count; ++n) {
            const world::LevelDescription* d = c->Find(n);
            ASSERT_TRUE(d) << n;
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
                ASSERT_EQ(gm->tt->cars.size(), d->spots.size());
                ASSERT_EQ(gm->tt->timers.size(), d->spots.size());
                EXPECT_TRUE(gm->tt->tag);
                for (size_t i = 0; i < gm->tt->cars.size(); ++i) {
                    km::Object* car = gm->tt->cars[i].get();
                    ASSERT_TRUE(car) << i;
                    EXPECT_TRUE(car->GetComponent<VehicleControl>()) << i;
                    EXPECT_EQ(car->transform().parent(), &gm->carsContainer->transform());
                    EXPECT_EQ(gm->tt->timers[i], d->timeTrial[i].time);
                    const glm::vec3 at = car->transform().position();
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
                EXPECT_EQ(mover->waypointsContainer->Points().size(), d->aiCars[i].route.size() - 1);
                EXPECT_FALSE(mover->waypointsContainer->transform().IsChildOf(&car->transform()));
                int front = 0, start = 0;
                for (AIBehaviour* b : car->GetComponentsInChildren<AIBehaviour>(true)) {
                    auto* box = b->GetComponent<km::BoxCollider>();
                    EXPECT_TRUE(box && box->isTrigger);
                    (b->isFrontDetector ? front : start)++;
                    // The start trigger lies where the description puts it.
                    if (!b->isFrontDetector) {
                        const glm::vec3 at = b->transform().position();
                        EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), d->aiCars[i].trigger), 0.1f);
                    }
                }
                EXPECT_EQ(front, 1);
                EXPECT_EQ(start, 1);
                km::Object* body = km::FindObject("AICars/AICar" + std::to_string(i) + "/Colliders/body");
                ASSERT_TRUE(body);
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
        ASSERT_EQ(a.route.size(), b.route.size());
        for (size_t i = 0; i < a.route.size(); ++i) EXPECT_EQ(a.route[i], b.route[i]);
        EXPECT_EQ(a.zones.size(), b.zones.size());
    }
    auto length = [](const world::LevelDescription& d) {
        float l = 0;
        for (size_t i = 1; i < d.route.size(); ++i) l += glm::distance(d.route[i - 1], d.route[i]);
        return l;
    };
    float early = 0, late = 0;
    for (int n = 4; n < 14; ++n) early += length(route("RoadSigns", n));
    for (int n = 11; n <= 20; ++n) late += length(route("RoadSigns", n));
    EXPECT_GT(late, early);
    // Outside its chapter a level does not exist.
    EXPECT_FALSE(world::ChapterFor("License")->Find(81));
}

TEST_F(WorldTest, ABrokenDescriptionIsRefusedWithOneLineNamingFileAndLevel) {
    const std::string spot = R"("spots": [{"position": [-20, -61.75], "heading": 90}])";
    auto level = [&](const std::string& body) { return R"({"chapter": "License", "levels": [{"level": 7, )" + body + "}]}"; };
    struct Case {
        const char* what;
        std::string text;
        const char* says;   // part of the line
        bool parses;        // reading succeeds; the check against the base refuses
    };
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
        {"pedestrian in a garden",
         level(R"("base": "License1", "spawn": "Start", )" + spot + R"(, "pedestrians": [{"path": [[-20, -61.75], [900, 900]], "trigger": [0, 0]}])"),
         "level 7: pedestrian 0 walks away from the roads of License1", true},
    };
    auto many = [](int n, const std::string& item) {
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
        return "[" + out + "]";
    };
    const std::string car = R"({"route": [[-20, -61.75], [-20, -50]], "trigger": [0, 0]})";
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
        ASSERT_EQ(parsed, k.parses) << error;
        if (parsed) {
            ASSERT_TRUE(c.Find(7));
            EXPECT_FALSE(world::ValidateLevel(c, *c.Find(7), error));
        }
        EXPECT_NE(error.find(k.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }

    // A level described twice is refused whole.
    world::ChapterDescription c;
    std::string error;
    const std::string one = R"({"level": 2, "base": "License1", "spawn": "Start", )" + spot + "}";
    EXPECT_FALSE(world::ParseChapter(R"({"chapter": "License", "levels": [)" + one + "," + one + "]}", "Test.json", c, error));
    EXPECT_NE(error.find("level 2: described twice"), std::string::npos) << error;
}
