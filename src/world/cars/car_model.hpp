#pragma once
// Car models: every car of the catalogue (built-in and pack cars) as a shaped 3D model built at
// load time, with the named children the car, garage and customisation code look up, and the
// measurements the car rig needs (wheel places and radius, mass, centre of mass). The children
// and every field are listed in docs/cars.md.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/value.hpp"
#include "world/cars/car_design.hpp"

namespace km { class Object; }

namespace world {

// Wheel order everywhere: front left, front right, rear left, rear right.
enum WheelIndex { FL = 0, FR = 1, RL = 2, RR = 3 };

struct CarModelSpec {
    std::string name;                        // catalogue car name
    float wheelRadius = 0.33f;               ///< m
    float wheelWidth = 0.22f;                ///< m
    // Wheel centres at rest, car-local (x right, y up, z forward; origin on the ground under
    // the middle of the wheelbase).
    std::array<glm::vec3, 4> wheelPositions{glm::vec3{-0.78f, 0.33f, 1.3f}, glm::vec3{0.78f, 0.33f, 1.3f},
                                            glm::vec3{-0.78f, 0.33f, -1.2f}, glm::vec3{0.78f, 0.33f, -1.2f}};
    float mass = 1200.f;                     ///< kg
    glm::vec3 centreOfMass{0.f, 0.45f, 0.05f};  ///< m, car-local
    glm::vec3 bodySize{1.75f, 1.45f, 4.0f};  ///< m: width, height, length of the body's box

    BodyStyle style = BodyStyle::Saloon;
    std::string category, type;              // catalogue category and vehicle type
    float suspensionDistance = 0.2f;         ///< m of travel; at rest the wheel sits half way
    float rimRadius = 0.2f;                  ///< m
    int rimDesign = 0;                       // the built-in rim (car_parts.hpp)
    // Further wheels (the middle axle of six-wheelers): left then right, car-local.
    std::vector<glm::vec3> secondaryWheelPositions;
    float bodyCentreZ = 0.f;                 ///< m: z of the middle of the body's box
    glm::vec3 seatPosition{0.f};             ///< m: the driver's hip point
    glm::vec3 interiorCameraPosition{0.f};   ///< m: the driver's eyes
    glm::vec3 bonnetCameraPosition{0.f};     ///< m: on the centre line above the bonnet
    glm::vec3 cameraLookAt{0.f};             ///< m
    glm::vec3 steeringWheelPosition{0.f};    ///< m: the hub
    glm::vec3 speedometerPosition{0.f}, tachometerPosition{0.f};   ///< m: the needles' pivots
    glm::vec3 driverDoorPosition{0.f};       ///< m: on the ground outside the driver's door
    glm::vec3 spoilerAnchorPosition{0.f};    ///< m
    std::array<glm::vec3, 2> headlightPositions{}, tailLightPositions{};   ///< m: left, right
    bool hasSiren = false;
    glm::vec3 sirenPosition{0.f};            ///< m
    bool openTop = false;                    // no roof: the cockpit view needs no interior
    int defaultSpoiler = -1;                 // built-in spoiler design, -1 none
    // Customisation: paint colours 0 to 3 (0 the car's own) and the neon colours 0 to 3.
    std::array<km::Color, 4> palette{};
    std::array<km::Color, 4> neonPalette{};
    // Body material list: where the paint and the decal slot are.
    int paintSlot = 0, decalSlot = 1;
    // Triangles drawn for the car as it stands (body, wheels, driver, ground shadow) and of the
    // cockpit drawn in the interior view.
    int triangles = 0, interiorTriangles = 0;
};

// The model of a catalogue car; empty for a name the game has no model for.
std::optional<CarModelSpec> CarModelFor(std::string_view carName);

// Builds the visual model of a car under `root` (its named children, meshes and materials).
// False, with one log line, when the name has no model; `root` is then left as it was.
bool BuildCarModel(std::string_view carName, km::Object* root);

// Every car name that has a model, in catalogue order.
std::vector<std::string> CarModelNames();

// Makes the meshes of these cars now where they are not made yet, and says how many were new.
// Each car name's meshes are made once, on first use (some tens of milliseconds a name), and
// shared by every copy of it: a level that shows new names can make them while it loads instead
// of on the frame they first show. The names are made side by side on worker threads (a name's
// making touches nothing shared); the call returns when all are made. Names without a model are
// passed over. Call it from the main thread, as every other use of the car models.
int PrepareCarModels(const std::vector<std::string>& carNames);

// Whether this car name's meshes are made already (by PrepareCarModels or a first use).
bool CarModelMade(std::string_view carName);

}  // namespace world
