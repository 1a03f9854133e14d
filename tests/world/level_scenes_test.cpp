// The chapter level scenes composed from their descriptions: every described row of the level
// tables loads on its base scene with what the level controller reads, and a broken description
// is refused with one line naming its file and level.
#include <string>

#include "content/level_data.hpp"
#include "level/game_manager.hpp"
#include "level/parking.hpp"
#include "platform/core/scene.hpp"
#include "platform/render/render_components.hpp"
#include "road_fixture.hpp"
#include "world/levels/level_description.hpp"
#include "world/roads/road_graph.hpp"

namespace {

using roadtest::WorldTest;

struct Row {
    std::string base, level;
    int number;
};

// The License table's rows whose level scene is described (the chapter's description is the
// source: a described level must also be a table row on the base it names).
std::vector<Row> DescribedLicenseRows() {
    std::vector<Row> rows;
    auto* table = km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    const world::ChapterDescription* chapter = world::ChapterFor("License");
    EXPECT_TRUE(chapter);
    if (!chapter) return rows;
    for (const world::LevelDescription& d : chapter->levels) {
        auto scenes = table->GetScenesFor(LevelDataChapterName::LicenseQuest, d.level);
        EXPECT_TRUE(scenes) << "License level " << d.level << " is not a table row";
        if (!scenes) continue;
        EXPECT_EQ(scenes->first, d.base) << "License level " << d.level;
        EXPECT_EQ(scenes->second, "License_" + std::to_string(d.level));
        rows.push_back({scenes->first, scenes->second, d.level});
    }
    km::Engine::Reset();
    return rows;
}

}  // namespace

TEST_F(WorldTest, EveryDescribedLevelLoadsOnItsBaseWithWhatTheControllerReads) {
    const std::vector<Row> rows = DescribedLicenseRows();
    ASSERT_GE(rows.size(), 3u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        km::Engine::Reset();
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(row.base));
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(row.level, km::LoadMode::Additive));
        ASSERT_TRUE(km::SceneManager::GetSceneByName(row.level));
        EXPECT_TRUE(km::FindObject("Town"));

        km::Object* gmObject = km::FindObject("Game Manager");
        ASSERT_TRUE(gmObject);
        auto* gm = gmObject->GetComponent<GameManager>();
        ASSERT_TRUE(gm);
        EXPECT_TRUE(gm->carsContainer && gm->carsContainer->name == "AllCarsContainer");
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
                km::Object* corner = km::FindObject("Spot" + std::to_string(i) + "/Corner" + std::to_string(c));
                if (!corner) continue;
                auto* box = corner->GetComponent<km::BoxCollider>();
                corners += box && box->isTrigger && corner->GetComponent<ParkCheck>();
            }
            EXPECT_EQ(corners, 4);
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
    };
    for (const Case& k : cases) {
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
