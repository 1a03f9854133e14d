/*
 * Connects scene components to drawing. Renderers, cameras, lights, projectors and occluders put
 * themselves in the RenderRegistry lists when enabled and leave them when disabled or destroyed,
 * so the raw pointers there stay valid. Data methods then turn a component and its transform into
 * a plain value for the renderer. Meshes are named by string and resolved on first use through
 * RenderAssets, the same route by which glTF node trees become objects. The KM_COMPONENT blocks at
 * the end bind fields to their scene-file keys.
 */
#include "engine/render/render_components.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <limits>

#include "engine/core/clone_share.hpp"
#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_device.hpp"

namespace km {

// Built on first use, so it exists by the time any component registers, whatever the order of
// static initialisation.
RenderRegistry& RenderRegistry::Get() {
    static RenderRegistry r;
    return r;
}

namespace {
// Keeps a component that is enabled twice from being listed, and so handled, twice. Entries stay
// in the order they were enabled. The matching std::erase does nothing when the pointer is absent,
// which lets destructors call OnDisable again after a normal disable.
template <class T>
void AddOnce(std::vector<T*>& v, T* p) {
    if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
}  // namespace

// MeshFilter ------------------------------------------------------------------------------------

Mesh* MeshFilter::mesh() { return sharedMesh().get(); }

// meshName is public and may change at any time, so each call compares it with resolved_, the name
// that mesh_ was found for. Primitives are tried first, then the "file#mesh" form.
std::shared_ptr<Mesh> MeshFilter::sharedMesh() {
    // An empty name returns at once, without an error. A name that failed before has no mesh_, so
    // it is looked up again on the next call.
    if (resolved_ == meshName && (mesh_ || meshName.empty())) return mesh_;
    resolved_ = meshName;
    // The old mesh is dropped before the search, so a name that cannot be resolved gives nothing
    // rather than the previous shape.
    mesh_.reset();
    static const std::pair<const char*, PrimitiveType> primitives[] = {
        {"Cube", PrimitiveType::Box},         {"Box", PrimitiveType::Box},         {"Plane", PrimitiveType::Plane},
        {"Cylinder", PrimitiveType::Cylinder}, {"Sphere", PrimitiveType::Sphere}, {"Capsule", PrimitiveType::Capsule},
        {"Quad", PrimitiveType::Quad},         {"Star", PrimitiveType::Star},       {"Arrow", PrimitiveType::Arrow}};
    for (auto& [n, t] : primitives)
        if (meshName == n) return mesh_ = Mesh::SharedPrimitive(t);
    size_t hash = meshName.find('#');
    if (hash == std::string::npos) {
        Log::Error("mesh '" + meshName + "' is neither a primitive nor \"file#mesh\"");
        return nullptr;
    }
    // A failed load is remembered by the cache, so asking again costs only a map lookup.
    const Model* model = RenderAssets::LoadModel(meshName.substr(0, hash));
    if (!model) return nullptr;
    std::string which = meshName.substr(hash + 1);
    // The part after '#' is compared with both the name and the index of each mesh in turn, and
    // the first match wins. "car.glb#2" gives the third mesh unless an earlier one is named "2".
    for (size_t i = 0; i < model->meshes.size(); ++i)
        if (model->meshes[i].mesh->name == which || which == std::to_string(i)) return mesh_ = model->meshes[i].mesh;
    Log::Error("mesh '" + meshName + "': no such mesh in the file");
    return nullptr;
}

// Setting both names alike makes sharedMesh return this mesh as it is, without reading its name as
// a primitive or a file. A null mesh clears both, which also resolves quietly.
void MeshFilter::SetMesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    meshName = resolved_ = mesh_ ? mesh_->name : "";
}

// MeshRenderer ----------------------------------------------------------------------------------

Material* MeshRenderer::material() {
    // With no material at all, a default one is made first, and then copied below like any other.
    if (sharedMaterials.empty()) sharedMaterials.push_back(Material::Create());
    // Copy on first access: the shared material is cloned once, and later calls return that clone.
    // Code that only reads should use sharedMaterial, which makes no copy.
    if (!ownsFirst_ && sharedMaterials[0]) {
        auto copy = sharedMaterials[0]->Clone();
        // With the path kept, the codec would save only the path of the shared document, and
        // changes to this copy would be lost.
        copy->assetPath.clear();
        sharedMaterials[0] = copy;
        ownsFirst_ = true;
    }
    if (!sharedMaterials[0]) sharedMaterials[0] = Material::Create();
    return sharedMaterials[0].get();
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials[0] = std::move(m);
    // The new material counts as shared, so the next call to material clones it rather than
    // changing it for its other users. Assigning to sharedMaterials directly does not reset this
    // flag.
    ownsFirst_ = false;
}

void MeshRenderer::OnEnable() { AddOnce(RenderRegistry::Get().renderers, this); }
void MeshRenderer::OnDisable() { std::erase(RenderRegistry::Get().renderers, this); }

// Camera ------------------------------------------------------------------------------------------

Camera* Camera::main() {
    // The list is in the order of enabling, so with two tagged cameras the one enabled earlier
    // wins; disabling it and enabling it again puts it last.
    for (auto* c : RenderRegistry::Get().cameras)
        if (c->gameObject() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() { return RenderRegistry::Get().cameras; }

void Camera::OnEnable() { AddOnce(RenderRegistry::Get().cameras, this); }
void Camera::OnDisable() { std::erase(RenderRegistry::Get().cameras, this); }

CameraData Camera::Data() const {
    CameraData d;
    d.position = transform().position();
    d.rotation = transform().rotation();
    d.fieldOfView = fieldOfView;
    d.nearClipPlane = nearClipPlane;
    d.farClipPlane = farClipPlane;
    d.orthographic = orthographic;
    d.orthographicSize = orthographicSize;
    d.cullingMask = cullingMask;
    // An enabled LayerCulling on the same object replaces the camera's own distances entirely; the
    // two lists are not merged.
    if (auto* lc = gameObject()->GetComponent<LayerCulling>(); lc && lc->enabled()) {
        d.layerCullDistances = lc->Effective();
    } else {
        // The target has 32 slots. Extra entries are ignored, and a shorter list leaves the
        // remaining slots at their defaults.
        for (size_t i = 0; i < std::min<size_t>(32, layerCullDistances.size()); ++i)
            d.layerCullDistances[i] = layerCullDistances[i];
    }
    d.rect = {rect.x, rect.y, rect.z, rect.w};
    d.clearFlags = clearFlags;
    d.backgroundColor = backgroundColor;
    d.targetTexture = targetTexture;
    return d;
}

// Builds the view through CameraData, so a projector's frustum follows the same conventions as a
// camera's.
ProjectorData Projector::Data() const {
    CameraData view;
    view.position = transform().position();
    view.rotation = transform().rotation();
    view.fieldOfView = fieldOfView;
    view.nearClipPlane = nearClipPlane;
    // Keeps the depth range above zero, as the projection divides by it: near 0.1 and far 0.1 give
    // a far plane at 0.11.
    view.farClipPlane = std::max(farClipPlane, nearClipPlane + 0.01f);
    view.orthographic = orthographic;
    view.orthographicSize = orthographicSize;
    ProjectorData d;
    d.viewProj = view.Projection(aspectRatio > 0.f ? aspectRatio : 1.f) * view.View();
    d.direction = transform().forward();
    // A borrowed pointer: the projector must keep its material while this data is in use.
    d.material = material.get();
    d.ignoreLayers = ignoreLayers;
    return d;
}

void Projector::OnEnable() { AddOnce(RenderRegistry::Get().projectors, this); }
void Projector::OnDisable() { std::erase(RenderRegistry::Get().projectors, this); }

OccluderData Occluder::Data() const {
    const glm::mat4& m = transform().localToWorld();
    OccluderData d;
    d.center = glm::vec3(m * glm::vec4(center, 1.f));
    // Each of the first three matrix columns is an object axis in world space, and its length is
    // the scale along it. A size of 4 with a scale of 3 gives a half size of 4 * 0.5 * 3 = 6.
    for (int k = 0; k < 3; ++k) {
        const glm::vec3 axis(m[k]);
        const float len = glm::length(axis);
        // An axis scaled to zero becomes a zero vector instead of the NaNs a division by its
        // length would give.
        d.axes[k] = len > 0.f ? axis / len : glm::vec3(0.f);
        d.halfSize[k] = std::abs(size[k]) * 0.5f * len;
    }
    return d;
}

void Occluder::OnEnable() { AddOnce(RenderRegistry::Get().occluders, this); }
void Occluder::OnDisable() { std::erase(RenderRegistry::Get().occluders, this); }

// The size in pixels of what the camera draws to: its render texture, else the current device,
// else the screen when no device exists.
glm::vec2 Camera::TargetSize() const {
    if (targetTexture) return {targetTexture->width(), targetTexture->height()};
    if (auto* dev = RenderDevice::current()) return {dev->width(), dev->height()};
    return {Screen::width(), Screen::height()};
}

float Camera::aspect() const {
    // The viewport's share counts as well: the left half of a 1920 by 1080 target is 960 by 1080,
    // an aspect of about 0.89.
    glm::vec2 s = TargetSize() * glm::vec2(rect.z, rect.w);
    return s.y > 0 ? s.x / s.y : 1.f;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    CameraData d = Data();
    glm::mat4 view = d.View();
    glm::vec4 v = view * glm::vec4(world, 1.f);
    glm::vec4 clip = d.Projection(aspect()) * v;
    // A point in the plane of a perspective camera has a w near zero and no place on the screen,
    // so it maps to the middle of the viewport instead of dividing by zero.
    glm::vec2 ndc = std::abs(clip.w) > 1e-6f ? glm::vec2(clip) / clip.w : glm::vec2(0.f);
    glm::vec2 size = TargetSize();
    glm::vec2 origin = size * glm::vec2(rect.x, rect.y), span = size * glm::vec2(rect.z, rect.w);
    // Maps -1..1 onto the viewport in pixels. With origin 0 and span 800, an ndc of 0.5 lands at
    // 0.75 * 800 = 600.
    glm::vec2 s = origin + (ndc * 0.5f + 0.5f) * span;
    // z comes from view space, not from the depth buffer range, so ScreenToWorldPoint can take the
    // result back. It is negative behind the camera.
    return {s.x, s.y, v.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    glm::vec2 size = TargetSize();
    glm::vec2 origin = size * glm::vec2(rect.x, rect.y), span = size * glm::vec2(rect.z, rect.w);
    // Reverses the mapping in WorldToScreenPoint. A viewport less than a pixel wide or high counts
    // as one pixel, to avoid dividing by zero.
    glm::vec2 ndc = (glm::vec2(screen) - origin) / glm::max(span, glm::vec2(1.f)) * 2.f - 1.f;
    float a = aspect();
    glm::vec3 local;
    if (orthographic) {
        // An orthographic view is equally wide at every depth, so x and y do not depend on
        // screen.z.
        local = {ndc.x * orthographicSize * a, ndc.y * orthographicSize, screen.z};
    } else {
        float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        // The view widens with distance: at 60 degrees t is about 0.577, so 10 m ahead the top
        // edge lies 5.77 m above the axis. A z of 0 gives the camera's own position.
        local = {ndc.x * t * a * screen.z, ndc.y * t * screen.z, screen.z};
    }
    // The transform's scale is left out, as it is in Data, so both directions agree.
    return transform().position() + transform().rotation() * local;
}

std::pair<glm::vec3, glm::vec3> Camera::ScreenPointToRay(const glm::vec2& screen) const {
    // Two points under the same pixel, 1 m apart in depth, give the direction in both projections:
    // spreading in perspective, parallel when orthographic. The origin lies on the near plane, not
    // at the camera's position.
    glm::vec3 nearP = ScreenToWorldPoint({screen, nearClipPlane});
    glm::vec3 farP = ScreenToWorldPoint({screen, nearClipPlane + 1.f});
    return {nearP, glm::normalize(farP - nearP)};
}

// Light -------------------------------------------------------------------------------------------

LightData Light::Data() const {
    LightData d;
    d.type = type;
    d.position = transform().position();
    d.direction = transform().forward();
    d.color = color;
    d.intensity = intensity;
    d.range = range;
    d.spotAngle = spotAngle;
    d.shadows = shadows;
    d.shadowStrength = shadowStrength;
    return d;
}

void Light::OnEnable() { AddOnce(RenderRegistry::Get().lights, this); }
void Light::OnDisable() { std::erase(RenderRegistry::Get().lights, this); }

// LayerCulling, SceneRenderSettings, ModelInstance -----------------------------------------------

std::array<float, 32> LayerCulling::Effective() const {
    std::array<float, 32> out{};
    // Layers beyond the list stay 0. The multiplier leaves a 0 as 0, so such a layer keeps the far
    // plane, while 200 m at 0.5 becomes 100 m.
    for (size_t i = 0; i < std::min<size_t>(32, distances.size()); ++i) out[i] = distances[i] * distanceMultiplier;
    return out;
}

// Copies the fields into the global settings once. Changing a field later has no effect by itself,
// and with several of these the last to wake decides.
void SceneRenderSettings::Awake() {
    RenderSettings::ambientLight = ambientLight;
    RenderSettings::fog = fog;
    RenderSettings::fogMode = fogMode;
    RenderSettings::fogColor = fogColor;
    RenderSettings::fogDensity = fogDensity;
    RenderSettings::fogStartDistance = fogStartDistance;
    RenderSettings::fogEndDistance = fogEndDistance;
    RenderSettings::skyTopColor = skyTopColor;
    RenderSettings::skyHorizonColor = skyHorizonColor;
    RenderSettings::skyGroundColor = skyGroundColor;
    RenderSettings::shadowDistance = shadowDistance;
    // Has no field here; it is switched off so that a value set earlier does not carry over.
    RenderSettings::levelFog = false;
}

// An empty path or a model that fails to load leaves the object without children. Instances of one
// path share the cached model's meshes and materials.
void ModelInstance::Awake() {
    if (path.empty()) return;
    const Model* model = RenderAssets::LoadModel(path);
    if (model) InstantiateModel(*model, &transform());
}

// Walks the tree depth first with its own stack instead of recursion. Node, mesh and material
// indices must be in range and the nodes must form a tree, as they are not checked here. Returns
// null for a model without roots.
Object* InstantiateModel(const Model& model, Transform* parent) {
    Object* first = nullptr;
    std::vector<std::pair<int, Transform*>> stack;
    // Pushed backwards because the stack pops the last entry first: roots 0 and 3 are pushed as 3,
    // 0, so 0 and everything below it are built before 3.
    for (auto it = model.roots.rbegin(); it != model.roots.rend(); ++it) stack.push_back({*it, parent});
    while (!stack.empty()) {
        auto [index, under] = stack.back();
        stack.pop_back();
        const ModelNode& n = model.nodes[index];
        Object* o = CreateObject(n.name, under ? under->gameObject() : nullptr);
        if (!first) first = o;
        o->transform().SetLocalPosition(n.localPosition);
        o->transform().SetLocalRotation(n.localRotation);
        o->transform().SetLocalScale(n.localScale);
        if (n.mesh >= 0) {
            const ModelMesh& mm = model.meshes[n.mesh];
            // SetMesh passes the mesh itself, so no lookup by name is needed later.
            o->AddComponent<MeshFilter>()->SetMesh(mm.mesh);
            auto* r = o->AddComponent<MeshRenderer>();
            // Materials are added in sub-mesh order, which ties each to its part. A negative index
            // means the file names none, and a default material takes its place.
            for (int mi : mm.materials)
                r->sharedMaterials.push_back(mi >= 0 ? model.materials[mi] : Material::Create());
        }
        // Reversed like the roots, so siblings are created in the order of the file.
        for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.push_back({*c, &o->transform()});
    }
    return first;
}

// Registrations ---------------------------------------------------------------------------------

bool MeshFilter::ReadMesh(MeshFilter& f, const Json& j, LoadContext& ctx) {
    std::shared_ptr<Mesh> shared;
    if (bool ok = false; ReadShared(j, shared, ok)) {
        if (ok) f.SetMesh(std::move(shared));
        return ok;
    }
    // Only the name is stored; sharedMesh notices the change and loads the mesh when it is first
    // wanted.
    return FieldCodec<std::string>::Read(j, f.meshName, ctx);
}

void MeshFilter::WriteMesh(const MeshFilter& f, Json& out) {
    // The mesh itself is offered only while it still belongs to meshName. If the name has changed
    // since it was resolved, mesh_ is out of date and the name must be written instead.
    if (f.mesh_ && f.resolved_ == f.meshName && WriteShared(f.mesh_, out)) return;
    FieldCodec<std::string>::Write(f.meshName, out);
}

KM_COMPONENT(MeshFilter) { t.Accessor("mesh", &MeshFilter::ReadMesh, &MeshFilter::WriteMesh); }

// The strings here and in the blocks below are the keys of saved scenes: renaming one breaks
// existing files, while renaming the C++ member does not.
KM_COMPONENT(MeshRenderer) {
    t.Field("materials", &MeshRenderer::sharedMaterials);
    t.Field("castShadows", &MeshRenderer::castShadows);
    t.Field("receiveShadows", &MeshRenderer::receiveShadows);
    t.Field("isStatic", &MeshRenderer::isStatic);
}

KM_COMPONENT(Camera) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClipPlane", &Camera::nearClipPlane);
    t.Field("farClipPlane", &Camera::farClipPlane);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
    t.Field("cullingMask", &Camera::cullingMask);
    t.Field("layerCullDistances", &Camera::layerCullDistances);
    t.Field("depth", &Camera::depth);
    t.Field("rect", &Camera::rect);
    // Scene files hold these names rather than numbers, so the enum's values can be reordered
    // freely.
    t.Enum("clearFlags", &Camera::clearFlags,
           {{"Skybox", CameraClearFlags::Skybox}, {"SolidColor", CameraClearFlags::SolidColor},
            {"Depth", CameraClearFlags::Depth}, {"Nothing", CameraClearFlags::Nothing}});
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Field("targetTexture", &Camera::targetTexture);
}

KM_COMPONENT(Occluder) {
    t.Field("center", &Occluder::center);
    t.Field("size", &Occluder::size);
}

KM_COMPONENT(Projector) {
    t.Field("nearClipPlane", &Projector::nearClipPlane);
    t.Field("farClipPlane", &Projector::farClipPlane);
    t.Field("fieldOfView", &Projector::fieldOfView);
    t.Field("aspectRatio", &Projector::aspectRatio);
    t.Field("orthographic", &Projector::orthographic);
    t.Field("orthographicSize", &Projector::orthographicSize);
    t.Field("material", &Projector::material);
    t.Field("ignoreLayers", &Projector::ignoreLayers);
}

KM_COMPONENT(Light) {
    t.Enum("lightType", &Light::type,   // "type" names the component in scene files
           {{"Spot", LightType::Spot}, {"Directional", LightType::Directional}, {"Point", LightType::Point}});
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
    t.Field("range", &Light::range);
    t.Field("spotAngle", &Light::spotAngle);
    t.Enum("shadows", &Light::shadows,
           {{"None", LightShadows::None}, {"Hard", LightShadows::Hard}, {"Soft", LightShadows::Soft}});
    t.Field("shadowStrength", &Light::shadowStrength);
}

KM_COMPONENT(LayerCulling) {
    t.Field("distances", &LayerCulling::distances);
    t.Field("distanceMultiplier", &LayerCulling::distanceMultiplier);
}

KM_COMPONENT(SceneRenderSettings) {
    t.Field("ambientLight", &SceneRenderSettings::ambientLight);
    t.Field("fog", &SceneRenderSettings::fog);
    t.Enum("fogMode", &SceneRenderSettings::fogMode,
           {{"Linear", FogMode::Linear}, {"Exponential", FogMode::Exponential},
            {"ExponentialSquared", FogMode::ExponentialSquared}});
    t.Field("fogColor", &SceneRenderSettings::fogColor);
    t.Field("fogDensity", &SceneRenderSettings::fogDensity);
    t.Field("fogStartDistance", &SceneRenderSettings::fogStartDistance);
    t.Field("fogEndDistance", &SceneRenderSettings::fogEndDistance);
    t.Field("skyTopColor", &SceneRenderSettings::skyTopColor);
    t.Field("skyHorizonColor", &SceneRenderSettings::skyHorizonColor);
    t.Field("skyGroundColor", &SceneRenderSettings::skyGroundColor);
    t.Field("shadowDistance", &SceneRenderSettings::shadowDistance);
}

KM_COMPONENT(ModelInstance) { t.Field("path", &ModelInstance::path); }

// Carries the corners of each mesh's own box into the target space and boxes those. The result
// holds everything drawn but can be larger than the tightest fit: a unit cube turned by 45 degrees
// about one axis measures about 1.41 across the other two.
Bounds DrawnBounds(const Object& root, const glm::mat4& worldToSpace) {
    // Starts inside out, so the first corner replaces both ends.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>()) {
        if (!r->enabled()) continue;
        auto* f = r->GetComponent<MeshFilter>();
        // Resolves the mesh if needed, so this call may load a model file.
        const Mesh* mesh = f ? f->mesh() : nullptr;
        if (!mesh || mesh->vertices.empty()) continue;
        const Bounds& b = mesh->bounds();
        const glm::mat4 m = worldToSpace * r->transform().localToWorld();
        for (int i = 0; i < 8; ++i) {
            // The three bits of i choose the side on x, y and z: i = 5 is binary 101, which gives
            // +x, -y, +z. All eight corners are needed, since after a rotation any of them can be
            // the outermost.
            const glm::vec3 c = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            const glm::vec3 p = glm::vec3(m * glm::vec4(c, 1.f));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    // Still inside out, so no corner was added and nothing is drawn under root.
    if (lo.x > hi.x) return {};
    // Bounds holds a centre and half sizes: from 2 to 6 gives a centre of 4 and an extent of 2.
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace km
