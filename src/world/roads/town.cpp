/*
 * Turns a JSON town description into a grid of cells, then turns that grid into lanes, junctions,
 * signs, crossings, walkways, bays and spawn points. ParseTown reads the letters first, derives
 * each road cell's connection bits from its neighbours, and then applies the lists, some of which
 * depend on those bits. LoadTown keeps one result per name. BuildRoadGraph visits the road cells
 * one at a time; neighbouring cells never refer to each other's lanes, but compute the same points
 * on their shared edge, which the graph merges into one node. Spawn points come last because they
 * look up the nearest finished lane.
 */
#include "world/roads/town.hpp"

#include <cmath>
#include <map>
#include <memory>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/paths.hpp"

namespace world {

using json = nlohmann::json;

// Sides run clockwise from north, so (side + 1) % 4 is the next side round; the mask wraps other
// values into 0 to 3.
glm::vec3 SideDir(int side) {
    static const glm::vec3 d[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    return d[side & 3];
}

int Cell::ConnectionCount() const {
    int n = 0;
    for (int s = 0; s < 4; ++s) n += Connected(s);
    return n;
}

const Cell* Town::At(int c, int r) const {
    if (c < 0 || r < 0 || c >= cols || r >= rows) return nullptr;
    return &cells[size_t(r) * cols + c];
}
Cell* Town::At(int c, int r) { return const_cast<Cell*>(static_cast<const Town*>(this)->At(c, r)); }

// The grid is centred on origin, and row 0 is the northernmost. With 3 columns, 3 rows and a 20 m
// tile, cell (0, 0) lies 20 m west and 20 m north of origin.
glm::vec3 Town::CellCentre(int c, int r) const {
    return origin + glm::vec3((c - (cols - 1) * 0.5f) * tile, 0.f, ((rows - 1) * 0.5f - r) * tile);
}

namespace {

// Grid offsets of a side's neighbour (rows grow southwards).
const int kDc[4] = {0, 1, 0, -1};
const int kDr[4] = {-1, 0, 1, 0};

int SideFromName(const std::string& s) {
    if (s == "N") return N;
    if (s == "E") return E;
    if (s == "S") return S;
    if (s == "W") return W;
    return -1;
}

std::optional<JunctionControl> ControlFromName(const std::string& s) {
    if (s == "none") return JunctionControl::None;
    if (s == "giveway") return JunctionControl::GiveWay;
    if (s == "stop") return JunctionControl::Stop;
    if (s == "lights") return JunctionControl::TrafficLights;
    return std::nullopt;
}

bool ReadCell(const json& v, const Town& t, glm::ivec2& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) return false;
    out = {v[0].get<int>(), v[1].get<int>()};
    return t.At(out.x, out.y) != nullptr;
}

}  // namespace

// A setting of the wrong type or a bad grid refuses the whole town, while a list entry that fails
// its checks is logged and dropped. The order matters: connections need the full grid, exits add
// to them, and both speed limits and default controls count them.
std::optional<Town> ParseTown(std::string_view text, std::string_view sourceName) {
    const std::string where = "town " + std::string(sourceName) + ": ";
    json doc = km::ParseOutsideJson(text);
    if (!doc.is_object()) {
        km::Log::Error(where + "not a JSON object");
        return std::nullopt;
    }
    Town t;
    t.name = doc.value("name", std::string(sourceName));
    // value() falls back only when a key is absent; a key of the wrong type throws, which the
    // catch turns into a refusal.
    try {
        t.tile = doc.value("tile", 20.f);
        t.speedLimit = doc.value("speedLimit", 50.f);
        t.seed = doc.value("seed", 1u);
        t.streetLights = doc.value("streetLights", true);
        if (auto o = doc.find("origin"); o != doc.end() && o->is_array() && o->size() == 3)
            t.origin = {(*o)[0].get<float>(), (*o)[1].get<float>(), (*o)[2].get<float>()};
        if (auto h = doc.find("buildingHeight"); h != doc.end() && h->is_array() && h->size() == 2)
            t.buildingHeight = {(*h)[0].get<float>(), (*h)[1].get<float>()};
    } catch (const json::exception& e) {
        km::Log::Error(where + "bad setting: " + e.what());
        return std::nullopt;
    }
    // Written as a negated range so that a NaN would be refused as well.
    if (!(t.tile >= 12.f && t.tile <= 60.f)) {
        km::Log::Error(where + "tile must be 12 to 60 m");
        return std::nullopt;
    }

    const json& grid = doc.contains("grid") ? doc["grid"] : json();
    if (!grid.is_array() || grid.empty() || !grid[0].is_string()) {
        km::Log::Error(where + "no grid");
        return std::nullopt;
    }
    t.rows = int(grid.size());
    t.cols = int(grid[0].get<std::string>().size());
    if (t.cols == 0 || t.cols > 64 || t.rows > 64) {
        km::Log::Error(where + "the grid must be 1 to 64 cells each way");
        return std::nullopt;
    }
    // At() tests against rows and cols and then indexes cells, so all three are ready before the
    // letters are read.
    t.cells.resize(size_t(t.rows) * t.cols);
    for (int r = 0; r < t.rows; ++r) {
        if (!grid[r].is_string() || int(grid[r].get<std::string>().size()) != t.cols) {
            km::Log::Error(where + "grid row " + std::to_string(r) + " is not " + std::to_string(t.cols) + " letters");
            return std::nullopt;
        }
        const std::string row = grid[r].get<std::string>();
        for (int c = 0; c < t.cols; ++c) {
            Cell& cell = *t.At(c, r);
            switch (row[c]) {
                case '#': cell.kind = CellKind::Road; break;
                case '^': cell.kind = CellKind::Road, cell.oneWay = N; break;
                case '>': cell.kind = CellKind::Road, cell.oneWay = E; break;
                case 'v': cell.kind = CellKind::Road, cell.oneWay = S; break;
                case '<': cell.kind = CellKind::Road, cell.oneWay = W; break;
                case 'O': cell.kind = CellKind::Roundabout; break;
                case 'P': cell.kind = CellKind::ParkingLot; break;
                case 'B': cell.kind = CellKind::Buildings; break;
                case 'H': cell.kind = CellKind::Houses; break;
                case '~': cell.kind = CellKind::Park; break;
                case '.': cell.kind = CellKind::Grass; break;
                case ' ': cell.kind = CellKind::Empty; break;
                default:
                    km::Log::Error(where + "unknown grid letter '" + std::string(1, row[c]) + "' at " +
                                   std::to_string(c) + "," + std::to_string(r));
                    return std::nullopt;
            }
        }
    }

    // Connections: roads join road neighbours; a one-way road joins only along its direction,
    // and a parking lot opens to the roads beside it but lots do not join each other.
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) {
            Cell& cell = *t.At(c, r);
            if (!cell.IsRoad()) continue;
            // Each cell sets only its own bit. The tests below give the same answer from either
            // side, so both halves of a link end up set. In "#>#" the middle cell links east and
            // west, and a road directly north of it stays unlinked.
            for (int s = 0; s < 4; ++s) {
                const Cell* nb = t.At(c + kDc[s], r + kDr[s]);
                if (!nb || !nb->IsRoad()) continue;
                if (cell.kind == CellKind::ParkingLot && nb->kind == CellKind::ParkingLot) continue;
                if (cell.oneWay >= 0 && s != cell.oneWay && s != Opposite(cell.oneWay)) continue;
                if (nb->oneWay >= 0 && s != nb->oneWay && s != Opposite(nb->oneWay)) continue;
                cell.connections |= 1u << s;
            }
        }

    // A missing key or a value that is not an array yields a shared empty array, so the loops need
    // no check. It is static because a reference to it is returned.
    auto list = [&](const char* key) -> const json& {
        static const json empty = json::array();
        auto it = doc.find(key);
        return it != doc.end() && it->is_array() ? *it : empty;
    };
    auto bad = [&](const char* key, const json& v) {
        km::Log::Error(where + key + ": bad entry " + v.dump() + " (ignored)");
    };
    for (const json& e : list("exits")) {
        TownExit x;
        if (!e.is_object() || !ReadCell(e.value("cell", json()), t, x.cell) ||
            (x.side = SideFromName(e.value("side", std::string()))) < 0 || !t.At(x.cell.x, x.cell.y)->IsRoad()) {
            bad("exits", e);
            continue;
        }
        x.name = e.value("name", std::string("Exit"));
        // The bit makes an exit count like a linked neighbour, so a road with two neighbours and
        // an exit becomes a T junction.
        t.At(x.cell.x, x.cell.y)->connections |= 1u << x.side;
        t.exits.push_back(x);
    }
    for (const json& e : list("junctions")) {
        glm::ivec2 at;
        auto control = e.is_object() ? ControlFromName(e.value("control", std::string())) : std::nullopt;
        if (!e.is_object() || !ReadCell(e.value("cell", json()), t, at) || !control) {
            bad("junctions", e);
            continue;
        }
        t.At(at.x, at.y)->control = *control;
    }
    for (const char* key : {"doubleLines", "zebras", "noUTurn"}) {
        for (const json& e : list(key)) {
            glm::ivec2 at;
            if (!ReadCell(e, t, at) || t.At(at.x, at.y)->kind != CellKind::Road) {
                bad(key, e);
                continue;
            }
            Cell& cell = *t.At(at.x, at.y);
            if (key[0] == 'd') cell.doubleLine = true;
            else if (key[0] == 'z') cell.zebra = true;
            else cell.noUTurn = true;
        }
    }
    for (const json& e : list("speedLimits")) {
        glm::ivec2 at;
        if (!e.is_object() || !ReadCell(e.value("cell", json()), t, at) || !e.value("limit", json()).is_number()) {
            bad("speedLimits", e);
            continue;
        }
        // A limit holds from its sign along the straight road it stands on, both ways, until
        // the next junction.
        const float limit = e["limit"].get<float>();
        Cell& first = *t.At(at.x, at.y);
        first.speedSign = true;
        // Walks out from the sign in all four directions. In a row of five road cells with the
        // sign on the middle one, east and west cover the row, while north and south set the
        // middle cell and stop. A bend gets the limit but ends the walk, because it is not
        // connected straight on.
        for (int s = 0; s < 4; ++s) {
            int c = at.x, r = at.y;
            while (Cell* cell = t.At(c, r)) {
                if (cell->kind != CellKind::Road || cell->ConnectionCount() > 2) break;
                cell->speedLimit = limit;
                if (!cell->Connected(s)) break;
                c += kDc[s], r += kDr[s];
            }
        }
    }
    for (const json& e : list("spawns")) {
        TownSpawn sp;
        if (!e.is_object() || !ReadCell(e.value("cell", json()), t, sp.cell) ||
            (sp.facing = SideFromName(e.value("facing", std::string("N")))) < 0 || !t.At(sp.cell.x, sp.cell.y)->IsRoad()) {
            bad("spawns", e);
            continue;
        }
        sp.name = e.value("name", std::string("Spawn"));
        t.spawns.push_back(sp);
    }

    // Default controls: T junctions give way on the stem, cross junctions stop, roundabouts
    // give way at every entry. The description overrides any of them.
    std::vector<bool> listed(t.cells.size(), false);
    // The list is read again because the control alone does not show that a cell was named: a
    // listed "none" must not be replaced by a default.
    for (const json& e : list("junctions")) {
        glm::ivec2 at;
        if (e.is_object() && ReadCell(e.value("cell", json()), t, at)) listed[size_t(at.y) * t.cols + at.x] = true;
    }
    for (size_t i = 0; i < t.cells.size(); ++i) {
        Cell& cell = t.cells[i];
        if (listed[i]) continue;
        if (cell.kind == CellKind::Roundabout) cell.control = JunctionControl::GiveWay;
        else if (cell.kind == CellKind::Road && cell.ConnectionCount() == 3) cell.control = JunctionControl::GiveWay;
        else if (cell.kind == CellKind::Road && cell.ConnectionCount() == 4) cell.control = JunctionControl::Stop;
    }
    return t;
}

// A failed load is kept as null, so the file is read and an error logged at most once per name.
// The pointer stays valid while the cache exists, since entries are never removed and each town
// has its own allocation.
const Town* LoadTown(std::string_view name) {
    static std::map<std::string, std::unique_ptr<Town>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second.get();
    std::unique_ptr<Town> town;
    if (km::Paths::IsSafeFileName(name)) {
        std::string text;
        auto file = km::Paths::assets() / "world" / "towns" / (std::string(name) + ".json");
        if (km::ReadFile(file, text)) {
            if (auto t = ParseTown(text, name)) town = std::make_unique<Town>(std::move(*t));
        } else {
            km::Log::Error("town " + std::string(name) + ": no description " + file.string());
        }
    }
    return cache.emplace(std::string(name), std::move(town)).first->second.get();
}

// ---------------------------------------------------------------------------------------------
// The road graph

namespace {

// Fills one graph from one town. It keeps only a reference to the town, which must outlive the
// builder, and its cell methods dereference At() directly, so they take only cells inside the
// grid.
struct GraphBuilder {
    const Town& t;
    RoadGraph g;
    const float half;

    explicit GraphBuilder(const Town& town) : t(town), half(town.tile * 0.5f) { g.name = town.name; }

    bool IsExit(int c, int r, int side) const {
        for (const TownExit& x : t.exits)
            if (x.cell == glm::ivec2(c, r) && x.side == side) return true;
        return false;
    }
    // Traffic may leave this cell through `side` (and so enter it from there in reverse).
    bool CanLeave(int c, int r, int side) const {
        // The neighbour matters as well as the cell: next to a one-way street, leaving is possible
        // only if that street runs the same way. From the '#' east of a '>', traffic cannot leave
        // through W, though it can enter there.
        const Cell& cell = *t.At(c, r);
        if (!cell.Connected(side)) return false;
        if (cell.oneWay >= 0 && cell.oneWay != side) return false;
        if (IsExit(c, r, side)) return true;
        const Cell* nb = t.At(c + kDc[side], r + kDr[side]);
        return nb && (nb->oneWay < 0 || nb->oneWay == side);
    }
    // Mirror of CanLeave: entering through a side means travelling towards the opposite one, so
    // the one-way tests compare with Opposite(side).
    bool CanEnter(int c, int r, int side) const {
        const Cell& cell = *t.At(c, r);
        if (!cell.Connected(side)) return false;
        if (cell.oneWay >= 0 && cell.oneWay != Opposite(side)) return false;
        if (IsExit(c, r, side)) return true;
        const Cell* nb = t.At(c + kDc[side], r + kDr[side]);
        return nb && (nb->oneWay < 0 || nb->oneWay == Opposite(side));
    }
    // Lane ends sit on the cell's edge, shifted to the right of travel. One cell's ExitPoint on
    // the north side equals the EntryPoint on the south side of the cell above it, and that match
    // is what links their lanes in NodeAt.
    glm::vec3 EntryPoint(glm::vec3 centre, int side) const {
        return centre + SideDir(side) * half + RightOf(-SideDir(side)) * RoadProfile::laneOffset;
    }
    glm::vec3 ExitPoint(glm::vec3 centre, int side) const {
        return centre + SideDir(side) * half + RightOf(SideDir(side)) * RoadProfile::laneOffset;
    }
    float Limit(const Cell& cell) const { return cell.speedLimit > 0 ? cell.speedLimit : t.speedLimit; }

    // From an entry to an exit: straight on, or a quarter circle for a turn.
    static std::vector<glm::vec3> Movement(glm::vec3 from, glm::vec3 dirIn, glm::vec3 to, glm::vec3 dirOut) {
        if (glm::dot(dirIn, dirOut) > 0.99f) return {from, (from + to) * 0.5f, to};
        // The distance still to go along dirIn is the radius. With half = 10 and a lane offset of
        // o, a right turn gets 10 - o and a left turn 10 + o; both circles are centred on a corner
        // of the cell.
        const float radius = glm::dot(to - from, dirIn);
        const glm::vec3 centre = from + dirOut * radius;
        std::vector<glm::vec3> pts;
        for (int i = 0; i <= 8; ++i) {
            float a = glm::radians(90.f * i / 8);
            pts.push_back(centre - dirOut * (radius * std::cos(a)) + dirIn * (radius * std::sin(a)));
        }
        // The cosine of 90 degrees does not come out as exactly zero in floating point, so the end
        // is set to the exact edge point.
        pts.back() = to;
        return pts;
    }

    void Sign(SignKind kind, int value, glm::vec3 pos, glm::vec3 facing) {
        g.signs.push_back(RoadSign{kind, value, pos, HeadingOf(facing)});
    }
    // A sign for drivers entering the cell through `side`, on their right at the cell's edge.
    void SignAtEntry(SignKind kind, int value, glm::vec3 centre, int side, float inset = 1.5f) {
        // `inset` is measured from the cell's edge towards its centre, and the face points against
        // travel so that arriving drivers see it.
        const glm::vec3 travel = -SideDir(side);
        glm::vec3 pos = centre + SideDir(side) * (half - inset) + RightOf(travel) * (RoadProfile::halfRoad + 0.9f);
        pos.y = RoadProfile::kerbHeight;
        Sign(kind, value, pos, -travel);
    }

    void Walk(glm::vec3 a, glm::vec3 b) {
        a.y = b.y = RoadProfile::kerbHeight;
        g.walkways.push_back(Walkway{a, b});
    }

    // Classifies the cell by its connections, adds its lanes, then the stop lines, signs and
    // crossings that go with it. The junction record is made first because the lanes carry its id
    // and are listed in it.
    void RoadCell(int c, int r) {
        const Cell& cell = *t.At(c, r);
        const glm::vec3 ctr = t.CellCentre(c, r);
        const int cellIndex = r * t.cols + c;
        const int count = cell.ConnectionCount();
        int junction = -1;
        // Two connections that agree on north and south are opposite each other: either both are
        // set or neither, which leaves east and west. A bend from north to east has N set and S
        // clear, so it fails.
        bool straightPiece = count == 2 && cell.Connected(N) == cell.Connected(S);
        if (count >= 3 || cell.kind == CellKind::Roundabout) {
            Junction j;
            j.id = int(g.junctions.size());
            j.kind = cell.kind == CellKind::Roundabout ? JunctionKind::Roundabout
                     : count == 3                      ? JunctionKind::T
                                                       : JunctionKind::Cross;
            j.control = cell.control;
            j.centre = ctr;
            j.radius = half;
            g.junctions.push_back(j);
            junction = j.id;
        }

        if (cell.kind == CellKind::Roundabout) {
            Roundabout(c, r, ctr, junction, cellIndex);
        } else if (count == 1 || cell.kind == CellKind::ParkingLot) {
            DeadEnd(c, r, ctr, cellIndex);
        } else {
            // One lane per allowed pair of entry and exit: with all arms two-way, a cross gets 4 x
            // 3 = 12, a T junction 6 and a straight piece 2.
            for (int a = 0; a < 4; ++a) {
                if (!CanEnter(c, r, a)) continue;
                int ways = 0;
                for (int b = 0; b < 4; ++b) {
                    if (b == a || !CanLeave(c, r, b)) continue;
                    int id = g.AddLane(Movement(EntryPoint(ctr, a), -SideDir(a), ExitPoint(ctr, b), SideDir(b)),
                                       Limit(cell), cell.oneWay >= 0, junction, cellIndex);
                    if (junction >= 0) g.junctions[junction].lanes.push_back(id);
                    ++ways;
                }
                // A two-way road that meets a one-way street's exit: traffic can only turn back.
                if (ways == 0 && CanLeave(c, r, a)) UTurn(ctr, a, Limit(cell), cellIndex);
            }
        }

        // Stop lines and the signs that go with the junction's control.
        if (junction >= 0 && cell.kind == CellKind::Road) {
            for (int a = 0; a < 4; ++a) {
                if (!CanEnter(c, r, a)) continue;
                // At a T joined north, east and south, N and S face each other and are skipped
                // below; E has nothing opposite and is the stem. With lights, no arm is skipped by
                // that test.
                JunctionControl ctl = cell.control;
                // At a T junction only the stem gives way or stops; the through road keeps on.
                if (count == 3 && (ctl == JunctionControl::GiveWay || ctl == JunctionControl::Stop) &&
                    cell.Connected(Opposite(a)))
                    continue;
                if (ctl == JunctionControl::None) continue;
                // The crossing added below is centred 3 m beyond halfRoad and is 3 m wide, so it
                // ends at halfRoad + 4.5; a line at halfRoad + 5.3 stands 0.8 m behind it.
                const glm::vec3 travel = -SideDir(a);
                // With signals the line stands back behind the zebra crossing of the arm.
                const float back = ctl == JunctionControl::TrafficLights ? RoadProfile::halfRoad + 5.3f : RoadProfile::halfRoad + 0.5f;
                glm::vec3 line = ctr + SideDir(a) * back + RightOf(travel) * (RoadProfile::halfRoad * 0.5f);
                g.junctions[junction].stopLines.push_back(Junction::StopLine{line, HeadingOf(travel)});
                // The sign stands a few metres up the arm: at the corner itself a car turning right
                // would sweep its post.
                if (ctl == JunctionControl::Stop) SignAtEntry(SignKind::Stop, 0, ctr, a, half - RoadProfile::halfRoad - 3.5f);
                // half cancels out in SignAtEntry, leaving the sign halfRoad + 3.5 m up the arm
                // from the centre whatever the tile size.
                if (ctl == JunctionControl::GiveWay) SignAtEntry(SignKind::GiveWay, 0, ctr, a, half - RoadProfile::halfRoad - 3.5f);
            }
            if (cell.control == JunctionControl::TrafficLights)
                for (int a = 0; a < 4; ++a)
                    if (cell.Connected(a)) AddCrossing(ctr + SideDir(a) * (RoadProfile::halfRoad + 3.f), SideDir(a));
        }
        if (junction >= 0 && cell.kind == CellKind::Roundabout)
            for (int a = 0; a < 4; ++a)
                if (CanEnter(c, r, a)) {
                    const glm::vec3 travel = -SideDir(a);
                    glm::vec3 line = ctr + SideDir(a) * (RoadProfile::roundaboutOuter + 0.3f) +
                                     RightOf(travel) * (RoadProfile::halfRoad * 0.5f);
                    g.junctions[junction].stopLines.push_back(Junction::StopLine{line, HeadingOf(travel)});
                    SignAtEntry(SignKind::GiveWay, 0, ctr, a, 0.6f);
                }

        // One-way streets: "one way" where traffic enters the street, "no entry" where it leaves.
        if (cell.oneWay >= 0) {
            // Only the ends of a run get signs. In ">>>" the first cell gets the one-way sign at
            // its west edge and the last the no-entry sign at its east edge, facing drivers who
            // would come in against the flow.
            const int d = cell.oneWay;
            const Cell* up = t.At(c - kDc[d], r - kDr[d]);
            const Cell* down = t.At(c + kDc[d], r + kDr[d]);
            if (!up || up->oneWay != d) SignAtEntry(SignKind::OneWay, 0, ctr, Opposite(d));
            if (!down || down->oneWay != d) SignAtEntry(SignKind::NoEntry, 0, ctr, d);
        }
        if (straightPiece) {
            const int along = cell.Connected(N) ? N : E;
            // CanEnter drops the side against the flow, so a one-way piece is signed for one
            // direction only. The three insets differ so that signs on one cell do not share a
            // spot.
            for (int a : {along, Opposite(along)}) {
                if (!CanEnter(c, r, a)) continue;
                if (cell.speedSign) SignAtEntry(SignKind::SpeedLimit, int(Limit(cell)), ctr, a, 2.5f);
                if (cell.noUTurn) SignAtEntry(SignKind::NoUTurn, 0, ctr, a, 5.f);
                if (cell.zebra) SignAtEntry(SignKind::PedestrianCrossing, 0, ctr, a, 6.5f);
            }
            if (cell.zebra) AddCrossing(ctr, SideDir(along));
        }
        if (cell.kind == CellKind::ParkingLot) Lot(c, r, ctr);

        Walkways(cell, ctr);
    }

    void AddCrossing(glm::vec3 centre, glm::vec3 roadDir) {
        g.crossings.push_back(Crossing{centre, HeadingOf(RightOf(roadDir)), RoadProfile::halfRoad * 2, 3.f});
    }

    void DeadEnd(int c, int r, glm::vec3 ctr, int cellIndex) {
        const Cell& cell = *t.At(c, r);
        for (int a = 0; a < 4; ++a)
            if (cell.Connected(a) && CanEnter(c, r, a) && CanLeave(c, r, a)) UTurn(ctr, a, Limit(cell), cellIndex);
    }

    // In through side a to the middle of the cell, round a tight loop, and back out.
    void UTurn(glm::vec3 ctr, int a, float limit, int cellIndex) {
        // Eleven points: the entry, a half circle of nine and the exit. The circle starts a lane
        // offset to the right of the centre line and ends as far to the left, which is the
        // right-hand side on the way out, so it meets both straights without a kink.
        const glm::vec3 in = -SideDir(a), right = RightOf(in);
        std::vector<glm::vec3> pts{EntryPoint(ctr, a)};
        for (int i = 0; i <= 8; ++i) {
            float ang = glm::radians(180.f * i / 8);
            pts.push_back(ctr + right * (RoadProfile::laneOffset * std::cos(ang)) + in * (RoadProfile::laneOffset * std::sin(ang)));
        }
        pts.push_back(ExitPoint(ctr, a));
        g.AddLane(pts, limit, false, -1, cellIndex);
    }

    // Eight arcs close the ring, and connectors join it at the arc ends. At an arm at angle a,
    // cars leave the ring at a - 30 and enter it at a + 30, so circling traffic passes an arm's
    // exit before its entry.
    void Roundabout(int c, int r, glm::vec3 ctr, int junction, int cellIndex) {
        const Cell& cell = *t.At(c, r);
        const float ring = (RoadProfile::roundaboutIsland + RoadProfile::roundaboutOuter) * 0.5f + 0.5f;
        const float delta = 30.f;
        auto onRing = [&](float deg) {
            float a = glm::radians(deg);
            return ctr + glm::vec3(std::cos(a) * ring, 0, std::sin(a) * ring);
        };
        auto arc = [&](float a0, float a1) {
            std::vector<glm::vec3> pts;
            // About one step per 10 degrees and at least two: the 60 degree arc gets 6, the 30
            // degree one 3.
            int steps = std::max(2, int((a1 - a0) / 10.f));
            for (int i = 0; i <= steps; ++i) pts.push_back(onRing(a0 + (a1 - a0) * i / steps));
            return pts;
        };
        const float sideAngle[4] = {90.f, 0.f, 270.f, 180.f};   // N, E, S, W about the centre
        auto add = [&](std::vector<glm::vec3> pts) {
            int id = g.AddLane(std::move(pts), std::min(Limit(cell), 30.f), false, junction, cellIndex);
            g.junctions[junction].lanes.push_back(id);
        };
        // Counter-clockwise seen from above: traffic keeps right and circles the island on its left.
        for (int s = 0; s < 4; ++s) {
            float a = sideAngle[s];
            add(arc(a - delta, a + delta));
            // This arc ends where the next arm's first arc begins: east's runs from 30 to 60
            // degrees, then north's from 60 to 120. Both give the same point, so the lanes share a
            // node there.
            add(arc(a + delta, a + 90.f - delta));
            if (CanEnter(c, r, s)) {
                glm::vec3 from = EntryPoint(ctr, s), to = onRing(a + delta);
                glm::vec3 mid = ctr + SideDir(s) * (RoadProfile::roundaboutOuter + 0.5f) +
                                RightOf(-SideDir(s)) * RoadProfile::laneOffset;
                add({from, mid, (mid + to) * 0.5f, to});
            }
            if (CanLeave(c, r, s)) {
                glm::vec3 from = onRing(a - delta), to = ExitPoint(ctr, s);
                glm::vec3 mid = ctr + SideDir(s) * (RoadProfile::roundaboutOuter + 0.5f) +
                                RightOf(SideDir(s)) * RoadProfile::laneOffset;
                add({from, (from + mid) * 0.5f, mid, to});
            }
        }
    }

    // A lot opens to one road; bays line both sides of its aisle.
    void Lot(int c, int r, glm::vec3 ctr) {
        const Cell& cell = *t.At(c, r);
        int entrance = N;
        for (int s = 0; s < 4; ++s)
            if (cell.Connected(s)) entrance = s;
        const glm::vec3 along = -SideDir(entrance), across = RightOf(along);
        for (float sideSign : {-1.f, 1.f})
            for (int i = 0; i < LotBaysPerRow(); ++i) {
                // Bay centres lie 5.5 m from the aisle's middle and bays are 5 m deep, so each row
                // spans 3 to 8 m and a 6 m aisle stays free. Cars face away from the aisle.
                glm::vec3 centre = ctr + along * LotBayAlong(i) + across * (sideSign * 5.5f);
                centre.y = 0;
                g.bays.push_back(ParkingBay{centre, HeadingOf(across * sideSign), 2.5f, 5.f});
            }
        SignAtEntry(SignKind::Parking, 0, ctr, entrance, 1.f);
    }

    void Walkways(const Cell& cell, glm::vec3 ctr) {
        if (cell.kind == CellKind::Roundabout || cell.kind == CellKind::ParkingLot) return;
        const float p = RoadProfile::halfRoad + RoadProfile::pavement * 0.5f;
        // Each corner's pavement, and straight across the sides the road does not take.
        for (int s = 0; s < 4; ++s) {
            const glm::vec3 a = SideDir(s), b = SideDir((s + 1) % 4);
            const glm::vec3 corner = ctr + (a + b) * p;
            const bool openA = cell.Connected(s), openB = cell.Connected((s + 1) % 4);
            // Stubs run between the corner and the cell's edge beside each open side, at the same
            // offset in each cell so that neighbours line up. A straight road gets four stubs plus
            // two strips along its closed sides.
            if (openA) Walk(ctr + a * half + b * p, corner);
            if (openB) Walk(corner, ctr + b * half + a * p);
        }
        for (int s = 0; s < 4; ++s)
            if (!cell.Connected(s)) {
                const glm::vec3 a = SideDir(s), b = SideDir((s + 1) % 4);
                Walk(ctr + a * p - b * p, ctr + a * p + b * p);
            }
    }

    void Spawns() {
        for (const TownSpawn& sp : t.spawns) {
            const glm::vec3 ctr = t.CellCentre(sp.cell.x, sp.cell.y);
            const glm::vec3 dir = SideDir(sp.facing);
            SpawnPoint p;
            p.name = sp.name;
            p.position = ctr + RightOf(dir) * RoadProfile::laneOffset;
            p.heading = HeadingOf(dir);
            p.lane = g.NearestLane(p.position);
            g.spawnPoints.push_back(p);
        }
    }

public:
    static int LotBaysPerRow() { return 6; }
    // Six bays 2.5 m wide, centred on the cell: -6.25, -3.75 and so on to 6.25, filling -7.5 to
    // 7.5 m.
    static float LotBayAlong(int i) { return -6.25f + 2.5f * i; }
};

}  // namespace

RoadGraph BuildRoadGraph(const Town& town) {
    GraphBuilder b(town);
    for (int r = 0; r < town.rows; ++r)
        for (int c = 0; c < town.cols; ++c)
            if (town.At(c, r)->IsRoad()) b.RoadCell(c, r);
    // Runs after all cells are done, or a spawn could be tied to a farther lane or to none.
    b.Spawns();
    // A member of a local is not moved from automatically, so std::move avoids copying the graph.
    return std::move(b.g);
}

}  // namespace world
