#pragma once
// The body surface of a car design: cross-sections lofted along the car from its side profile,
// plan-view rounding and wheel arches, and queries for points on that surface (where a lamp,
// a seam or a decal sits). Car-local metres: x right, y up, z forward, origin on the ground under
// the middle of the wheelbase.
#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "world/cars/car_design.hpp"
#include "world/cars/car_mesh_builder.hpp"

namespace world {

class CarShape {
public:
    // Points of a half cross-section, from the bottom centre up the side and over the top:
    // 0..5 the lower body up to the shoulder, 6..10 the glasshouse (or bonnet and boot crown).
    static constexpr int kPoints = 11;
    static constexpr int kShoulder = 5, kUpperStart = 6, kGlassTop = 7, kRoofEdge = 8;

    explicit CarShape(const CarDesign& d);

    const CarDesign& design() const { return d_; }
    float Z(float s) const { return zFront_ - s * length_; }
    float S(float z) const { return (zFront_ - z) / length_; }
    float zFront() const { return zFront_; }
    float zRear() const { return zFront_ - length_; }
    float halfWidth() const { return halfWidth_; }
    float height() const { return height_; }
    float base() const { return base_; }   // the body's lift above a normal car's

    float Bottom(float s) const;
    float Top(float s) const;     // height of the top edge (roof edge, bonnet or boot line)
    float Belt(float s) const;    // the shoulder: top of the lower body
    float Width(float s) const;   // body half width
    float TopWidth(float s) const;
    std::array<glm::vec2, kPoints> Section(float s) const;
    // Half width of the body at height y in station s; negative where y misses the section.
    float HalfWidthAt(float s, float y) const;
    // Front-most and rear-most surface z at (x, y); NaN where no station reaches it.
    float FrontZ(float x, float y) const;
    float RearZ(float x, float y) const;

    // Axles: z of each axle, front first (three for six-wheelers).
    const std::vector<float>& axles() const { return axles_; }
    float archRadius() const { return archRadius_; }

    // The stations the loft is built at, nose to tail.
    std::vector<float> Stations() const;

private:
    CarDesign d_;
    float length_, halfWidth_, height_, base_, zFront_;
    float EndZ(float x, float y, float from, float step) const;
    float Wing(float s) const;
    std::vector<float> axles_;
    float archRadius_;
    carmesh::MonotoneCurve top_;
};

}  // namespace world
