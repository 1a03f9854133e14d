/*
 * Turns a town description and its road graph into meshes, collision boxes, occluders, lamp
 * positions and exit barriers, then places the finished kit in a scene. A pass over the grid lays
 * the ground, kerbs and blocks of the cells; the junctions, crossings, bays and signs follow from
 * the graph, and the boundary comes last. Geometry gathers in two shared sinks, vis for what is
 * drawn and col for ground collision, until Finish hands it over. Asphalt lies at height 0 and
 * raised ground at the kerb height. Kits are cached by town name, so one built kit can be placed
 * many times.
 */
#include "world/roads/town_kit.hpp"

#include <cmath>
#include <map>

#include <glm/glm.hpp>

#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/render_components.hpp"
#include "world/roads/kit_painter.hpp"
#include "world/roads/world_textures.hpp"

namespace world {

namespace {

constexpr float K = RoadProfile::kerbHeight;
constexpr float RW = RoadProfile::halfRoad;
constexpr float kLineY = 0.012f;      // markings float just above the asphalt
constexpr float kAsphaltUv = KitPainter::kAsphaltUv;
constexpr float kOccluderInset = 0.05f;  ///< m, how far an occluder keeps inside the solid it stands for

// Scrambles two numbers into one hash with wrapping unsigned arithmetic, so a given town looks the
// same on every build. The order of the arguments matters: Mix(2, 3) and Mix(3, 2) take different
// paths, which keeps cells mirrored across the diagonal from being twins by construction.
uint32_t Mix(uint32_t a, uint32_t b) {
    uint32_t x = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}
// Maps the low 16 bits to 0..1, both ends included. Higher bits are ignored, so a caller can take
// them from the same hash for a separate choice, as the facade style does with hi >> 20.
float Rand01(uint32_t h) { return (h & 0xFFFF) / 65535.f; }

// Samples an arc from a0 to a1 in degrees, measured from axisA towards axisB. It returns steps + 1
// points because both ends are included; over a full 0 to 360 the last point falls on the first,
// which closes a disc's rim. The height is y whatever the centre's own height is.
std::vector<glm::vec3> ArcPoints(glm::vec3 centre, glm::vec3 axisA, glm::vec3 axisB, float r, float a0, float a1, int steps,
                                 float y) {
    std::vector<glm::vec3> pts;
    for (int i = 0; i <= steps; ++i) {
        float a = glm::radians(a0 + (a1 - a0) * i / steps);
        glm::vec3 p = centre + axisA * (r * std::cos(a)) + axisB * (r * std::sin(a));
        p.y = y;
        pts.push_back(p);
    }
    return pts;
}

// Gathers one town's geometry by walking its cells and graph. It holds references to both, so they
// must outlive it. Sizes go by two conventions: vis.Box takes half extents, while SolidBox takes
// full sizes, so a value passed from one to the other has to be doubled or halved.
struct KitBuilder : KitPainter {
    const Town& t;
    const RoadGraph& g;
    std::vector<ExitBarrier> exits;
    // Half a cell, 10 m for a 20 m tile. The pieces need it larger than RW, or the road arms would
    // have no length.
    const float H;

    KitBuilder(const Town& town, const RoadGraph& graph) : t(town), g(graph), H(town.tile * 0.5f) {}

    // -- ground ------------------------------------------------------------------------------

    // A kerb face between asphalt and a raised surface; it faces the point `towards`.
    void Kerb(std::vector<glm::vec3> line, glm::vec3 towards) { KitPainter::Kerb(std::move(line), towards, 0, K); }
    void Raised(Paint p, float x0, float z0, float x1, float z1) { Slab(p, x0, z0, x1, z1, K); }
    // A raised region whose edges in `kerbs` (bits W, E, S, N of the rectangle) meet asphalt:
    // kerb faces there, a pavement strip along them, grass behind.
    void Sidewalk(float x0, float z0, float x1, float z1, bool west, bool east, bool south, bool north, Paint behind = Paint::Grass) {
        const float p = RoadProfile::pavement;
        const glm::vec3 mid{(x0 + x1) * 0.5f, 0, (z0 + z1) * 0.5f};   // kerbs face away from it
        if (west) Kerb({{x0, 0, z0}, {x0, 0, z1}}, {x0 - 1, 0, mid.z});
        if (east) Kerb({{x1, 0, z0}, {x1, 0, z1}}, {x1 + 1, 0, mid.z});
        if (south) Kerb({{x0, 0, z0}, {x1, 0, z0}}, {mid.x, 0, z0 - 1});
        if (north) Kerb({{x0, 0, z1}, {x1, 0, z1}}, {mid.x, 0, z1 + 1});
        // The rectangle left once the strips are taken off. For the south-west corner of a cross
        // junction in a 20 m cell, x and z run from -10 to -4 with kerbs east and north, so grass
        // is left from -10 to -6.5 both ways.
        float gx0 = west ? x0 + p : x0, gx1 = east ? x1 - p : x1, gz0 = south ? z0 + p : z0, gz1 = north ? z1 - p : z1;
        // The min and max keep a strip inside a rectangle narrower than the pavement: the 1.5 m
        // margin of a parking lot gets a 1.5 m strip, not 2.5 m. The south and north strips run
        // between gx0 and gx1, so a corner shared with a west or east strip is laid once.
        if (west) Raised(Paint::Pavement, x0, z0, std::min(x0 + p, x1), z1);
        if (east) Raised(Paint::Pavement, std::max(x1 - p, x0), z0, x1, z1);
        if (south) Raised(Paint::Pavement, gx0, z0, gx1, std::min(z0 + p, z1));
        if (north) Raised(Paint::Pavement, gx0, std::max(z1 - p, z0), gx1, z1);
        // Where the strips use up the whole width the inner rectangle turns inside out, with gx1
        // below gx0, and nothing is laid behind them.
        if (gx1 > gx0 && gz1 > gz0) Raised(behind, gx0, gz0, gx1, gz1);
    }

    // Straights, T and cross junctions, dead ends and lots: a 3 x 3 partition of the cell,
    // asphalt in the middle and on the arms the road takes.
    void GridPiece(const Cell& cell, glm::vec3 c) {
        // Grid lines of the partition, from west to east and from south to north, so j = 2 is the
        // north row. A 20 m cell is cut at -10, -4, 4 and 10 m from its centre.
        const float xs[4] = {c.x - H, c.x - RW, c.x + RW, c.x + H};
        const float zs[4] = {c.z - H, c.z - RW, c.z + RW, c.z + H};
        auto asphaltAt = [&](int i, int j) {
            // The middle is asphalt even with no arm connected, so a dead end still has its 8 m
            // square of road.
            if (i == 1 && j == 1) return true;
            if (i == 1 && j == 2) return cell.Connected(N);
            if (i == 2 && j == 1) return cell.Connected(E);
            if (i == 1 && j == 0) return cell.Connected(S);
            if (i == 0 && j == 1) return cell.Connected(W);
            return false;
        };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (asphaltAt(i, j)) {
                    Asphalt(xs[i], zs[j], xs[i + 1], zs[j + 1]);
                    continue;
                }
                // Tells whether the neighbour in that direction is asphalt. Squares outside the
                // cell count as not asphalt, so no kerb is built along the cell's own border and
                // the pavement meets the next cell's at the same height.
                auto edge = [&](int di, int dj) {
                    int ni = i + di, nj = j + dj;
                    return ni >= 0 && ni < 3 && nj >= 0 && nj < 3 && asphaltAt(ni, nj);
                };
                Sidewalk(xs[i], zs[j], xs[i + 1], zs[j + 1], edge(-1, 0), edge(1, 0), edge(0, -1), edge(0, 1));
            }
    }

    void LotPiece(const Cell& cell, glm::vec3 c) {
        // Asphalt to within 1.5 m of the closed sides, kerbed pavement beyond.
        const float m = 1.5f;
        // A connected side gets no margin, so its asphalt reaches the cell edge and joins the road
        // beyond. In a 20 m cell a closed side stops 8.5 m from the centre.
        float x0 = c.x - H + (cell.Connected(W) ? 0 : m), x1 = c.x + H - (cell.Connected(E) ? 0 : m);
        float z0 = c.z - H + (cell.Connected(S) ? 0 : m), z1 = c.z + H - (cell.Connected(N) ? 0 : m);
        Asphalt(x0, z0, x1, z1);
        // The west and east margins run the full depth of the cell and the south and north ones
        // only from x0 to x1, so the corners are not laid twice. The flag that is true marks the
        // side facing the asphalt, where the kerb goes.
        if (!cell.Connected(W)) Sidewalk(c.x - H, c.z - H, x0, c.z + H, false, true, false, false, Paint::Pavement);
        if (!cell.Connected(E)) Sidewalk(x1, c.z - H, c.x + H, c.z + H, true, false, false, false, Paint::Pavement);
        if (!cell.Connected(S)) Sidewalk(x0, c.z - H, x1, z0, false, false, false, true, Paint::Pavement);
        if (!cell.Connected(N)) Sidewalk(x0, z1, x1, c.z + H, false, false, true, false, Paint::Pavement);
    }

    // Builds a quarter turn as arcs round the corner shared by the two connected sides. The cell
    // must have exactly two connections at a right angle, which Build checks before calling; with
    // fewer, b would stay -1 and name no side.
    void BendPiece(const Cell& cell, glm::vec3 c) {
        // The first connected side found goes to a and the second to b, so a is the lower numbered
        // of the two.
        int a = -1, b = -1;
        for (int s = 0; s < 4; ++s)
            if (cell.Connected(s)) (a < 0 ? a : b) = s;
        const glm::vec3 da = SideDir(a), db = SideDir(b);
        const glm::vec3 q = c + (da + db) * H;            // the corner the bend turns round
        // Both axes point from the corner back along the cell's edges. Angle 0 therefore lies on
        // side b's edge and angle 90 on side a's, and a radius of H passes through the middle of
        // both, where the neighbours' centre lines arrive.
        const glm::vec3 ax = -da, bx = -db;
        const int steps = 12;
        // For a 20 m cell the road runs from radius 6 to radius 14, which meets a straight
        // neighbour's kerbs 4 m either side of the centre line.
        const float rIn = H - RW, rOut = H + RW, p = RoadProfile::pavement;
        auto arc = [&](float r, float y) { return ArcPoints(q, ax, bx, r, 0, 90, steps, y); };
        // Asphalt band.
        auto in = arc(rIn, 0), out = arc(rOut, 0);
        // The texture coordinates are the world x and z scaled, so the asphalt pattern runs on
        // from one segment to the next instead of bending with the road. The same four corners go
        // to the collider, which keeps the driven surface equal to the drawn one.
        for (int i = 0; i < steps; ++i) {
            const glm::vec2 uv[4] = {{in[i].x, in[i].z}, {out[i].x, out[i].z}, {out[i + 1].x, out[i + 1].z}, {in[i + 1].x, in[i + 1].z}};
            vis.GroundQuad(Surface::Asphalt, in[i], out[i], out[i + 1], in[i + 1], uv[0] * kAsphaltUv, uv[1] * kAsphaltUv,
                     uv[2] * kAsphaltUv, uv[3] * kAsphaltUv);
            col.Quad(in[i], out[i], out[i + 1], in[i + 1]);
        }
        // Inside the bend: pavement ring and grass; outside: pavement ring, then grass to the cell's far corners.
        auto ring = [&](float r0, float r1, Paint paint) {
            auto a0 = arc(r0, K), a1 = arc(r1, K);
            // One coordinate serves all four corners, so the quad takes a single colour from the
            // texture.
            const glm::vec2 uv = PaintUv(paint);
            for (int i = 0; i < steps; ++i) {
                vis.GroundQuad(Surface::Ground, a0[i], a1[i], a1[i + 1], a0[i + 1], uv, uv, uv, uv);
                col.Quad(a0[i], a1[i], a1[i + 1], a0[i + 1]);
            }
        };
        // In a 20 m cell the inner pavement covers radius 3.5 to 6 and the outer one 14 to 16.5.
        ring(rIn - p, rIn, Paint::Pavement);
        ring(rOut, rOut + p, Paint::Pavement);
        glm::vec3 qk = q;
        qk.y = K;
        // The quarter disc left inside the inner pavement, fanned from the corner itself.
        auto core = arc(rIn - p, K);
        vis.Fan(Surface::Ground, qk, core, 0, Paint::Grass);
        col.Fan(qk, core);
        glm::vec3 far = c - (da + db) * H;
        far.y = K;
        std::vector<glm::vec3> rim;
        // The outer arc starts on side b's edge, at -da * 6.5 + db * 10 from the centre of a 20 m
        // cell. That is 3.5 m from first and about 26 m from last, so first, arc, last goes round
        // the area without crossing itself.
        glm::vec3 first = c - da * H + db * H, last = c + da * H - db * H;   // the two other corners
        first.y = last.y = K;
        rim.push_back(first);
        auto outer = arc(rOut + p, K);
        rim.insert(rim.end(), outer.begin(), outer.end());
        rim.push_back(last);
        // The fan must run from the corner beside axis a's end of the arc.
        if (glm::distance(rim.front(), outer.front()) > glm::distance(rim.back(), outer.front())) std::swap(rim.front(), rim.back());
        vis.Fan(Surface::Ground, far, rim, 0, Paint::Grass);
        col.Fan(far, rim);
        // The inner kerb is turned to the cell centre and the outer one to the turning corner,
        // since both points lie on the asphalt side of their arc.
        Kerb(arc(rIn, 0), c);
        Kerb(arc(rOut, 0), q);
        // Markings: the centre line dashed along the arc, edge lines solid.
        auto centre = arc(H, 0);
        if (cell.doubleLine) {
            for (float off : {-0.18f, 0.18f}) {
                auto pa = ArcPoints(q, ax, bx, H + off, 0, 90, steps, 0);
                for (int i = 0; i < steps; ++i) vis.Strip(Paint::LineYellow, pa[i], pa[i + 1], 0.12f, kLineY);
            }
        } else if (cell.oneWay < 0) {
            // Taking every second of the 12 chords leaves gaps as long as the dashes, about 1.3 m
            // each at a radius of 10 m.
            for (int i = 0; i < steps; i += 2) vis.Strip(Paint::LineWhite, centre[i], centre[i + 1], 0.12f, kLineY);
        }
        for (float r : {rIn + 0.35f, rOut - 0.35f}) {
            auto e = arc(r, 0);
            for (int i = 0; i < steps; ++i) vis.Strip(Paint::LineWhite, e[i], e[i + 1], 0.1f, kLineY);
        }
        // The factor 0.7071 makes the diagonal a unit vector. The pole stands 1.2 m behind the
        // inner kerb, on the pavement, with its arm reaching out over the road.
        StreetLight(q + (ax + bx) * 0.7071f * (rIn - 1.2f), glm::normalize(ax + bx));
    }

    void RoundaboutPiece(const Cell& cell, glm::vec3 c) {
        const float R = RoadProfile::roundaboutOuter, I = RoadProfile::roundaboutIsland;
        const glm::vec3 cx{1, 0, 0}, cz{0, 0, 1};
        auto disc = ArcPoints(c, cx, cz, R, 0, 360, 36, 0);
        vis.Fan(Surface::Asphalt, c, disc, kAsphaltUv);
        col.Fan(c, disc);
        for (int s = 0; s < 4; ++s) {
            const glm::vec3 d = SideDir(s), r = RightOf(d);
            // Two opposite corners of an arm 8 m wide. It starts 4 m from the centre, well inside
            // the circle, because at the arm's sides the circle's edge is only about 8.06 m out
            // and a later start would leave gaps there.
            glm::vec3 a = c + d * (RW) - r * RW, b = c + d * H + r * RW;
            // Depending on the side, a or b may hold the larger coordinate, so the corners are
            // sorted into low and high before the call.
            Asphalt(std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z));
        }
        // Corners: raised, bounded by the circle.
        for (int s = 0; s < 4; ++s) {
            const glm::vec3 da = SideDir(s), db = SideDir((s + 1) % 4);
            glm::vec3 far = c + (da + db) * H;
            far.y = K;
            const float base = glm::degrees(std::atan2(da.z, da.x)), other = glm::degrees(std::atan2(db.z, db.x));
            float a0 = base, a1 = other;
            // Brings the two angles onto the short way round by lifting the smaller by a full
            // turn. For example -90 and 180 differ by 270, so -90 becomes 270 and the corner spans
            // 180 to 270, not the other three quarters.
            if (std::abs(a1 - a0) > 180) (a1 < a0 ? a1 : a0) += 360;
            // The angle at which the circle meets an arm's kerb line, 4 m off the axis: asin(4 /
            // 9), about 26.4 degrees. Cutting it from both ends leaves the corner an arc of about
            // 37 degrees.
            const float cut = glm::degrees(std::asin(RW / R));
            const float lo = std::min(a0, a1) + cut, hi = std::max(a0, a1) - cut;
            auto arc = ArcPoints(c, cx, cz, R, lo, hi, 8, K);
            std::vector<glm::vec3> rim;
            glm::vec3 e0 = arc.front(), e1 = arc.back();
            // Run out along the arms' kerb lines to the cell edge.
            auto toEdge = [&](glm::vec3 p) {
                // The point belongs to the arm it reaches further along. It is moved along that
                // arm to the cell edge and keeps its sideways distance: in a 20 m cell (8.06, 4)
                // goes to (10, 4), where the next road's kerb begins.
                glm::vec3 dir = glm::dot(p - c, da) > glm::dot(p - c, db) ? da : db;
                float dist = H - glm::dot(p - c, dir);
                return p + dir * dist;
            };
            rim.push_back(toEdge(e0));
            rim.insert(rim.end(), arc.begin(), arc.end());
            rim.push_back(toEdge(e1));
            vis.Fan(Surface::Ground, far, rim, 0, Paint::Pavement);
            col.Fan(far, rim);
            // The same outline as the rim, dropped to road level, since a kerb face rises from
            // there to K.
            std::vector<glm::vec3> kerb{rim.front()};
            kerb.insert(kerb.end(), arc.begin(), arc.end());
            kerb.push_back(rim.back());
            for (auto& k : kerb) k.y = 0;
            // The outline turns twice, from one arm onto the circle and off along the other, so it
            // is handed over segment by segment and each is turned to the centre by itself.
            for (size_t i = 1; i < kerb.size(); ++i) Kerb({kerb[i - 1], kerb[i]}, c);
            StreetLight(c + (da + db) * (H - 2.f), -glm::normalize(da + db));
        }
        // The island: raised grass in a kerb ring, a tree in the middle.
        auto island = ArcPoints(c, cx, cz, I, 0, 360, 20, K + 0.05f);
        // The island stands 5 cm above the pavements, and its kerb ring below is built to the same
        // height so the two edges meet.
        glm::vec3 top = c;
        top.y = K + 0.05f;
        vis.Fan(Surface::Ground, top, island, 0, Paint::Grass);
        col.Fan(top, island);
        auto ringLine = ArcPoints(c, cx, cz, I, 0, 360, 20, 0);
        // The island's kerb faces out, towards the circulating road.
        for (size_t i = 1; i < ringLine.size(); ++i)
            KitPainter::Kerb({ringLine[i - 1], ringLine[i]}, (ringLine[i - 1] + ringLine[i]) - c, 0, K + 0.05f);
        Tree(c + glm::vec3(0, K, 0), 1.2f);
        // Give-way lines at the entries are drawn from the graph's stop lines.
        (void)cell;
    }

    // Centre and edge lines of a straight stretch from a to b (one arm or a whole cell).
    void LaneLines(const Cell& cell, glm::vec3 a, glm::vec3 b, bool skipMiddle) {
        // The points a and b must differ, as a zero length cannot be normalised. Arms are passed
        // from the cell edge inwards, which is where the dashes are counted from.
        glm::vec3 d = glm::normalize(b - a), r = RightOf(d);
        const float len = glm::distance(a, b);
        for (float e : {-(RW - 0.35f), RW - 0.35f}) vis.Strip(Paint::LineWhite, a + r * e, b + r * e, 0.1f, kLineY);
        // A one-way road keeps its edge lines but gets nothing in the middle, even when a double
        // line is set.
        if (cell.oneWay >= 0) return;
        if (cell.doubleLine) {
            for (float off : {-0.18f, 0.18f}) vis.Strip(Paint::LineYellow, a + r * off, b + r * off, 0.12f, kLineY);
            return;
        }
        // Dashes 3 m long with 2 m gaps, laid from the cell edge so they run on across cells.
        for (float s = 1.f; s + 3.f <= len + 1e-3f; s += 5.f) {
            // Leaves room for a zebra crossing. In a 20 m cell the dashes start at 1, 6, 11 and 16
            // m; the middle two are centred 2.5 m from the cell's middle and are dropped, so the
            // lines at 1 to 4 m and 16 to 19 m remain. The 1 m left at each end adds up to a
            // normal 2 m gap across a cell border.
            if (skipMiddle && std::abs(s + 1.5f - len * 0.5f) < 3.5f) continue;
            vis.Strip(Paint::LineWhite, a + d * s, a + d * (s + 3.f), 0.12f, kLineY);
        }
    }

    // Draws a lane arrow about 3.6 m long round the point at, with dir a unit vector along the
    // ground. The head lies 1 mm above the shaft so that overlapping paint does not flicker.
    void Arrow(glm::vec3 at, glm::vec3 dir) {
        const glm::vec3 r = RightOf(dir);
        vis.Strip(Paint::LineWhite, at - dir * 2.f, at + dir * 0.6f, 0.25f, kLineY);
        // The head: two strokes meeting at the tip.
        vis.Strip(Paint::LineWhite, at + dir * 1.6f, at + dir * 0.4f + r * 0.7f, 0.25f, kLineY + 0.001f);
        vis.Strip(Paint::LineWhite, at + dir * 1.6f, at + dir * 0.4f - r * 0.7f, 0.25f, kLineY + 0.001f);
    }

    // Lays the stripes side by side across the road, each running along roadDir for the given
    // length. The offsets go from -3.4 to 2.6 m in steps of 1 m, seven stripes; the next, at 3.6,
    // is past the limit of 3.5.
    void Zebra(glm::vec3 centre, glm::vec3 roadDir, float along) {
        const glm::vec3 r = RightOf(roadDir);
        for (float u = -RW + 0.6f; u <= RW - 0.5f; u += 1.0f)
            vis.Strip(Paint::LineWhite, centre + r * u - roadDir * (along * 0.5f), centre + r * u + roadDir * (along * 0.5f), 0.5f,
                      kLineY);
    }

    void RoadMarkings(const Cell& cell, int c, int r, glm::vec3 ctr) {
        const int n = cell.ConnectionCount();
        // With two connections, north and south being equal means both or neither, so the road
        // runs straight north to south or east to west. Unequal means a bend, which paints its own
        // lines.
        const bool straight = n == 2 && cell.Connected(N) == cell.Connected(S);
        if (straight) {
            const int along = cell.Connected(N) ? N : E;
            const glm::vec3 d = SideDir(along);
            LaneLines(cell, ctr - d * H, ctr + d * H, cell.zebra);
            // The arrow goes in the right-hand lane as seen along the one-way direction, 1.75 m
            // from the centre line.
            if (cell.oneWay >= 0) Arrow(ctr + RightOf(SideDir(cell.oneWay)) * RoadProfile::laneOffset, SideDir(cell.oneWay));
            return;
        }
        if (n >= 3 || n == 1) {
            for (int s = 0; s < 4; ++s) {
                if (!cell.Connected(s)) continue;
                const glm::vec3 d = SideDir(s);
                // Lines run from the cell edge to the middle square and stop there, leaving the
                // junction clear. A 6 m arm has room for one dash, from 1 to 4 m, in step with the
                // dashes of a straight neighbour.
                LaneLines(cell, ctr + d * H, ctr + d * RW, false);
            }
        }
        (void)c, (void)r;
    }

    // -- furniture -----------------------------------------------------------------------------

    void Prop(glm::vec3 centre, glm::vec3 size) { kit.props.push_back(SolidBox{centre, size}); }

    // Builds a pole, arm, head and glowing lens, and notes where a light belongs. The foot's
    // height is replaced by the pavement's, so callers may pass a point at road level; towardsRoad
    // must be a unit vector along the ground.
    void StreetLight(glm::vec3 foot, glm::vec3 towardsRoad) {
        if (!t.streetLights) return;
        foot.y = K;
        vis.Cylinder(Paint::Metal, foot, 0.09f, 6.f, 6, false);
        const glm::vec3 head = foot + glm::vec3(0, 6.f, 0) + towardsRoad * 1.3f;
        // The arm is centred 0.65 m out with a half length of 0.65 m, so it spans from the pole to
        // the head at 1.3 m.
        vis.Box(Paint::Metal, foot + glm::vec3(0, 6.f, 0) + towardsRoad * 0.65f, {0.05f, 0.05f, 0.65f}, HeadingOf(towardsRoad));
        vis.Box(Paint::Housing, head, {0.22f, 0.08f, 0.35f}, HeadingOf(towardsRoad));
        // The glowing lens underneath.
        const glm::vec2 uv = GlowUv(Glow::Lamp);
        // The lens hangs 5 mm below the housing, whose half height is 0.08 m, so the two faces do
        // not fight for the same depth.
        const glm::vec3 r = RightOf(towardsRoad) * 0.18f, f = towardsRoad * 0.3f, y{0, -0.085f, 0};
        vis.Quad(Surface::Glow, head + y - r - f, head + y + r - f, head + y + r + f, head + y - r + f, uv, uv, uv, uv);
        // Just a position, 0.2 m under the head and so clear of the housing. PlaceStaticKit makes
        // the actual light there when the lamps are to be lit.
        kit.lamps.push_back(head - glm::vec3(0, 0.2f, 0));
        Prop(foot + glm::vec3(0, 3.f, 0), {0.25f, 6.f, 0.25f});
    }

    // The size and leaf colour come from a hash of the position and the town's seed, so a tree at
    // a given spot looks the same on each build. The foot must already be at ground height, since
    // it is used as passed.
    void Tree(glm::vec3 foot, float scale) {
        // Through a signed integer: a tree west or south of the origin has a negative coordinate.
        const uint32_t h = Mix(uint32_t(int32_t(foot.x * 10)), uint32_t(int32_t(foot.z * 10)) ^ t.seed);
        // Varies the wanted scale by up to 15 percent either way, from 0.85 to 1.15 times.
        const float s = scale * (0.85f + 0.3f * Rand01(h));
        vis.Cylinder(Paint::Trunk, foot, 0.16f * s, 2.4f * s, 6, false);
        // Bit 17 lies above the 16 bits that chose the size, so the colour does not follow from
        // it.
        const Paint leaves = (h >> 17) & 1 ? Paint::Leaves : Paint::LeavesDark;
        vis.Ball(leaves, foot + glm::vec3(0, 3.4f * s, 0), glm::vec3(1.7f, 1.5f, 1.7f) * s, 7);
        vis.Ball(leaves, foot + glm::vec3(0.4f, 4.4f * s, -0.2f), glm::vec3(1.1f, 1.0f, 1.1f) * s, 5);
        // Collision covers the trunk alone; the box is centred at half the trunk's height, and the
        // crown can be passed through.
        Prop(foot + glm::vec3(0, 1.2f * s, 0), {0.4f * s, 2.4f * s, 0.4f * s});
    }

    void SignPost(const RoadSign& sign) {
        const glm::vec3 n = DirectionOf(sign.heading);
        glm::vec3 foot = sign.position;
        vis.Box(Paint::Metal, foot + glm::vec3(0, 1.1f, 0), {0.04f, 1.1f, 0.04f});
        // The face stands 5 cm in front of the post's axis, just clear of the post's 4 cm half
        // depth.
        const glm::vec3 centre = foot + glm::vec3(0, 2.05f, 0) + n * 0.05f;
        // Right as seen by someone facing the sign, who looks along -n. Using the right of n
        // itself would mirror the picture.
        const glm::vec3 viewerRight{-n.z, 0, n.x}, up{0, 1, 0};
        const float s = sign.kind == SignKind::Stop || sign.kind == SignKind::GiveWay ? 0.42f : 0.36f;
        const UvRect uv = SignUv(SignCell(sign.kind, sign.value));
        // Corners go bottom left, top left, top right, bottom right for the viewer. The larger v
        // belongs to the bottom, as v runs downwards in the sign texture.
        vis.Quad(Surface::Signs, centre - viewerRight * s - up * s, centre - viewerRight * s + up * s, centre + viewerRight * s + up * s,
                 centre + viewerRight * s - up * s, {uv.min.x, uv.max.y}, uv.min, {uv.max.x, uv.min.y}, uv.max);
        // A plain back plate, a little smaller so its edge does not show round the face.
        const glm::vec3 back = centre - n * 0.02f;
        const float b = s * 0.8f;
        // Left and right change places compared with the face, which winds the quad the other way
        // so it shows from behind.
        vis.Quad(Paint::SignBack, back + viewerRight * b - up * b, back + viewerRight * b + up * b, back - viewerRight * b + up * b,
                 back - viewerRight * b - up * b);
        Prop(foot + glm::vec3(0, 1.1f, 0), {0.1f, 2.2f, 0.1f});
    }

    // Puts up a signal post beside a stop line, with its head turned against the line's direction
    // of travel so that arriving drivers see it.
    void Signal(const Junction::StopLine& line, bool greenAxis) {
        const glm::vec3 travel = DirectionOf(line.heading), face = -travel, right = RightOf(travel);
        // The post stands 2.7 m to the right of the stop line's position. If that position is the
        // middle of the right half of the road, 2 m from the centre line, the post ends up 0.7 m
        // behind the kerb.
        glm::vec3 foot = line.position + right * (RW * 0.5f + 0.7f);
        foot.y = K;
        vis.Box(Paint::DarkMetal, foot + glm::vec3(0, 1.7f, 0), {0.07f, 1.7f, 0.07f});
        const glm::vec3 box = foot + glm::vec3(0, 3.0f, 0) + face * 0.12f;
        vis.Box(Paint::Housing, box, {0.18f, 0.5f, 0.12f}, HeadingOf(face));
        const glm::vec3 viewerRight{-face.z, 0, face.x}, up{0, 1, 0};
        // The lenses are drawn dark: the lit ones are put over them by the signal cycle.
        (void)greenAxis;
        const Glow lit[3] = {Glow::LensOff, Glow::LensOff, Glow::LensOff};
        for (int i = 0; i < 3; ++i) {
            // The three lenses sit at 0.3, 0 and -0.3 m from the middle of the housing, top to
            // bottom, and 5 mm in front of its face so they are not buried in it.
            const glm::vec3 c = box + face * 0.125f + up * (0.3f - 0.3f * i);
            const glm::vec2 uv = GlowUv(lit[i]);
            const float s = 0.1f;
            vis.Quad(Surface::Glow, c - viewerRight * s - up * s, c - viewerRight * s + up * s, c + viewerRight * s + up * s,
                     c + viewerRight * s - up * s, uv, uv, uv, uv);
        }
        Prop(foot + glm::vec3(0, 1.6f, 0), {0.2f, 3.2f, 0.2f});
    }

    // -- blocks ----------------------------------------------------------------------------------

    void Building(glm::vec3 centre, glm::vec2 half, float height, int style) {
        const FacadeBand ground[3] = {FacadeBand::ShopFront, FacadeBand::OfficeGround, FacadeBand::GlassGround};
        const FacadeBand upper[3] = {FacadeBand::BrickUpper, FacadeBand::OfficeUpper, FacadeBand::GlassUpper};
        // Heights are rounded to whole storeys of 3 m, with at least one: 7.4 m gives 2 storeys
        // and 6 m, 14 m gives 5 storeys and 15 m. A building can thus end up a little taller than
        // the town's upper limit.
        const int storeys = std::max(1, int(std::round(height / 3.f)));
        // The rounded height replaces the wanted one so that the roof, the walls and the collision
        // box agree.
        height = storeys * 3.f;
        // The same index picks the ground floor and the upper floors, which keeps the two bands of
        // one style together.
        Walls(centre, half, storeys, ground[style % 3], upper[style % 3]);
        vis.Flat(Paint::RoofSlate, centre.x - half.x, centre.z - half.y, centre.x + half.x, centre.z + half.y, K + height);
        // A low parapet and a roof box so the skyline is not all flat slabs.
        vis.Box(Paint::ConcreteDark, centre + glm::vec3(half.x * 0.3f, K + height + 0.8f, -half.y * 0.2f), {1.2f, 0.8f, 1.0f});
        // The box rests on the raised ground, hence its centre at K plus half the height. It has
        // to be stored first, because the occluder is made from the last entry of the list.
        kit.walls.push_back(SolidBox{centre + glm::vec3(0, K + height * 0.5f, 0), {half.x * 2, height, half.y * 2}});
        Occluder(kit.walls.back());
    }

    void Walls(glm::vec3 centre, glm::vec2 half, int storeys, FacadeBand groundBand, FacadeBand upperBand) {
        const float bands = float(int(FacadeBand::Count));
        const glm::vec3 corners[4] = {{centre.x - half.x, 0, centre.z - half.y}, {centre.x + half.x, 0, centre.z - half.y},
                                      {centre.x + half.x, 0, centre.z + half.y}, {centre.x - half.x, 0, centre.z + half.y}};
        for (int side = 0; side < 4; ++side) {
            glm::vec3 a = corners[side], b = corners[(side + 1) % 4];
            // A wall takes a whole number of texture repeats, about one per 6 m and at least one,
            // so the pattern is not cut off at a corner. A 7 m wall gets 1 repeat and a 9 m wall
            // 2.
            const float width = glm::distance(a, b), u1 = std::max(1.f, std::round(width / 6.f));
            for (int s = 0; s < storeys; ++s) {
                const FacadeBand band = s == 0 ? groundBand : upperBand;
                // The facade texture is a stack of equal bands and v grows downwards, so a band's
                // top edge has the smaller v.
                const float vt = int(band) / bands, vb = (int(band) + 1) / bands;
                const float y0 = K + s * 3.f, y1 = y0 + 3.f;
                // Corners run anticlockwise seen from above, so a is on the left seen from outside.
                vis.Quad(Surface::Facade, {a.x, y0, a.z}, {a.x, y1, a.z}, {b.x, y1, b.z}, {b.x, y0, b.z}, {0, vb}, {0, vt}, {u1, vt},
                         {u1, vb});
            }
        }
    }

    void House(glm::vec3 centre, float yaw) {
        const glm::vec2 half{3.5f, 4.5f};
        const glm::vec3 c = centre;
        Walls(c, half, 2, FacadeBand::HouseGround, FacadeBand::HouseUpper);
        // A pitched roof along z with gable ends.
        const float eave = K + 6.f, ridge = eave + 2.6f, o = 0.4f;
        // The roof overhangs the walls by 0.4 m all round and starts 0.2 m below the wall tops, so
        // no gap shows at the eaves.
        const glm::vec3 r0{c.x - half.x - o, eave - 0.2f, c.z - half.y - o}, r1{c.x + half.x + o, eave - 0.2f, c.z - half.y - o};
        const glm::vec3 r2{c.x + half.x + o, eave - 0.2f, c.z + half.y + o}, r3{c.x - half.x - o, eave - 0.2f, c.z + half.y + o};
        const glm::vec3 ra{c.x, ridge, c.z - half.y - o}, rb{c.x, ridge, c.z + half.y + o};
        vis.Quad(Paint::RoofTiles, r0, ra, rb, r3);
        vis.Quad(Paint::RoofTiles, r1, r2, rb, ra);
        vis.Quad(Paint::RoofTiles, r3, rb, ra, r0);   // undersides, so the roof is solid from below too
        vis.Quad(Paint::RoofTiles, ra, rb, r2, r1);
        for (float zs : {-1.f, 1.f}) {
            glm::vec3 g0{c.x - half.x, eave, c.z + zs * half.y}, g1{c.x + half.x, eave, c.z + zs * half.y}, gt{c.x, ridge - 0.2f, c.z + zs * half.y};
            // The repeated last corner turns the quad into a triangle. Each gable is passed in
            // both windings so it shows from inside and outside; its tip stays 0.2 m under the
            // ridge, hidden by the roof.
            vis.Quad(Paint::Concrete, g0, gt, g1, g1);
            vis.Quad(Paint::Concrete, g1, gt, g0, g0);
        }
        vis.Box(Paint::ConcreteDark, {c.x + 1.5f, ridge - 0.4f, c.z + 2.f}, {0.35f, 0.9f, 0.35f});   // chimney
        // Collision, and the occluder made from it, covers the two storeys of 6 m. The pitched
        // roof and the chimney are drawn only.
        kit.walls.push_back(SolidBox{c + glm::vec3(0, K + 3.f, 0), {half.x * 2, 6.f, half.y * 2}});
        Occluder(kit.walls.back());
        (void)yaw;
    }

    // A building's solid box as an occluder, a little inside its walls, roof and floor so
    // that nothing seen past an edge is ever taken for hidden.
    void Occluder(const SolidBox& walls) {
        // Takes 0.05 m off each face, so 0.1 m off each dimension, with the centre unchanged. A
        // box no thicker than that would shrink to nothing or less and is left out.
        const glm::vec3 size = walls.size - glm::vec3(2.f * kOccluderInset);
        if (size.x > 0.f && size.y > 0.f && size.z > 0.f) kit.occluders.push_back(SolidBox{walls.centre, size});
    }

    void Fence(glm::vec3 a, glm::vec3 b) {
        // Both ends are set to the raised ground's height, so the fence runs level. The ends must
        // be apart, because the direction is found by dividing by their distance.
        a.y = b.y = K;
        const float len = glm::distance(a, b);
        const glm::vec3 d = (b - a) / len;
        const float yaw = HeadingOf(d);
        for (float y : {0.45f, 0.95f}) vis.Box(Paint::Wood, (a + b) * 0.5f + glm::vec3(0, y, 0), {0.04f, 0.06f, len * 0.5f}, yaw);
        // Posts stand every 3 m counted from a, so the last can fall short of b: a 7.7 m fence has
        // posts at 0, 3 and 6 m.
        for (float s = 0; s <= len + 1e-3f; s += 3.f) vis.Box(Paint::Wood, a + d * s + glm::vec3(0, 0.6f, 0), {0.06f, 0.6f, 0.06f}, yaw);
        // The collision box is not turned, so it fits fences that run along x or z, as those in
        // Block do. On a slanted run it would fill the whole rectangle between the ends.
        glm::vec3 size = glm::abs(b - a) + glm::vec3(0.15f, 1.2f, 0.15f);
        size.y = 1.2f;
        kit.walls.push_back(SolidBox{(a + b) * 0.5f + glm::vec3(0, 0.6f, 0), size});
    }

    void Block(const Cell& cell, int c, int r, glm::vec3 ctr) {
        // Column, row and seed together give each cell its own starting number; the contents draw
        // theirs from it with a further index.
        const uint32_t h = Mix(Mix(uint32_t(c), uint32_t(r)), t.seed);
        switch (cell.kind) {
            case CellKind::Buildings: {
                Raised(Paint::Pavement, ctr.x - H, ctr.z - H, ctr.x + H, ctr.z + H);
                const float q = H * 0.5f;
                for (int i = 0; i < 4; ++i) {
                    const uint32_t hi = Mix(h, uint32_t(i));
                    // One building in the middle of each quarter. In a 20 m cell the centres are 5
                    // m off and the half width is 4.4 m, which leaves 1.2 m between neighbours and
                    // 0.6 m to the cell edge.
                    const glm::vec3 pc = ctr + glm::vec3((i % 2 ? q : -q), 0, (i / 2 ? q : -q));
                    const float height = t.buildingHeight.x + (t.buildingHeight.y - t.buildingHeight.x) * Rand01(hi);
                    // The height used the low 16 bits of the hash, so the style comes from bit 20
                    // upwards and does not go along with it.
                    Building(pc, {q - 0.6f, q - 0.6f}, height, int((hi >> 20) % 3));
                }
                break;
            }
            case CellKind::Houses: {
                Raised(Paint::Grass, ctr.x - H, ctr.z - H, ctr.x + H, ctr.z + H);
                for (float xs : {-1.f, 1.f}) House(ctr + glm::vec3(xs * H * 0.5f, 0, 0.5f), 0);
                // The south fence comes in two parts with a 3 m opening between them, from -1.5 to
                // 1.5 m.
                Fence(ctr + glm::vec3(-H + 0.8f, 0, -H + 0.8f), ctr + glm::vec3(-1.5f, 0, -H + 0.8f));
                Fence(ctr + glm::vec3(1.5f, 0, -H + 0.8f), ctr + glm::vec3(H - 0.8f, 0, -H + 0.8f));
                break;
            }
            case CellKind::Park: {
                Raised(Paint::Grass, ctr.x - H, ctr.z - H, ctr.x + H, ctr.z + H);
                const float m = H - 0.8f;
                Fence(ctr + glm::vec3(-m, 0, -m), ctr + glm::vec3(m, 0, -m));
                Fence(ctr + glm::vec3(-m, 0, m), ctr + glm::vec3(m, 0, m));
                Fence(ctr + glm::vec3(-m, 0, -m), ctr + glm::vec3(-m, 0, m));
                Fence(ctr + glm::vec3(m, 0, -m), ctr + glm::vec3(m, 0, m));
                for (int i = 0; i < 5; ++i) {
                    const uint32_t hi = Mix(h, uint32_t(i + 7));
                    // Trees fall within 0.65 of the half cell from the centre, 6.5 m in a 20 m
                    // cell, so the trunks stay inside the fence at 9.2 m. The height K is set here
                    // because Tree uses the foot as passed.
                    glm::vec3 p = ctr + glm::vec3((Rand01(hi) - 0.5f) * (H * 1.3f), K, (Rand01(hi >> 8) - 0.5f) * (H * 1.3f));
                    Tree(p, 1.f + 0.3f * Rand01(hi >> 3));
                }
                break;
            }
            // Grass and empty cells both end up here, so a cell left empty in the grid still has
            // ground.
            default: Raised(Paint::Grass, ctr.x - H, ctr.z - H, ctr.x + H, ctr.z + H); break;
        }
    }

    // Street lights and trees along straights, alternating sides from cell to cell.
    void Verge(const Cell& cell, int c, int r, glm::vec3 ctr) {
        const int n = cell.ConnectionCount();
        if (n != 2 || cell.Connected(N) != cell.Connected(S) || cell.kind != CellKind::Road) return;
        const glm::vec3 d = SideDir(cell.Connected(N) ? N : E), side = RightOf(d);
        // Neighbours along a road differ by one in column or row, so the parity flips from cell to
        // cell. The trees take the side opposite the light.
        const float sgn = ((c + r) % 2) ? 1.f : -1.f;
        StreetLight(ctr + side * (sgn * (RW + 0.6f)), -side * sgn);
        const float treeOff = RW + RoadProfile::pavement + 1.6f;
        // Trees need the room behind the pavement: they stand 8.1 m from the centre line, which
        // fits a 20 m cell with its limit of 9.5 m, while a 16 m cell, with 7.5 m, gets none.
        if (treeOff < H - 0.5f)
            for (float along : {-5.f, 5.f}) Tree(ctr + d * along + side * (-sgn * treeOff) + glm::vec3(0, K, 0), 0.9f);
    }

    // Walls in the grid and leaves gaps for the exits, each closed by a barrier of its own. On a
    // 100 m side with one exit in the middle the gap runs from -4.2 to 4.2 m, so two walls of 45.8
    // m are built.
    void Boundary() {
        const glm::vec3 size = t.Size(), o = t.origin;
        const float x0 = o.x - size.x * 0.5f, x1 = o.x + size.x * 0.5f, z0 = o.z - size.z * 0.5f, z1 = o.z + size.z * 0.5f;
        // Each side as a run with gaps where exits leave the grid.
        struct Gap { float from, to; };
        for (int side = 0; side < 4; ++side) {
            std::vector<Gap> gaps;
            for (const TownExit& x : t.exits) {
                if (x.side != side) continue;
                const glm::vec3 cc = t.CellCentre(x.cell.x, x.cell.y);
                const float along = (side == N || side == S) ? cc.x : cc.z;
                // The gap is the width of the road plus 0.2 m on either side.
                gaps.push_back({along - RW - 0.2f, along + RW + 0.2f});
                ExitBarrier b;
                b.name = x.name;
                b.centre = cc + SideDir(side) * (H - 0.5f) + glm::vec3(0, 0.6f, 0);
                b.size = (side == N || side == S) ? glm::vec3(RW * 2, 1.2f, 0.6f) : glm::vec3(0.6f, 1.2f, RW * 2);
                GeometrySink barrier;
                // The barrier is modelled round the origin in a sink of its own, not in the town's
                // mesh, because it is placed later as a separate object at b.centre. One box in
                // one paint makes a single mesh, so the front one is the whole barrier.
                barrier.Box(Paint::Stripe, glm::vec3(0.f), b.size * 0.5f);
                b.mesh = barrier.Meshes().front().mesh;
                exits.push_back(b);
            }
            const bool alongX = side == N || side == S;
            const float lo = alongX ? x0 : z0, hi = alongX ? x1 : z1;
            const float fixed = side == N ? z1 : side == S ? z0 : side == E ? x1 : x0;
            // The sweep below goes from low to high, while exits come in the order of the
            // description.
            std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.from < b.from; });
            float start = lo;
            // An empty gap at the far end closes the last run. It is added after the sort, so it
            // is the last one handled.
            gaps.push_back({hi, hi});
            for (const Gap& gp : gaps) {
                if (gp.from > start + 0.1f) {
                    const float mid = (start + gp.from) * 0.5f, len = gp.from - start;
                    glm::vec3 c = alongX ? glm::vec3(mid, 0, fixed) : glm::vec3(fixed, 0, mid);
                    // Moves the 1 m thick wall out by half its thickness, so its inner face lies
                    // on the grid's edge and takes nothing from the cells.
                    const glm::vec3 outward = SideDir(side) * 0.5f;
                    // A low wall to see, a tall one to stop the car.
                    const glm::vec3 half = alongX ? glm::vec3(len * 0.5f, 0.7f, 0.5f) : glm::vec3(0.5f, 0.7f, len * 0.5f);
                    vis.Box(Paint::ConcreteDark, c + outward + glm::vec3(0, 0.7f, 0), half);
                    Occluder(SolidBox{c + outward + glm::vec3(0, 0.7f, 0), half * 2.f});
                    kit.boundary.push_back(SolidBox{c + outward + glm::vec3(0, 2.5f, 0), alongX ? glm::vec3(len, 5.f, 1.f) : glm::vec3(1.f, 5.f, len)});
                }
                // With overlapping gaps a later one may end before an earlier one, and the max
                // keeps the start from moving back into an opening.
                start = std::max(start, gp.to);
            }
        }
        // Open country round the town so the horizon is not empty.
        // Four fields round the grid, none under it, so the town's ground is drawn once.
        const float m = 400.f;
        // The fields lie 5 cm below road level and are drawn without ground collision. The south
        // and north ones take the corners too, so the west and east ones span only the depth of
        // the grid.
        vis.Flat(Paint::Grass, x0 - m, z0 - m, x1 + m, z0, -0.05f);
        vis.Flat(Paint::Grass, x0 - m, z1, x1 + m, z1 + m, -0.05f);
        vis.Flat(Paint::Grass, x0 - m, z0, x0, z1, -0.05f);
        vis.Flat(Paint::Grass, x1, z0, x1 + m, z1, -0.05f);
    }

    // Lays the cells first and then what the graph holds. It should run once per builder, since
    // each call adds to the same sinks and lists.
    void Build() {
        for (int r = 0; r < t.rows; ++r)
            for (int c = 0; c < t.cols; ++c) {
                const Cell& cell = *t.At(c, r);
                const glm::vec3 ctr = t.CellCentre(c, r);
                if (cell.kind == CellKind::Roundabout) RoundaboutPiece(cell, ctr);
                else if (cell.kind == CellKind::ParkingLot) LotPiece(cell, ctr);
                else if (cell.kind == CellKind::Road) {
                    const int n = cell.ConnectionCount();
                    // Two connections with north and south unequal means one of them is paired
                    // with east or west, so the road turns. Any other count or pairing fits the 3
                    // x 3 partition.
                    if (n == 2 && cell.Connected(N) != cell.Connected(S)) BendPiece(cell, ctr);
                    else GridPiece(cell, ctr);
                    if (!(n == 2 && cell.Connected(N) != cell.Connected(S))) RoadMarkings(cell, c, r, ctr);
                    Verge(cell, c, r, ctr);
                } else {
                    Block(cell, c, r, ctr);
                }
            }
        // What the graph holds is painted and put up from the graph itself.
        for (const Junction& j : g.junctions) {
            const bool lights = j.control == JunctionControl::TrafficLights;
            for (const Junction::StopLine& sl : j.stopLines) {
                const glm::vec3 travel = DirectionOf(sl.heading), across = RightOf(travel);
                // The line reaches 1.8 m to the left of its position and 1.6 m to the right,
                // across one half of the road.
                const glm::vec3 a = sl.position - across * (RW * 0.5f - 0.2f), b = sl.position + across * (RW * 0.5f - 0.4f);
                if (j.control == JunctionControl::GiveWay) {
                    // Give way is painted as four dashes, each covering 15 percent of the line and
                    // followed by a gap of 10 percent. Any other kind of control gets a solid
                    // line.
                    for (float s = 0; s < 1.f; s += 0.25f)
                        vis.Strip(Paint::LineWhite, a + (b - a) * s, a + (b - a) * (s + 0.15f), 0.3f, kLineY + 0.002f);
                } else {
                    vis.Strip(Paint::LineWhite, a, b, 0.45f, kLineY + 0.002f);
                }
                if (lights) Signal(sl, std::abs(travel.z) > 0.5f);
            }
        }
        for (const Crossing& x : g.crossings) {
            // The heading of a crossing is the way people walk, so the direction of the road is at
            // right angles to it.
            const glm::vec3 across = DirectionOf(x.heading);
            const glm::vec3 road{-across.z, 0, across.x};
            Zebra(x.centre, road, x.width);
        }
        for (const ParkingBay& bay : g.bays) {
            const glm::vec3 f = DirectionOf(bay.heading), s = RightOf(f);
            // The heading points into the bay, so back is its closed end. Lines go down both sides
            // and across the back, and the front stays open for cars to drive in.
            const glm::vec3 back = bay.centre + f * (bay.length * 0.5f), front = bay.centre - f * (bay.length * 0.5f);
            for (float side : {-0.5f, 0.5f})
                vis.Strip(Paint::LineWhite, front + s * (side * bay.width), back + s * (side * bay.width), 0.12f, kLineY);
            vis.Strip(Paint::LineWhite, back - s * (bay.width * 0.5f), back + s * (bay.width * 0.5f), 0.12f, kLineY);
        }
        for (const RoadSign& s : g.signs) SignPost(s);
        Boundary();
    }
};

}  // namespace

// Builds the graph and then the geometry that depends on it. The kit keeps a pointer to the town,
// so the town must outlive it.
std::unique_ptr<TownKit> BuildTownKit(const Town& town) {
    auto kit = std::make_unique<TownKit>();
    kit->town = &town;
    kit->graph = BuildRoadGraph(town);
    // The builder reads the graph stored in the kit, so that must be filled first and must not be
    // replaced until Build has returned.
    KitBuilder b(town, kit->graph);
    b.Build();
    // The sinks are handed over after Build has filled them; the barriers are a list of the
    // builder's own and are moved out separately.
    kit->kit = b.Finish();
    kit->exits = std::move(b.exits);
    return kit;
}

// Returns the kit for a town, building it on first use. Entries are not removed, so the pointer
// stays good for the life of the program; it is null when the town could not be loaded.
const TownKit* TownKitFor(std::string_view townName) {
    // The transparent comparison std::less<> lets find take the string_view as it is, without
    // building a string for each lookup.
    static std::map<std::string, std::unique_ptr<TownKit>, std::less<>> cache;
    if (auto it = cache.find(townName); it != cache.end()) return it->second.get();
    const Town* town = LoadTown(townName);
    // A failed load is stored as a null kit as well, so later calls for that name return null at
    // once and do not try again.
    auto kit = town ? BuildTownKit(*town) : nullptr;
    return cache.emplace(std::string(townName), std::move(kit)).first->second.get();
}

namespace {

// Puts a list of boxes on one new object as separate colliders. The centres go in as they are,
// relative to that object, which is left at its default place under the parent. An empty list
// creates no object.
void AddBoxes(km::Object* parent, const char* name, const std::vector<SolidBox>& boxes, const char* tag, bool trigger) {
    if (boxes.empty()) return;
    km::Object* o = km::CreateObject(name, parent);
    o->tag = tag;
    for (const SolidBox& b : boxes) {
        auto* bc = o->AddComponent<km::BoxCollider>();
        bc->SetCenter(b.centre);
        bc->SetSize(b.size);
        bc->SetIsTrigger(trigger);
    }
}

}  // namespace

// Creates the scene objects for a kit under a new root and returns it. Objects are new on each
// call, while the meshes are those held by the kit.
km::Object* PlaceStaticKit(const StaticKit& kit, const std::string& rootName, bool lampsLit) {
    const WorldMaterials& mats = SharedWorldMaterials();
    km::Object* root = km::CreateObject(rootName);
    km::Object* ground = km::CreateObject("Ground", root);
    ground->tag = "Street";
    for (const GeometrySink::Built& m : kit.meshes) {
        km::Object* o = km::CreateObject("Chunk", ground);
        o->tag = "Street";
        auto* mf = o->AddComponent<km::MeshFilter>();
        mf->SetMesh(m.mesh);
        auto* mr = o->AddComponent<km::MeshRenderer>();
        mr->sharedMaterials = {mats[m.surface]};
        // Markings, signs and lamps are too thin to throw a shadow worth its cost.
        mr->castShadows = m.surface == Surface::Solid || m.surface == Surface::Facade;
        // Glowing lenses stand for light sources, so a shadow falling across them would look
        // wrong.
        mr->receiveShadows = m.surface != Surface::Glow;
        mr->isStatic = true;
    }
    // A kit may come without ground collision, or with an empty mesh. There is one collider for
    // the whole ground, on the parent of the drawn chunks.
    if (kit.ground && !kit.ground->indices.empty()) {
        auto* mc = ground->AddComponent<km::MeshCollider>();
        mc->SetSharedMesh(kit.ground);
    }
    AddBoxes(root, "Walls", kit.walls, "wall", false);
    AddBoxes(root, "Boundary", kit.boundary, "wall", false);
    AddBoxes(root, "Props", kit.props, "Untagged", false);
    // Obstacles are triggers: they report being touched but do not stop anything, unlike the three
    // lists above.
    AddBoxes(root, "Obstacles", kit.obstacles, "Obstacle", true);
    if (!kit.occluders.empty()) {
        km::Object* occluders = km::CreateObject("Occluders", root);
        for (const SolidBox& b : kit.occluders) {
            auto* oc = occluders->AddComponent<km::Occluder>();
            oc->center = b.centre;
            oc->size = b.size;
        }
    }
    // The parent object is made even when the lamps are off, so the hierarchy is the same by day
    // and by night.
    km::Object* lamps = km::CreateObject("StreetLights", root);
    if (lampsLit)
        for (const glm::vec3& p : kit.lamps) {
            km::Object* o = km::CreateObject("Lamp", lamps);
            o->transform().SetPosition(p);
            auto* l = o->AddComponent<km::Light>();
            l->type = km::LightType::Point;
            l->color = {1.f, 0.86f, 0.62f, 1.f};
            l->intensity = 3.f;
            l->range = 18.f;
        }
    return root;
}

// Adds to the static kit what belongs to a town alone: the exit barriers and the spawn points.
km::Object* PlaceTown(const TownKit& kit, const std::string& rootName, bool lampsLit) {
    km::Object* root = PlaceStaticKit(kit.kit, rootName, lampsLit);
    km::Object* barriers = km::CreateObject("Exits", root);
    for (const ExitBarrier& b : kit.exits) {
        // Each barrier is an object with the exit's name, so it can be found and opened by itself
        // without touching the town's meshes.
        km::Object* o = km::CreateObject(b.name, barriers);
        o->tag = "wall";
        // The position comes from the transform, so the collider keeps its default centre and the
        // mesh, modelled round the origin, lines up with it.
        o->transform().SetPosition(b.centre);
        o->AddComponent<km::BoxCollider>()->SetSize(b.size);
        o->AddComponent<km::MeshFilter>()->SetMesh(b.mesh);
        o->AddComponent<km::MeshRenderer>()->sharedMaterials = {SharedWorldMaterials()[Surface::Solid]};
    }
    PlaceSpawnPoints(kit.graph, root);
    return root;
}

// Makes one named object per spawn point, turned about the vertical axis to its heading. It takes
// just a graph and a parent, so it can be used without a town kit.
km::Object* PlaceSpawnPoints(const RoadGraph& graph, km::Object* parent) {
    km::Object* spawns = km::CreateObject("SpawnPoints", parent);
    for (const SpawnPoint& s : graph.spawnPoints) {
        km::Object* o = km::CreateObject(s.name, spawns);
        // The 5 cm lift keeps whatever is placed there from starting out sunk into the road
        // surface.
        o->transform().SetPositionAndRotation(s.position + glm::vec3(0, 0.05f, 0), km::EulerToQuat({0, s.heading, 0}));
    }
    return spawns;
}

}  // namespace world
