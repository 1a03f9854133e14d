#pragma once
// The GL context and the surface frames are drawn to: either a window's context (the app layer
// makes the SDL window) or an offscreen framebuffer on EGL surfaceless (Mesa), which needs no
// display server and serves the headless driver, screenshots and pixel tests.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl.hpp"
#include "engine/render/render_types.hpp"

struct SDL_Window;

namespace km {

class Renderer;
class OverlayRenderer;

class RenderDevice {
public:
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // An offscreen surface of width x height pixels. nullptr (logged) when EGL cannot give an
    // OpenGL 3.3 core context.
    static std::unique_ptr<RenderDevice> CreateOffscreen(int width, int height);
    // Sets the GL attributes SDL needs; call before SDL_CreateWindow with SDL_WINDOW_OPENGL.
    static void PrepareWindowAttributes();
    // The window's context. nullptr (logged) on failure.
    static std::unique_ptr<RenderDevice> CreateForWindow(SDL_Window* window);
    // Draws into the context that is current now (the app layer made and swaps it), through
    // its default framebuffer of width x height. nullptr (logged) below OpenGL 3.3.
    static std::unique_ptr<RenderDevice> AdoptCurrentContext(int width, int height);
    // The live device made last, or null.
    static RenderDevice* current();

    bool offscreen() const { return eglContext_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Offscreen: a new surface size. Window: re-reads the drawable size (call on resize events).
    // Adopted context: the size the app layer reports.
    void Resize(int width = 0, int height = 0);
    RenderTarget target() const { return {fbo_, width_, height_}; }
    // Where the 3D scene draws at `scale` of the surface per axis: the surface itself at 1, else an
    // offscreen colour and depth target of the scaled size, made or resized here. An offscreen
    // surface draws its scene into itself, always whole; so does a window whose driver refuses
    // the target (logged once).
    RenderTarget SceneTarget(float scale);
    // Stretches a scene target over the whole surface with linear filtering; nothing when `scene`
    // is the surface.
    void ResolveScene(const RenderTarget& scene);
    bool MakeCurrent();
    void SetVSync(bool on);
    // Shows the frame (window) or finishes it (offscreen).
    void Present();
    // The current contents as RGBA8, top row first.
    std::vector<uint8_t> ReadPixels() const;
    // One pixel, x from the left and y from the top.
    Color ReadPixel(int x, int y) const;

    Renderer& renderer();
    OverlayRenderer& overlay();
    std::string rendererName() const;

private:
    RenderDevice();
    bool CreateSurface(int width, int height);
    void DestroySurface();
    void DestroySceneTarget();

    SDL_Window* window_ = nullptr;
    bool adopted_ = false;
    void* sdlContext_ = nullptr;
    void* eglDisplay_ = nullptr;
    void* eglContext_ = nullptr;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    GLuint sceneFbo_ = 0, sceneColour_ = 0, sceneDepth_ = 0;
    int sceneWidth_ = 0, sceneHeight_ = 0;
    bool sceneRefused_ = false;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<OverlayRenderer> overlay_;
};

}  // namespace km
