/*
 * Stores lanes and nodes in plain vectors where an id is an index, and answers queries by scanning
 * them. AddLane gets its end nodes from NodeAt, so lanes that end and begin at one place share a
 * node, and Next reads the outgoing list that AddLane filled. Append keeps ids equal to indices by
 * shifting the other graph's ids by the sizes held beforehand. A separate registry asks a scene's
 * provider for its graph on the first request and keeps the answer.
 */
#include "world/roads/road_graph.hpp"

#include <cmath>
#include <limits>
#include <map>

#include <glm/glm.hpp>

namespace world {

float Lane::Length() const {
    float len = 0;
    for (size_t i = 1; i < points.size(); ++i) len += glm::distance(points[i - 1], points[i]);
    return len;
}

// Height is dropped before normalising, so a ramp still yields a level unit vector; fewer than two
// points, or a last segment with no horizontal length, yields north.
glm::vec3 Lane::DirectionAtEnd() const {
    if (points.size() < 2) return {0, 0, 1};
    glm::vec3 d = points.back() - points[points.size() - 2];
    d.y = 0;
    float l = glm::length(d);
    return l > 1e-6f ? d / l : glm::vec3(0, 0, 1);
}

int RoadGraph::NodeAt(const glm::vec3& p) {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (glm::distance(nodes[i].position, p) < 0.01f) return int(i);
    nodes.push_back(RoadNode{p, {}, {}});
    return int(nodes.size()) - 1;
}

int RoadGraph::AddLane(std::vector<glm::vec3> points, float speedLimit, bool oneWay, int junction, int cell) {
    Lane lane;
    lane.id = int(lanes.size());
    // The ends are read before the points are moved away, and the list must hold at least one
    // point.
    lane.from = NodeAt(points.front());
    lane.to = NodeAt(points.back());
    lane.points = std::move(points);
    lane.speedLimit = speedLimit;
    lane.oneWay = oneWay;
    lane.junction = junction;
    lane.cell = cell;
    nodes[lane.from].outgoing.push_back(lane.id);
    nodes[lane.to].incoming.push_back(lane.id);
    lanes.push_back(std::move(lane));
    return lanes.back().id;
}

namespace {

float DistanceToSegment2D(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    glm::vec2 pp{p.x, p.z}, aa{a.x, a.z}, bb{b.x, b.z};
    glm::vec2 ab = bb - aa;
    // Clamping t keeps the nearest point on the segment: 0 is a, 1 is b. A zero-length segment
    // takes t = 0, which avoids dividing by zero.
    float t = glm::dot(ab, ab) > 0 ? glm::clamp(glm::dot(pp - aa, ab) / glm::dot(ab, ab), 0.f, 1.f) : 0.f;
    return glm::length(pp - (aa + ab * t));
}

}  // namespace

int RoadGraph::NearestLane(const glm::vec3& p, float* distance) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (const Lane& l : lanes)
        for (size_t i = 1; i < l.points.size(); ++i) {
            float d = DistanceToSegment2D(p, l.points[i - 1], l.points[i]);
            if (d < bestD) bestD = d, best = l.id;
        }
    // With no segment to measure, this is still the largest float and the result is -1.
    if (distance) *distance = bestD;
    return best;
}

const std::vector<int>& RoadGraph::Next(int lane) const {
    static const std::vector<int> none;
    if (lane < 0 || lane >= int(lanes.size())) return none;
    return nodes[lanes[lane].to].outgoing;
}

const SpawnPoint* RoadGraph::FindSpawn(std::string_view spawnName) const {
    for (const SpawnPoint& s : spawnPoints)
        if (s.name == spawnName) return &s;
    return nullptr;
}

void RoadGraph::Append(const RoadGraph& other) {
    // Sizes are taken before anything is added, since they are the shifts for the incoming ids.
    const int nodeBase = int(nodes.size()), laneBase = int(lanes.size()), juncBase = int(junctions.size());
    // Each of the other graph's nodes becomes one of ours: an existing node at the same place
    // (where two towns meet) or a new one.
    std::vector<int> nodeMap(other.nodes.size());
    for (size_t i = 0; i < other.nodes.size(); ++i) {
        int found = -1;
        // Only nodes held before the call are candidates, so two nodes of the other graph are not
        // merged through one just added.
        for (int k = 0; k < nodeBase && found < 0; ++k)
            if (glm::distance(nodes[k].position, other.nodes[i].position) < 0.01f) found = k;
        if (found < 0) {
            nodes.push_back(RoadNode{other.nodes[i].position, {}, {}});
            found = int(nodes.size()) - 1;
        }
        nodeMap[i] = found;
        for (int l : other.nodes[i].outgoing) nodes[found].outgoing.push_back(l + laneBase);
        for (int l : other.nodes[i].incoming) nodes[found].incoming.push_back(l + laneBase);
    }
    for (Lane l : other.lanes) {
        l.id += laneBase;
        l.from = nodeMap[l.from];
        l.to = nodeMap[l.to];
        if (l.junction >= 0) l.junction += juncBase;
        l.cell = -1;   // cells index the other town's grid
        lanes.push_back(std::move(l));
    }
    for (Junction j : other.junctions) {
        j.id += juncBase;
        for (int& l : j.lanes) l += laneBase;
        junctions.push_back(std::move(j));
    }
    crossings.insert(crossings.end(), other.crossings.begin(), other.crossings.end());
    walkways.insert(walkways.end(), other.walkways.begin(), other.walkways.end());
    bays.insert(bays.end(), other.bays.begin(), other.bays.end());
    signs.insert(signs.end(), other.signs.begin(), other.signs.end());
    for (SpawnPoint s : other.spawnPoints) {
        if (s.lane >= 0) s.lane += laneBase;
        spawnPoints.push_back(std::move(s));
    }
}

namespace {

struct Entry {
    std::function<const RoadGraph*()> provider;
    const RoadGraph* cached = nullptr;
    bool asked = false;
};

std::map<std::string, Entry, std::less<>>& Registry() {
    static std::map<std::string, Entry, std::less<>> r;
    return r;
}

}  // namespace

void RegisterRoadGraph(std::string sceneName, std::function<const RoadGraph*()> provider) {
    // Registering a name again replaces the entry and forgets its kept graph.
    Registry()[std::move(sceneName)] = Entry{std::move(provider)};
}

const RoadGraph* RoadGraphFor(std::string_view sceneName) {
    auto it = Registry().find(sceneName);
    if (it == Registry().end()) return nullptr;
    Entry& e = it->second;
    if (!e.asked) {
        // Set before the call, so a null answer is kept too, and a provider that asks for its own
        // scene gets null instead of recursing.
        e.asked = true;
        e.cached = e.provider ? e.provider() : nullptr;
    }
    return e.cached;
}

// Passing x before z measures from +Z towards +X: (1, 0, 0) gives 90 and (0, 0, -1) gives 180.
float HeadingOf(const glm::vec3& dir) { return glm::degrees(std::atan2(dir.x, dir.z)); }

glm::vec3 DirectionOf(float headingDegrees) {
    float a = glm::radians(headingDegrees);
    return {std::sin(a), 0.f, std::cos(a)};
}

}  // namespace world
