#pragma once
// Plain data the renderer draws: what a camera sees, the lights, and one frame's draw list. The
// scene components fill these; tests and tools can fill them directly.
#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/screen.hpp"   // Rect: in the overlay, origin top-left and y down
#include "engine/core/value.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/texture.hpp"

namespace km {

class ParticleSimulation;


enum class LightType { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows { None, Hard, Soft };

struct LightData {
    LightType type = LightType::Point;
    glm::vec3 position{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};   // where the light shines (directional and spot)
    Color color = Color::White();
    float intensity = 1.f;
    float range = 10.f;                    // m, point and spot
    float spotAngle = 30.f;                // degrees, full cone
    LightShadows shadows = LightShadows::None;   // directional only
    float shadowStrength = 1.f;
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

// Normalised viewport, origin at the bottom-left of the target.
struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
};

struct CameraData {
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};   // looks along +Z
    float fieldOfView = 60.f;                 // degrees, vertical
    float nearClipPlane = 0.3f;               // m
    float farClipPlane = 1000.f;              // m
    bool orthographic = false;
    float orthographicSize = 5.f;             // m, half height
    int cullingMask = -1;                     // bit per layer
    // m per layer; 0 uses the far clip plane.
    std::array<float, 32> layerCullDistances{};
    ViewportRect rect;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.f};
    std::shared_ptr<RenderTexture> targetTexture;

    glm::mat4 View() const;
    glm::mat4 Projection(float aspect) const;
};

struct DrawItem {
    Mesh* mesh = nullptr;
    const std::shared_ptr<Material>* materials = nullptr;   // one per sub-mesh; the last repeats
    int materialCount = 0;
    glm::mat4 localToWorld{1.f};
    int layer = 0;
    bool castShadows = true;
    bool receiveShadows = true;
    bool isStatic = false;   // never moves: its shadow is kept between frames
};

struct ParticleDraw {
    const ParticleSimulation* system = nullptr;
    Material* material = nullptr;   // null: soft white dots
    glm::mat4 localToWorld{1.f};    // the emitter's transform (used for local-space systems)
    int layer = 0;
};

// A projector: its material's picture cast along its view onto the opaque surfaces it reaches.
struct ProjectorData {
    glm::mat4 viewProj{1.f};        // world to the projector's clip space
    glm::vec3 direction{0, 0, 1};   // where it points
    Material* material = nullptr;
    int ignoreLayers = 0;           // bit per layer left untouched
};

// A solid box that hides whatever lies behind it (a building's walls and roof), used only to
// leave hidden objects out; it draws nothing. It must lie inside the solid it stands for.
struct OccluderData {
    glm::vec3 center{0.f};     ///< m, world
    glm::mat3 axes{1.f};       // the box's unit axes in the world
    glm::vec3 halfSize{0.5f};  ///< m, along each axis
};

struct RenderList {
    std::vector<DrawItem> items;
    std::vector<LightData> lights;
    std::vector<ParticleDraw> particles;
    std::vector<ProjectorData> projectors;
    std::vector<OccluderData> occluders;
    void Clear() {
        items.clear();
        lights.clear();
        particles.clear();
        projectors.clear();
        occluders.clear();
    }
};

// Where a camera draws when it has no target texture.
struct RenderTarget {
    GLuint framebuffer = 0;
    int width = 0, height = 0;
};

}  // namespace km
