// The design of every catalogue car: a body style's profile, then the car's own measurements,
// colours and details. Measurements are those of the real-sized cars the game's names suggest.
#include <algorithm>

#include "world/cars/car_design.hpp"

namespace world {
namespace {

// Builds the table of car designs on first request and hands out read-only access to it. A design
// is layered: the body style's starting values, then the car's own measurements, then colours and
// a last round of changes chained onto its entry. Later layers overwrite earlier ones, so their
// order decides the result. The finished list gets its category and type from a second table
// matched by name, and lookups then return pointers into the one shared list. Colours are written
// as 0 to 255 channels and stored as 0 to 1 with alpha 1, so 200 becomes about 0.784; nothing
// clamps them.
km::Color Rgb(int r, int g, int b) { return {float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f}; }

// The profile, lamps and details a style starts from.
CarDesign Style(BodyStyle style) {
    // Starts from the defaults in car_design.hpp, and a case writes just the fields in which its
    // style differs. A field missing from a case therefore has the header's value: Pickup never
    // mentions fourDoors and so stays true, and Coupe keeps rectangular tail lamps. Changing a
    // header default changes the styles that don't set that field.
    CarDesign d;
    d.style = style;
    // A reference into d, so the profile values written through p are part of the design that is
    // returned.
    BodyProfile& p = d.profile;
    switch (style) {
    // The S values are stations along the body and must rise from cowl to tail for the outline to
    // run forwards. Here the roof reaches 0.84 and the deck starts at 0.96, so on a 3.85 m car the
    // tailgate slopes over about 0.46 m and there is hardly any boot behind it.
    case BodyStyle::Hatchback:
        p.cowlS = 0.30f, p.roofFrontS = 0.45f, p.roofRearS = 0.84f, p.deckS = 0.96f, p.tailS = 0.985f;
        p.noseY = 0.50f, p.bonnetY = 0.58f, p.cowlY = 0.63f, p.deckY = 0.70f, p.tailY = 0.60f;
        p.sideWindowRearS = 0.85f, p.bPillarS = 0.58f, p.roofWidth = 0.82f, p.sideRound = 0.55f;
        d.headlamps = LampShape::Round, d.taillamps = LampShape::Rect;
        d.fourDoors = false;
        break;
    // Three clear volumes: the roof ends at 0.69, the rear window comes down by 0.81 and the boot
    // runs on to 0.975. On a 4.70 m car the windscreen covers 0.45 - 0.31 = 0.14 of the length,
    // about 0.66 m.
    case BodyStyle::Saloon:
        p.cowlS = 0.31f, p.roofFrontS = 0.45f, p.roofRearS = 0.69f, p.deckS = 0.81f, p.tailS = 0.975f;
        p.noseY = 0.50f, p.bonnetY = 0.58f, p.cowlY = 0.63f, p.deckY = 0.70f, p.tailY = 0.66f;
        p.sideWindowRearS = 0.74f, p.bPillarS = 0.55f;
        d.headlamps = LampShape::Swept, d.taillamps = LampShape::Rect;
        break;
    // A B pillar station of 0 means no pillar, which goes with fourDoors being false. An entry
    // that gives a two-door style four doors has to set a pillar station as well if it wants one.
    case BodyStyle::Coupe:
        p.cowlS = 0.34f, p.roofFrontS = 0.49f, p.roofRearS = 0.66f, p.deckS = 0.83f, p.tailS = 0.975f;
        p.noseY = 0.46f, p.bonnetY = 0.55f, p.cowlY = 0.62f, p.deckY = 0.69f, p.tailY = 0.64f;
        p.sideWindowRearS = 0.71f, p.bPillarS = 0.f, p.roofWidth = 0.76f, p.sideRound = 0.7f;
        d.headlamps = LampShape::Swept, d.fourDoors = false;
        break;
    // The cowl sits far back at 0.42, which makes the long bonnet, and the narrow roof at 0.70 of
    // the body width pulls the upper sides inwards.
    case BodyStyle::Sports:
        p.cowlS = 0.42f, p.roofFrontS = 0.56f, p.roofRearS = 0.69f, p.deckS = 0.88f, p.tailS = 0.975f;
        p.noseY = 0.40f, p.bonnetY = 0.50f, p.cowlY = 0.62f, p.deckY = 0.69f, p.tailY = 0.64f;
        p.sideWindowRearS = 0.73f, p.bPillarS = 0.f, p.roofWidth = 0.70f, p.sideRound = 0.85f;
        p.clearance = 0.12f, p.noseTaper = 0.16f;
        d.headlamps = LampShape::Swept, d.taillamps = LampShape::Round, d.fourDoors = false, d.rimDesign = 1;
        break;
    // The cowl moves forward to 0.25 and the roof ends by 0.57, leaving a long slope to the deck
    // at 0.84 for the engine. With rearWindowGlass off that slope carries no glass. The deck at
    // 0.74 stands well above the cowl at 0.60, giving the wedge shape.
    case BodyStyle::Supercar:
        p.cowlS = 0.25f, p.roofFrontS = 0.42f, p.roofRearS = 0.57f, p.deckS = 0.84f, p.tailS = 0.975f;
        p.noseY = 0.40f, p.bonnetY = 0.52f, p.cowlY = 0.60f, p.deckY = 0.74f, p.tailY = 0.70f;
        p.sideWindowRearS = 0.64f, p.bPillarS = 0.f, p.roofWidth = 0.64f, p.sideRound = 0.9f;
        p.clearance = 0.10f, p.noseTaper = 0.18f, p.tailTaper = 0.06f, p.rearWindowGlass = false;
        d.headlamps = LampShape::Slim, d.taillamps = LampShape::Slim, d.fourDoors = false, d.rimDesign = 1;
        d.frontOverhangShare = 0.42f;
        break;
    // High shoulders and nearly slab sides: bonnet, cowl and deck lie between 0.64 and 0.74, which
    // leaves a shallow band of glass under the roof. The small tapers keep the corners square in
    // plan.
    case BodyStyle::Muscle:
        p.cowlS = 0.38f, p.roofFrontS = 0.52f, p.roofRearS = 0.69f, p.deckS = 0.84f, p.tailS = 0.98f;
        p.noseY = 0.56f, p.bonnetY = 0.64f, p.cowlY = 0.68f, p.deckY = 0.74f, p.tailY = 0.70f;
        p.sideWindowRearS = 0.71f, p.bPillarS = 0.f, p.roofWidth = 0.78f, p.sideRound = 0.35f;
        p.noseTaper = 0.06f, p.tailTaper = 0.04f;
        d.headlamps = LampShape::Rect, d.taillamps = LampShape::Slim, d.fourDoors = false, d.rimDesign = 2;
        break;
    // The gap between roof end and deck sets how much of a fastback the car is. Here it is 0.88 -
    // 0.66 = 0.22 of the length, against 0.12 for the saloon; several entries below adjust just
    // these two stations.
    case BodyStyle::ClassicGT:
        p.cowlS = 0.40f, p.roofFrontS = 0.53f, p.roofRearS = 0.66f, p.deckS = 0.88f, p.tailS = 0.975f;
        p.noseY = 0.55f, p.bonnetY = 0.61f, p.cowlY = 0.66f, p.deckY = 0.68f, p.tailY = 0.62f;
        p.sideWindowRearS = 0.70f, p.bPillarS = 0.f, p.roofWidth = 0.74f, p.sideRound = 0.5f;
        d.headlamps = LampShape::Round, d.taillamps = LampShape::Rect, d.chrome = true, d.fourDoors = false;
        d.rimDesign = 3;
        break;
    // With an open cabin the roof stations still mark where the cockpit begins and ends, but roofY
    // drops to 0.70, about level with the cowl and deck, so that no tall cabin volume is
    // described.
    case BodyStyle::Roadster:
        p.cabin = CabinKind::Open;
        p.cowlS = 0.45f, p.roofFrontS = 0.47f, p.roofRearS = 0.70f, p.deckS = 0.76f, p.tailS = 0.975f;
        p.noseY = 0.42f, p.bonnetY = 0.56f, p.cowlY = 0.68f, p.deckY = 0.72f, p.tailY = 0.68f;
        p.roofY = 0.70f, p.bPillarS = 0.f, p.sideRound = 0.75f;
        d.headlamps = LampShape::Swept, d.taillamps = LampShape::Slim, d.fourDoors = false, d.rimDesign = 1;
        break;
    // Half the length lies ahead of the cowl. The body ends early, at 0.90, and falls to 0.40
    // there, while the strong tapers narrow it in plan at both ends.
    case BodyStyle::PreWar:
        p.cabin = CabinKind::Open;
        p.cowlS = 0.50f, p.roofFrontS = 0.52f, p.roofRearS = 0.74f, p.deckS = 0.78f, p.tailS = 0.90f;
        p.noseY = 0.66f, p.bonnetY = 0.68f, p.cowlY = 0.72f, p.deckY = 0.74f, p.tailY = 0.40f;
        p.roofY = 0.74f, p.bPillarS = 0.f, p.sideRound = 0.7f, p.noseTaper = 0.35f, p.tailTaper = 0.30f;
        p.clearance = 0.28f, p.bumperLift = 0.05f;
        d.headlamps = LampShape::Round, d.taillamps = LampShape::Round, d.chrome = true, d.archTrims = true;
        d.fourDoors = false, d.rimDesign = 3, d.spareWheel = true;
        break;
    // The negative beltRise lets the belt line fall towards the back, following the low deck and
    // tail. The roof is short, from 0.41 to 0.52, and the rest of the arc comes from the long drop
    // to 0.82, full side rounding and a crown of 6 cm.
    case BodyStyle::Bug:
        p.noseS = 0.08f, p.cowlS = 0.31f, p.roofFrontS = 0.41f, p.roofRearS = 0.52f, p.deckS = 0.82f,
        p.tailS = 0.99f;
        p.noseY = 0.36f, p.bonnetY = 0.50f, p.cowlY = 0.60f, p.deckY = 0.58f, p.tailY = 0.34f;
        p.rearWindowGlass = false, p.beltRise = -0.04f;
        p.sideWindowRearS = 0.62f, p.bPillarS = 0.f, p.roofWidth = 0.70f, p.sideRound = 1.f;
        p.noseTaper = 0.30f, p.tailTaper = 0.30f, p.crown = 0.06f, p.clearance = 0.20f;
        d.headlamps = LampShape::Round, d.taillamps = LampShape::Round, d.chrome = true, d.archTrims = true;
        d.fourDoors = false, d.rimDesign = 3;
        break;
    // The roof carries on to 0.92 with the deck close behind at 0.97, so the tail is steep. On a
    // 4.40 m car that rear slope covers about 0.22 m.
    case BodyStyle::Suv:
        p.cowlS = 0.30f, p.roofFrontS = 0.42f, p.roofRearS = 0.92f, p.deckS = 0.97f, p.tailS = 0.99f;
        p.noseY = 0.55f, p.bonnetY = 0.61f, p.cowlY = 0.65f, p.deckY = 0.70f, p.tailY = 0.62f;
        p.sideWindowRearS = 0.90f, p.bPillarS = 0.55f, p.roofWidth = 0.86f, p.sideRound = 0.35f;
        p.clearance = 0.21f, p.noseTaper = 0.08f, p.tailTaper = 0.04f;
        d.headlamps = LampShape::Swept, d.taillamps = LampShape::Rect, d.roofRails = true, d.archTrims = true;
        d.rimDesign = 2;
        break;
    // The windscreen spans just 0.33 - 0.28 = 0.05 of the length, about 0.24 m on a 4.72 m car,
    // which makes it nearly upright. The negative wheelInset pushes the tyres 4 cm out beyond the
    // body sides, where the arch trims go with them.
    case BodyStyle::OffRoader:
        p.cowlS = 0.28f, p.roofFrontS = 0.33f, p.roofRearS = 0.965f, p.deckS = 0.985f, p.tailS = 0.995f;
        p.noseY = 0.62f, p.bonnetY = 0.65f, p.cowlY = 0.67f, p.deckY = 0.69f, p.tailY = 0.66f;
        p.sideWindowRearS = 0.93f, p.bPillarS = 0.55f, p.roofWidth = 0.93f, p.sideRound = 0.1f;
        p.clearance = 0.26f, p.noseTaper = 0.03f, p.tailTaper = 0.02f, p.crown = 0.01f;
        d.headlamps = LampShape::Round, d.taillamps = LampShape::Rect, d.archTrims = true, d.spareWheel = true;
        d.rimDesign = 2, d.wheelInset = -0.04f;
        break;
    // The deck station equals cabRearS, so the profile drops to bed-rail height right at the back
    // of the cab. An entry that moves one should look at the other. The bed floor at 0.42 has to
    // stay below the rails at 0.68 to leave any depth.
    case BodyStyle::Pickup:
        p.cabin = CabinKind::PickupBed;
        p.cowlS = 0.25f, p.roofFrontS = 0.34f, p.roofRearS = 0.52f, p.cabRearS = 0.56f, p.deckS = 0.56f,
        p.tailS = 0.995f;
        p.noseY = 0.62f, p.bonnetY = 0.66f, p.cowlY = 0.68f, p.deckY = 0.68f, p.tailY = 0.67f;
        p.sideWindowRearS = 0.535f, p.bPillarS = 0.44f, p.roofWidth = 0.90f, p.sideRound = 0.2f;
        p.clearance = 0.24f, p.noseTaper = 0.04f, p.tailTaper = 0.01f, p.bedFloorY = 0.42f, p.crown = 0.015f;
        d.headlamps = LampShape::Rect, d.taillamps = LampShape::Rect, d.archTrims = true, d.rimDesign = 2;
        break;
    // Roof, deck and tail stations are bunched between 0.985 and 0.995, and deckY is 0.92, so the
    // back is close to vertical: on a 6.10 m van roof end and deck are about 3 cm apart. Side
    // glass stops at 0.30, leaving the panels behind it plain.
    case BodyStyle::Van:
        p.cowlS = 0.12f, p.roofFrontS = 0.22f, p.roofRearS = 0.985f, p.deckS = 0.99f, p.tailS = 0.995f;
        p.noseY = 0.36f, p.bonnetY = 0.42f, p.cowlY = 0.47f, p.deckY = 0.92f, p.tailY = 0.90f;
        p.sideWindowRearS = 0.30f, p.bPillarS = 0.f, p.roofWidth = 0.95f, p.sideRound = 0.1f;
        p.clearance = 0.20f, p.noseTaper = 0.06f, p.tailTaper = 0.01f, p.rearWindowGlass = false, p.crown = 0.02f;
        d.headlamps = LampShape::Rect, d.taillamps = LampShape::Rect, d.fourDoors = false, d.rimDesign = 4;
        d.frontOverhangShare = 0.4f;
        break;
    // Both trucks share one shape, a short cab ending at 0.26 and a cargo box behind it. The cab
    // roof is at 0.80 and the box at 1.0, so the box is the part that reaches the full height;
    // entries can reverse that.
    case BodyStyle::BoxTruck:
    case BodyStyle::FireTruck:
        p.cabin = CabinKind::CargoBox;
        p.cowlS = 0.07f, p.roofFrontS = 0.11f, p.roofRearS = 0.23f, p.cabRearS = 0.26f, p.deckS = 0.26f,
        p.tailS = 0.999f;
        p.noseY = 0.30f, p.bonnetY = 0.36f, p.cowlY = 0.42f, p.roofY = 0.80f, p.deckY = 0.42f, p.tailY = 0.30f;
        p.sideWindowRearS = 0.22f, p.bPillarS = 0.f, p.roofWidth = 0.94f, p.sideRound = 0.05f;
        p.clearance = 0.30f, p.noseTaper = 0.03f, p.tailTaper = 0.0f, p.bedFloorY = 0.30f, p.crown = 0.01f;
        p.cargoTopY = 1.0f, p.rearWindowGlass = false;
        d.headlamps = LampShape::Rect, d.taillamps = LampShape::Rect, d.fourDoors = false, d.rimDesign = 4;
        d.frontOverhangShare = 0.35f;
        break;
    // A pick-up shape raised by a clearance of 0.95 m. The wheels stand 0.30 m outside the body on
    // each side, so a body 2.05 m wide measures 2.65 m across the tyres.
    case BodyStyle::Monster:
        p.cabin = CabinKind::PickupBed;
        p.cowlS = 0.28f, p.roofFrontS = 0.38f, p.roofRearS = 0.58f, p.cabRearS = 0.62f, p.deckS = 0.62f,
        p.tailS = 0.99f;
        p.noseY = 0.30f, p.bonnetY = 0.36f, p.cowlY = 0.40f, p.roofY = 0.62f, p.deckY = 0.40f, p.tailY = 0.40f;
        p.sideWindowRearS = 0.60f, p.bPillarS = 0.f, p.roofWidth = 0.86f, p.sideRound = 0.3f;
        p.clearance = 0.95f, p.bumperLift = 0.02f, p.bedFloorY = 0.32f, p.noseTaper = 0.06f;
        d.headlamps = LampShape::Round, d.taillamps = LampShape::Round, d.fourDoors = false, d.rimDesign = 5;
        d.wheelInset = -0.30f, d.rimShare = 0.5f;
        break;
    }
    return d;
}

// Gathers one car's design while MakeDesigns writes it as a chained expression. Paint, Accent and
// Do change d in place and return the same entry, so they can follow one another in a single
// push_back. That reference is to a temporary that lives until the end of the statement, and
// push_back copies it in time.
struct Entry {
    CarDesign d;
    // The style is applied in the initialiser, before the body runs, so these measurements replace
    // the style's defaults and a later Do can still replace both.
    Entry(const char* name, BodyStyle s, float length, float width, float height, float wheelbase, float wheelRadius)
        : d(Style(s)) {
        // Also the key for finding the car's category and type at the end of MakeDesigns.
        d.name = name;
        d.length = length, d.width = width, d.height = height, d.wheelbase = wheelbase, d.wheelRadius = wheelRadius;
        // Tyre width follows the radius within 0.18 to 0.42 m: a radius of 0.30 gives 0.204 m,
        // while 0.80 would give 0.544 and is held at 0.42. Wider tyres than that have to be set in
        // Do.
        d.wheelWidth = std::clamp(wheelRadius * 0.68f, 0.18f, 0.42f);
    }
    // Sets the body colour and the four customisation colours together, so that palette slot 0
    // stays equal to paint. Slots 1 and 2 are the same near white and near black for each car, and
    // alt fills slot 3.
    Entry& Paint(km::Color c, km::Color alt) {
        d.paint = c;
        d.palette = {c, Rgb(235, 235, 238), Rgb(22, 22, 26), alt};
        return *this;
    }
    // The comma expression assigns first and then yields the entry for chaining. Without this call
    // the accent stays the light grey from the header.
    Entry& Accent(km::Color c) { return d.accent = c, *this; }
    // Takes a plain function pointer, so the lambdas passed in must capture nothing. It runs at
    // its place in the chain, after the constructor, which lets it override anything the style or
    // the measurements set.
    Entry& Do(void (*f)(CarDesign&)) { return f(d), *this; }
};

// Catalogue category and vehicle type of each car (the car document cannot change them); the
// model's mass and centre of mass follow the type.
struct Kind {
    // Must match the name given to the Entry exactly, including case, spaces and underscores,
    // since both forms of separator occur.
    const char* name;
    const char* category;
    // Independent of the body style: burger_truck is built as a Van but typed MINI_BUS. Changing a
    // car's shape therefore leaves its type, and what follows from it, as it was.
    const char* type;
};
const Kind kKinds[] = {
        {"Mini_Cooper", "HATCH", "CAR"},
        {"Beetle", "VINTAGE", "CAR"},
        {"Toyota GT86", "SPORTS", "CAR"},
        {"Bmw m3", "SEDAN", "NEW_CAR"},
        {"Nissan 370z", "SPORTS", "CAR_01"},
        {"Silvia s13r", "CONCEPT", "CAR_01"},
        {"Jeep_Compass", "SUV", "SUV"},
        {"Camero", "MUSCLE", "CAR_02"},
        {"Bmw z4", "SPORTS", "NEW_CAR"},
        {"Nissan_Murano", "SUV", "NEW_SUV"},
        {"Dodge_Charger", "MUSCLE", "SEDAN"},
        {"Dodge_Charger_Police", "_911", "SEDAN"},
        {"Chevrolet_s10", "TRUCKS", "TRUCK"},
        {"Range_Rover", "SUV", "SUV_01"},
        {"Ford Mustang 1969", "MUSCLE", "CAR_02"},
        {"Charger 1969", "MUSCLE", "CAR_02"},
        {"Cadillac Eldorado", "VINTAGE", "SEDAN"},
        {"Mercedes540k", "VINTAGE", "CAR"},
        {"Aston_Martin_DB5", "VINTAGE", "CAR"},
        {"Hummer_H3", "SUV", "SUV_02"},
        {"GMC_Yukov", "SUV", "SUV_03"},
        {"JeepWranglerRubicon", "SUV", "SUV_02"},
        {"Chevrolet_Truck", "TRUCKS", "TRUCK_01"},
        {"Dodge ram SRT", "TRUCKS", "TRUCK"},
        {"Svt Raptor", "TRUCKS", "TRUCK_01"},
        {"Shelby kr pro", "MUSCLE", "CAR_02"},
        {"Corvette Stingray", "MUSCLE", "CAR_01"},
        {"Nissan_GTR", "SPORTS", "NEW_CAR"},
        {"Audi R8", "SPORTS", "NEW_CAR"},
        {"Mercedes_Sls_Amg", "SPORTS", "CAR_01"},
        {"Bmw_M6_GT3", "SPORTS", "CAR_01"},
        {"Ferrari 458", "SPORTS", "CAR_01"},
        {"Ceptre zz650", "CONCEPT", "CAR_01"},
        {"Mclaren_MP4", "SPORTS", "CAR_01"},
        {"Jaguar_XJ_220", "DESIGNER", "CAR"},
        {"Lambo_Hurracan", "DESIGNER", "CAR_01"},
        {"Koenigsegg_Agera_R", "DESIGNER", "CAR_01"},
        {"hm_sed_001", "SEDAN", "SEDAN"},
        {"hm_ptk_001", "TRUCKS", "TRUCK"},
        {"ts_911_001", "_911", "SEDAN"},
        {"ts_911_005", "_911", "NEW_SUV"},
        {"firetruck", "_911", "TRUCK_01"},
        {"ambulance", "_911", "MINI_BUS"},
        {"ts_trk_004", "TRUCKS", "TRUCK"},
        {"ts_trk_010", "TRUCKS", "TRUCK_01"},
        {"burger_truck", "CRAZY", "MINI_BUS"},
        {"kq_czy_005", "CRAZY", "MONSTER_CAR"},
        {"kq_czy_007", "CRAZY", "MONSTER_CAR_01"},
};

// Builds the list anew on each call; CarDesigns keeps the one result. The order of the push_back
// calls becomes the order of the catalogue, so a new car's place matters here, while its row in
// kKinds may stand anywhere.
std::vector<CarDesign> MakeDesigns() {
    using S = BodyStyle;
    // Holds entries, not designs, because the chained setters belong to Entry; the designs are
    // moved out at the end.
    std::vector<Entry> e;
    // Built-in cars, in catalogue order.
    e.push_back(Entry("Mini_Cooper", S::Hatchback, 3.85f, 1.73f, 1.42f, 2.50f, 0.30f)
                    .Paint(Rgb(20, 90, 60), Rgb(190, 30, 35))
                    .Accent(Rgb(240, 240, 240))
                    .Do([](CarDesign& d) { d.accentRoof = true, d.chrome = true; }));
    e.push_back(Entry("Beetle", S::Bug, 4.08f, 1.62f, 1.50f, 2.42f, 0.32f).Paint(Rgb(235, 190, 40), Rgb(90, 170, 210)));
    e.push_back(Entry("Toyota GT86", S::Coupe, 4.24f, 1.78f, 1.29f, 2.57f, 0.31f)
                    .Paint(Rgb(230, 90, 20), Rgb(40, 60, 140))
                    .Do([](CarDesign& d) { d.rimDesign = 1, d.profile.clearance = 0.12f; }));
    e.push_back(Entry("Bmw m3", S::Saloon, 4.70f, 1.88f, 1.43f, 2.85f, 0.33f).Paint(Rgb(30, 80, 170), Rgb(200, 200, 205)));
    e.push_back(Entry("Nissan 370z", S::Sports, 4.26f, 1.85f, 1.31f, 2.55f, 0.33f)
                    .Paint(Rgb(200, 20, 25), Rgb(240, 200, 30)));
    e.push_back(Entry("Silvia s13r", S::Coupe, 4.52f, 1.69f, 1.29f, 2.47f, 0.30f)
                    .Paint(Rgb(240, 240, 235), Rgb(150, 20, 120))
                    .Do([](CarDesign& d) {
                        // Lowers nose and bonnet together, from 0.46 and 0.55 in the style, so the
                        // bonnet still rises evenly towards the cowl.
                        d.headlamps = LampShape::Slim, d.profile.noseY = 0.42f, d.profile.bonnetY = 0.52f;
                        d.defaultSpoiler = 0;
                    }));
    e.push_back(Entry("Jeep_Compass", S::Suv, 4.40f, 1.82f, 1.64f, 2.64f, 0.34f).Paint(Rgb(120, 125, 130), Rgb(30, 90, 60)));
    e.push_back(Entry("Camero", S::Muscle, 4.78f, 1.90f, 1.35f, 2.81f, 0.35f)
                    .Paint(Rgb(245, 200, 20), Rgb(20, 20, 24))
                    .Accent(Rgb(20, 20, 24))
                    .Do([](CarDesign& d) { d.defaultSpoiler = 1; }));
    e.push_back(Entry("Bmw z4", S::Roadster, 4.32f, 1.86f, 1.30f, 2.50f, 0.33f).Paint(Rgb(40, 120, 200), Rgb(170, 20, 30)));
    // Ending the roof at 0.84 and the deck at 0.95 lengthens the rear slope from 0.05 to 0.11 of
    // the body, about 0.54 m here. The side glass is shortened with it so that it doesn't run far
    // past the roof.
    e.push_back(Entry("Nissan_Murano", S::Suv, 4.89f, 1.92f, 1.70f, 2.82f, 0.36f)
                    .Paint(Rgb(110, 20, 30), Rgb(210, 210, 215))
                    .Do([](CarDesign& d) { d.profile.roofRearS = 0.84f, d.profile.deckS = 0.95f, d.profile.sideWindowRearS = 0.86f; }));
    e.push_back(Entry("Dodge_Charger", S::Muscle, 5.10f, 1.91f, 1.48f, 3.05f, 0.35f)
                    .Paint(Rgb(25, 25, 30), Rgb(190, 90, 20))
                    .Do([](CarDesign& d) {
                        // Turns the two-door style into a four-door one: the pillar returns and
                        // the cabin grows at the front. The roof goes from 0.17 to 0.23 of the
                        // length, on this car from about 0.87 m to 1.17 m.
                        d.fourDoors = true, d.profile.bPillarS = 0.56f, d.profile.roofRearS = 0.70f;
                        d.profile.sideWindowRearS = 0.74f, d.profile.cowlS = 0.34f, d.profile.roofFrontS = 0.47f;
                    }));
    e.push_back(Entry("Dodge_Charger_Police", S::Muscle, 5.10f, 1.91f, 1.48f, 3.05f, 0.35f)
                    .Paint(Rgb(18, 18, 22), Rgb(30, 50, 110))
                    .Accent(Rgb(240, 240, 240))
                    .Do([](CarDesign& d) {
                        // The same cabin values as the entry before this one, written out again; a
                        // change to that body has to be made in both places to keep the two cars
                        // alike.
                        d.fourDoors = true, d.profile.bPillarS = 0.56f, d.profile.roofRearS = 0.70f;
                        d.profile.sideWindowRearS = 0.74f, d.profile.cowlS = 0.34f, d.profile.roofFrontS = 0.47f;
                        d.siren = true, d.policeLivery = true, d.bullBar = true, d.rimDesign = 4;
                    }));
    e.push_back(Entry("Chevrolet_s10", S::Pickup, 4.90f, 1.70f, 1.60f, 2.95f, 0.33f).Paint(Rgb(170, 30, 30), Rgb(40, 40, 45)));
    e.push_back(Entry("Range_Rover", S::Suv, 5.00f, 1.98f, 1.87f, 2.92f, 0.38f)
                    .Paint(Rgb(30, 50, 40), Rgb(200, 195, 185))
                    .Accent(Rgb(20, 20, 22))
                    .Do([](CarDesign& d) {
                        d.accentRoof = true, d.profile.sideRound = 0.15f, d.profile.roofWidth = 0.92f;
                        d.profile.roofRearS = 0.95f, d.profile.noseY = 0.60f, d.profile.bonnetY = 0.64f, d.headlamps = LampShape::Slim;
                    }));
    e.push_back(Entry("Ford Mustang 1969", S::ClassicGT, 4.77f, 1.82f, 1.30f, 2.74f, 0.33f)
                    .Paint(Rgb(20, 60, 40), Rgb(200, 140, 30))
                    .Do([](CarDesign& d) { d.profile.deckS = 0.90f, d.rimDesign = 2; }));
    e.push_back(Entry("Charger 1969", S::ClassicGT, 5.28f, 1.95f, 1.35f, 2.97f, 0.35f)
                    .Paint(Rgb(170, 20, 20), Rgb(230, 230, 230))
                    .Do([](CarDesign& d) {
                        // Shortens the fastback slope from 0.22 to 0.15 of the length, about 0.79
                        // m on this car, leaving a longer flat tail.
                        d.headlamps = LampShape::Slim, d.profile.deckS = 0.84f, d.profile.roofRearS = 0.69f;
                        d.profile.sideRound = 0.35f, d.rimDesign = 2;
                    }));
    e.push_back(Entry("Cadillac Eldorado", S::Saloon, 5.70f, 2.03f, 1.40f, 3.30f, 0.36f)
                    .Paint(Rgb(240, 170, 190), Rgb(240, 240, 230))
                    .Do([](CarDesign& d) {
                        d.chrome = true, d.headlamps = LampShape::TwinRound, d.taillamps = LampShape::Round;
                        // A short roof and an early deck give a long boot: from 0.74 to 0.975 is
                        // about 1.34 m. The tail at 0.72 is higher than the deck at 0.70, so the
                        // rear rises slightly towards its end.
                        d.profile.cowlS = 0.36f, d.profile.roofFrontS = 0.46f, d.profile.roofRearS = 0.64f;
                        d.profile.deckS = 0.74f, d.profile.tailY = 0.72f, d.profile.sideRound = 0.4f, d.rimDesign = 3;
                    }));
    e.push_back(Entry("Mercedes540k", S::PreWar, 5.20f, 1.85f, 1.50f, 3.29f, 0.40f)
                    .Paint(Rgb(20, 20, 22), Rgb(150, 20, 30)));
    e.push_back(Entry("Aston_Martin_DB5", S::ClassicGT, 4.57f, 1.68f, 1.34f, 2.49f, 0.34f)
                    .Paint(Rgb(170, 175, 175), Rgb(30, 70, 50))
                    .Do([](CarDesign& d) { d.profile.deckS = 0.86f, d.profile.roofRearS = 0.67f; }));
    e.push_back(Entry("Hummer_H3", S::OffRoader, 4.72f, 1.90f, 1.89f, 2.84f, 0.40f)
                    .Paint(Rgb(200, 180, 120), Rgb(20, 20, 22))
                    .Do([](CarDesign& d) { d.headlamps = LampShape::Rect, d.roofRails = true; }));
    e.push_back(Entry("GMC_Yukov", S::Suv, 5.20f, 2.03f, 1.91f, 2.95f, 0.38f)
                    .Paint(Rgb(20, 20, 24), Rgb(200, 200, 200))
                    .Do([](CarDesign& d) {
                        d.profile.sideRound = 0.12f, d.profile.roofWidth = 0.92f, d.profile.noseY = 0.62f;
                        d.profile.bonnetY = 0.65f, d.profile.cowlS = 0.28f, d.headlamps = LampShape::Rect, d.chrome = true;
                    }));
    e.push_back(Entry("JeepWranglerRubicon", S::OffRoader, 4.33f, 1.87f, 1.84f, 2.46f, 0.40f)
                    .Paint(Rgb(200, 60, 20), Rgb(60, 80, 50)));
    e.push_back(Entry("Chevrolet_Truck", S::Pickup, 5.80f, 2.03f, 1.90f, 3.60f, 0.40f)
                    .Paint(Rgb(200, 200, 205), Rgb(150, 25, 25))
                    .Do([](CarDesign& d) { d.chrome = true, d.fourDoors = true; }));
    e.push_back(Entry("Dodge ram SRT", S::Pickup, 5.82f, 2.02f, 1.96f, 3.57f, 0.41f)
                    .Paint(Rgb(40, 40, 44), Rgb(200, 30, 30))
                    .Do([](CarDesign& d) { d.fourDoors = true, d.profile.bonnetY = 0.70f, d.profile.cowlY = 0.71f; }));
    // The wheelInset of -0.05 replaces the default 0.03 and puts the tyres 5 cm outside the body,
    // 2.29 m across in all.
    e.push_back(Entry("Svt Raptor", S::Pickup, 5.89f, 2.19f, 1.99f, 3.70f, 0.44f)
                    .Paint(Rgb(20, 80, 170), Rgb(240, 120, 20))
                    .Do([](CarDesign& d) { d.fourDoors = true, d.wheelInset = -0.05f, d.bullBar = true, d.profile.clearance = 0.30f; }));
    e.push_back(Entry("Shelby kr pro", S::ClassicGT, 4.80f, 1.83f, 1.30f, 2.74f, 0.34f)
                    .Paint(Rgb(230, 230, 230), Rgb(20, 50, 140))
                    .Accent(Rgb(20, 50, 140))
                    .Do([](CarDesign& d) { d.profile.deckS = 0.90f, d.rimDesign = 2, d.accentRoof = true, d.defaultSpoiler = 0; }));
    e.push_back(Entry("Corvette Stingray", S::Sports, 4.49f, 1.93f, 1.23f, 2.71f, 0.34f)
                    .Paint(Rgb(230, 30, 20), Rgb(240, 240, 240))
                    .Do([](CarDesign& d) { d.headlamps = LampShape::Slim, d.profile.cowlS = 0.40f, d.profile.deckS = 0.86f; }));
    e.push_back(Entry("Nissan_GTR", S::Coupe, 4.71f, 1.90f, 1.37f, 2.78f, 0.35f)
                    .Paint(Rgb(150, 155, 160), Rgb(230, 120, 20))
                    .Do([](CarDesign& d) { d.defaultSpoiler = 2, d.taillamps = LampShape::TwinRound, d.rimDesign = 1; }));
    e.push_back(Entry("Audi R8", S::Supercar, 4.43f, 1.94f, 1.24f, 2.65f, 0.34f).Paint(Rgb(240, 240, 240), Rgb(200, 20, 20)));
    // Moves cowl and roof back together so the windscreen keeps a similar rake. From the nose at
    // 0.05 to the cowl at 0.48 the bonnet is about 2.0 m long.
    e.push_back(Entry("Mercedes_Sls_Amg", S::Sports, 4.64f, 1.94f, 1.26f, 2.68f, 0.34f)
                    .Paint(Rgb(200, 200, 200), Rgb(240, 140, 20))
                    .Do([](CarDesign& d) { d.profile.cowlS = 0.48f, d.profile.roofFrontS = 0.60f, d.profile.roofRearS = 0.72f; }));
    e.push_back(Entry("Bmw_M6_GT3", S::Coupe, 4.94f, 2.05f, 1.28f, 2.90f, 0.35f)
                    .Paint(Rgb(240, 240, 240), Rgb(30, 60, 160))
                    .Accent(Rgb(30, 60, 160))
                    .Do([](CarDesign& d) {
                        d.defaultSpoiler = 3, d.profile.clearance = 0.09f, d.wheelInset = 0.01f, d.rimDesign = 1;
                        d.archTrims = true;
                    }));
    e.push_back(Entry("Ferrari 458", S::Supercar, 4.53f, 1.94f, 1.21f, 2.65f, 0.34f).Paint(Rgb(210, 10, 15), Rgb(250, 210, 20)));
    e.push_back(Entry("Ceptre zz650", S::Supercar, 4.40f, 2.00f, 1.15f, 2.67f, 0.35f)
                    .Paint(Rgb(120, 220, 40), Rgb(20, 20, 22))
                    .Do([](CarDesign& d) { d.profile.noseY = 0.28f, d.profile.bonnetY = 0.36f, d.defaultSpoiler = 2; }));
    e.push_back(Entry("Mclaren_MP4", S::Supercar, 4.51f, 1.91f, 1.20f, 2.67f, 0.34f).Paint(Rgb(240, 110, 10), Rgb(20, 20, 22)));
    // Length less wheelbase leaves 2.29 m of overhang. A share of 0.5 puts about 1.15 m ahead of
    // the front axle, where the style's 0.42 would put 0.96 m.
    e.push_back(Entry("Jaguar_XJ_220", S::Supercar, 4.93f, 2.00f, 1.15f, 2.64f, 0.34f)
                    .Paint(Rgb(180, 185, 195), Rgb(20, 60, 40))
                    .Do([](CarDesign& d) { d.profile.cowlS = 0.30f, d.profile.roofFrontS = 0.45f, d.profile.roofRearS = 0.60f, d.frontOverhangShare = 0.5f; }));
    e.push_back(Entry("Lambo_Hurracan", S::Supercar, 4.46f, 1.93f, 1.16f, 2.62f, 0.34f)
                    .Paint(Rgb(120, 200, 30), Rgb(240, 150, 20))
                    .Do([](CarDesign& d) { d.profile.sideRound = 0.5f, d.profile.noseY = 0.30f, d.profile.roofWidth = 0.6f; }));
    e.push_back(Entry("Koenigsegg_Agera_R", S::Supercar, 4.29f, 2.05f, 1.12f, 2.66f, 0.34f)
                    .Paint(Rgb(240, 240, 240), Rgb(230, 20, 20))
                    .Accent(Rgb(25, 25, 25))
                    .Do([](CarDesign& d) { d.defaultSpoiler = 2, d.accentRoof = true; }));
    // Pack cars.
    e.push_back(Entry("hm_sed_001", S::Saloon, 4.85f, 1.84f, 1.46f, 2.83f, 0.33f).Paint(Rgb(160, 165, 170), Rgb(30, 60, 120)));
    e.push_back(Entry("hm_ptk_001", S::Pickup, 5.35f, 1.88f, 1.78f, 3.22f, 0.37f).Paint(Rgb(40, 90, 60), Rgb(220, 220, 220)));
    e.push_back(Entry("ts_911_001", S::Saloon, 5.05f, 1.90f, 1.50f, 2.95f, 0.34f)
                    .Paint(Rgb(240, 240, 240), Rgb(20, 20, 24))
                    .Accent(Rgb(20, 40, 120))
                    .Do([](CarDesign& d) { d.siren = true, d.policeLivery = true, d.rimDesign = 4; }));
    e.push_back(Entry("ts_911_005", S::Suv, 5.05f, 2.00f, 1.80f, 3.02f, 0.38f)
                    .Paint(Rgb(20, 20, 24), Rgb(240, 240, 240))
                    .Accent(Rgb(240, 240, 240))
                    .Do([](CarDesign& d) { d.siren = true, d.policeLivery = true, d.bullBar = true, d.profile.sideRound = 0.15f; }));
    e.push_back(Entry("firetruck", S::FireTruck, 9.20f, 2.50f, 3.10f, 4.80f, 0.52f)
                    .Paint(Rgb(200, 20, 20), Rgb(240, 200, 20))
                    .Accent(Rgb(240, 240, 240))
                    .Do([](CarDesign& d) {
                        d.siren = true, d.fireLadder = true, d.sixWheels = true, d.chrome = true;
                        // Cab roof, cab back and side glass move rearwards as a group to make room
                        // for the second pair of doors, divided by a pillar at 0.15.
                        d.profile.roofRearS = 0.25f, d.profile.cabRearS = 0.28f, d.profile.sideWindowRearS = 0.25f;
                        // Reverses the style's heights: the cab at 0.86 now stands above the cargo
                        // body at 0.80.
                        d.profile.roofY = 0.86f, d.profile.cargoTopY = 0.80f, d.fourDoors = true, d.profile.bPillarS = 0.15f;
                    }));
    e.push_back(Entry("ambulance", S::Van, 6.10f, 2.10f, 2.65f, 3.70f, 0.37f)
                    .Paint(Rgb(245, 245, 245), Rgb(250, 200, 20))
                    .Accent(Rgb(210, 20, 20))
                    .Do([](CarDesign& d) { d.siren = true, d.ambulanceLivery = true; }));
    e.push_back(Entry("ts_trk_004", S::BoxTruck, 7.20f, 2.30f, 3.20f, 4.10f, 0.48f)
                    .Paint(Rgb(30, 70, 150), Rgb(230, 230, 230))
                    .Accent(Rgb(235, 235, 235)));
    e.push_back(Entry("ts_trk_010", S::BoxTruck, 7.80f, 2.45f, 3.05f, 4.30f, 0.50f)
                    .Paint(Rgb(240, 170, 20), Rgb(200, 30, 30))
                    .Accent(Rgb(120, 125, 130))
                    .Do([](CarDesign& d) { d.sixWheels = true, d.profile.cargoTopY = 0.62f, d.profile.roofY = 0.92f, d.bullBar = true; }));
    e.push_back(Entry("burger_truck", S::Van, 5.90f, 2.10f, 2.60f, 3.50f, 0.37f)
                    .Paint(Rgb(240, 180, 30), Rgb(220, 40, 30))
                    .Accent(Rgb(200, 30, 30))
                    .Do([](CarDesign& d) { d.burger = true, d.profile.sideRound = 0.3f, d.profile.roofWidth = 0.9f; }));
    e.push_back(Entry("kq_czy_005", S::Monster, 4.60f, 2.05f, 2.50f, 2.90f, 0.80f)
                    .Paint(Rgb(40, 160, 40), Rgb(150, 30, 200))
                    .Do([](CarDesign& d) { d.wheelWidth = 0.62f, d.bullBar = true; }));
    // Shares the monster's clearance and wheels but not its pick-up body. Switching the cabin to
    // Closed needs the whole set of roof, deck and tail stations below, because the style's deck
    // begins at 0.62, right behind the cab.
    e.push_back(Entry("kq_czy_007", S::Monster, 4.80f, 2.10f, 2.40f, 2.95f, 0.78f)
                    .Paint(Rgb(140, 20, 180), Rgb(240, 200, 20))
                    .Do([](CarDesign& d) {
                        // Set after the constructor, so it escapes the 0.42 m limit on tyre width.
                        d.wheelWidth = 0.60f, d.profile.cabin = CabinKind::Closed;
                        d.profile.cowlS = 0.36f, d.profile.roofFrontS = 0.50f, d.profile.roofRearS = 0.66f;
                        d.profile.deckS = 0.84f, d.profile.tailS = 0.98f, d.profile.roofY = 0.60f;
                        d.profile.deckY = 0.43f, d.profile.tailY = 0.41f, d.defaultSpoiler = 3;
                    }));

    std::vector<CarDesign> out;
    for (auto& x : e) {
        // Goes through the whole table without stopping, so if a name stood in it twice the last
        // row would win. A car with no row keeps an empty category and type, and nothing reports
        // it.
        for (const Kind& k : kKinds)
            if (x.d.name == k.name) x.d.category = k.category, x.d.type = k.type;
        // The move empties x.d, so it has to come after the name comparison above.
        out.push_back(std::move(x.d));
    }
    return out;
}

}  // namespace

// The list is built on the first call, and the language makes that first call safe from several
// threads at once. It is const and never resized afterwards, so references and pointers into it
// stay valid until the program shuts down.
const std::vector<CarDesign>& CarDesigns() {
    static const std::vector<CarDesign> designs = MakeDesigns();
    return designs;
}

// Compares names exactly, in list order, and returns the first match or null for an unknown name,
// so callers must check. The pointer belongs to the shared list and must not be deleted.
const CarDesign* FindCarDesign(std::string_view name) {
    for (const auto& d : CarDesigns())
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace world
