#pragma once
// The camera rig: virtual cameras that each say where a camera could be (a priority, a follow
// and a look-at target, lens values), and a brain on the rendering camera that shows the live
// one — the enabled virtual camera of highest priority, and among equals the one enabled last —
// blending from the one before it. Free-look cameras orbit their target under an input axis
// provider; target groups stand for the weighted middle of several objects.
#include <functional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace km {

class Camera;

enum class BlendStyle { Cut, EaseInOut, EaseIn, EaseOut, HardIn, HardOut, Linear };

struct CameraBlend {
    BlendStyle style = BlendStyle::EaseInOut;
    float time = 2.f;   ///< s
    // Progress 0..1 of the blend at t seconds in.
    float Weight(float t) const;
};

struct LensSettings {
    float fieldOfView = 60.f;     ///< degrees, vertical
    float nearClipPlane = 0.1f;   ///< m
    float farClipPlane = 1000.f;  ///< m
};

// Where a camera is and how it sees.
struct CameraState {
    glm::vec3 position{0.f};
    glm::quat rotation{1, 0, 0, 0};
    LensSettings lens;
};

class VirtualCamera : public Component {
public:
    enum class Binding { LockToTarget, WorldSpace };

    int priority = 10;
    Ref<Object> follow;                     // the body goes where the offset from it says
    Ref<Object> lookAt;                     // the aim turns toward it
    LensSettings lens;
    Binding binding = Binding::LockToTarget;
    glm::vec3 followOffset{0.f, 2.f, -6.f}; ///< m, in the follow target's frame (LockToTarget) or the world's
    glm::vec3 lookAtOffset{0.f};            ///< m, in the look-at target's frame
    float damping = 0.f;                    ///< s to close most of the distance to the goal; 0 sticks to it
    glm::vec2 screenPosition{0.5f, 0.5f};   // where the look-at target sits on the screen (0..1)
    glm::vec3 cameraOffset{0.f};            ///< m, a last shift in the camera's own frame

    // The pose the camera wants this frame (moves the object there).
    virtual CameraState UpdateState(float dt);
    CameraState State() const { return state_; }
    bool IsLive() const;
    int activationOrder() const { return activation_; }

    void OnEnable() override;
    void OnDisable() override;
    ~VirtualCamera() override;

    static const std::vector<VirtualCamera*>& All();

protected:
    glm::quat Aim(const glm::vec3& from, const glm::quat& fallback) const;
    CameraState state_;
    bool placed_ = false;
    int activation_ = 0;
};

// Orbits its follow target: the x axis turns around it (degrees), the y axis (0 bottom .. 1 top)
// moves between three rings, each a height above the target and a radius.
class FreeLookCamera : public VirtualCamera {
public:
    struct Orbit {
        float height = 2.f;   ///< m
        float radius = 5.f;   ///< m
    };
    Orbit topRig{4.5f, 2.f}, middleRig{2.f, 5.f}, bottomRig{0.4f, 3.f};
    float xAxis = 0.f;                      ///< degrees around the target
    float yAxis = 0.5f;                     ///< 0..1
    float xSpeed = 300.f;                   ///< degrees per unit of input per second
    float ySpeed = 2.f;                     ///< units of yAxis per unit of input per second
    std::string xInputName = "Mouse X", yInputName = "Mouse Y";

    // The one replaceable source of input axes for every free-look camera; zero while unset.
    static inline std::function<float(std::string_view axis)> inputProvider;

    CameraState UpdateState(float dt) override;
};

// The weighted middle of its targets; a virtual camera follows or looks at its object.
class CameraTargetGroup : public Component {
public:
    struct Target {
        Ref<Object> target;
        float weight = 1.f;
        float radius = 1.f;   ///< m
    };
    std::vector<Target> targets;
    void LateUpdate() override { Refresh(); }
    void Refresh();
    float Radius() const;
};

// On the rendering camera: shows the live virtual camera, blending between them.
class CameraBrain : public Component {
public:
    BlendStyle blendStyle = BlendStyle::EaseInOut;   // the default blend between two cameras
    float blendTime = 2.f;                           ///< s
    bool ignoreTimeScale = false;

    VirtualCamera* ActiveVirtualCamera() const { return active_.get(); }
    bool IsBlending() const { return blending_; }
    bool IsLive(const VirtualCamera* vc) const;
    // Runs the choice and the blend now (the engine calls it after every LateUpdate).
    void ManualUpdate(float dt);

    void OnEnable() override;
    void OnDisable() override;
    ~CameraBrain() override;
    static CameraBrain* Current();

private:
    Ref<VirtualCamera> active_, outgoing_;
    CameraState from_;         // the outgoing camera's last pose, while it has gone
    bool blending_ = false;
    float blendElapsed_ = 0.f;
    CameraBlend blend_;
    int64_t lastFrame_ = -1;
};

}  // namespace km
