/*
 * Wraps one GL context in one of three forms: an EGL context with its own framebuffer, a context
 * made here for an SDL window, or one already current that is left to its owner. The factories
 * fill in different handles, and the later methods branch on which of them are set. Framebuffer
 * name 0 stands for a window's default framebuffer, so target(), ResolveScene and the read-back
 * methods work alike on windows and offscreen. A frame asks SceneTarget where to draw, resolves
 * that onto the surface, then calls Present.
 */
#include "engine/render/render_device.hpp"

#include <SDL.h>
#include <epoxy/egl.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/renderer.hpp"

namespace km {

namespace {
// Not an owner. The factories set it only once a device is complete, and the destructor clears it
// only if it still points at that device, so destroying an older device leaves a newer one
// registered.
RenderDevice* g_current = nullptr;

// eglGetError also resets the stored error, so call this once, straight after the EGL call that
// failed.
std::string EglError() {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%04X", unsigned(eglGetError()));
    return buf;
}
}  // namespace

RenderDevice::RenderDevice() = default;

RenderDevice* RenderDevice::current() { return g_current; }

// GL objects can only be deleted while their context is current, so they go first and the context
// last. An adopted device has neither context handle, so its context is left alone.
RenderDevice::~RenderDevice() {
    if (MakeCurrent()) {
        overlay_.reset();
        renderer_.reset();
        DestroySceneTarget();
        DestroySurface();
    }
    gl::EndGeneration();
    if (eglContext_) {
        EGLDisplay d = static_cast<EGLDisplay>(eglDisplay_);
        // EGL puts off destroying a context that is still current, so it is unbound first.
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(d, static_cast<EGLContext>(eglContext_));
    }
    if (sdlContext_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(sdlContext_));
    if (g_current == this) g_current = nullptr;
}

std::unique_ptr<RenderDevice> RenderDevice::CreateOffscreen(int width, int height) {
    EGLDisplay display = EGL_NO_DISPLAY;
    // This is a client extension, so it is queried without a display, before one exists.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        Log::Error("offscreen rendering: no EGL surfaceless platform (EGL_MESA_platform_surfaceless)");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        Log::Error("offscreen rendering: eglInitialize failed " + EglError());
        return nullptr;
    }
    // EGL's default API is OpenGL ES. Without this bind, the context creation below would not ask
    // for desktop GL.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Log::Error("offscreen rendering: desktop OpenGL not available through EGL");
        return nullptr;
    }
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint cfgAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    eglChooseConfig(display, cfgAttrs, &config, 1, &count);
    const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // With no matching config the context is requested without one. No EGL surface is ever bound,
    // so the config's buffer formats are not needed.
    EGLContext ctx = eglCreateContext(display, count ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        Log::Error("offscreen rendering: no OpenGL 3.3 core context " + EglError());
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        Log::Error("offscreen rendering: surfaceless context cannot be made current " + EglError());
        // No device owns the context yet, so it is destroyed by hand. From the next block on, the
        // destructor does it.
        eglDestroyContext(display, ctx);
        return nullptr;
    }
    std::unique_ptr<RenderDevice> dev(new RenderDevice());
    dev->eglDisplay_ = display;
    dev->eglContext_ = ctx;
    // Begun before anything that can fail, so the EndGeneration in the destructor has its match
    // when CreateSurface returns false.
    gl::BeginGeneration();
    if (!dev->CreateSurface(width, height)) return nullptr;
    g_current = dev.get();
    return dev;
}

void RenderDevice::PrepareWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The same depth and stencil bits as MakeFramebuffer gives the offscreen targets.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);   // overlay masks
}

std::unique_ptr<RenderDevice> RenderDevice::CreateForWindow(SDL_Window* window) {
    if (!window) {
        Log::Error("window rendering: no window");
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
        Log::Error(std::string("window rendering: no OpenGL 3.3 core context: ") + SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<RenderDevice> dev(new RenderDevice());
    // The window is borrowed and must outlive the device: MakeCurrent, Present and the destructor
    // still use it.
    dev->window_ = window;
    dev->sdlContext_ = ctx;
    gl::BeginGeneration();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // The drawable size is in pixels and can differ from the window's size on high-density
    // displays. At least 1 keeps later divisions and framebuffer sizes valid.
    dev->width_ = std::max(1, w);
    dev->height_ = std::max(1, h);
    g_current = dev.get();
    return dev;
}

std::unique_ptr<RenderDevice> RenderDevice::AdoptCurrentContext(int width, int height) {
    // epoxy packs the version as major * 10 + minor, so 3.2 arrives as 32 and is refused.
    int version = epoxy_gl_version();
    if (version < 33) {
        Log::Error("window rendering: OpenGL 3.3 needed, the context has " + std::to_string(version / 10) + "." +
                   std::to_string(version % 10));
        return nullptr;
    }
    std::unique_ptr<RenderDevice> dev(new RenderDevice());
    dev->adopted_ = true;
    dev->width_ = std::max(1, width);
    dev->height_ = std::max(1, height);
    gl::BeginGeneration();
    g_current = dev.get();
    return dev;
}

// An adopted context is taken to be current already, which its owner must ensure. False means the
// switch failed or there is no context.
bool RenderDevice::MakeCurrent() {
    if (adopted_) return true;
    if (eglContext_)
        return eglMakeCurrent(static_cast<EGLDisplay>(eglDisplay_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                              static_cast<EGLContext>(eglContext_));
    if (sdlContext_) return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(sdlContext_)) == 0;
    return false;
}

namespace {
// A framebuffer of RGBA8 colour and 24-bit depth with stencil, w x h; false when it is incomplete.
bool MakeFramebuffer(int w, int h, GLuint& fbo, GLuint& colour, GLuint& depth) {
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The new framebuffer stays bound, and on failure the three names stay filled in, so the
    // caller must delete them.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
}  // namespace

bool RenderDevice::CreateSurface(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    if (!MakeFramebuffer(width_, height_, fbo_, colour_, depth_)) {
        Log::Error("offscreen rendering: framebuffer " + std::to_string(width_) + "x" + std::to_string(height_) +
                   " incomplete");
        return false;
    }
    // New renderbuffer storage has undefined contents. The clear makes a read before the first
    // frame give opaque black.
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

void RenderDevice::DestroySurface() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
}

RenderTarget RenderDevice::SceneTarget(float scale) {
    // The negated test also sends a NaN scale to the full surface.
    if (offscreen() || sceneRefused_ || !(scale < 1.f)) return target();
    scale = std::max(scale, 0.1f);
    // Rounded per axis: a 1366x768 surface at 0.7 gives 956.2 and 537.6, so 956x538.
    const int w = std::max(1, int(std::lround(float(width_) * scale)));
    const int h = std::max(1, int(std::lround(float(height_) * scale)));
    if (sceneFbo_ && w == sceneWidth_ && h == sceneHeight_) return {sceneFbo_, w, h};
    DestroySceneTarget();
    const bool complete = MakeFramebuffer(w, h, sceneFbo_, sceneColour_, sceneDepth_);
    // MakeFramebuffer left the scene target bound, so the surface is bound again whether or not it
    // succeeded.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    if (!complete) {
        Log::Error("render scale: the scene target " + std::to_string(w) + "x" + std::to_string(h) +
                   " is incomplete; the scene draws at the window's size");
        DestroySceneTarget();
        // Never reset, so a refused target is not tried and logged again on each frame.
        sceneRefused_ = true;
        return target();
    }
    sceneWidth_ = w;
    sceneHeight_ = h;
    return {sceneFbo_, w, h};
}

void RenderDevice::ResolveScene(const RenderTarget& scene) {
    if (scene.framebuffer == fbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // The scissor test clips blits too, and one left on by a camera drawn in part of the screen
    // would cut the picture.
    glDisable(GL_SCISSOR_TEST);
    // Colour only: GL allows linear filtering for colour but rejects it for depth and stencil.
    glBlitFramebuffer(0, 0, scene.width, scene.height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

void RenderDevice::DestroySceneTarget() {
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneColour_) glDeleteRenderbuffers(1, &sceneColour_);
    if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
    sceneFbo_ = sceneColour_ = sceneDepth_ = 0;
    sceneWidth_ = sceneHeight_ = 0;
}

// Only an offscreen surface is rebuilt, which loses its contents; an unchanged size keeps them. A
// window ignores the arguments. The scene target is left as it is, since SceneTarget compares
// sizes on its next call.
void RenderDevice::Resize(int width, int height) {
    if (adopted_) {
        width_ = std::max(1, width);
        height_ = std::max(1, height);
        return;
    }
    if (window_) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        width_ = std::max(1, w);
        height_ = std::max(1, h);
        return;
    }
    if (width == width_ && height == height_) return;
    if (!MakeCurrent()) return;
    DestroySurface();
    CreateSurface(width, height);
}

void RenderDevice::SetVSync(bool on) {
    if (window_) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

// glFlush submits the offscreen commands without waiting for them; glReadPixels does the waiting
// when pixels are read.
void RenderDevice::Present() {
    if (adopted_) return;   // the app layer swaps
    if (window_) SDL_GL_SwapWindow(window_);
    else glFlush();
}

std::vector<uint8_t> RenderDevice::ReadPixels() const {
    std::vector<uint8_t> px(size_t(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // A window is read from its back buffer, so read before Present: a swap leaves that buffer
    // undefined.
    if (!fbo_) glReadBuffer(GL_BACK);
    // A larger alignment set elsewhere, such as 8, would pad rows of odd width and overrun px.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom-up; images run top-down.
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places, and row 2
    // stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = &px[y * row];
        uint8_t* b = &px[(height_ - 1 - y) * row];
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return px;
}

Color RenderDevice::ReadPixel(int x, int y) const {
    uint8_t p[4] = {0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so y = 0 on a 720-row surface reads row 719.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

// Made on first use and kept until the destructor, which drops it while the context is current.
Renderer& RenderDevice::renderer() {
    if (!renderer_) renderer_ = std::make_unique<Renderer>();
    return *renderer_;
}

OverlayRenderer& RenderDevice::overlay() {
    if (!overlay_) overlay_ = std::make_unique<OverlayRenderer>();
    return *overlay_;
}

std::string RenderDevice::rendererName() const {
    const GLubyte* s = glGetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace km
