#pragma once
// Garage camera framing per vehicle type, and the default settings of the test-drive and
// spectrum-colour offers. Both are data files under assets/data.
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "content/car_properties.hpp"

class CarTypeData {
public:
    float _pitchAngle = -0.5f;             // rad
    float _height = 1.3f;                  // m
    float _yawAngle_side_initial = 160.f;  // degrees
    float _inGameFOV = 45.f;               // degrees
    float _distance = 6.f;                 // m
    float _charactercampitchAngle = -1.3f; // rad
    float _charactercamheight = 1.5f;      // m
    float _characteryawangle = 110.f;      // degrees
    float _characterdistance = 6.f;        // m
    glm::vec3 _camTargetPositon{-0.43f, -2.06f, -11.95f};  // m, garage space
    float _garageFOV = 45.f;               // degrees

    // Back to the defaults, except the distances and the character yaw, which stay.
    void Init();

    // The framing record of a vehicle type ("data/CarTypeData/<TYPE>.json"); none when the
    // file is missing or unreadable (logged): the garage then uses a fresh record after Init().
    static std::optional<CarTypeData> Load(VehicleTypes type);
    static constexpr const char* kFolder = "data/CarTypeData/";
};

class TestDriveUnlockData {
public:
    enum class UnlockType : int32_t { Video = 0, Coin = 1 };

    bool isEnabled = false;
    std::vector<UnlockType> unlockType;   // ways offered, in order of preference

    // The folder holding the game's offer data; "Garage" below it holds the spectrum-colour one.
    static constexpr const char* AssetPath = "data/TestDriveUnlockData";

    // The JSON form: {"isEnabled": bool, "unlockType": [int, ...]}.
    std::string ToJson() const;
    static std::optional<TestDriveUnlockData> FromJson(std::string_view text);
    // Every record of a folder (".json" files, in name order); unreadable files are skipped with a log line.
    static std::vector<TestDriveUnlockData> LoadAll(const std::string& folder);
    // What the authoring aid puts on the clipboard; the caller owns the clipboard.
    std::string CopyJSONToClipBoard() const { return ToJson(); }
};
