// Every base scene the level tables and the loader name loads headless, with its road graph and
// its colliders; night forms share their day form's layout.
#include <set>
#include <string>

#include "content/level_data.hpp"
#include "content/level_data_manager.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/render_components.hpp"
#include "road_fixture.hpp"
#include "world/roads/road_graph.hpp"
#include "world/scenes/base_scenes.hpp"

namespace {

using roadtest::WorldTest;

bool IsLevelScene(const std::string& name) {
    for (const char* prefix : {"License_", "ParkingGarage_", "CarControl_", "Roadsign_", "Night_", "Weather_"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// What the loader's own rules compose, every chapter and level, less the level scenes; and the
// free-drive set it loads by name.
std::set<std::string> BaseScenesOfTheLevels() {
    std::set<std::string> names;
    auto* table = km::CreateObject("LevelData")->AddComponent<VrelLevelDataHelper>();
    auto weather = LevelData::Load();
    EXPECT_TRUE(weather);
    const std::pair<const char*, int> chapters[] = {{"License", 240}, {"CarControl", 80}, {"ParkingGarage", 80},
                                                    {"RoadSigns", 20},  {"Night", 30},      {"Weather", 50}};
    for (auto [mode, count] : chapters)
        for (int n = 1; n <= count; ++n) {
            auto c = LevelDataManager::Compose(mode, n, table, &*weather, nullptr);
            EXPECT_TRUE(c) << mode << " " << n;
            if (!c) continue;
            for (const std::string& s : c->scenes)
                if (!IsLevelScene(s)) names.insert(s);
        }
    for (const char* form : {"Day", "Night"}) {
        for (const char* s : {"City1_", "City2_"}) names.insert(std::string(s) + form);
        for (int k = 1; k <= 4; ++k) names.insert(std::string("FreeDrive_") + form + "_S" + std::to_string(k));
    }
    for (const char* s : {"Tunnel", "StarSpawn", "ITS_FreeDrive"}) names.insert(s);
    km::Engine::Reset();
    return names;
}

int Count(const std::vector<km::Collider*>& cs, const char* tag, bool trigger) {
    int n = 0;
    for (km::Collider* c : cs) n += c->gameObject()->CompareTag(tag) && c->isTrigger() == trigger;
    return n;
}

}  // namespace

TEST_F(WorldTest, EveryBaseSceneOfTheLevelsLoadsWithItsRoadsAndColliders) {
    const std::set<std::string> names = BaseScenesOfTheLevels();
    // The loader's own spellings, the licence towns by day and night, the car park and the traffic scene.
    for (const char* must : {"License1", "License5_Night", "Basement2", "tunnel", "ITS_RoadSigns", "City2_Night"})
        EXPECT_TRUE(names.count(must)) << must;

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        km::Engine::Reset();
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(name));
        km::Scene* scene = km::SceneManager::GetSceneByName(name);
        ASSERT_TRUE(scene);
        EXPECT_GT(scene->rootCount(), 0);
        const world::RoadGraph* graph = world::RoadGraphFor(name);
        ASSERT_TRUE(graph);
        EXPECT_FALSE(graph->lanes.empty());

        // The static chunks hold no triangle with two corners on one point: it would cover no
        // pixel and still cost the driver its vertices and set-up.
        for (km::MeshFilter* f : km::FindObjectsOfType<km::MeshFilter>()) {
            if (f->gameObject()->name != "Chunk" || !f->mesh()) continue;
            const km::Mesh& m = *f->mesh();
            int flat = 0;
            for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
                const glm::vec3 &a = m.vertices[m.indices[t]].position, &b = m.vertices[m.indices[t + 1]].position,
                                &c = m.vertices[m.indices[t + 2]].position;
                flat += a == b || b == c || c == a;
            }
            EXPECT_EQ(flat, 0) << "of " << m.indices.size() / 3 << " triangles";
        }

        const bool overlay = name.rfind("FreeDrive_", 0) == 0 || name == "StarSpawn" || name.rfind("ITS_", 0) == 0;
        auto colliders = km::FindObjectsOfType<km::Collider>();
        if (overlay) {
            // Markers only, placed on the graph's lanes: nothing of the city is doubled. Only
            // triggers: the star points and keys, and the spawn's star spawner that finds them.
            for (km::Collider* c : colliders) EXPECT_TRUE(c->isTrigger()) << c->gameObject()->name;
            if (name[0] == 'I') {
                EXPECT_TRUE(colliders.empty());
            }
            if (name[0] == 'F') {
                km::Object* point = scene->FindPath("FreeDriveSpawn/SpawnPoint");
                ASSERT_TRUE(point);
                float off = 99;
                graph->NearestLane(point->transform().position(), &off);
                EXPECT_LT(off, 0.1f);
            } else {
                km::Object* root = scene->FindPath(name == "StarSpawn" ? "StarSpawn" : "TrafficSystem");
                ASSERT_TRUE(root);
                EXPECT_GT(root->transform().childCount(), 5);
            }
            continue;
        }
        // The ground is one static triangle mesh tagged as street; walls stop cars; one sun.
        const bool tunnel = name == "Tunnel" || name == "tunnel", roofed = tunnel || name == "Basement2";
        EXPECT_EQ(Count(colliders, "Street", false), 1);
        // Buildings, fences and the boundary (the tunnel: its two side walls); posts and pillars.
        EXPECT_GE(Count(colliders, "wall", false), tunnel ? 2 : 5);
        EXPECT_EQ(Count(colliders, "Untagged", false) > 0, !tunnel);
        EXPECT_EQ(Count(colliders, "Obstacle", true), roofed ? 1 : 0);
        if (!roofed || name == "Basement2") {
            EXPECT_EQ(km::FindObjectsOfType<km::SceneRenderSettings>().size(), 1u);
            int suns = 0;
            for (km::Light* l : km::FindObjectsOfType<km::Light>()) suns += l->type == km::LightType::Directional;
            EXPECT_EQ(suns, 1);
        }
    }
}

TEST_F(WorldTest, NightFormsKeepTheLayoutAndLightTheStreets) {
    auto lamps = [](const char* scene, size_t* chunks) {
        km::Engine::Reset();
        EXPECT_TRUE(km::SceneManager::LoadSceneNow(scene));
        *chunks = km::FindObjectsOfType<km::MeshRenderer>().size();
        int points = 0;
        for (km::Light* l : km::FindObjectsOfType<km::Light>()) points += l->type == km::LightType::Point;
        return points;
    };
    for (int k = 1; k <= 5; ++k) {
        const std::string day = "License" + std::to_string(k), night = day + "_Night";
        size_t dayChunks = 0, nightChunks = 0;
        EXPECT_EQ(lamps(day.c_str(), &dayChunks), 0) << day;
        EXPECT_GT(lamps(night.c_str(), &nightChunks), 8) << night;
        EXPECT_EQ(dayChunks, nightChunks) << day;
        EXPECT_EQ(world::RoadGraphFor(day), world::RoadGraphFor(night));
    }
}
