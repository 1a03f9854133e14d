/*
 * Turns a car design into a body surface. The constructor fixes the measures and one side-profile
 * curve; the queries then evaluate them at a station s, 0 at the nose and 1 at the tail. Top, Belt
 * and Bottom build on one another and on the wheel arches, and Section joins them with the widths
 * into half an outline. HalfWidthAt searches that outline at one height, and EndZ repeats this
 * station by station for FrontZ and RearZ.
 */
#include "world/cars/car_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace world {

namespace {

// Eases from 0 at e0 to 1 at e1 with level ends: a quarter of the way gives 0.0625 * 2.5, about
// 0.16. The edges must differ, as their distance is the divisor.
float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Order matters: Wing, called below for the pickup and cargo decks, reads the axles, arch radius,
// front z and length, so these are set before the profile points.
CarShape::CarShape(const CarDesign& d) : d_(d) {
    length_ = d.length;
    halfWidth_ = d.width * 0.5f;
    height_ = d.height;
    base_ = d.lift;
    float overhangs = std::max(d.length - d.wheelbase, 0.2f);
    zFront_ = d.wheelbase * 0.5f + overhangs * d.frontOverhangShare;
    axles_ = {d.wheelbase * 0.5f, -d.wheelbase * 0.5f};
    if (d.sixWheels) axles_.push_back(-d.wheelbase * 0.5f + d.wheelRadius * 2.f + 0.25f);
    archRadius_ = d.wheelRadius * 1.08f + 0.03f;

    const BodyProfile& p = d.profile;
    float h = height_, c = p.crown;
    std::vector<glm::vec2> pts = {{0.f, p.noseY * h}, {p.noseS, p.bonnetY * h}};
    switch (p.cabin) {
    case CabinKind::Closed:
        // Section adds the crown on the centreline, so the roof points give it up here to peak at
        // roofY. The cowl and deck gain it instead, because Belt stays a crown below the top.
        pts.insert(pts.end(), {{p.cowlS, p.cowlY * h + c},
                               {p.roofFrontS, p.roofY * h - c},
                               {p.roofRearS, p.roofY * h - c},
                               {p.deckS, p.deckY * h + c},
                               {p.tailS, std::max(p.tailY, p.deckY - 0.02f) * h},
                               {1.f, p.tailY * h}});
        break;
    case CabinKind::Open:
        pts.insert(pts.end(), {{p.cowlS, p.cowlY * h + c},
                               {p.deckS, p.deckY * h + c},
                               {p.tailS, std::max(p.tailY, p.deckY - 0.02f) * h},
                               {1.f, p.tailY * h}});
        break;
    case CabinKind::PickupBed:
    case CabinKind::CargoBox: {
        // The deck behind the cab lies level, high enough to clear the tyres under it all along:
        // lifted only over each wheel, it would bulge into a hump over the rear arches.
        float deck = p.bedFloorY * h;
        // Wing measures from the ground, and the lift is added to all points further down, so it
        // is taken off here.
        for (float s = p.cabRearS + 0.004f; s <= 1.f; s += 0.005f) deck = std::max(deck, Wing(s) + c - base_);
        pts.insert(pts.end(), {{p.cowlS, p.cowlY * h + c},
                               {p.roofFrontS, p.roofY * h - c},
                               {p.roofRearS, p.roofY * h - c},
                               {p.cabRearS, std::max(p.deckY * h + c, deck)},
                               {p.cabRearS + 0.004f, deck},
                               {1.f, deck}});
        break;
    }
    }
    for (auto& q : pts) q.y += base_;
    top_ = carmesh::MonotoneCurve(pts);
}

float CarShape::Top(float s) const {
    // Staying a crown above Wing leaves room for Belt, which lies at least a crown below the top,
    // to clear the tyres too.
    return std::max(top_(std::clamp(s, 0.f, 1.f)), Wing(s) + d_.profile.crown);
}

float CarShape::Belt(float s) const {
    const BodyProfile& p = d_.profile;
    float h = height_;
    float endS = (p.cabin == CabinKind::PickupBed || p.cabin == CabinKind::CargoBox) ? p.cabRearS : p.deckS;
    float t = (s - p.cowlS) / std::max(endS - p.cowlS, 0.01f);
    float line = base_ + p.cowlY * h + t * ((p.deckY - p.cowlY) * h + p.beltRise * h);
    float top = Top(s);
    return std::min(std::max(std::min(top - p.crown, line), Wing(s) - 0.02f), top - p.crown);
}

float CarShape::Wing(float s) const {
    // Over each tyre the body rises to clear it, easing back over an arch either side.
    float z = Z(s), wing = 0.f;
    for (float a : axles_) {
        float dz = std::abs(z - a) / archRadius_;
        if (dz >= 2.f) continue;
        float k = 0.5f + 0.5f * std::cos(dz / 2.f * 3.14159265f);
        wing = std::max(wing, (d_.wheelRadius + archRadius_ + 0.04f) * k);
    }
    return wing;
}

float CarShape::Bottom(float s) const {
    const BodyProfile& p = d_.profile;
    float b = base_ + p.clearance + p.bumperLift * (1.f - Smooth(0.f, 0.08f, s)) +
              p.bumperLift * 0.8f * Smooth(0.92f, 1.f, s);
    float z = Z(s);
    for (float a : axles_) {
        float dz = z - a;
        // At the arch's edge the root is 0 and the opening starts at axle height, a sudden step
        // that Stations brackets closely.
        if (std::abs(dz) < archRadius_)
            b = std::max(b, d_.wheelRadius + std::sqrt(archRadius_ * archRadius_ - dz * dz) * 0.98f);
    }
    // Leaves the lower body at least 0.06 m deep, over the arches too.
    return std::min(b, Belt(s) - 0.06f);
}

float CarShape::Width(float s) const {
    const BodyProfile& p = d_.profile;
    float w = halfWidth_;
    // The taper grows with the square of the distance: at s = 0.1 a quarter of noseTaper is off,
    // at the nose all of it.
    if (s < 0.2f) w *= 1.f - p.noseTaper * std::pow(1.f - s / 0.2f, 2.f);
    if (s > 0.85f) w *= 1.f - p.tailTaper * std::pow((s - 0.85f) / 0.15f, 2.f);
    return w;
}

float CarShape::TopWidth(float s) const {
    const BodyProfile& p = d_.profile;
    float edge = 0.90f, roof = p.roofWidth;
    float k = edge;
    if (p.cabin != CabinKind::Open) {
        float endS = (p.cabin == CabinKind::Closed) ? p.deckS : p.cabRearS;
        if (s > p.cowlS && s < endS) {
            float up = Smooth(p.cowlS, p.roofFrontS, s);
            float down = 1.f - Smooth(p.roofRearS, endS, s);
            k = edge + (roof - edge) * std::min(up, down);
        }
    }
    return Width(s) * k;
}

std::array<glm::vec2, CarShape::kPoints> CarShape::Section(float s) const {
    float bot = Bottom(s), belt = Belt(s), top = Top(s), w = Width(s), wt = TopWidth(s);
    float k = d_.profile.sideRound, h = belt - bot, g = top - belt, c = d_.profile.crown;
    float xs = w * (1.f - 0.06f * k - 0.01f);
    std::array<glm::vec2, kPoints> p;
    p[0] = {0.f, bot};
    p[1] = {w * (0.80f + 0.15f * (1.f - k)), bot};
    p[2] = {w * (1.f - 0.05f * k), bot + h * 0.18f};
    p[3] = {w, bot + h * 0.55f};
    p[4] = {w * (1.f - 0.02f * k), bot + h * 0.85f};
    p[5] = {xs, belt};
    // The shoulder is stored twice, once to end the lower body and once to start the upper part.
    p[6] = p[5];
    p[7] = {xs + (wt - xs) * 0.85f, belt + g * 0.86f};
    p[8] = {wt, top};
    p[9] = {wt * 0.55f, top + c * 0.75f};
    p[10] = {0.f, top + c};
    return p;
}

float CarShape::HalfWidthAt(float s, float y) const {
    auto p = Section(s);
    // Negative rather than 0, since 0 is a real half width at the top of the crown.
    if (y < p[0].y - 1e-4f || y > p[kPoints - 1].y + 1e-4f) return -1.f;
    for (int i = 1; i < kPoints; ++i) {
        const auto &a = p[size_t(i - 1)], &b = p[size_t(i)];
        if (y >= std::min(a.y, b.y) - 1e-5f && y <= std::max(a.y, b.y) + 1e-5f) {
            if (i == 1) continue;   // the flat underside
            float t = std::abs(b.y - a.y) < 1e-6f ? 1.f : (y - a.y) / (b.y - a.y);
            return a.x + (b.x - a.x) * std::clamp(t, 0.f, 1.f);
        }
    }
    return p[1].x;
}

float CarShape::FrontZ(float x, float y) const { return EndZ(x, y, 0.f, 0.002f); }
float CarShape::RearZ(float x, float y) const { return EndZ(x, y, 1.f, -0.002f); }

// Walks from one end towards the middle until the section reaches (x, y).
float CarShape::EndZ(float x, float y, float from, float step) const {
    float ax = std::abs(x), prevS = from, prevW = -1.f;
    // 250 steps of 0.002 cover half the length, so the search from either end stops at the middle.
    for (int i = 0; i <= 250; ++i) {
        float s = from + step * float(i);
        float w = HalfWidthAt(s, y);
        if (w >= ax) {
            // A miss (-1) is no width to interpolate from, so the first station that reaches x is
            // taken as it is.
            if (prevW < 0.f || i == 0) return Z(s);
            float t = (ax - prevW) / std::max(w - prevW, 1e-6f);
            return Z(prevS + (s - prevS) * std::clamp(t, 0.f, 1.f));
        }
        prevS = s, prevW = w;
    }
    return std::numeric_limits<float>::quiet_NaN();
}

std::vector<float> CarShape::Stations() const {
    const BodyProfile& p = d_.profile;
    std::vector<float> s;
    int n = std::max(20, int(length_ / 0.14f));
    for (int i = 0; i <= n; ++i) s.push_back(float(i) / float(n));
    // Where materials change, so glass and pillars get clean edges.
    for (float k : {p.noseS, p.cowlS, p.roofFrontS, p.roofRearS, p.deckS, p.tailS, p.sideWindowRearS, p.cabRearS,
                    p.cabRearS + 0.004f, 0.01f, 0.99f, 0.995f})
        s.push_back(k);
    if (p.bPillarS > 0.f) s.insert(s.end(), {p.bPillarS - 0.012f, p.bPillarS + 0.012f});
    // Wheel arches: sharp edges and enough stations to round them.
    for (float a : axles_) {
        // Stations sit close on both sides of the step in Bottom. For a 0.408 m arch on a 4.5 m
        // car such a pair is 0.00036 apart in s; it must stay above the 1e-4 merge distance below,
        // or the edge becomes a slope.
        for (float e : {-1.002f, -0.998f, 0.998f, 1.002f}) s.push_back(S(a + archRadius_ * e));
        for (int i = 1; i < 10; ++i) s.push_back(S(a + archRadius_ * std::cos(3.14159265f * float(i) / 10.f)));
    }
    std::sort(s.begin(), s.end());
    std::vector<float> out;
    for (float v : s) {
        if (v < 0.f || v > 1.f) continue;
        if (out.empty() || v - out.back() > 1e-4f) out.push_back(v);
    }
    return out;
}

}  // namespace world
