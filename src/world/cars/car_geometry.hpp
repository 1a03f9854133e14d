#pragma once
// Everything of a car model that is geometry: the merged body, the glow meshes of its light
// objects, the cockpit and the driver, with the points the model's objects are placed at.
#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "world/cars/car_design.hpp"
#include "world/cars/car_mesh_builder.hpp"

namespace world {

// Material slots of the body mesh, in the order of the body renderer's material list.
enum BodySlot { kPaintSlot = 0, kDecalSlot, kGlassSlot, kDetailSlot, kChromeSlot, kAccentSlot, kBodySlots };

// The detail material samples a one-row palette texture: every small part (lenses, plastics,
// plates, seats, the driver) picks its colour by texture coordinate, so they all draw as one.
namespace atlas {
enum Texel {
    Black = 0, DarkPlastic, HeadLens, TailLens, Amber, Plate, Cockpit, Rubber,
    Skin, Shirt, Hair, Trousers, Seat, Grey, SirenRed, SirenBlue,
    Bun, Patty, Lettuce, Dial, Trim, kCount
};
glm::vec2 Uv(Texel t);
}  // namespace atlas

struct CarGeometry {
    carmesh::MeshBuilder body{kBodySlots};
    // Light objects' glow, each one mesh in car-local coordinates.
    carmesh::MeshBuilder headGlow{1}, tailGlow{1}, reverseGlow{1}, blinkerLeft{1}, blinkerRight{1};
    carmesh::MeshBuilder sirenRed{1}, sirenBlue{1};
    carmesh::MeshBuilder shadow{1}, neon{1}, policeDecal{1};
    // Cockpit (car-local), the steering wheel and a gauge needle (about their own pivots), the
    // seated driver (car-local), and the driver again with fewer segments round (for far off).
    // The cockpit has two slots: the palette trim and the gauge faces (carmat::Gauges).
    carmesh::MeshBuilder interior{2}, steeringWheel{1}, needle{1}, driver{1}, driverFewer{1};
    float driverFewerError = 0.f;   ///< m: how far the fewer segments stray from the round driver

    std::array<glm::vec3, 2> headlights{}, taillights{};   // lamp centres, left then right
    glm::vec3 siren{0.f};
    glm::vec3 seat{0.f}, eye{0.f}, bonnetCamera{0.f}, lookAt{0.f};
    glm::vec3 steering{0.f};          // steering-wheel hub
    float steeringTilt = 20.f;        // degrees the wheel leans back from upright
    glm::vec3 speedometer{0.f}, tachometer{0.f};
    glm::vec3 spoilerAnchor{0.f};
    glm::vec3 driverDoor{0.f};        // outside the driver's door, on the ground
    std::vector<glm::vec3> wheels;    // centres: FL, FR, RL, RR, then the secondary wheels
};

CarGeometry BuildCarGeometry(const CarDesign& d);

// A tyre about the x axis, centred on the wheel, in the detail slot; its hub is closed on the
// inner side (-1: towards -x, a right-hand wheel; +1 a left-hand one), or open (0) where the
// rim's own disc fills it. Near, 20 segments round; stand-ins for far off take fewer.
void BuildTyre(carmesh::MeshBuilder& m, float radius, float width, float rimRadius, float innerSide, int segments = 20);

}  // namespace world
