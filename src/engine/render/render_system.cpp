#include "engine/render/render_system.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/core/time.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/render/frame_profiler.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_scale.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/texture.hpp"

namespace km {

namespace {
std::unique_ptr<RenderDevice> g_windowDevice;

// Registered at start-up so particles advance in every run, and the driver can take pictures.
const bool g_registered = [] {
    Engine::AddSystem(&RenderSystem::Get());
    // "from EX EY EZ TX TY TZ": the main camera stands at E looking at T for this one picture
    // (a view over a level, for looking at what lies off the driver's way).
    ScriptVerbs::Register("screenshot", "screenshot FILE [from EX EY EZ TX TY TZ]", [](const std::vector<std::string>& args) {
        constexpr const char* usage = "usage: screenshot FILE [from EX EY EZ TX TY TZ]";
        if (args.size() != 1 && (args.size() != 8 || args[1] != "from")) return VerbResult::Fail(usage);
        float v[6] = {};
        for (size_t i = 2; i < args.size(); ++i) {
            char* end = nullptr;
            v[i - 2] = std::strtof(args[i].c_str(), &end);
            if (args[i].empty() || *end) return VerbResult::Fail(usage);
        }
        Camera* camera = args.size() == 8 ? Camera::main() : nullptr;
        if (args.size() == 8 && !camera) return VerbResult::Fail("no main camera to take the view from");
        const std::filesystem::path file = Paths::Picture(args[0]);
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        glm::vec3 was{0.f};
        glm::quat turn{1.f, 0.f, 0.f, 0.f};
        if (camera) {
            was = camera->transform().position();
            turn = camera->transform().rotation();
            const glm::vec3 eye(v[0], v[1], v[2]), dir = glm::normalize(glm::vec3(v[3], v[4], v[5]) - eye);
            camera->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(dir, glm::vec3(0, 1, 0)));
        }
        const bool drawn = RenderScreenshot(file.string());
        if (camera) camera->transform().SetPositionAndRotation(was, turn);
        if (!drawn) return VerbResult::Fail("could not render " + file.string());
        // The size and scale say what the picture holds: a picture is always drawn whole.
        const RenderDevice* dev = RenderDevice::current();
        Log::Info("screenshot: " + file.string() + " (" + std::to_string(dev ? dev->width() : 0) + "x" +
                  std::to_string(dev ? dev->height() : 0) + ", scene at " +
                  std::to_string(int(std::lround(RenderSystem::Get().sceneScale() * 100.f))) + "%)");
        return VerbResult::Ok();
    });
    return true;
}();
}  // namespace

RenderSystem::RenderSystem() {
    SceneManager::sceneLoaded.Add([this](Scene*, LoadMode) { warmPending_ = true; });
}

RenderSystem& RenderSystem::Get() {
    static RenderSystem s;
    return s;
}

void RenderSystem::OnFrameUpdate() {
    float dt = Time::deltaTime();
    auto copy = RenderRegistry::Get().particleSystems;   // a step never adds systems, but be safe
    for (auto* p : copy) p->Step(dt);
}

void RenderSystem::OnRender() {
    // The device made only for screenshots draws when a picture is asked for, not every frame:
    // headless runs stay as fast as without rendering.
    RenderDevice* dev = RenderDevice::current();
    if (!dev || dev == ownDevice_.get()) return;
    // A window's scene follows its frame times; an offscreen surface makes pictures, always whole.
    float scale = 1.f;
    if (!dev->offscreen()) {
        const auto now = std::chrono::steady_clock::now();
        if (lastFrame_) RenderScale::Window().Push(std::chrono::duration<double, std::milli>(now - *lastFrame_).count());
        lastFrame_ = now;
        scale = RenderScale::Window().scale();
    }
    DrawFrame(scale);
}

void RenderSystem::Gather() {
    list_.Clear();
    keepAlive_.clear();
    auto& reg = RenderRegistry::Get();
    list_.items.reserve(reg.renderers.size());
    for (auto* r : reg.renderers) {
        if (!r->isActiveAndEnabled()) continue;
        auto* f = r->gameObject()->GetComponent<MeshFilter>();
        Mesh* mesh = f ? f->mesh() : nullptr;
        if (!mesh) continue;
        DrawItem d;
        d.mesh = mesh;
        d.materials = r->sharedMaterials.data();
        d.materialCount = int(r->sharedMaterials.size());
        d.localToWorld = r->transform().localToWorld();
        d.layer = r->gameObject()->layer;
        d.castShadows = r->castShadows;
        d.receiveShadows = r->receiveShadows;
        d.isStatic = r->isStatic;
        list_.items.push_back(d);
    }
    for (auto* l : reg.lights)
        if (l->isActiveAndEnabled()) list_.lights.push_back(l->Data());
    for (auto* p : reg.particleSystems) {
        if (!p->isActiveAndEnabled() || p->particleCount() == 0) continue;
        ParticleDraw d;
        d.system = &p->simulation();
        d.material = p->material.get();
        d.localToWorld = p->transform().localToWorld();
        d.layer = p->gameObject()->layer;
        list_.particles.push_back(d);
    }
    for (auto* p : reg.projectors)
        if (p->isActiveAndEnabled() && p->material) list_.projectors.push_back(p->Data());
    for (auto* o : reg.occluders)
        if (o->isActiveAndEnabled()) list_.occluders.push_back(o->Data());
}

int RenderSystem::WarmLoadedScenes() {
    warmPending_ = false;
    if (!gl::generation()) return 0;
    const int64_t before = Texture::uploads();
    auto warmMaterial = [](const Material* m) {
        if (!m) return;
        for (const auto& [name, slot] : m->textures())
            if (slot.texture) slot.texture->EnsureUploaded();
    };
    // Everything that can draw, shown or not, for the shader variants it may take.
    RenderList all;
    ForEachObject([&](Object& o) {
        auto* f = o.GetComponent<MeshFilter>();
        if (f)
            // Every level of detail: which one draws depends on the distance.
            for (Mesh* m = f->mesh(); m; m = m->coarse.get()) {
                m->Bind();
                if (m->shadowStandIn) m->shadowStandIn->Bind();
            }
        if (auto* r = o.GetComponent<MeshRenderer>()) {
            for (const auto& m : r->sharedMaterials) warmMaterial(m.get());
            if (f && f->mesh()) {
                DrawItem d;
                d.mesh = f->mesh();
                d.materials = r->sharedMaterials.data();
                d.materialCount = int(r->sharedMaterials.size());
                d.receiveShadows = r->receiveShadows;
                d.localToWorld = r->transform().localToWorld();
                // Each level of detail may draw.
                for (Mesh* m = f->mesh(); m; m = m->coarse.get()) {
                    d.mesh = m;
                    all.items.push_back(d);
                }
            }
        }
        if (auto* p = o.GetComponent<ParticleSystem>()) {
            warmMaterial(p->material.get());
            all.particles.push_back({});
        }
        if (auto* l = o.GetComponent<Light>()) {
            LightData d = l->Data();
            // A lamp that is off for now may come on; a sun that is off is another scene's.
            if (!l->isActiveAndEnabled()) d.intensity = 0.f;
            if (d.type != LightType::Directional || l->isActiveAndEnabled()) all.lights.push_back(d);
        }
        if (auto* p = o.GetComponent<Projector>(); p && p->material) all.projectors.push_back(p->Data());
        if (auto* oc = o.GetComponent<Occluder>()) all.occluders.push_back(oc->Data());
    });
    warming.Raise();
    // Not for the device that makes pictures on demand: no frame of it is timed.
    RenderDevice* dev = RenderDevice::current();
    // Into the target the frames draw to at the scale of now: the software rasteriser compiles
    // each shader for the colour format it writes, and the window's is not the scaled target's.
    if (dev && dev != ownDevice_.get())
        dev->renderer().Warm(all, RenderSettings::Capture(Time::time()), dev->SceneTarget(RenderScale::Window().scale()));
    glBindVertexArray(0);
    return int(Texture::uploads() - before);
}

bool RenderSystem::RenderFrame() { return DrawFrame(1.f); }

bool RenderSystem::DrawFrame(float sceneScale) {
    RenderDevice* dev = RenderDevice::current();
    camerasRendered_ = 0;
    if (!dev || !dev->MakeCurrent()) return false;
    if (warmPending_) WarmLoadedScenes();
    FrameProfiler& prof = FrameProfiler::Get();
    const bool measure = prof.active();
    if (measure) {
        prof.DrawBegan();
        prof.BeginPixelCount();
    }
    int drawCalls = 0, triangles = 0, shadowTriangles = 0;
    Gather();
    std::vector<Camera*> cams;
    for (auto* c : RenderRegistry::Get().cameras)
        if (c->isActiveAndEnabled()) cams.push_back(c);
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) {
        bool ta = a->targetTexture != nullptr, tb = b->targetTexture != nullptr;
        if (ta != tb) return ta;
        return a->depth < b->depth;
    });
    Environment env = RenderSettings::Capture(Time::time());
    RenderTarget target = dev->target();
    // The cameras draw into the scene target (the window itself at scale 1), stretched over the
    // window before the interface draws at the window's own size. A screen without a camera (a
    // menu) draws straight into the window.
    const bool scene3d = std::any_of(cams.begin(), cams.end(), [](Camera* c) { return !c->targetTexture; });
    const RenderTarget scene = scene3d ? dev->SceneTarget(sceneScale) : target;
    sceneScale_ = float(scene.width) / float(std::max(1, target.width));
    // A screen that no camera covers whole (none at all, or one drawn in a part of it) is cleared
    // first, so the rest shows black rather than the last frame.
    bool covered = false;
    for (auto* c : cams)
        if (!c->targetTexture && c->rect == glm::vec4(0, 0, 1, 1)) covered = true;
    if (!covered) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
        glViewport(0, 0, scene.width, scene.height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    for (auto* c : cams) {
        dev->renderer().Render(list_, c->Data(), env, scene);
        const Renderer::Stats& st = dev->renderer().stats();
        drawCalls += st.drawCalls;
        triangles += st.triangles;
        shadowTriangles += st.shadowTriangles;
        cameraRendered.Raise(*c, scene);
        ++camerasRendered_;
    }
    dev->ResolveScene(scene);
    if (measure) prof.CountPixelsAs(FrameProfiler::Pixels::Interface);
    auto& ov = dev->overlay();
    ov.Begin(target);
    overlayPass.Raise(ov);
    ov.End();
    drawCalls += ov.stats().drawCalls;
    if (measure) {
        // The developer overlay itself is left out of the count.
        prof.EndPixelCount();
        prof.DrawEnded(drawCalls, triangles, shadowTriangles, target.width, target.height, sceneScale_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    DevOverlay::Get().Render(target.width, target.height, Time::unscaledDeltaTime());
    return true;
}

bool RenderSystem::RenderCamera(Camera& camera) {
    RenderDevice* dev = RenderDevice::current();
    if (!camera.targetTexture || !dev || !dev->MakeCurrent()) return false;
    Gather();
    dev->renderer().Render(list_, camera.Data(), RenderSettings::Capture(Time::time()), dev->target());
    return true;
}

RenderDevice* RenderSystem::EnsureDevice(int width, int height) {
    if (auto* dev = RenderDevice::current()) return dev;
    ownDevice_ = RenderDevice::CreateOffscreen(width, height);
    return ownDevice_.get();
}

bool InitWindowRendering(int width, int height) {
    g_windowDevice = RenderDevice::AdoptCurrentContext(width, height);
    if (!g_windowDevice) return false;
    Screen::resized.Add([](int w, int h) {
        if (g_windowDevice) g_windowDevice->Resize(w, h);
    });
    DevOverlay::Get().AttachWindow(SDL_GL_GetCurrentWindow());
    return true;
}

void ShutdownWindowRendering() {
    if (!g_windowDevice) return;
    DevOverlay::Get().ReleaseWindow();
    g_windowDevice.reset();
}

bool RenderScreenshot(const std::string& file) {
    RenderDevice* dev = RenderSystem::Get().EnsureDevice(Screen::width(), Screen::height());
    if (!dev) return false;
    if (dev->offscreen()) dev->Resize(Screen::width(), Screen::height());
    if (!RenderSystem::Get().RenderFrame()) return false;
    return SaveScreenshot(*dev, file);
}

}  // namespace km
