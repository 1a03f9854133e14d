#pragma once
// The parameters one car model is built from: its body style, its measurements, the side
// profile of its body and the details it carries. Every catalogue car has one entry
// (car_designs.cpp); the builder (car_body.cpp) turns it into meshes.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.hpp"

namespace world {

enum class BodyStyle {
    Hatchback,
    Saloon,
    Coupe,
    Sports,      // front-engined sports car
    Supercar,    // mid-engined, cab forward
    Muscle,
    ClassicGT,   // 1960s coupés and fastbacks with chrome
    Roadster,    // open top
    PreWar,      // long bonnet, flowing wings, running boards
    Bug,         // round rear-engined small car
    Suv,
    OffRoader,   // boxy, upright screen, spare wheel
    Pickup,
    Van,
    BoxTruck,    // cab and cargo box
    FireTruck,
    Monster,     // a body high on huge wheels
};

// What sits behind the windscreen.
enum class CabinKind { Closed, Open, PickupBed, CargoBox };

// Fractions of the body length run from the nose (0) to the tail (1); heights are fractions of
// the body height above the ground.
struct BodyProfile {
    CabinKind cabin = CabinKind::Closed;
    float noseS = 0.05f, cowlS = 0.33f, roofFrontS = 0.47f, roofRearS = 0.72f, deckS = 0.86f, tailS = 0.97f;
    float noseY = 0.52f, bonnetY = 0.60f, cowlY = 0.64f, roofY = 1.f, deckY = 0.68f, tailY = 0.58f;
    float beltRise = 0.02f;        // belt line at the rear window base above the one at the cowl
    float crown = 0.025f;          // m: how far bonnet, boot and roof bulge above their edges
    float clearance = 0.15f;       // m under the sills
    float bumperLift = 0.10f;      // m the body's underside rises at nose and tail
    float roofWidth = 0.80f;       // roof half width over body half width (tumblehome)
    float sideRound = 0.6f;        // 0 slab sides, 1 strongly rounded
    float noseTaper = 0.12f, tailTaper = 0.08f;   // plan-view rounding of the corners
    float sideWindowRearS = 0.74f; // where the side glass ends (C pillar beyond)
    float bPillarS = 0.56f;        // 0: no B pillar
    bool rearWindowGlass = true;   // glass between roof and deck
    float cabRearS = 0.60f;        // pick-ups and trucks: the back of the cab
    float bedFloorY = 0.45f;       // pick-ups: bed floor height (fraction)
    float cargoTopY = 1.f;         // trucks: the cargo box's roof (fraction)
};

enum class LampShape { Round, TwinRound, Rect, Slim, Swept };

struct CarDesign {
    std::string name;
    BodyStyle style = BodyStyle::Saloon;
    std::string category, type;     // catalogue category and vehicle type
    float length = 4.5f, width = 1.8f, height = 1.45f;   ///< m, body box (mirrors excluded)
    float wheelbase = 2.7f;          ///< m
    float frontOverhangShare = 0.45f; // share of the overhangs in front of the front axle
    float wheelRadius = 0.32f, wheelWidth = 0.22f;   ///< m
    float wheelInset = 0.03f;        ///< m the tyre's outer face sits inside the body side
    float rimShare = 0.62f;          // rim radius over wheel radius
    int rimDesign = 0;               // the built-in rim (see car_parts.hpp)
    bool sixWheels = false;          // a second rear axle (the secondary wheels)
    km::Color paint{0.7f, 0.1f, 0.1f, 1};
    km::Color accent{0.92f, 0.92f, 0.92f, 1};   // roof, cargo box or livery colour
    std::array<km::Color, 4> palette{};         // customisation colours 0 to 3 (0 = paint)
    BodyProfile profile;
    LampShape headlamps = LampShape::Rect, taillamps = LampShape::Rect;
    bool chrome = false;             // chrome bumpers, grille and trim
    bool accentRoof = false;         // roof in the accent colour
    bool roofRails = false, spareWheel = false, archTrims = false, bullBar = false;
    bool siren = false, policeLivery = false, ambulanceLivery = false, fireLadder = false;
    bool burger = false;             // the burger van's sign
    int defaultSpoiler = -1;         // built-in spoiler design, -1 none
    bool fourDoors = true;
    float lift = 0.f;                ///< m the body rides above a normal car's (monsters)
};

// Every catalogue car's design, in catalogue order.
const std::vector<CarDesign>& CarDesigns();
const CarDesign* FindCarDesign(std::string_view name);

}  // namespace world
