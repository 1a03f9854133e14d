#pragma once
// Car models: every car of the catalogue (built-in and pack cars) as a shaped 3D model built at
// load time, with the named children the car, garage and customisation code look up, and the
// measurements the car rig needs (wheel places and radius, mass, centre of mass).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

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
};

// The model of a catalogue car; empty for a name the game has no model for.
std::optional<CarModelSpec> CarModelFor(std::string_view carName);

// Builds the visual model of a car under `root` (its named children, meshes and materials).
// False, with one log line, when the name has no model; `root` is then left as it was.
bool BuildCarModel(std::string_view carName, km::Object* root);

}  // namespace world
