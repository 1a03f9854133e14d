// A car's geometry from its design: the lofted body with its glass, pillars and arches, the
// lamps (lenses on the body, glow meshes for the light objects), bumpers, mirrors, seams, the
// style's own parts (beds, cargo boxes, ladders, light bars), the cockpit and the driver.
#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "world/cars/car_geometry.hpp"
#include "world/cars/car_shape.hpp"

namespace world {

namespace atlas {
// Gives the middle of the texel's column: entry 0 is at u = 0.5 / kCount, half a column from the
// atlas edge. A whole part shares this one uv and so has one flat colour. Build finds lens faces
// by comparing uvs for equality, so lenses must take theirs from here and not from a value worked
// out another way.
glm::vec2 Uv(Texel t) { return {(float(t) + 0.5f) / float(kCount), 0.5f}; }
}  // namespace atlas

namespace {

using carmesh::MeshBuilder;
using atlas::Uv;
constexpr float kPi = glm::pi<float>();
// How far (m) a lamp lens stands clear of the paint and bezel faces built under it.
constexpr float kLensClearance = 0.0016f;

// A material slot with the single uv given to a part's vertices. The uv matters for the
// palette-textured detail slot; paint, glass, chrome and accent carry (0, 0).
struct Slot {
    int slot;
    glm::vec2 uv;
};
const Slot kPaint{kPaintSlot, {0, 0}}, kGlass{kGlassSlot, {0, 0}}, kChrome{kChromeSlot, {0, 0}},
    kAccent{kAccentSlot, {0, 0}};
Slot Detail(atlas::Texel t) { return {kDetailSlot, Uv(t)}; }

// Chooses lamp height and size, mirror size, and the seat and steering position. Cockpit also has
// a local `tall` that adds the SUV, off-roader, pickup and monster styles; that one decides the
// hip height alone, so a change here does not reach those styles.
bool Tall(BodyStyle s) {
    return s == BodyStyle::Van || s == BodyStyle::BoxTruck || s == BodyStyle::FireTruck;
}

// Fills one CarGeometry from one design. It keeps references to the design, to the profile inside
// it and to the output, so these must outlive the builder. The steps talk to each other through
// the members below and through points already stored in the output.
class Builder {
public:
    Builder(const CarDesign& d, CarGeometry& g) : d_(d), p_(d.profile), sh_(d), g_(g) {}

    // The order matters. Lamps sets the headlamp position and size that FrontAndRear uses for the
    // grille and bull bar. Cockpit sets the seat, hip and floor and the steering hub, which Driver
    // needs for its limbs and Points for the seat and door. The clearing of the lenses comes last
    // because it needs the finished body faces.
    void Build() {
        Loft();
        Caps();
        Lamps();
        FrontAndRear();
        Sides();
        StyleParts();
        Cockpit();
        Driver();
        Ground();
        Points();
        // Lamp lenses and indicators are laid on the analytic surface, the body's faces over it are
        // coarser: where those cut across a tight curve (a round tail) they stand out by
        // millimetres, so the lenses step clear of what was built under them.
        const glm::vec2 lenses[] = {Uv(atlas::HeadLens), Uv(atlas::TailLens), Uv(atlas::Amber)}, bezel = Uv(atlas::Black);
        // The first test picks the vertices to move, the second the faces they must clear. The
        // bezel is recognised by the black texel alone, so other black detail on the body, such as
        // seams and arch trims, counts as underlying surface too. The glow meshes are separate and
        // are not touched here.
        g_.body.StandClear(
            kDetailSlot, [&](const km::Vertex& v) { return std::find(std::begin(lenses), std::end(lenses), v.uv) != std::end(lenses); },
            [&](int slot, const km::Vertex& v) {
                return slot == kPaintSlot || slot == kAccentSlot || (slot == kDetailSlot && v.uv == bezel);
            },
            kLensClearance);
    }

private:
    const CarDesign& d_;
    const BodyProfile& p_;
    CarShape sh_;
    CarGeometry& g_;
    // Layout shared between steps, zero until written: the head values come from Lamps, the seat,
    // hip and floor values from Cockpit. A step that reads them earlier would build its parts
    // around the origin.
    float headX_ = 0, headY_ = 0, headA_ = 0, headB_ = 0, seatX_ = 0, seatZ_ = 0, hipY_ = 0, floorY_ = 0;

    float hw() const { return sh_.halfWidth(); }
    float Lerp(float a, float b, float t) const { return a + (b - a) * t; }

    // --- the loft -------------------------------------------------------------------------
    Slot Material(int row, float s) const {
        // Chooses the material of one strip, where `row` is the strip between section points row
        // and row + 1 and `s` the station midway along it. The tests run from the bottom of the
        // section upwards and the first match wins, so their order is part of the rule.
        bool closedTop = p_.cabin != CabinKind::Open;
        bool cab = p_.cabin == CabinKind::PickupBed || p_.cabin == CabinKind::CargoBox;
        float g = sh_.Top(s) - sh_.Belt(s);
        bool roofZone = s > p_.roofFrontS && s < p_.roofRearS;
        if (row == 0) return Detail(atlas::Black);
        if (row < CarShape::kShoulder) return kPaint;
        if (row == CarShape::kUpperStart) {
            // The pillar is a painted break 0.024 wide in station units: with bPillarS at 0.5,
            // strips whose middle lies between 0.488 and 0.512 stay paint. A bPillarS of 0 means
            // no pillar.
            bool pillar = p_.bPillarS > 0.f && std::abs(s - p_.bPillarS) < 0.012f;
            // Side glass needs more than 12 cm between belt and top. Near the cowl, where the two
            // lines run together, the remaining sliver stays paint and does not become a thin
            // wedge of glass.
            if (closedTop && g > 0.12f && s > p_.cowlS && s < p_.sideWindowRearS && !pillar) return kGlass;
            return kPaint;
        }
        if (row == CarShape::kGlassTop) return d_.accentRoof && roofZone ? kAccent : kPaint;
        // The top: bonnet, windscreen, roof, rear window, boot, or the open cockpit and bed.
        if (p_.cabin == CabinKind::Open) {
            if (s > p_.cowlS + 0.01f && s < p_.roofRearS) return Detail(atlas::Cockpit);
            return kPaint;
        }
        if (s > p_.cowlS && s < p_.roofFrontS) return kGlass;
        // Behind the roof a cab has its window down to cabRearS, while other closed bodies have
        // theirs down to deckS and can do without one. The bed test follows, so that strips behind
        // the cab wall get the dark cockpit colour and are not taken for window or paint.
        if (cab && s > p_.roofRearS && s < p_.cabRearS) return kGlass;
        if (!cab && p_.rearWindowGlass && s > p_.roofRearS && s < p_.deckS) return kGlass;
        if (p_.cabin == CabinKind::PickupBed && s > p_.cabRearS + 0.003f) return Detail(atlas::Cockpit);
        if (d_.accentRoof && roofZone) return kAccent;
        return kPaint;
    }

    // Skins the body by joining neighbouring cross-sections. A section describes one half of the
    // car; the other half is made by mirroring x. Vertices are made anew for each quad, since
    // neighbouring quads may differ in slot or uv, and the smooth look comes from normals worked
    // out per section point beforehand.
    void Loft() {
        auto st = sh_.Stations();
        int n = int(st.size());
        std::vector<std::array<glm::vec2, CarShape::kPoints>> sec(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) sec[size_t(i)] = sh_.Section(st[size_t(i)]);
        auto P = [&](int i, int k) {
            const auto& q = sec[size_t(i)][size_t(k)];
            return glm::vec3(q.x, q.y, sh_.Z(st[size_t(i)]));
        };
        // Smooth normals within each band; the shoulder between them stays a crease.
        std::vector<glm::vec3> nrm(size_t(n * CarShape::kPoints));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < CarShape::kPoints; ++k) {
                // Neighbours for the slope are limited to the point's own band, below or above the
                // shoulder. At the band's edge the difference becomes one-sided, so the two bands
                // get different normals at the shoulder and the edge stays sharp.
                int lo = k <= CarShape::kShoulder ? 0 : CarShape::kUpperStart;
                int hi = k <= CarShape::kShoulder ? CarShape::kShoulder : CarShape::kPoints - 1;
                glm::vec3 du = P(i, std::min(k + 1, hi)) - P(i, std::max(k - 1, lo));
                glm::vec3 dv = P(std::min(i + 1, n - 1), k) - P(std::max(i - 1, 0), k);
                // A point on the centre line, halfway between the heights of section points 0 and
                // 10. A normal that points towards it is turned round, so the result does not
                // depend on the direction in which the section's points run.
                glm::vec3 c(0.f, (sec[size_t(i)][0].y + sec[size_t(i)][10].y) * 0.5f, P(i, k).z);
                glm::vec3 nn = glm::cross(du, dv);
                glm::vec3 out = P(i, k) - c;
                // Where neighbouring points coincide, the cross product has almost no length and
                // normalising it would divide by zero. The direction away from the section's
                // centre stands in for it.
                if (glm::length(nn) < 1e-9f) nn = out;
                nn = glm::normalize(nn);
                if (glm::dot(nn, out) < 0) nn = -nn;
                nrm[size_t(i * CarShape::kPoints + k)] = nn;
            }
        auto& b = g_.body;
        for (int i = 0; i + 1 < n; ++i) {
            // The middle station decides for the whole strip, so a change of material falls on a
            // station and not inside a quad. A glass or roof edge is therefore as exact as the
            // stations placed around it.
            float sm = (st[size_t(i)] + st[size_t(i + 1)]) * 0.5f;
            for (int k = 0; k + 1 < CarShape::kPoints; ++k) {
                if (k == CarShape::kShoulder) continue;   // the shared shoulder point
                Slot m = Material(k, sm);
                for (float side : {1.f, -1.f}) {
                    uint32_t idx[4];
                    int ii[4] = {i, i + 1, i + 1, i}, kk[4] = {k, k, k + 1, k + 1};
                    for (int c = 0; c < 4; ++c) {
                        glm::vec3 pos = P(ii[c], kk[c]);
                        glm::vec3 nn = nrm[size_t(ii[c] * CarShape::kPoints + kk[c])];
                        // Position and normal are mirrored together, otherwise the second half
                        // would be lit as if it faced the other way.
                        pos.x *= side, nn.x *= side;
                        idx[c] = b.Vertex(m.slot, pos, nn, m.uv);
                    }
                    b.Triangle(m.slot, idx[0], idx[1], idx[2]);
                    b.Triangle(m.slot, idx[0], idx[2], idx[3]);
                }
            }
        }
    }

    // Closes the two ends of the loft with a fan round a centre point. The ring goes along one
    // half of the section and back along its mirror image. It has vertices of its own because the
    // loft's vertices at the same places carry smooth side normals, while the caps need flat ones:
    // +z at the nose, -z at the tail.
    void Caps() {
        for (float s : {0.f, 1.f}) {
            auto sec = sh_.Section(s);
            float z = sh_.Z(s);
            glm::vec3 n(0, 0, s == 0.f ? 1.f : -1.f);
            glm::vec3 c(0.f, (sec[0].y + sec[10].y) * 0.5f, z);
            uint32_t ci = g_.body.Vertex(kPaintSlot, c, n);
            std::vector<uint32_t> ring;
            for (int k = 0; k < CarShape::kPoints; ++k) ring.push_back(g_.body.Vertex(kPaintSlot, {sec[size_t(k)].x, sec[size_t(k)].y, z}, n));
            for (int k = CarShape::kPoints - 1; k >= 0; --k)
                ring.push_back(g_.body.Vertex(kPaintSlot, {-sec[size_t(k)].x, sec[size_t(k)].y, z}, n));
            for (size_t k = 0; k + 1 < ring.size(); ++k) g_.body.Triangle(kPaintSlot, ci, ring[k], ring[k + 1]);
        }
    }

    // --- patches that follow the body surface ------------------------------------------------
    // A superellipse of half sizes a x b laid on the surface by `surf` (plane coordinates to a
    // point), its normals facing away from `inward`.
    void Patch(MeshBuilder& mb, Slot m, const std::function<glm::vec3(float, float)>& surf, glm::vec3 inward, float a,
               float b, float e) {
        const int rings = 2, segs = 16;
        // Turns the shape exponent into a power on cosine and sine. With e = 2 the power is 1, a
        // plain ellipse. With e = 5 it is 0.4, so at 45 degrees 0.707 becomes about 0.87 and the
        // outline reaches 87% of both half sizes, a rounded rectangle. Larger values give squarer
        // corners.
        const float ex = 2.f / e;
        // The first row is the centre repeated 17 times, so that the patch is a regular grid of 3
        // rows by 17 columns. Its innermost quads collapse to triangles. The last column repeats
        // the first to close the outline.
        std::vector<glm::vec3> pts(size_t(segs + 1), surf(0.f, 0.f));   // the centre, once for every segment
        for (int r = 1; r <= rings; ++r) {
            const float t = float(r) / float(rings);
            for (int k = 0; k <= segs; ++k) {
                const float th = 2.f * kPi * float(k) / float(segs);
                const float ct = std::cos(th), s = std::sin(th);
                // The power is taken of the absolute value and the sign put back afterwards, since
                // a negative number raised to a fraction gives NaN.
                pts.push_back(surf(std::copysign(std::pow(std::abs(ct), ex), ct) * a * t,
                                   std::copysign(std::pow(std::abs(s), ex), s) * b * t));
            }
        }
        mb.Grid(m.slot, pts, rings + 1, segs + 1, [&](const glm::vec3& q) { return q + inward; }, nullptr, m.uv);
    }
    // The surface query gives NaN beside or above the body. Light points, bumpers and similar
    // parts need a finite position, so they fall back to the foremost plane of the car.
    float SafeFrontZ(float x, float y) const {
        float z = sh_.FrontZ(x, y);
        return std::isnan(z) ? sh_.zFront() : z;
    }
    float SafeRearZ(float x, float y) const {
        float z = sh_.RearZ(x, y);
        return std::isnan(z) ? sh_.zRear() : z;
    }
    // A patch laid on the surface stands `off` clear of it along the surface's facing, not
    // along the axis it is laid from: where the nose or the tail turns away to the side, or a
    // lamp's rim reaches over onto the bonnet, an offset along z alone leaves it a fraction of
    // a millimetre over the paint, which the depth test cannot tell apart at a distance.
    // `depth(p, q)` is the surface's height over the patch's plane (coordinates p, q), NaN off
    // the body, where the patch stands `off` in front of `outside`; the result is the lifted
    // point as (p, q, height).
    template <class Depth>
    static glm::vec3 Lifted(const Depth& depth, float p, float q, float off, float outside) {
        // Estimates the surface's slope over 4 mm steps and moves the point along the resulting
        // normal. On a flat face a 5 mm offset is 5 mm of height; where the surface falls away at
        // 45 degrees it becomes about 3.5 mm of height and 3.5 mm sideways, still 5 mm clear of
        // the paint.
        const float h = 0.004f, here = depth(p, q);
        if (std::isnan(here)) return {p, q, outside + off};
        // Near the edge of the body the point ahead may be off it. The slope is then taken from
        // the point behind, and counts as flat if that is missing too, so that NaN does not spread
        // into the vertex.
        const auto slope = [&](float ahead, float behind) {
            if (!std::isnan(ahead)) return (ahead - here) / h;
            return std::isnan(behind) ? 0.f : (here - behind) / h;
        };
        const float dp = slope(depth(p + h, q), depth(p - h, q)), dq = slope(depth(p, q + h), depth(p, q - h));
        return glm::vec3(p, q, here) + glm::normalize(glm::vec3(-dp, -dq, 1.f)) * off;
    }
    void FrontPatch(MeshBuilder& mb, Slot m, float x, float y, float a, float b, float e, float off) {
        const auto depth = [&](float px, float py) { return sh_.FrontZ(px, py); };
        Patch(mb, m, [&](float u, float v) { return Lifted(depth, x + u, y + v, off, sh_.zFront()); }, {0, 0, -1}, a, b, e);
    }
    void RearPatch(MeshBuilder& mb, Slot m, float x, float y, float a, float b, float e, float off) {
        // Lifted expects height to grow outwards, but at the tail outwards is -z. The depth is
        // therefore negated here and turned back in the result: a point at z = -2 has height 2, is
        // lifted to 2.005 and comes back as -2.005.
        const auto depth = [&](float px, float py) { return -sh_.RearZ(px, py); };
        Patch(mb, m, [&](float u, float v) {
                  const glm::vec3 l = Lifted(depth, x + u, y + v, off, -sh_.zRear());
                  return glm::vec3(l.x, l.y, -l.z);
              }, {0, 0, 1}, a, b, e);
    }
    // Finds a point on the body side, with y held between 5 mm over the sill and the belt, so that
    // a part reaching past these lines is pressed against the edge. By default the offset goes
    // straight out along x, which is what the arch trims use; alongFacing lifts along the
    // surface's own normal, as the patches need.
    glm::vec3 SidePoint(float side, float z, float y, float off, bool alongFacing = false) const {
        const auto depth = [&](float pz, float py) {
            const float s = std::clamp(sh_.S(pz), 0.f, 1.f);
            return std::max(sh_.HalfWidthAt(s, std::clamp(py, sh_.Bottom(s) + 0.005f, sh_.Belt(s))), 0.f);
        };
        float s = std::clamp(sh_.S(z), 0.f, 1.f);
        y = std::clamp(y, sh_.Bottom(s) + 0.005f, sh_.Belt(s));
        if (!alongFacing) return {side * (depth(z, y) + off), y, z};
        const glm::vec3 l = Lifted(depth, z, y, off, 0.f);   // (z, y, half width)
        // Lifted worked in (z, y, half width), so the parts are put back in the car's order: its
        // height becomes x on the wanted side and its first coordinate becomes z.
        return {side * l.z, l.y, l.x};
    }
    // Here `a` is the half length along the car and `b` the half height. The inward direction
    // points to the centre line, so both sides face outwards.
    void SidePatch(MeshBuilder& mb, Slot m, float side, float z, float y, float a, float b, float e, float off) {
        Patch(mb, m, [&](float u, float v) { return SidePoint(side, z + u, y + v, off, true); }, {-side, 0, 0}, a, b, e);
    }
    // A band along both sides between stations s0 and s1, at heights t0..t1 of the lower body
    // (0 the sill, 1 the shoulder); uv runs along (0 at s0) and up.
    void SideBand(MeshBuilder& mb, Slot m, float s0, float s1, float t0, float t1, float off, bool uvs,
                  float onlySide = 0.f) {
        // The 28 by 4 grid follows the sill and shoulder lines and not a fixed height. With the
        // sill at 0.30 m and the belt at 0.90 m, t = 0 is at 0.31, t = 0.5 at about 0.60 and t = 1
        // at 0.895. The margins keep the band off both edges.
        const int cols = 28, rows = 4;
        for (float side : {1.f, -1.f}) {
            if (onlySide != 0.f && side != onlySide) continue;
            std::vector<glm::vec3> pts;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    float s = Lerp(s0, s1, float(c) / float(cols - 1));
                    float t = Lerp(t0, t1, float(r) / float(rows - 1));
                    float y = Lerp(sh_.Bottom(s) + 0.01f, sh_.Belt(s) - 0.005f, t);
                    pts.push_back({side * (std::max(sh_.HalfWidthAt(s, y), 0.f) + off), y, sh_.Z(s)});
                }
            auto uv = [&](const glm::vec3&, int r, int c) {
                float u = float(c) / float(cols - 1);
                // Read from outside on both sides: u runs tail to nose on the right, nose to tail on the left.
                return glm::vec2(side > 0 ? 1.f - u : u, 1.f - float(r) / float(rows - 1));
            };
            // The reference point lies on the centre line at the same height and station, so the
            // normals face away from the car's middle on both sides. Without `uvs` the whole band
            // takes the slot's single uv, as the plain livery stripes do.
            mb.Grid(m.slot, pts, rows, cols, [&](const glm::vec3& q) { return glm::vec3(0.f, q.y, q.z); },
                    uvs ? std::function<glm::vec2(const glm::vec3&, int, int)>(uv) : nullptr, m.uv);
        }
    }

    // --- lamps ------------------------------------------------------------------------------
    struct Lamp {
        float a, b, e;
    };
    // Gives half width, half height and the shape exponent for Patch: 2 is a true ellipse, 5
    // nearly a rectangle. At scale 1 a round lamp is thus 17 cm across. The values after the
    // switch serve a shape it does not list.
    Lamp LampSize(LampShape s, float scale) const {
        switch (s) {
        case LampShape::Round: return {0.085f * scale, 0.085f * scale, 2.f};
        case LampShape::TwinRound: return {0.065f * scale, 0.065f * scale, 2.f};
        case LampShape::Rect: return {0.15f * scale, 0.07f * scale, 5.f};
        case LampShape::Slim: return {0.19f * scale, 0.035f * scale, 5.f};
        case LampShape::Swept: return {0.17f * scale, 0.06f * scale, 2.6f};
        }
        return {0.1f, 0.06f, 3.f};
    }

    void Lamps() {
        // A half width of 0.9 m gives scale 1. The limits apply before the increase for tall
        // bodies: a van of 1.2 m half width gets 1.33 x 1.15, about 1.53, which is above the
        // clamp's upper limit.
        float scale = std::clamp(hw() / 0.9f, 0.85f, 1.35f) * (Tall(d_.style) ? 1.15f : 1.f);
        float yb0 = sh_.Bottom(0.02f), yt0 = sh_.Top(p_.noseS);
        float f = Tall(d_.style) ? 0.30f : (d_.style == BodyStyle::PreWar ? 0.95f : 0.68f);
        if (d_.style == BodyStyle::Pickup || d_.style == BodyStyle::OffRoader || d_.style == BodyStyle::Monster)
            f = 0.62f;
        Lamp h = LampSize(d_.headlamps, scale);
        headA_ = h.a, headB_ = h.b;
        // The height is a fraction of the nose between its underside and the bonnet edge. With
        // these at 0.20 m and 0.70 m, the usual 0.68 puts the lamp centre at 0.54 m, and a tall
        // body's 0.30 puts it at 0.35 m.
        headY_ = yb0 + f * (yt0 - yb0);
        headX_ = hw() * (d_.headlamps == LampShape::Round ? 0.66f : 0.64f);
        if (d_.style == BodyStyle::PreWar) headX_ = hw() * 0.5f;
        if (d_.style == BodyStyle::Bug) headX_ = hw() * 0.7f, headY_ = yb0 + 0.9f * (yt0 - yb0);
        for (float side : {-1.f, 1.f}) {
            int i = side < 0 ? 0 : 1;
            std::vector<float> xs = {headX_};
            // headX_ stays at 0.64 of the half width, about midway between the twin lamps. The
            // light, the indicator and the grille are all measured from it, so a twin pair still
            // has one light position per side.
            if (d_.headlamps == LampShape::TwinRound) xs = {hw() * 0.52f, hw() * 0.75f};
            for (float x : xs) {
                FrontPatch(g_.body, Detail(atlas::HeadLens), side * x, headY_, h.a, h.b, h.e, 0.005f);
                // The glow stands 3 mm further out than the lens and is a little smaller, so when
                // shown it covers the lens from in front without sharing its plane or reaching
                // over its rim.
                FrontPatch(g_.headGlow, {0, {0, 0}}, side * x, headY_, h.a * 0.92f, h.b * 0.9f, h.e, 0.008f);
            }
            g_.headlights[size_t(i)] = {side * headX_, headY_, SafeFrontZ(side * headX_, headY_) + 0.03f};
            // Front indicator beside or under the lamp.
            float bx = headX_ + h.a + 0.045f, by = headY_;
            // Past 90% of the half width the indicator would wrap round the corner, so it moves
            // under the lamp. At a half width of 0.9 m the limit is 0.81: a round lamp gives 0.594
            // + 0.085 + 0.045 = 0.724 and keeps it beside, a slim one gives 0.811 and sends it
            // below.
            if (bx > hw() * 0.9f) bx = headX_, by = headY_ - h.b - 0.045f;
            auto& blink = side < 0 ? g_.blinkerLeft : g_.blinkerRight;
            FrontPatch(g_.body, Detail(atlas::Amber), side * bx, by, 0.035f, 0.025f, 4.f, 0.005f);
            FrontPatch(blink, {0, {0, 0}}, side * bx, by, 0.033f, 0.023f, 4.f, 0.008f);
        }

        // Rear lamps.
        Lamp t = LampSize(d_.taillamps, scale);
        float yb1 = sh_.Bottom(0.98f), yt1 = sh_.Top(p_.tailS);
        bool bed = p_.cabin == CabinKind::PickupBed;
        for (float side : {-1.f, 1.f}) {
            int i = side < 0 ? 0 : 1;
            auto& blink = side < 0 ? g_.blinkerLeft : g_.blinkerRight;
            if (bed) {
                // Upright lamps on the corners of the tailgate.
                float floor = sh_.Top(0.95f), rail = RailHeight();
                float x = side * (hw() - 0.07f), y = Lerp(floor, rail, 0.55f), z = sh_.zRear() - 0.035f;
                // Plain flat patches facing the rear, since the tailgate is a box and not the
                // lofted surface. The lamps are stacked: the reversing lamp 17 cm under the tail
                // lamp's centre and the indicator 16 cm above it, which leaves gaps of 2 cm and
                // 1.5 cm between their edges.
                auto flat = [&](MeshBuilder& mb, Slot m, float yy, float a, float b, float off) {
                    mb.Patch(m.slot, {x, yy, z - off}, {1, 0, 0}, {0, 1, 0}, a, b, 5.f, {0, 0, -1}, m.uv);
                };
                flat(g_.body, Detail(atlas::TailLens), y, 0.045f, 0.12f, 0.002f);
                flat(g_.tailGlow, {0, {0, 0}}, y, 0.042f, 0.115f, 0.006f);
                flat(g_.body, Detail(atlas::HeadLens), y - 0.17f, 0.04f, 0.03f, 0.002f);
                flat(g_.reverseGlow, {0, {0, 0}}, y - 0.17f, 0.038f, 0.028f, 0.006f);
                flat(g_.body, Detail(atlas::Amber), y + 0.16f, 0.04f, 0.025f, 0.002f);
                flat(blink, {0, {0, 0}}, y + 0.16f, 0.038f, 0.023f, 0.006f);
                g_.taillights[size_t(i)] = {x, y, z - 0.02f};
                // Leaves out the placement below for this side, which lays lamps on the lofted
                // tail. The side repeaters come after the loop, so a pickup still gets them.
                continue;
            }
            float ty = yb1 + (Tall(d_.style) && p_.cabin != CabinKind::CargoBox ? 0.35f : 0.70f) * (yt1 - yb1);
            float tx = hw() * (d_.taillamps == LampShape::Round || d_.taillamps == LampShape::TwinRound ? 0.68f : 0.72f);
            if (p_.cabin == CabinKind::CargoBox) ty = Lerp(yb1, yt1, 0.5f);
            std::vector<float> xs = {tx};
            if (d_.taillamps == LampShape::TwinRound) xs = {hw() * 0.52f, hw() * 0.75f};
            for (float x : xs) {
                // Three layers share the spot at 2, 5 and 8 mm: a black bezel 15 mm larger all
                // round, the lens, and the glow. The steps between them keep the layers from
                // flickering through each other.
                RearPatch(g_.body, Detail(atlas::Black), side * x, ty, t.a + 0.015f, t.b + 0.015f, t.e, 0.002f);
                RearPatch(g_.body, Detail(atlas::TailLens), side * x, ty, t.a, t.b, t.e, 0.005f);
                RearPatch(g_.tailGlow, {0, {0, 0}}, side * x, ty, t.a * 0.92f, t.b * 0.9f, t.e, 0.008f);
            }
            g_.taillights[size_t(i)] = {side * tx, ty, SafeRearZ(side * tx, ty) - 0.02f};
            float rx = std::max(tx - t.a - 0.06f, hw() * 0.3f), ry = ty;
            // The reversing lamp sits inboard of the tail lamp but no closer to the middle than
            // 0.30 of the half width. A value under 0.31 shows that this limit has taken hold and
            // the lamp could run into the tail lamp, so it goes underneath.
            if (rx < hw() * 0.31f) rx = tx, ry = ty - t.b - 0.04f;
            RearPatch(g_.body, Detail(atlas::HeadLens), side * rx, ry, 0.045f, 0.028f, 4.f, 0.005f);
            RearPatch(g_.reverseGlow, {0, {0, 0}}, side * rx, ry, 0.043f, 0.026f, 4.f, 0.008f);
            float bx = tx, by = ty - t.b - 0.04f;
            // The indicator's normal place is under the tail lamp. If the reversing lamp has
            // already gone there, which ry < ty tells, the indicator goes above.
            if (ry < ty) bx = tx + 0.02f, by = ty + t.b + 0.035f;
            RearPatch(g_.body, Detail(atlas::Amber), side * bx, by, 0.045f, 0.022f, 4.f, 0.005f);
            RearPatch(blink, {0, {0, 0}}, side * bx, by, 0.043f, 0.02f, 4.f, 0.008f);
        }
        // Side repeaters behind the front arches.
        float z = sh_.axles()[0] - sh_.archRadius() - 0.12f;
        // The repeater's height follows the belt line at its own station, 10 cm below it, so it
        // keeps its place on bodies whose shoulder rises or falls.
        float y = sh_.Belt(sh_.S(z)) - 0.1f;
        for (float side : {-1.f, 1.f}) {
            SidePatch(g_.body, Detail(atlas::Amber), side, z, y, 0.035f, 0.012f, 3.f, 0.005f);
            SidePatch(side < 0 ? g_.blinkerLeft : g_.blinkerRight, {0, {0, 0}}, side, z, y, 0.033f, 0.011f, 3.f, 0.007f);
        }
    }

    // The top of the pickup's bed walls. The walls, the tail lamps on their corners and the
    // spoiler anchor share this value, so they move together when the profile changes.
    float RailHeight() const { return p_.deckY * sh_.height() + p_.crown; }

    // --- nose and tail ---------------------------------------------------------------------
    void FrontAndRear() {
        auto& b = g_.body;
        float yb0 = sh_.Bottom(0.02f), yt0 = sh_.Top(p_.noseS);
        float yb1 = sh_.Bottom(0.98f), yt1 = sh_.Top(p_.tailS);
        bool tall = Tall(d_.style);
        // Grille between the lamps.
        float ga = std::max(0.12f, headX_ - headA_ - 0.07f), gb = tall ? 0.16f : 0.05f;
        float gy = headY_ - (tall ? 0.05f : 0.01f);
        if (d_.style == BodyStyle::PreWar) ga = 0.13f, gb = 0.26f, gy = Lerp(yb0, yt0, 0.55f);
        // A half width of 0 means no grille. In other styles it reaches to 7 cm from the lamp's
        // inner edge, with 12 cm as the least: lamp centre 0.594 and half width 0.085 leave 0.439
        // m.
        if (d_.style == BodyStyle::Bug) ga = 0.f;
        if (ga > 0.f) {
            // The surround is the same shape 2 cm larger and 5 mm deeper than the black patch, so
            // just its rim shows as a chrome frame.
            if (d_.chrome) FrontPatch(b, kChrome, 0, gy, ga + 0.02f, gb + 0.02f, 5.f, 0.003f);
            FrontPatch(b, Detail(atlas::Black), 0, gy, ga, gb, 5.f, 0.008f);
        }
        // Chrome alone does not make a car classic here. A chromed pickup gets the grille surround
        // and still has the plastic lips, while the five styles listed get separate bumpers in
        // their place.
        bool classic = d_.chrome && (d_.style == BodyStyle::ClassicGT || d_.style == BodyStyle::PreWar ||
                                     d_.style == BodyStyle::Bug || d_.style == BodyStyle::Saloon ||
                                     d_.style == BodyStyle::Hatchback);
        // Lower intake and lip on modern cars.
        if (!classic && d_.style != BodyStyle::Monster) {
            FrontPatch(b, Detail(atlas::Black), 0, yb0 + 0.08f + (tall ? 0.1f : 0.f), hw() * 0.5f, 0.04f, 6.f, 0.003f);
            FrontPatch(b, Detail(atlas::DarkPlastic), 0, yb0 + 0.03f, sh_.Width(0.02f) * 0.88f, 0.025f, 8.f, 0.002f);
            RearPatch(b, Detail(atlas::DarkPlastic), 0, yb1 + 0.04f, sh_.Width(0.98f) * 0.85f, 0.03f, 8.f, 0.002f);
        }
        // Number plates.
        float fpy = yb0 + (tall ? 0.2f : 0.12f);
        // The plate stands 11 mm out because it may lie over the grille at 8 mm or the lower
        // intake at 3 mm, and must stay in front of both.
        FrontPatch(b, Detail(atlas::Plate), 0, fpy, 0.24f, 0.055f, 8.f, 0.011f);
        float rpy = p_.cabin == CabinKind::PickupBed ? Lerp(yb1, yt1, 0.5f) : Lerp(yb1, yt1, 0.45f);
        RearPatch(b, Detail(atlas::Plate), 0, rpy, 0.24f, 0.055f, 8.f, 0.011f);
        // Chrome bumpers on the classics.
        if (classic) {
            // The bumper is a straight box, placed 3 cm ahead of the surface on the centre line.
            // On a rounded nose its ends therefore stand further from the paint than its middle.
            float y = yb0 + 0.09f, z = SafeFrontZ(0, y) + 0.03f, w = sh_.Width(0.03f) * 0.96f;
            b.Box(kChrome.slot, {0, y, z}, {w, 0.045f, 0.035f});
            y = yb1 + 0.09f, z = SafeRearZ(0, y) - 0.03f, w = sh_.Width(0.97f) * 0.96f;
            b.Box(kChrome.slot, {0, y, z}, {w, 0.045f, 0.035f});
        }
        // Exhausts.
        int pipes = 0;
        switch (d_.style) {
        case BodyStyle::Sports: case BodyStyle::Supercar: case BodyStyle::Muscle: case BodyStyle::ClassicGT:
        case BodyStyle::Coupe: pipes = 2; break;
        case BodyStyle::Hatchback: case BodyStyle::Saloon: case BodyStyle::Suv: case BodyStyle::Pickup: pipes = 1; break;
        default: break;
        }
        for (int i = 0; i < pipes; ++i) {
            // Twin pipes sit at half the half width on either side; a single one goes on the left,
            // which is -x.
            float x = pipes == 2 ? (i == 0 ? -1.f : 1.f) * hw() * 0.5f : -hw() * 0.5f;
            float y = yb1 + 0.045f, z = sh_.zRear();
            // The pipe starts 25 cm inside the tail, so no gap shows where it leaves the body, and
            // ends 5 cm outside. The black disc 1 mm behind its end makes the solid end look like
            // an open bore.
            b.Cylinder(kChrome.slot, {x, y, z + 0.25f}, {x, y, z - 0.05f}, 0.032f, 10);
            b.Patch(kDetailSlot, {x, y, z - 0.051f}, {1, 0, 0}, {0, 1, 0}, 0.024f, 0.024f, 2.f, {0, 0, -1},
                    Uv(atlas::Black), 10);
        }
        if (d_.bullBar) {
            // The top bar is 12 cm above the lamp centre, so this needs the height set by Lamps.
            // The bar stands 7 cm ahead of the foremost point of the body.
            float z = sh_.zFront() + 0.07f, x = hw() * 0.38f, top = headY_ + 0.12f;
            for (float side : {-1.f, 1.f}) b.Cylinder(kDetailSlot, {side * x, yb0, z}, {side * x, top, z}, 0.03f, 8, Uv(atlas::Black));
            b.Cylinder(kDetailSlot, {-x, top, z}, {x, top, z}, 0.03f, 8, Uv(atlas::Black));
            b.Cylinder(kDetailSlot, {-x, yb0 + 0.12f, z}, {x, yb0 + 0.12f, z}, 0.03f, 8, Uv(atlas::Black));
        }
    }

    // --- sides ------------------------------------------------------------------------------
    void Sides() {
        auto& b = g_.body;
        const auto& ax = sh_.axles();
        float archR = sh_.archRadius();
        // Door seams and handles.
        float zdf = std::min(sh_.Z(p_.cowlS) + 0.05f, ax[0] - archR - 0.08f);
        std::vector<float> seams = {zdf};
        bool bigDoorCar = !Tall(d_.style);
        // z falls towards the rear, so taking the larger value moves a seam forward. With the
        // second axle at -1.3 m and an arch radius of 0.4 m the limit is -0.84 m, and a seam
        // worked out at -1.0 m moves up to it and stays out of the wheel arch.
        float rearLimit = ax[1] + archR + 0.06f;
        if (d_.style == BodyStyle::Pickup || d_.style == BodyStyle::Monster || p_.cabin == CabinKind::CargoBox)
            rearLimit = std::max(rearLimit, sh_.Z(p_.cabRearS) + 0.05f);
        // With four doors the front door ends at the B pillar. Otherwise its length is fixed, 1.15
        // m or 0.9 m on tall bodies, unless the rear limit cuts it short: a front seam at 0.7 m
        // puts the next at -0.45 m.
        float zdr = d_.fourDoors && p_.bPillarS > 0.f ? sh_.Z(p_.bPillarS) : std::max(zdf - (bigDoorCar ? 1.15f : 0.9f), rearLimit);
        seams.push_back(zdr);
        if (d_.fourDoors && p_.bPillarS > 0.f) seams.push_back(std::max(sh_.Z(p_.sideWindowRearS) + 0.05f, rearLimit));
        // Open and pre-war bodies keep the front door's two seams. At least two are in the list by
        // now, so this can drop the rear door's seam but does not add one.
        if (p_.cabin == CabinKind::Open || d_.style == BodyStyle::PreWar) seams.resize(2);
        for (float side : {-1.f, 1.f}) {
            for (float z : seams) {
                float s = sh_.S(z), lo = sh_.Bottom(s), hi = sh_.Belt(s);
                SidePatch(b, Detail(atlas::Black), side, z, (lo + hi) * 0.5f, 0.004f, (hi - lo) * 0.42f, 8.f, 0.002f);
            }
            // Starts at 1 because the first seam is the door's front edge. The handle goes 16 cm
            // ahead of each later seam, at the closing edge of its door.
            for (size_t i = 1; i < seams.size(); ++i) {
                float z = seams[i] + 0.16f, y = sh_.Belt(sh_.S(z)) - 0.07f;
                SidePatch(b, d_.chrome ? kChrome : Detail(atlas::Black), side, z, y, 0.055f, 0.012f, 6.f, 0.004f);
            }
        }
        // Mirrors by the windscreen base.
        if (d_.style != BodyStyle::PreWar) {
            float zm = sh_.Z(p_.cowlS) - 0.07f, sm = sh_.S(zm), yb = sh_.Belt(sm);
            float size = Tall(d_.style) ? 1.6f : 1.f;
            for (float side : {-1.f, 1.f}) {
                float xb = sh_.HalfWidthAt(sm, yb);
                // The offset equals the housing's half width, so its inner face just meets the
                // body side at any size. The mirror glass lies slightly behind the housing's rear
                // face and looks backwards.
                glm::vec3 c(side * (xb + 0.075f * size), yb + 0.08f * size, zm);
                b.Box(kPaintSlot, c, glm::vec3(0.075f, 0.048f, 0.04f) * size);
                b.Box(kDetailSlot, {side * (xb + 0.01f), yb + 0.04f, zm}, {0.05f, 0.018f, 0.025f}, glm::quat(1, 0, 0, 0), Uv(atlas::Black));
                b.Patch(kDetailSlot, c + glm::vec3(0, 0, -0.041f * size), {1, 0, 0}, {0, 1, 0}, 0.065f * size, 0.04f * size, 4.f,
                        {0, 0, -1}, Uv(atlas::Grey), 10);
            }
        }
        // Arch trims (plastic) or wings (paint).
        if (d_.archTrims) {
            // The strip runs over the wheel in a half circle from front to rear. Its inner edge
            // starts 5 mm inside the arch and stands off by the full amount; the outer edge keeps
            // 40% of it, so a trim slopes from 12 mm down to 4.8 mm. SidePoint holds the ends
            // between sill and belt.
            bool wings = d_.style == BodyStyle::Bug || d_.style == BodyStyle::PreWar;
            Slot m = wings ? kPaint : Detail(atlas::Black);
            float width = wings ? 0.09f : 0.06f, off = wings ? 0.025f : 0.012f;
            for (float a : ax)
                for (float side : {-1.f, 1.f}) {
                    std::vector<glm::vec3> pts;
                    const int cols = 15;
                    for (int r = 0; r < 2; ++r)
                        for (int c = 0; c < cols; ++c) {
                            float th = kPi * float(c) / float(cols - 1);
                            float rr = archR + (r == 0 ? -0.005f : width);
                            float z = a + rr * std::cos(th), y = d_.wheelRadius + rr * std::sin(th);
                            glm::vec3 q = SidePoint(side, z, y, off + (r == 0 ? 0.f : -off * 0.6f));
                            pts.push_back(q);
                        }
                    b.Grid(m.slot, pts, 2, cols, [&](const glm::vec3& q) { return glm::vec3(0, q.y, q.z); }, nullptr, m.uv);
                }
        }
        // The decal slot: a shell over the lower body sides, invisible until a decal is laid.
        SideBand(b, {kDecalSlot, {0, 0}}, 0.04f, 0.96f, 0.06f, 0.97f, 0.004f, true);
        // The shells are layered: livery stripes at 3 mm, the decal slot at 4 mm and the police
        // decal at 6 mm. A decal therefore covers the stripes, and the police decal, a mesh of its
        // own, covers both.
        SideBand(g_.policeDecal, {0, {0, 0}}, 0.06f, 0.94f, 0.06f, 0.97f, 0.006f, true);
        if (d_.policeLivery) SideBand(b, kAccent, sh_.S(zdf), sh_.S(seams.back()), 0.30f, 0.96f, 0.003f, false);
        if (d_.ambulanceLivery) SideBand(b, kAccent, 0.05f, 0.97f, 0.50f, 0.66f, 0.003f, false);
    }

    // --- what only some styles have -----------------------------------------------------------
    void StyleParts() {
        auto& b = g_.body;
        float h = sh_.height();
        if (p_.cabin == CabinKind::PickupBed) {
            float zc = sh_.Z(p_.cabRearS) - 0.01f, zr = sh_.zRear(), floor = sh_.Top(0.95f), rail = RailHeight();
            // The walls start 3 cm below the bed floor so that no gap opens at their foot. With
            // the floor at 0.70 m and the rail at 1.10 m, the half height is 0.215 and the centre
            // 0.885, which spans 0.67 to 1.10 m.
            float w = sh_.Width(0.8f), hh = (rail - floor + 0.03f) * 0.5f, yc = floor - 0.03f + hh;
            for (float side : {-1.f, 1.f}) {
                b.Box(kPaintSlot, {side * (w - 0.03f), yc, (zc + zr) * 0.5f}, {0.03f, hh, (zc - zr) * 0.5f});
                b.Box(kDetailSlot, {side * (w - 0.035f), rail + 0.012f, (zc + zr) * 0.5f}, {0.04f, 0.012f, (zc - zr) * 0.5f},
                      glm::quat(1, 0, 0, 0), Uv(atlas::Black));
            }
            // The tailgate is 1 mm narrower at each end than the outer faces of the side walls, so
            // their surfaces do not coincide at the corners.
            b.Box(kPaintSlot, {0, yc, zr + 0.03f}, {w - 0.001f, hh, 0.03f});
        }
        if (p_.cabin == CabinKind::CargoBox) {
            float zc = sh_.Z(p_.cabRearS) - 0.06f, zr = sh_.zRear(), bottom = sh_.Top(0.95f) - 0.02f;
            float top = p_.cargoTopY * h, w = hw() * 0.995f;
            // A fire truck's box takes the body colour; the other cargo boxes take the accent
            // colour, so box and cab can differ.
            Slot m = d_.style == BodyStyle::FireTruck ? kPaint : kAccent;
            glm::vec3 c(0, (bottom + top) * 0.5f, (zc + zr) * 0.5f), half(w, (top - bottom) * 0.5f, (zc - zr) * 0.5f);
            b.Box(m.slot, c, half);
            if (d_.style == BodyStyle::FireTruck) {
                // Equipment lockers, a white stripe and the ladder on top.
                for (float side : {-1.f, 1.f}) {
                    // Locker seams start 60 cm behind the front of the box, repeat every 95 cm and
                    // stop 30 cm before its rear. A box from z = 1 to -3 gets them at 0.4, -0.55,
                    // -1.5 and -2.45.
                    for (float z = zc - 0.6f; z > zr + 0.3f; z -= 0.95f)
                        b.Box(kDetailSlot, {side * (w + 0.002f), c.y + 0.1f, z}, {0.003f, half.y * 0.7f, 0.006f},
                              glm::quat(1, 0, 0, 0), Uv(atlas::Black));
                    b.Box(kAccentSlot, {side * (w + 0.003f), bottom + 0.18f, c.z}, {0.003f, 0.06f, half.z});
                }
                for (float side : {-1.f, 1.f})
                    b.Cylinder(kChromeSlot, {side * 0.35f, top + 0.15f, zc + 0.6f}, {side * 0.35f, top + 0.15f, zr - 0.5f}, 0.035f, 8);
                for (float z = zc + 0.5f; z > zr - 0.45f; z -= 0.35f)
                    b.Cylinder(kChromeSlot, {-0.35f, top + 0.15f, z}, {0.35f, top + 0.15f, z}, 0.018f, 6);
                for (float z : {zc - 0.3f, zr + 0.5f})
                    b.Box(kDetailSlot, {0, top + 0.07f, z}, {0.3f, 0.07f, 0.05f}, glm::quat(1, 0, 0, 0), Uv(atlas::Black));
            } else if (p_.cargoTopY < 0.8f) {
                // A tipper: the bin is open on top.
                b.Box(kDetailSlot, {0, top + 0.002f, c.z}, {w - 0.07f, 0.002f, half.z - 0.07f}, glm::quat(1, 0, 0, 0),
                      Uv(atlas::Cockpit));
            } else {
                b.Box(kDetailSlot, {0, c.y, zr - 0.003f}, {0.006f, half.y * 0.95f, 0.003f}, glm::quat(1, 0, 0, 0),
                      Uv(atlas::Black));
            }
            // Lamps on the rear of the box, over the chassis lamps.
            for (float side : {-1.f, 1.f}) {
                glm::vec3 lc(side * (w - 0.12f), bottom + 0.15f, zr - 0.004f);
                // The box can hide the lamps laid on the chassis, so it carries its own pair. The
                // glow goes into the same tail glow mesh, and both pairs light together.
                b.Patch(kDetailSlot, lc, {1, 0, 0}, {0, 1, 0}, 0.07f, 0.05f, 4.f, {0, 0, -1}, Uv(atlas::TailLens));
                g_.tailGlow.Patch(0, lc - glm::vec3(0, 0, 0.004f), {1, 0, 0}, {0, 1, 0}, 0.066f, 0.047f, 4.f, {0, 0, -1});
            }
        }
        if (d_.roofRails) {
            float s0 = p_.roofFrontS + 0.04f, s1 = p_.roofRearS - 0.02f;
            for (float side : {-1.f, 1.f}) {
                float x0 = side * sh_.TopWidth(s0) * 0.8f, x1 = side * sh_.TopWidth(s1) * 0.8f;
                // The rail runs 6 cm above the roof line plus part of the crown. Its end feet are
                // boxes that hang from the rail's axis down to the roof.
                glm::vec3 a(x0, sh_.Top(s0) + p_.crown * 0.4f + 0.06f, sh_.Z(s0)), e(x1, sh_.Top(s1) + p_.crown * 0.4f + 0.06f, sh_.Z(s1));
                b.Cylinder(kDetailSlot, a, e, 0.018f, 8, Uv(atlas::Black));
                for (const glm::vec3& f : {a, e}) b.Box(kDetailSlot, f - glm::vec3(0, 0.03f, 0), {0.02f, 0.03f, 0.04f}, glm::quat(1, 0, 0, 0), Uv(atlas::Black));
            }
        }
        if (d_.spareWheel) {
            float r = d_.wheelRadius * (d_.style == BodyStyle::PreWar ? 0.9f : 1.f);
            // The wheel sits at mid-height of the tail, or higher if its lower edge would
            // otherwise come closer than 2 cm to the underside.
            float y = std::max(sh_.Bottom(0.99f) + r + 0.02f, Lerp(sh_.Bottom(0.99f), sh_.Top(0.99f), 0.5f));
            float z = SafeRearZ(0, y) - d_.wheelWidth * 0.5f - 0.02f;
            MeshBuilder t(kBodySlots);
            TyreProfile(t, r, d_.wheelWidth, r * 0.62f, Uv(atlas::Rubber));
            t.Patch(kChromeSlot, {d_.wheelWidth * 0.5f + 0.005f, 0, 0}, {0, 0, 1}, {0, 1, 0}, r * 0.62f, r * 0.62f, 2.f, {1, 0, 0});
            // The tyre is built about the x axis. The quarter turn about y brings its +x face,
            // with the chrome disc, to the rear, and the closed inner face towards the body.
            glm::mat4 m = glm::translate(glm::mat4(1), {0, y, z}) * glm::rotate(glm::mat4(1), kPi * 0.5f, {0, 1, 0});
            b.Append(t, m);
        }
        if (d_.siren) {
            float s = p_.cabin == CabinKind::Closed && !Tall(d_.style) ? Lerp(p_.roofFrontS, p_.roofRearS, 0.3f)
                                                                       : Lerp(p_.roofFrontS, p_.roofRearS, 0.4f);
            // On tall bodies the light bar stands at the front edge of the roof. This replaces the
            // value chosen above, which serves the lower cars and those with a bed.
            if (Tall(d_.style)) s = p_.roofFrontS + 0.02f;
            float y = sh_.Top(s) + p_.crown, z = sh_.Z(s), w = std::min(sh_.TopWidth(s) * 0.75f, 0.7f);
            g_.siren = {0, y + 0.08f, z};
            b.Box(kDetailSlot, {0, y + 0.02f, z}, {w, 0.025f, 0.12f}, glm::quat(1, 0, 0, 0), Uv(atlas::Black));
            for (float side : {-1.f, 1.f}) {
                // The two halves leave a small gap in the middle: with w = 0.7 each spans 0.014 to
                // 0.686 m. The glow boxes are 4 mm larger all round, so they enclose the lenses.
                glm::vec3 c(side * w * 0.5f, y + 0.075f, z), half(w * 0.48f, 0.035f, 0.1f);
                b.Box(kDetailSlot, c, half, glm::quat(1, 0, 0, 0), Uv(side < 0 ? atlas::SirenRed : atlas::SirenBlue));
                (side < 0 ? g_.sirenRed : g_.sirenBlue).Box(0, c, half + glm::vec3(0.004f));
            }
        }
        if (d_.burger) {
            float s = 0.58f, y = sh_.Top(s) + p_.crown, z = sh_.Z(s);
            // The layers are flattened ellipsoids whose heights overlap, so each sinks into its
            // neighbour and no gap shows between them. They all stand on the roof height at
            // station 0.58.
            b.Ellipsoid(kDetailSlot, {0, y + 0.1f, z}, {0.62f, 0.12f, 0.62f}, 16, 6, Uv(atlas::Bun));
            b.Ellipsoid(kDetailSlot, {0, y + 0.2f, z}, {0.66f, 0.07f, 0.66f}, 16, 6, Uv(atlas::Patty));
            b.Ellipsoid(kDetailSlot, {0, y + 0.26f, z}, {0.7f, 0.025f, 0.7f}, 16, 4, Uv(atlas::Lettuce));
            b.Ellipsoid(kDetailSlot, {0, y + 0.3f, z}, {0.64f, 0.32f, 0.64f}, 16, 8, Uv(atlas::Bun));
            // Serving hatch and awning on the kerb side.
            float z0 = sh_.Z(0.42f), z1 = sh_.Z(0.78f), yh = sh_.Belt(0.6f) + 0.45f;
            float x = hw() * 0.985f;
            b.Box(kDetailSlot, {x, yh, (z0 + z1) * 0.5f}, {0.01f, 0.35f, (z0 - z1) * 0.5f}, glm::quat(1, 0, 0, 0), Uv(atlas::Cockpit));
            b.Box(kDetailSlot, {x + 0.02f, yh - 0.36f, (z0 + z1) * 0.5f}, {0.08f, 0.02f, (z0 - z1) * 0.5f}, glm::quat(1, 0, 0, 0), Uv(atlas::Grey));
            // The tilt of -18 degrees about z lowers the outer edge of the awning by about 9 cm
            // and raises the edge at the wall by the same amount.
            b.Box(kAccentSlot, {x + 0.25f, yh + 0.43f, (z0 + z1) * 0.5f}, {0.28f, 0.012f, (z0 - z1) * 0.52f},
                  glm::angleAxis(glm::radians(-18.f), glm::vec3(0, 0, 1)));
        }
        if (p_.cabin == CabinKind::Open) {
            // Windscreen and its frame; seat backs above the sills.
            float s = p_.cowlS, y0 = sh_.Belt(s) + 0.01f, z0 = sh_.Z(s) - 0.02f;
            bool upright = d_.style == BodyStyle::PreWar;
            float hgt = upright ? 0.42f : 0.34f, lean = upright ? 0.06f : 0.24f, w = sh_.Width(s) * (upright ? 0.7f : 0.82f);
            // The top edge is 8% narrower than the base and lies further back by `lean`, so the
            // posts follow the slanted sides of the pane. The frame has no bar along the bottom,
            // where the pane meets the body.
            glm::vec3 a(-w, y0, z0), bb(w, y0, z0), c(w * 0.92f, y0 + hgt, z0 - lean), e(-w * 0.92f, y0 + hgt, z0 - lean);
            b.Quad(kGlassSlot, a, bb, c, e, glm::vec3(0, y0, z0 - 1.f));
            Slot frame = upright ? kChrome : Detail(atlas::Black);
            b.Cylinder(frame.slot, a, e, 0.016f, 6, frame.uv);
            b.Cylinder(frame.slot, bb, c, 0.016f, 6, frame.uv);
            b.Cylinder(frame.slot, e, c, 0.016f, 6, frame.uv);
        }
        if (d_.style == BodyStyle::PreWar) {
            // Running boards between the wings.
            float z0 = sh_.axles()[0] - sh_.archRadius(), z1 = sh_.axles()[1] + sh_.archRadius();
            for (float side : {-1.f, 1.f})
                b.Box(kDetailSlot, {side * (hw() - 0.02f), p_.clearance + 0.02f, (z0 + z1) * 0.5f}, {0.12f, 0.02f, (z0 - z1) * 0.5f},
                      glm::quat(1, 0, 0, 0), Uv(atlas::Black));
        }
        if (d_.style == BodyStyle::Monster) {
            // The chassis and shock absorbers the body sits on.
            float y = d_.wheelRadius;
            for (float side : {-1.f, 1.f}) {
                // The frame rails run at 55% of the half width, and the shock absorbers lean
                // outwards from them to 85% where they meet the raised body.
                float x = side * (hw() * 0.55f);
                b.Box(kDetailSlot, {x, y + 0.1f, 0}, {0.06f, 0.08f, d_.wheelbase * 0.55f}, glm::quat(1, 0, 0, 0), Uv(atlas::Black));
                for (float a : sh_.axles())
                    b.Cylinder(kChromeSlot, {x, y, a - 0.1f}, {side * hw() * 0.85f, p_.clearance + 0.05f, a - 0.25f}, 0.05f, 8);
            }
            for (float a : sh_.axles()) b.Cylinder(kDetailSlot, {-hw(), y, a}, {hw(), y, a}, 0.06f, 8, Uv(atlas::Black));
        }
    }

    // --- cockpit and driver -------------------------------------------------------------------
    void Cockpit() {
        auto& m = g_.interior;
        bool tall = Tall(d_.style) || d_.style == BodyStyle::Suv || d_.style == BodyStyle::OffRoader ||
                    d_.style == BodyStyle::Pickup || d_.style == BodyStyle::Monster;
        float cowlZ = sh_.Z(p_.cowlS);
        floorY_ = (d_.style == BodyStyle::Monster ? p_.clearance : p_.clearance) + 0.08f;
        seatZ_ = cowlZ - (Tall(d_.style) ? 0.75f : 0.85f);
        if (p_.cabin == CabinKind::PickupBed || p_.cabin == CabinKind::CargoBox)
            seatZ_ = std::max(seatZ_, sh_.Z(p_.cabRearS) + 0.45f);
        // The driver sits on the left, at -x, no further out than 38 cm and closer to the middle
        // in a narrow car. The passenger seat uses the mirrored value.
        seatX_ = -std::min(0.38f, hw() * 0.42f);
        hipY_ = floorY_ + (tall ? 0.36f : 0.2f);
        float sSeat = sh_.S(seatZ_);
        float roofIn = sh_.Top(sSeat) + p_.crown - 0.1f;
        if (p_.cabin == CabinKind::Open) roofIn = hipY_ + 1.2f;
        // Sit lower in a low car so the head clears the roof.
        float headTop = hipY_ + 0.84f;
        // Lowers the hip by the missing headroom, but leaves it at least 5 cm above the floor.
        // With floor 0.30, hip 0.50 and lining 1.25, the head top at 1.34 is 9 cm too high and the
        // hip goes to 0.41. Open cars were given a lining well above the head, so they stay as
        // they are.
        if (headTop > roofIn) hipY_ -= std::min(headTop - roofIn, hipY_ - floorY_ - 0.05f);
        float belt = sh_.Belt(sh_.S(cowlZ - 0.2f));
        // The half width of the cabin at the door cards, measured after the hip has its final
        // height. The floor, the dashboard and the rear bench are sized from it too.
        float inner = std::max(sh_.HalfWidthAt(sSeat, hipY_ + 0.2f), hw() * 0.8f) - 0.05f;
        auto T = [&](atlas::Texel t) { return Uv(t); };
        glm::quat id(1, 0, 0, 0);
        float cabFront = cowlZ + 0.05f;
        float cabRear = p_.cabin == CabinKind::Closed ? sh_.Z(std::min(p_.roofRearS + 0.05f, p_.deckS))
                                                      : sh_.Z(p_.cabin == CabinKind::Open ? p_.roofRearS : p_.cabRearS) + 0.03f;
        // Floor.
        m.Box(0, {0, floorY_ - 0.02f, (cabFront + cabRear) * 0.5f}, {inner, 0.02f, (cabFront - cabRear) * 0.5f}, id, T(atlas::Black));
        // The steering wheel sits where the driver's hands reach; the dashboard ends in front of it.
        g_.steeringTilt = Tall(d_.style) ? 45.f : 22.f;
        // Placed from the final hip position, and before Dashboard, which sets its face and gauges
        // from this hub. Driver later reaches for the same point.
        g_.steering = {seatX_, hipY_ + (Tall(d_.style) ? 0.32f : 0.38f), seatZ_ + (Tall(d_.style) ? 0.5f : 0.48f)};
        Dashboard(cowlZ, belt, inner);
        // Seats.
        float backTilt = glm::radians(12.f);
        std::vector<float> seatXs = {seatX_, -seatX_};
        for (float x : seatXs) {
            m.Box(0, {x, hipY_ - 0.06f, seatZ_ + 0.06f}, {0.23f, 0.06f, 0.25f}, id, T(atlas::Seat));
            m.Box(0, {x, hipY_ - 0.06f - (hipY_ - floorY_) * 0.5f, seatZ_ + 0.06f}, {0.18f, (hipY_ - floorY_) * 0.5f, 0.2f}, id, T(atlas::Black));
            m.Box(0, {x, hipY_ + 0.3f, seatZ_ - 0.2f}, {0.23f, 0.32f, 0.06f}, glm::angleAxis(-backTilt, glm::vec3(1, 0, 0)), T(atlas::Seat));
            m.Box(0, {x, hipY_ + 0.72f, seatZ_ - 0.28f}, {0.12f, 0.08f, 0.05f}, id, T(atlas::Seat));
        }
        // The rear bench is 85 cm behind the front seats, and is left out unless that leaves 20 cm
        // to the rear of the cabin. A short four-door car therefore has none.
        if (d_.fourDoors && p_.cabin == CabinKind::Closed && seatZ_ - 0.85f > cabRear + 0.2f) {
            float z = seatZ_ - 0.85f;
            m.Box(0, {0, hipY_ - 0.04f, z + 0.06f}, {inner - 0.05f, 0.07f, 0.24f}, id, T(atlas::Seat));
            m.Box(0, {0, hipY_ + 0.3f, z - 0.2f}, {inner - 0.05f, 0.32f, 0.06f}, glm::angleAxis(-backTilt, glm::vec3(1, 0, 0)), T(atlas::Seat));
        }
        // Door cards.
        for (float side : {-1.f, 1.f})
            m.Box(0, {side * inner, (floorY_ + belt) * 0.5f, (cabFront + cabRear) * 0.5f}, {0.02f, (belt - floorY_) * 0.5f, (cabFront - cabRear) * 0.5f},
                  id, T(atlas::DarkPlastic));
        // The frame around the glass: pillars and the roof lining, seen from the driver's seat.
        if (p_.cabin != CabinKind::Open) {
            float sf = p_.roofFrontS, sr = p_.roofRearS;
            float topF = sh_.Top(sf) - 0.02f, topR = sh_.Top(sr) - 0.02f;
            for (float side : {-1.f, 1.f}) {
                glm::vec3 a0(side * (sh_.HalfWidthAt(p_.cowlS, sh_.Belt(p_.cowlS)) - 0.05f), sh_.Belt(p_.cowlS), cowlZ);
                glm::vec3 a1(side * (sh_.TopWidth(sf) - 0.04f), topF, sh_.Z(sf));
                m.Cylinder(0, a0, a1, 0.03f, 10, T(atlas::Trim));
                glm::vec3 c1(side * (sh_.TopWidth(sr) - 0.04f), topR, sh_.Z(sr));
                // The foot of the rear pillar: just behind the side window on a closed body but
                // not past the start of the boot, and at the back wall on a cab.
                float se = p_.cabin == CabinKind::Closed ? std::min(p_.deckS, p_.sideWindowRearS + 0.05f) : p_.cabRearS;
                glm::vec3 c0(side * (sh_.Width(se) * 0.9f - 0.05f), sh_.Belt(se), sh_.Z(se));
                m.Cylinder(0, c0, c1, 0.05f, 8, T(atlas::Trim));
                if (p_.bPillarS > 0.f) {
                    float sb = p_.bPillarS;
                    m.Cylinder(0, {side * (sh_.Width(sb) * 0.92f - 0.05f), sh_.Belt(sb), sh_.Z(sb)},
                               {side * (sh_.TopWidth(sb) - 0.04f), sh_.Top(sb) - 0.02f, sh_.Z(sb)}, 0.04f, 8, T(atlas::Trim));
                }
                m.Cylinder(0, a1, c1, 0.03f, 8, T(atlas::Grey));
            }
            m.Box(0, {0, (topF + topR) * 0.5f + p_.crown * 0.5f, (sh_.Z(sf) + sh_.Z(sr)) * 0.5f},
                  {sh_.TopWidth((sf + sr) * 0.5f) - 0.05f, 0.015f, (sh_.Z(sf) - sh_.Z(sr)) * 0.5f}, id, T(atlas::Grey));
        }
        SteeringWheelMesh(g_.steeringWheel);
        NeedleMesh(g_.needle);
        // The eye is 2 cm under and 4 cm ahead of the centre of the head that Driver builds, so a
        // change to the hip height moves both.
        g_.eye = {seatX_, hipY_ + 0.7f, seatZ_ - 0.04f};
    }

    // The dashboard: a moulded top that rolls over towards the driver into a face, the hooded
    // instrument cluster in front of the driver with two ringed, lit gauges, and the centre stack
    // with its screen and vents. The face stands in front of the steering wheel, whose column
    // reaches into it.
    void Dashboard(float cowlZ, float belt, float inner) {
        auto& m = g_.interior;
        auto T = [&](atlas::Texel t) { return Uv(t); };
        // The face is 16 cm beyond the steering hub, but at least 14 cm behind the cowl. The depth
        // below is therefore never less than 16 cm, and the profile keeps its shape when the seat
        // is close to the windscreen.
        const float faceZ = std::min(g_.steering.z + 0.16f, cowlZ - 0.14f);   // the face the driver sees
        const float depth = cowlZ + 0.02f - faceZ;
        // Profile from under the windscreen over the top, round the nose and down the face: (z, y).
        const std::vector<glm::vec2> profile = {
            {cowlZ + 0.02f, belt - 0.03f},          {cowlZ - depth * 0.25f, belt + 0.012f},
            {cowlZ - depth * 0.7f, belt + 0.03f},   {faceZ + 0.045f, belt + 0.018f},
            {faceZ + 0.008f, belt - 0.02f},          {faceZ, belt - 0.08f},
            {faceZ + 0.03f, belt - 0.2f},            {faceZ + 0.09f, belt - 0.3f},
        };
        const int rows = int(profile.size()), cols = 9;
        // A point inside the moulding. The normals of both grids face away from it at their own x,
        // which makes the top look up and the face look at the driver.
        const glm::vec3 core(0.f, belt - 0.12f, faceZ + depth * 0.5f);
        // The top and nose in the dark plastic, the face below in the lighter trim: two grids, so
        // no triangle blends palette entries (the colours between them would show as stripes).
        auto band = [&](int from, int to, atlas::Texel colour) {
            std::vector<glm::vec3> pts;
            for (int r = from; r <= to; ++r)
                for (int c = 0; c < cols; ++c)
                    pts.push_back({-inner + 2.f * inner * float(c) / float(cols - 1), profile[size_t(r)].y, profile[size_t(r)].x});
            m.Grid(0, pts, to - from + 1, cols, [&](const glm::vec3& p) { return glm::vec3(p.x, core.y, core.z); }, nullptr,
                   T(colour));
        };
        // Both bands include profile point 5, each with vertices of its own. The pieces meet
        // without a gap and the colour changes sharply along that line.
        band(0, 5, atlas::DarkPlastic);
        band(5, rows - 1, atlas::Trim);
        for (float side : {-1.f, 1.f}) {   // closed ends against the doors
            const uint32_t hub = m.Vertex(0, {side * inner, core.y, core.z}, {side, 0, 0}, T(atlas::Trim));
            for (int r = 0; r + 1 < rows; ++r) {
                const uint32_t a = m.Vertex(0, {side * inner, profile[size_t(r)].y, profile[size_t(r)].x}, {side, 0, 0}, T(atlas::Trim));
                const uint32_t b = m.Vertex(0, {side * inner, profile[size_t(r + 1)].y, profile[size_t(r + 1)].x}, {side, 0, 0}, T(atlas::Trim));
                m.Triangle(0, hub, a, b);
            }
        }

        // The instrument cluster: gauges a little proud of the face under a curved hood.
        const float gaugeY = std::min(g_.steering.y + 0.17f, belt - 0.02f);
        const float gaugeZ = faceZ - 0.004f;
        // With centres 7.5 cm either side of the driver's middle and rings reaching 6.7 cm, the
        // dials stay 1.6 cm apart. Smaller z is nearer to the driver, so the faces lie 2 mm in
        // front of the black plate.
        g_.speedometer = {seatX_ - 0.075f, gaugeY, gaugeZ};
        g_.tachometer = {seatX_ + 0.075f, gaugeY, gaugeZ};
        m.Patch(0, {seatX_, gaugeY, faceZ - 0.002f}, {1, 0, 0}, {0, 1, 0}, 0.16f, 0.085f, 5.f, {0, 0, -1}, T(atlas::Black), 24);
        {
            // The hood: half a tube along the car over the cluster, with a lip towards the driver.
            std::vector<glm::vec3> hood;
            const int arc = 9;
            for (int i = 0; i < arc; ++i) {
                // Nine points from 12 to 168 degrees, 19.5 degrees apart, form an arch that stays
                // open below. The row nearest the driver is 4% smaller than the others, which
                // draws the lip in.
                const float a = glm::radians(12.f + 156.f * float(i) / float(arc - 1));
                const glm::vec3 dir(std::cos(a) * 0.165f, std::sin(a) * 0.1f, 0.f);
                for (float z : {gaugeZ - 0.075f, gaugeZ - 0.02f, gaugeZ + 0.1f})
                    hood.push_back(glm::vec3(seatX_, gaugeY - 0.01f, z) + dir * (z < gaugeZ - 0.05f ? 1.f : 1.04f));
            }
            m.Grid(0, hood, arc, 3, [&](const glm::vec3& p) { return glm::vec3(seatX_, gaugeY - 0.03f, p.z); }, nullptr,
                   T(atlas::DarkPlastic));
        }
        for (const glm::vec3& c : {g_.speedometer, g_.tachometer}) {
            GaugeFace(c, 0.058f, c.x < seatX_ ? 0.f : 0.5f);
            // A bright ring round each dial.
            MeshBuilder ring(2);
            std::vector<glm::vec2> prof;
            for (int i = 0; i <= 6; ++i) {
                const float a = glm::pi<float>() * float(i) / 6.f;
                // The profile is a half circle given as (distance along the axis, radius): it
                // starts at radius 0.057, bulges 6 mm out at 0.062 and ends at 0.067, a bead just
                // round the edge of the dial.
                prof.push_back({-std::sin(a) * 0.006f, 0.062f - std::cos(a) * 0.005f});
            }
            ring.Lathe(0, {0, 0, 0}, prof, 24, T(atlas::Grey));
            // The turn takes the lathe's axis from x to z, so the bulge on the -x side faces the
            // driver.
            m.Append(ring, glm::translate(glm::mat4(1), c) * glm::rotate(glm::mat4(1), -glm::half_pi<float>(), glm::vec3(0, 1, 0)));
        }

        // The centre stack: a screen and a pair of vents on the face, the console below.
        m.Patch(0, {0.f, belt - 0.085f, faceZ - 0.003f}, {1, 0, 0}, {0, 1, 0}, 0.085f, 0.05f, 6.f, {0, 0, -1}, T(atlas::Cockpit), 20);
        // The surround is 1 cm larger than the screen but 1 mm further from the driver, so it
        // shows as a frame round it.
        m.Patch(0, {0.f, belt - 0.085f, faceZ - 0.002f}, {1, 0, 0}, {0, 1, 0}, 0.095f, 0.06f, 6.f, {0, 0, -1}, T(atlas::Grey), 20);
        // One pair of vents flanks the screen, the other is placed 10 cm in from the doors, so it
        // moves with the cabin's width.
        for (float x : {-0.13f, 0.13f, -inner + 0.1f, inner - 0.1f}) {
            m.Patch(0, {x, belt - 0.04f, faceZ - 0.002f}, {1, 0, 0}, {0, 1, 0}, 0.04f, 0.018f, 4.f, {0, 0, -1}, T(atlas::Black), 16);
            for (float dy : {-0.008f, 0.f, 0.008f})
                m.Box(0, {x, belt - 0.04f + dy, faceZ - 0.004f}, {0.036f, 0.0015f, 0.004f}, glm::quat(1, 0, 0, 0), T(atlas::Grey));
        }
        const float consoleTop = belt - 0.3f;
        m.Box(0, {0, (floorY_ + consoleTop) * 0.5f, faceZ + 0.06f}, {0.12f, (consoleTop - floorY_) * 0.5f, 0.1f},
              glm::quat(1, 0, 0, 0), T(atlas::Trim));
    }

    // A gauge's lit face: a disc in the cluster facing the driver, textured from one half of the
    // gauge atlas (u0 0 the speedometer, 0.5 the tachometer).
    void GaugeFace(const glm::vec3& c, float r, float u0) {
        auto& m = g_.interior;
        const int seg = 28;
        const uint32_t hub = m.Vertex(1, c, {0, 0, -1}, {u0 + 0.25f, 0.5f});
        for (int i = 0; i <= seg; ++i) {
            const float a = glm::two_pi<float>() * float(i) / float(seg);
            const float x = std::cos(a), y = std::sin(a);
            // Maps the disc onto its half of the atlas: u spans u0 to u0 + 0.5 from left to right
            // and v runs from 0 at the top to 1 at the bottom. The right edge of the speedometer
            // is thus at u = 0.5, and its hub at (0.25, 0.5).
            const uint32_t k = m.Vertex(1, c + glm::vec3(x * r, y * r, 0.f), {0, 0, -1}, {u0 + 0.25f + x * 0.25f, 0.5f - y * 0.5f});
            // Uses k - 1 as the previous rim vertex, so nothing else may add vertices to this mesh
            // inside the loop. The first pass makes the starting vertex, and the last repeats its
            // angle to close the disc.
            if (i > 0) m.Triangle(1, hub, k - 1, k);
        }
    }

    void SteeringWheelMesh(MeshBuilder& m) {
        // Built about its own hub: the rim lies in the local x-y plane, the column along local z.
        MeshBuilder ring(1);
        float r = Tall(d_.style) ? 0.22f : 0.18f;
        std::vector<glm::vec2> prof;
        for (int i = 0; i <= 8; ++i) {
            // Nine points round a full circle, the last equal to the first, make the rim a closed
            // tube of 16 mm radius.
            float a = 2.f * kPi * float(i) / 8.f;
            prof.push_back({std::cos(a) * 0.016f, r + std::sin(a) * 0.016f});
        }
        ring.Lathe(0, {0, 0, 0}, prof, 20, Uv(atlas::Black));
        m.Append(ring, glm::rotate(glm::mat4(1), kPi * 0.5f, {0, 1, 0}));
        m.Cylinder(0, {0, 0, -0.01f}, {0, 0, 0.03f}, 0.05f, 12, Uv(atlas::DarkPlastic));
        // Spokes to the right, left and bottom, which leave the upper half open for the view of
        // the gauges. The column then runs 30 cm along +z, away from the driver and into the
        // dashboard.
        for (float a : {0.f, kPi, kPi * 1.5f}) {
            glm::vec3 e(std::cos(a) * r, std::sin(a) * r, 0);
            m.Cylinder(0, {0, 0, 0}, e, 0.012f, 6, Uv(atlas::Black));
        }
        m.Cylinder(0, {0, 0, 0.03f}, {0, 0, 0.3f}, 0.025f, 8, Uv(atlas::Black));
    }

    void NeedleMesh(MeshBuilder& m) {
        // Points at rest to about eight o'clock; the gauges turn it clockwise (negative about z).
        float a = glm::radians(200.f);
        glm::vec3 dir(std::cos(a), std::sin(a), 0);
        // The needle is modelled about its pivot at the origin, so turning the mesh about z swings
        // it. With its middle 25 mm out and a half length of 28 mm it runs from 3 mm behind the
        // pivot to 53 mm, inside the dial's 58 mm.
        glm::vec3 c = dir * 0.025f;
        m.Box(0, c + glm::vec3(0, 0, -0.004f), {0.028f, 0.003f, 0.001f}, glm::angleAxis(a, glm::vec3(0, 0, 1)), Uv(atlas::TailLens));
        m.Patch(0, {0, 0, -0.005f}, {1, 0, 0}, {0, 1, 0}, 0.007f, 0.007f, 2.f, {0, 0, -1}, Uv(atlas::Black), 8);
    }

    void Driver() {
        Driver(g_.driver, 12, 8);
        // Far off, the same figure with fewer segments round (the rings kept): it strays by the
        // largest chord height, r (1 - cos(pi / n)), of its round parts, the torso's.
        Driver(g_.driverFewer, 8, 6);
        const auto chord = [](float r, int n) { return r * (1.f - std::cos(glm::pi<float>() / float(n))); };
        // The segment counts must match the call above. The torso gives 0.18 x (1 - cos 22.5
        // degrees), about 13.7 mm, against some 7 mm for the head and 9 mm for the thigh, so the
        // torso sets the error.
        g_.driverFewerError = std::max({chord(0.18f, 8), chord(0.095f, 8), chord(0.07f, 6)});
    }

    // The seated driver; `round` segments about the torso and head, `limbs` about the arms,
    // legs and neck.
    void Driver(MeshBuilder& m, int round, int limbs) {
        auto T = [&](atlas::Texel t) { return Uv(t); };
        float x = seatX_, hip = hipY_, z = seatZ_;
        m.Ellipsoid(0, {x, hip + 0.3f, z - 0.1f}, {0.18f, 0.27f, 0.12f}, round, 8, T(atlas::Shirt));
        m.Cylinder(0, {x, hip + 0.55f, z - 0.1f}, {x, hip + 0.64f, z - 0.09f}, 0.045f, limbs, T(atlas::Skin));
        glm::vec3 head(x, hip + 0.72f, z - 0.08f);
        m.Ellipsoid(0, head, {0.085f, 0.11f, 0.095f}, round, 8, T(atlas::Skin));
        m.Ellipsoid(0, head + glm::vec3(0, 0.035f, -0.018f), {0.09f, 0.085f, 0.095f}, round, 6, T(atlas::Hair));
        glm::vec3 hub = g_.steering;
        // The hands are 2 cm inside the rim's radius. The tilt is used only for their small rise
        // above the hub.
        float tilt = glm::radians(g_.steeringTilt), r = Tall(d_.style) ? 0.2f : 0.16f;
        for (float side : {-1.f, 1.f}) {
            glm::vec3 shoulder(x + side * 0.19f, hip + 0.48f, z - 0.1f);
            glm::vec3 hand = hub + glm::vec3(side * r, 0.03f * std::cos(tilt), -0.03f);
            // Each elbow is the midpoint between shoulder and hand, dropped 12 cm and moved 5 cm
            // outwards. The arm therefore bends naturally wherever the steering hub is, without a
            // solved joint angle.
            glm::vec3 elbow = (shoulder + hand) * 0.5f + glm::vec3(side * 0.05f, -0.12f, 0);
            m.Cylinder(0, shoulder, elbow, 0.045f, limbs, T(atlas::Shirt));
            m.Cylinder(0, elbow, hand, 0.035f, limbs, T(atlas::Skin));
            glm::vec3 hipJ(x + side * 0.1f, hip + 0.02f, z), knee(x + side * 0.11f, hip + 0.07f, z + 0.42f);
            glm::vec3 foot(x + side * 0.11f, floorY_ + 0.06f, z + 0.56f);
            m.Cylinder(0, hipJ, knee, 0.07f, limbs, T(atlas::Trousers));
            m.Cylinder(0, knee, foot, 0.055f, limbs, T(atlas::Trousers));
            m.Box(0, foot + glm::vec3(0, -0.02f, 0.05f), {0.045f, 0.03f, 0.1f}, glm::quat(1, 0, 0, 0), T(atlas::Black));
        }
    }

    void Ground() {
        // Both patches lie flat just over the ground at y = 0. The neon is 8 mm higher than the
        // shadow so the two do not share a plane, and it is larger, so that its edge shows round
        // the car.
        float hl = sh_.design().length * 0.5f, zc = (sh_.zFront() + sh_.zRear()) * 0.5f;
        g_.shadow.Patch(0, {0, 0.012f, zc}, {1, 0, 0}, {0, 0, 1}, hw() * 1.02f, hl * 0.98f, 4.f, {0, 1, 0}, {0, 0}, 28);
        g_.neon.Patch(0, {0, 0.02f, zc}, {1, 0, 0}, {0, 0, 1}, hw() + 0.28f, hl + 0.2f, 3.f, {0, 1, 0}, {0, 0}, 28);
    }

    void Points() {
        // The distance from the centre line to the middle of a tyre. A half width of 0.9 m, an
        // inset of 0.03 m and a tyre 0.22 m wide give 0.76 m, so the outer sidewall lies 3 cm
        // inside the body side.
        float track = hw() - d_.wheelInset - d_.wheelWidth * 0.5f;
        const auto& ax = sh_.axles();
        // Wheels are listed in pairs, left before right, front axle first. Further axles are added
        // behind these four, so the first four indices keep their meaning on a lorry. The axle
        // list must hold at least two entries.
        g_.wheels = {{-track, d_.wheelRadius, ax[0]}, {track, d_.wheelRadius, ax[0]},
                     {-track, d_.wheelRadius, ax[1]}, {track, d_.wheelRadius, ax[1]}};
        for (size_t i = 2; i < ax.size(); ++i) {
            g_.wheels.push_back({-track, d_.wheelRadius, ax[i]});
            g_.wheels.push_back({track, d_.wheelRadius, ax[i]});
        }
        float cs = p_.cowlS;
        g_.bonnetCamera = {0.f, sh_.Top(cs) + p_.crown + 0.1f, sh_.Z(cs) + 0.35f};
        g_.lookAt = {0.f, sh_.height() * 0.6f, 0.f};
        g_.seat = {seatX_, hipY_, seatZ_};
        // A point on the ground 60 cm outside the left body side and level with the seat, so it
        // follows the driver's place along the car.
        g_.driverDoor = {-(hw() + 0.6f), 0.f, seatZ_};
        // A deck that begins past station 0.93 leaves no boot to carry a spoiler, so the anchor
        // goes to the roof's rear edge, as it does on a cargo box. A pickup is tested first and
        // has it on the tailgate.
        bool rearEdge = p_.deckS > 0.93f || p_.cabin == CabinKind::CargoBox;
        if (p_.cabin == CabinKind::PickupBed)
            g_.spoilerAnchor = {0.f, RailHeight() + 0.03f, sh_.zRear() + 0.05f};
        else if (rearEdge)
            g_.spoilerAnchor = {0.f, sh_.Top(p_.roofRearS) + p_.crown, sh_.Z(p_.roofRearS) + 0.02f};
        else
            g_.spoilerAnchor = {0.f, sh_.Top(p_.tailS - 0.01f) + p_.crown * 0.8f, sh_.Z(p_.tailS) + 0.06f};
    }

public:
    // A tyre about the x axis: sidewalls from the rim out, the tread rounded at its shoulders.
    static void TyreProfile(MeshBuilder& m, float r, float w, float rimR, glm::vec2 uv, float innerSide = -1.f,
                            int segments = 20) {
        // The shoulder is 18% of the width but at most 3.5 cm: a 15 cm tyre gets 2.7 cm, one of 20
        // cm or more gets the limit. The profile runs as (x, radius) from one rim edge over the
        // tread to the other and leaves the bore open.
        float hw = w * 0.5f, sh = std::min(0.035f, w * 0.18f);
        std::vector<glm::vec2> prof = {{-hw, rimR},        {-hw, r - sh * 1.6f}, {-hw + sh * 0.35f, r - sh * 0.45f},
                                       {-hw + sh, r},      {hw - sh, r},          {hw - sh * 0.35f, r - sh * 0.45f},
                                       {hw, r - sh * 1.6f}, {hw, rimR}};
        m.Lathe(kDetailSlot, {0, 0, 0}, prof, segments, uv);
        // innerSide picks the side to close with a disc, 1 cm in from the sidewall: -1 or 1 for
        // that side of x, 0 for none.
        if (innerSide != 0.f)
            m.Patch(kDetailSlot, {innerSide * (hw - 0.01f), 0, 0}, {0, 0, 1}, {0, 1, 0}, rimR, rimR, 2.f, {innerSide, 0, 0}, uv, 16);
    }
};

}  // namespace

// Gives callers outside the builder the same tyre as the spare wheel's. The faces go into the
// detail slot, so the mesh passed in must have been made with the body's slots.
void BuildTyre(carmesh::MeshBuilder& m, float radius, float width, float rimRadius, float innerSide, int segments) {
    Builder::TyreProfile(m, radius, width, rimRadius, Uv(atlas::Rubber), innerSide, segments);
}

// The builder is a temporary that writes straight into g and is gone before g is returned, so none
// of its references outlive the design.
CarGeometry BuildCarGeometry(const CarDesign& d) {
    CarGeometry g;
    Builder(d, g).Build();
    return g;
}

}  // namespace world
