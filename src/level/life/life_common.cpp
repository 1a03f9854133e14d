/*
 * Answers what traffic and people need to know about the running level, and works out which ground
 * they may use. The queries for level number, player car, trial cars and rain go through the game
 * manager and give zero, null, an empty list or false while there is none. LoadedGround refreshes
 * itself before each answer: when the loaded scenes change, it turns their road graphs into
 * rectangles through GroundOf, leaving out a graph that Holds finds to contain another loaded one.
 * NearSolids keeps its own list of roots and switches their colliders by distance.
 */
#include "level/life/life_common.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "level/game_manager.hpp"
#include "level/time_trial.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/render_components.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/vehicle_control.hpp"
#include "world/roads/road_graph.hpp"

namespace life {

bool IsPlayerCar(const km::Collider& c) { return c.gameObject() && c.gameObject()->CompareTag("Car"); }

std::string Mode() { return VrelGameConstants::GameMode.get(); }

int LevelNumber() { return GameManager::gameManager ? GameManager::gameManager.thisLevelNumber() : 0; }

km::Object* PlayerCar() {
    if (!GameManager::gameManager) return nullptr;
    if (auto* car = GameManager::gameManager->myCar.get()) return car->gameObject();
    return GameManager::gameManager->temp.get();   // the spawned car, before its controls are known
}

std::vector<km::Object*> StandingTrialCars() {
    std::vector<km::Object*> cars;
    if (!GameManager::gameManager) return cars;
    TimeTrail* trial = GameManager::gameManager->tt.get();
    if (!trial) return cars;
    km::Object* player = PlayerCar();
    // PlayerCar may be null here; then no car is left out as the player's, only null and inactive
    // ones are.
    for (const km::Ref<km::Object>& c : trial->cars)
        if (km::Object* o = c.get(); o && o != player && o->activeInHierarchy()) cars.push_back(o);
    return cars;
}

bool LevelRains() { return GameManager::gameManager && GameManager::gameManager->isRainOn; }

bool Developer() { return GameManager::DeveloperPaths(); }

bool SceneLoaded(const std::string& name) {
    for (km::Scene* s : km::SceneManager::LoadedScenes())
        if (s && s->name() == name) return true;
    return false;
}

void PutOnLifeLayer(km::Object* root) {
    root->layer = kLifeLayer;
    for (km::Transform* c : root->transform().children()) PutOnLifeLayer(c->gameObject());
}

void LimitLifeDrawDistance() {
    km::Camera* cam = km::Camera::main();
    if (!cam) return;
    // The list is indexed by layer, so it must reach past kLifeLayer before the next line reads
    // it. Added entries are 0, which counts as not set, and a distance above 0 is kept.
    if (cam->layerCullDistances.size() <= static_cast<size_t>(kLifeLayer)) cam->layerCullDistances.resize(32, 0.f);
    if (cam->layerCullDistances[kLifeLayer] <= 0.f) cam->layerCullDistances[kLifeLayer] = kLifeDrawDistance;
}

void NearSolids::Update(km::Object* root, const std::vector<const char*>& names, float distance) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [root](const Entry& e) { return e.root == root; });
    if (it == entries_.end()) {
        // A new root is taken to have its colliders on, so a first call at 60 m switches them off
        // and one at 50 m leaves them alone. Names without a matching child are skipped, and later
        // calls for the same root ignore `names`.
        Entry e{root, {}, true};
        for (const char* n : names)
            if (km::Transform* t = root->transform().Find(n))
                for (km::Collider* c : t->gameObject()->GetComponents<km::Collider>()) e.colliders.push_back(c);
        entries_.push_back(std::move(e));
        it = entries_.end() - 1;
    }
    // The gap between the two limits stops a car near the edge from switching every step: at 50 m,
    // solids that are on stay on and solids that are off stay off.
    const bool on = it->on ? distance <= kSolidOff : distance <= kSolidOn;
    if (on == it->on) return;
    it->on = on;
    for (km::Collider* c : it->colliders) c->SetEnabled(on);
}

glm::quat Yaw(float degrees) {
    // Multiplied by the unturned axes as EulerToQuat multiplies, so the zeros keep their signs.
    const glm::quat none(1.f, 0.f, 0.f, 0.f);
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)) * none * none;
}

glm::quat Pitch(float degrees) {
    const glm::quat none(1.f, 0.f, 0.f, 0.f);
    return none * glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)) * none;
}

float GroundDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

glm::vec4 GroundOf(const world::RoadGraph& g) {
    // A little past the outermost nodes and pavements, but not into a neighbouring town: the
    // tunnel's nodes lie on the cities' edges.
    constexpr float kMargin = 2.f;   ///< m
    // Starts inside out, so the first point sets all four sides. A graph without any points keeps
    // it that way, and OnGround is then false for ordinary positions.
    glm::vec4 r{1e9f, 1e9f, -1e9f, -1e9f};
    auto grow = [&](const glm::vec3& p) {
        r.x = std::min(r.x, p.x - kMargin);
        r.y = std::min(r.y, p.z - kMargin);
        r.z = std::max(r.z, p.x + kMargin);
        r.w = std::max(r.w, p.z + kMargin);
    };
    for (const world::RoadNode& n : g.nodes) grow(n.position);
    for (const world::Lane& l : g.lanes)
        for (const glm::vec3& p : l.points) grow(p);
    for (const world::Walkway& w : g.walkways) {
        grow(w.from);
        grow(w.to);
    }
    return r;
}

bool OnGround(const glm::vec4& r, const glm::vec3& p) { return p.x >= r.x && p.x <= r.z && p.z >= r.y && p.z <= r.w; }

namespace {
// `whole` was put together from `part` (and more): it has a node wherever `part` has one.
bool Holds(const world::RoadGraph& whole, const world::RoadGraph& part) {
    static std::map<std::pair<const world::RoadGraph*, const world::RoadGraph*>, bool> known;   // graphs live for the run
    // The answer is kept per ordered pair of graph addresses. The false stored here is also what
    // later calls get when the size test below returns early.
    auto [it, added] = known.try_emplace({&whole, &part}, false);
    if (!added) return it->second;
    // Demanding strictly more nodes means two graphs can never hold each other, which would make
    // Refresh drop both.
    if (whole.nodes.size() <= part.nodes.size()) return false;
    std::vector<glm::vec3> mine;
    for (const world::RoadNode& n : whole.nodes) mine.push_back(n.position);
    auto key = [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); };
    std::sort(mine.begin(), mine.end(), key);
    it->second = std::all_of(part.nodes.begin(), part.nodes.end(), [&](const world::RoadNode& n) {
        // Starts at the first node no more than 1 cm below in x and walks on until x is 1 cm past.
        // For a node at x = 10 that covers 9.99 to 10.01; both axes are tested there, since z is
        // sorted only among equal x.
        auto at = std::lower_bound(mine.begin(), mine.end(), n.position - glm::vec3(0.01f, 0, 0.01f), key);
        for (; at != mine.end() && at->x <= n.position.x + 0.01f; ++at)
            if (std::abs(at->z - n.position.z) <= 0.01f && std::abs(at->x - n.position.x) <= 0.01f) return true;
        return false;
    });
    return it->second;
}
}  // namespace

void LoadedGround::Refresh() {
    // Contains may be asked many times a frame, so the scene list is compared only on the first
    // call of each. The initial -1 lets the very first call through.
    if (frame_ == km::Time::frameCount()) return;
    frame_ = km::Time::frameCount();
    const std::vector<km::Scene*> loaded = km::SceneManager::LoadedScenes();
    bool same = loaded.size() == scenes_.size();
    // Names are compared place by place, so the same scenes in another order also count as a
    // change.
    for (size_t i = 0; same && i < loaded.size(); ++i) same = loaded[i]->name() == scenes_[i];
    if (same) return;
    scenes_.clear();
    rects_.clear();
    std::vector<const world::RoadGraph*> graphs;
    for (km::Scene* s : loaded) {
        scenes_.push_back(s->name());
        const world::RoadGraph* g = world::RoadGraphFor(s->name());
        // Scenes without a graph, or with an empty one, give no ground, and a graph shared by
        // several scenes is taken once. Their names are still recorded above, or the comparison
        // would find a change every frame.
        if (g && !g->nodes.empty() && std::find(graphs.begin(), graphs.end(), g) == graphs.end()) graphs.push_back(g);
    }
    // A scene made of several towns (the traffic scenes, free drive's spawn) holds its towns:
    // where they are loaded they are the ground, not the whole of it.
    for (const world::RoadGraph* g : graphs)
        if (std::none_of(graphs.begin(), graphs.end(), [&](const world::RoadGraph* o) { return o != g && Holds(*g, *o); }))
            rects_.push_back(GroundOf(*g));
    // Raised on every rebuild, even when the rectangles come out the same, so a caller can compare
    // it with the number it last saw.
    ++generation_;
}

bool LoadedGround::Contains(const glm::vec3& p) {
    Refresh();
    if (rects_.empty()) return true;
    for (const glm::vec4& r : rects_)
        if (OnGround(r, p)) return true;
    return false;
}

int LoadedGround::generation() {
    Refresh();
    return generation_;
}

}  // namespace life
