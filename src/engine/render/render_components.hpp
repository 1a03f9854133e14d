#pragma once
// The scene side of rendering: components that the render system gathers every frame.
//   MeshFilter + MeshRenderer   a mesh and its materials
//   Camera                      a view, drawn in depth order, to the screen or a render texture
//   Light                       directional, point or spot
//   LayerCulling                per-layer culling distances of its camera, with a multiplier
//   SceneRenderSettings         a scene's ambient light, fog and sky, applied when it wakes
//   ModelInstance               builds a glTF model's node tree under its object
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/render/gltf.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_types.hpp"

namespace km {

class MeshFilter : public Component {
public:
    // Scene files name a primitive ("Cube", "Plane", "Cylinder", "Sphere", "Capsule", "Quad") or
    // a mesh of a glTF file ("models/car.glb#Body", or "#2" by index).
    std::string meshName;

    Mesh* mesh();   // resolves meshName on first use and after it changes
    std::shared_ptr<Mesh> sharedMesh();
    void SetMesh(std::shared_ptr<Mesh> m);

    // The scene-file form of `mesh`: its name, or while an object is copied the mesh itself, so
    // a copy of a mesh made in code draws the same mesh.
    static bool ReadMesh(MeshFilter& f, const Json& j, LoadContext& ctx);
    static void WriteMesh(const MeshFilter& f, Json& out);

private:
    std::shared_ptr<Mesh> mesh_;
    std::string resolved_;
};

class MeshRenderer : public Component {
public:
    std::vector<std::shared_ptr<Material>> sharedMaterials;   // one per sub-mesh
    bool castShadows = true;
    bool receiveShadows = true;
    // Never moves (streets, buildings): its shadow is drawn once and kept while the view stays
    // near. Moving or changing such an object still shows, at the cost of drawing them all anew.
    bool isStatic = false;

    // The first material, shared with every renderer that uses it.
    Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0].get(); }
    // This renderer's own copy of the first material: changing it changes only this object.
    Material* material();
    void SetMaterial(std::shared_ptr<Material> m);

    void OnEnable() override;
    void OnDisable() override;
    ~MeshRenderer() override { OnDisable(); }   // never left in the draw lists

private:
    bool ownsFirst_ = false;
};

class Camera : public Component {
public:
    float fieldOfView = 60.f;       // degrees, vertical
    float nearClipPlane = 0.3f;     // m
    float farClipPlane = 1000.f;    // m
    bool orthographic = false;
    float orthographicSize = 5.f;   // m, half height
    int cullingMask = -1;
    std::vector<float> layerCullDistances;   // m per layer (up to 32); 0 uses the far plane
    float depth = 0.f;              // lower draws first
    glm::vec4 rect{0, 0, 1, 1};     // normalised viewport x, y, width, height from the bottom-left
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.f};
    std::shared_ptr<RenderTexture> targetTexture;

    // The enabled camera tagged "MainCamera" (the first one), or null.
    static Camera* main();
    static const std::vector<Camera*>& allCameras();

    CameraData Data() const;
    float aspect() const;
    // Screen points are pixels from the bottom-left; z is the distance in front of the camera.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    // A ray from the camera through a screen point: origin and unit direction.
    std::pair<glm::vec3, glm::vec3> ScreenPointToRay(const glm::vec2& screen) const;

    void OnEnable() override;
    void OnDisable() override;
    ~Camera() override { OnDisable(); }

private:
    glm::vec2 TargetSize() const;
};

class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = Color::White();
    float intensity = 1.f;
    float range = 10.f;        // m
    float spotAngle = 30.f;    // degrees
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.f;

    LightData Data() const;
    void OnEnable() override;
    void OnDisable() override;
    ~Light() override { OnDisable(); }
};

// Casts its material's picture ("_ShadowTex", else "_MainTex", times "_Color") along its view,
// a frustum like a camera's, onto the opaque surfaces inside it that face it. Layers in
// `ignoreLayers` take nothing. Without a material it casts nothing.
class Projector : public Component {
public:
    float nearClipPlane = 0.1f;     // m
    float farClipPlane = 100.f;     // m
    float fieldOfView = 60.f;       // degrees, vertical
    float aspectRatio = 1.f;        // width over height
    bool orthographic = false;
    float orthographicSize = 10.f;  // m, half height
    std::shared_ptr<Material> material;
    int ignoreLayers = 0;

    ProjectorData Data() const;
    void OnEnable() override;
    void OnDisable() override;
    ~Projector() override { OnDisable(); }
};

// A solid box (a building) that hides what lies behind it from the cameras, so that is not drawn.
// It draws nothing itself; it must lie inside the solid it stands for, or something seen past
// its edge would be left out.
class Occluder : public Component {
public:
    glm::vec3 center{0.f};   ///< m, in the object's space
    glm::vec3 size{1.f};     ///< m, in the object's space

    OccluderData Data() const;
    void OnEnable() override;
    void OnDisable() override;
    ~Occluder() override { OnDisable(); }
};

class LayerCulling : public Component {
public:
    std::vector<float> distances;   // m per layer; 0 keeps the camera's far plane
    float distanceMultiplier = 1.f;
    // The distances the camera on this object culls at now.
    std::array<float, 32> Effective() const;
};

class SceneRenderSettings : public Component {
public:
    Color ambientLight = Environment{}.ambientLight;
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Color fogColor = Environment{}.fogColor;
    float fogDensity = Environment{}.fogDensity;
    float fogStartDistance = Environment{}.fogStartDistance;
    float fogEndDistance = Environment{}.fogEndDistance;
    Color skyTopColor = Environment{}.skyTopColor;
    Color skyHorizonColor = Environment{}.skyHorizonColor;
    Color skyGroundColor = Environment{}.skyGroundColor;
    float shadowDistance = Environment{}.shadowDistance;   // m: small scenes (the garage) want less
    void Awake() override;
};

class ModelInstance : public Component {
public:
    std::string path;   // assets-relative .gltf or .glb
    void Awake() override;
};

// Builds a model's nodes as objects under parent, each with a MeshFilter and MeshRenderer when it
// has a mesh. Returns the object made for the first root (the others are its siblings).
Object* InstantiateModel(const Model& model, Transform* parent);

// The box around what is drawn under `root` (its active objects' enabled renderers' meshes),
// axis-aligned in the space `worldToSpace` carries world points into. Zero extents when nothing
// under it is drawn.
Bounds DrawnBounds(const Object& root, const glm::mat4& worldToSpace);

// Components registered for drawing, kept up to date by their OnEnable and OnDisable.
struct RenderRegistry {
    std::vector<MeshRenderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    std::vector<class ParticleSystem*> particleSystems;
    std::vector<Projector*> projectors;
    std::vector<Occluder*> occluders;
    static RenderRegistry& Get();
};

}  // namespace km
