#pragma once
// The car model's own sound set, on a hidden child: its engine and effect sources and gearbox
// values, handed to the car when play starts, so that each car sounds and shifts its own way.
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

class VehicleControl;
namespace km { class Object; }

class CarSoundSettings : public km::Component {
public:
    km::Ref<VehicleControl> myCarControl;
    km::Ref<km::AudioSource> Idle, Low, High, Gear, Crash;
    float shiftDownRPM = 1500.f;   ///< rev/min
    float shiftUpRPM = 2500.f;     ///< rev/min
    float idleRPM = 500.f;         ///< rev/min
    std::vector<float> Gears{-10.f, 9.f, 6.f, 4.5f, 3.f, 2.5f};
    float initialPitch = 1.2f;
    float ShiftTimeValue = 2.f;

    void SetupASandParams();
    void Awake() override;
    void Start() override;

private:
    void SetupSources();
    void SetupValues();
};

namespace vehicle {
// The sound set of a built rig: the five sources and the car's gearbox speeds.
void BuildSoundSettings(VehicleControl& car, km::Object* root);
}
