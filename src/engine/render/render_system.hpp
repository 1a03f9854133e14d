#pragma once
// The engine system that draws a frame: every enabled camera in depth order (cameras with a
// target texture first, so screens can show them), then the overlay passes (the interface), then
// the developer overlay. Particle systems advance here every frame, with or without a GPU.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/event.hpp"
#include "engine/render/render_types.hpp"

namespace km {

class OverlayRenderer;
class Camera;
class RenderDevice;

class RenderSystem : public EngineSystem {
public:
    static RenderSystem& Get();

    int order() const override { return 1000; }   // after the other systems' frame work
    void OnFrameUpdate() override;
    void OnRender() override;

    // Draws the current frame into the current device at full resolution (a picture: a script's
    // screenshot or pixel). False when there is no device.
    bool RenderFrame();
    // Draws one camera into its target texture now, outside the frame (a picture made on demand).
    // False without a device or a target texture.
    bool RenderCamera(Camera& camera);
    // Draws into the interface layer: listeners draw between the overlay's Begin and End, in the
    // order they were added.
    static inline Event<OverlayRenderer&> overlayPass;
    // Raised after each camera has drawn into its target, before the next camera and the
    // interface: a camera's own passes over its image (masks) draw here.
    static inline Event<Camera&, const RenderTarget&> cameraRendered;

    // What the last frame drew (tests and the driver's checks).
    const RenderList& lastList() const { return list_; }
    int camerasRendered() const { return camerasRendered_; }
    // The scale per axis the last frame's 3D scene was drawn at (1: the window's own size).
    float sceneScale() const { return sceneScale_; }

    // Offscreen device made on demand for screenshots when no window renders.
    RenderDevice* EnsureDevice(int width, int height);

    // Sends every mesh and texture that the loaded scenes' renderers and particle systems use to
    // the GPU now, those of inactive objects too (a cockpit, lamp glows, a notice's car), so that
    // no frame of a level uploads them the first time they show. The first frame drawn after a
    // scene loads does this before it draws. It also builds the shader variants those objects can
    // draw with and has the driver compile each one's code (a first draw otherwise stalls its
    // frame for milliseconds). Returns the textures uploaded.
    int WarmLoadedScenes();
    // Raised by WarmLoadedScenes with the context current: the floors above send their own
    // pictures (the interface's images) the same way.
    static inline Event<> warming;

private:
    RenderSystem();
    void Gather();
    bool DrawFrame(float sceneScale);
    RenderList list_;
    std::vector<std::vector<std::shared_ptr<Material>>> keepAlive_;
    std::unique_ptr<RenderDevice> ownDevice_;
    int camerasRendered_ = 0;
    bool warmPending_ = false;
    float sceneScale_ = 1.f;
    std::optional<std::chrono::steady_clock::time_point> lastFrame_;
};

// For the app layer: start drawing into the window's context that is current now.
bool InitWindowRendering(int width, int height);
// For the app layer: let go of the window's context (and everything drawn with it) while it is
// still current, before the window closes.
void ShutdownWindowRendering();
// For the app layer and the driver: render the current frame and write it to a PNG.
bool RenderScreenshot(const std::string& file);

}  // namespace km
