#pragma once
// The level's light and weather: night ambient light and its change in tunnels, a one-way light
// transition, the fog of weather levels, the rain or snow emitter that follows the player car,
// windscreen rain switched off inside tunnels, the free-drive city without its sun, and the
// wet windscreen with its wipers.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"
#include "world/scenes/scene_lighting.hpp"

namespace km {
class Animator;
class Image;
class Material;
class Object;
class ParticleSystem;
class Transform;
}  // namespace km

// One at each end of a tunnel: darkens the ambient light inside, brightens it again outside.
class AmbientLightControl : public km::Component {
public:
    km::Color lightColor = km::Color::White();
    km::Color darkColor = km::Color::Black();
    float duration = 1.f;        ///< s
    float smoothness = 0.02f;    ///< s of real time per step
    bool isEnter = false;
    static inline bool enterTriggered = false, exitTriggered = false;

    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void DecreaseAmbientLight();
    void IncreaseAmbientLight();
};

class AmbientLightTransition : public km::Component {
public:
    km::Color startColor = km::Color::White();
    km::Color endColor = km::Color::Black();
    float duration = 5.f;        ///< s
    float smoothness = 0.02f;    ///< s of real time per step

    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void ChangeColor();
};

class FogSettingsManager : public km::Component {
public:
    std::vector<int> fogLevels = world::DenseFogLevels();
    void Start() override;
};

enum class particlesTypes { rain = 0, snow = 1 };

class WeatherParticles : public km::Component {
public:
    particlesTypes myParticleType = particlesTypes::rain;
    km::Ref<km::Object> target;   // the player car
    void Start() override;
    void Update() override;
};

class TunnelRainControl : public km::Component {
public:
    bool isEnter = false;
    static inline bool enterTriggered = false, exitTriggered = false;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
};

class DisableDirectionalLight : public km::Component {
public:
    void Start() override;
};

class StartStopParticles : public km::Component {
public:
    km::Ref<km::ParticleSystem> weatherParticles;
    void Start() override;
};

enum class RainTypes { Hard = 0, Med = 1, Off = 2 };

// The wet windscreen. Placed on the car's rain pane it finds its glass, rain and wipers itself
// when the scene does not name them.
class CleanUpController : public km::Component {
public:
    std::vector<km::Ref<km::Animator>> Animators;   // 0, 1: the wiper blades; 2: the sweep
    std::shared_ptr<km::Material> WetMeterial;
    float ScrollSpeedX = 0.f;
    float ScrollSpeedY = 0.2f;
    RainTypes CurrentRainType = RainTypes::Hard;
    km::Ref<km::Object> HardRainGo, MedRainGo;
    km::Ref<km::Image> wetArea;
    bool wiperOn = false;
    int cleanings = 0;   // cleaning animations fired (scripts watch the wiper cycle with it)

    // Created by the first windscreen enabled in the run and kept for the whole run.
    static inline std::unique_ptr<km::Event<bool>> toggleRainEvent;
    static inline std::unique_ptr<km::Event<>> toggleWiperEvent;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void ToggleRain(bool isOn);
    void ToggleWiper();
    void StartWiper();
    void StopWiper();
    void MedRainPreset();
    void Reset();
    void StartRain();
    void StopRain();
    void ActivateCleaningAnimation();
    void ClearPreviousCoroutine();
    // Fires the cleaning animation, then every `repeateFrequency` s of game time.
    km::Routine Repeater(float repeateFrequency);
    bool repeaterRunning() const { return static_cast<bool>(_repeaterCoroutine); }

private:
    void ApplyPreset(RainTypes type);
    void FindParts();
    km::RoutineHandle _repeaterCoroutine;
    int rainToken_ = 0, wiperToken_ = 0;
    double startTime_ = 0;
};

namespace life {
// The light change the tunnel and transition components share: from `from` to `to` in steps
// of `smoothness` s of real time, each `smoothness / duration` of the way.
km::Routine AmbientChange(km::Color from, km::Color to, float duration, float smoothness);
// The night ambient light of the level that is starting (nothing outside "Night").
void ApplyNightAmbient();
}  // namespace life
