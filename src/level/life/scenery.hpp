#pragma once
// Small scenery components: animated objects and textures, objects hidden where the chapter
// does not want them, and a few global render options.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Material;
class Object;
class ParticleSystem;
}  // namespace km
class TrafficSpawner;

class ParticleAttractor : public km::Component {
public:
    std::vector<km::Ref<km::ParticleSystem>> systems;
    float radius = 10.f, power = 1.f, maxPower = 100.f, speed = 5.f;
    void Update() override;
    // One frame of the pull on one system (frame time dt).
    void Attract(km::ParticleSystem& system, float dt) const;
};

class AnimatedTextures : public km::Component {
public:
    float uvAnimationSpeedX = 1.f, uvAnimationSpeedY = 1.f;   ///< texture repeats per second
    void Update() override;
};

class AxisRotator : public km::Component {
public:
    glm::vec3 Axis{0.f};   ///< degrees per second about the local axes
    float smooth = 1.f;
    void Update() override;
};

class RotateObject : public km::Component {
public:
    int spinSpeed = 30;    ///< degrees per second about the local z axis
    void Update() override;
};

class TowardsCam : public km::Component {
public:
    void Update() override;
    void OnTriggerExit(km::Collider& other) override;
};

class MaterialHack : public km::Component {
public:
    std::shared_ptr<km::Material> m;
    void Start() override;
};

class PlayAnim : public km::Component {
public:
    bool isCheckpoint = false, isParkticket = false;
    void Start() override;
};

class DisableOnTOuch : public km::Component {
public:
    void OnTriggerEnter(km::Collider& other) override;
};

class DisableGameobject : public km::Component {
public:
    void DisableObject();
};

class DisableCaliberInGame : public km::Component {
public:
    km::Ref<km::Object> CaliberObject;
    void OnEnable() override;
};

class SelectiveEnablePlayerSystem : public km::Component {
public:
    km::Ref<km::Object> mainCamera, playerSystem;
    void Start() override;
};

class freeDriveRoadsignsDisable : public km::Component {
public:
    void Start() override;
};

class FreedriveCones : public km::Component {
public:
    void Start() override;
};

// Lowers the shaders' level of detail while its scene is loaded, and puts back the level it
// found when the scene goes, so no later level is drawn with the simpler shaders.
class ShaderLodLevel : public km::Component {
public:
    void Start() override;
    void OnDestroy() override;

private:
    bool set_ = false;
    int was_ = 0;
};

class SkidSign : public km::Component {
public:
    void Start() override;
};

// Debug keys (developer runs only): W and S widen and narrow the traffic's spawn range.
class DynamicRange : public km::Component {
public:
    km::Ref<TrafficSpawner> tst;
    void Start() override;
    void Update() override;
};

// Scene markers without behaviour.
class ForkliftBehaviour : public km::Component {};
class ObstacleHider : public km::Component {};
class AutoDestruct : public km::Component {};
class Caltime : public km::Component {
public:
    float distance = 0.f, speed = 0.f;
    void Start() override;
};
