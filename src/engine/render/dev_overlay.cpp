/*
 * Keeps a list of draw callbacks and runs them as one ImGui frame on top of the bound framebuffer.
 * Render sets ImGui up on its first call and again once the GL generation has changed, so callers
 * have no setup step of their own. Input reaches ImGui only after that first Render, and only if
 * an SDL window was attached before it.
 */
#include "engine/render/dev_overlay.hpp"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "engine/core/log.hpp"
#include "engine/render/gl.hpp"

namespace km {

DevOverlay& DevOverlay::Get() {
    static DevOverlay d;
    return d;
}

DevOverlay::~DevOverlay() { Shutdown(); }

bool DevOverlay::Init() {
    // A setup made under an older GL generation falls through, and the Shutdown below clears it
    // before a new one is built.
    if (initialised_ && gl::Alive(gen_)) return true;
    if (!gl::generation()) return false;
    Shutdown();
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;   // no imgui.ini written beside the game
    ImGui::StyleColorsDark();
    if (window_) sdlBackend_ = ImGui_ImplSDL2_InitForOpenGL(window_, SDL_GL_GetCurrentContext());
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        Log::Error("developer overlay: ImGui cannot use this OpenGL context");
        if (sdlBackend_) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        sdlBackend_ = false;
        return false;
    }
    initialised_ = true;
    gen_ = gl::generation();
    return true;
}

void DevOverlay::Shutdown() {
    if (!initialised_) return;
    // GL calls may only be made while the context that owned the objects lives; the rest is
    // released either way.
    if (gl::Alive(gen_)) ImGui_ImplOpenGL3_Shutdown();
    if (sdlBackend_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    initialised_ = sdlBackend_ = false;
}

bool DevOverlay::ProcessEvent(const SDL_Event& e) {
    if (!enabled || !initialised_ || !sdlBackend_) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    ImGuiIO& io = ImGui::GetIO();
    bool mouse = e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                 e.type == SDL_MOUSEWHEEL;
    bool keys = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
    // ImGui sees every event type; the result only tells the caller whether to withhold it from
    // the game, so a window event gives false.
    return (mouse && io.WantCaptureMouse) || (keys && io.WantCaptureKeyboard);
}

bool DevOverlay::wantsMouse() const { return enabled && initialised_ && ImGui::GetIO().WantCaptureMouse; }
bool DevOverlay::wantsKeyboard() const { return enabled && initialised_ && ImGui::GetIO().WantCaptureKeyboard; }

int DevOverlay::AddWindow(std::string name, std::function<void()> draw) {
    // Ids start at 1, which leaves 0 free to mean "no window", as FrameProfiler uses it.
    windows_.push_back({++nextId_, std::move(name), std::move(draw)});
    return nextId_;
}

void DevOverlay::RemoveWindow(int id) {
    std::erase_if(windows_, [id](const Entry& e) { return e.id == id; });
}

void DevOverlay::Render(int width, int height, float dt) {
    if (!enabled || windows_.empty() || width <= 0 || height <= 0 || !Init()) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (sdlBackend_) {
        ImGui_ImplSDL2_NewFrame();
    } else {
        io.DisplaySize = ImVec2(float(width), float(height));
        io.DisplayFramebufferScale = ImVec2(1, 1);
    }
    // ImGui needs a step above zero, so a paused frame counts as 1/60 s. Set after the SDL
    // backend's NewFrame, which writes its own value.
    io.DeltaTime = dt > 0 ? dt : 1.f / 60;
    ImGui::NewFrame();
    auto copy = windows_;   // a callback may remove its own window
    for (auto& w : copy) w.draw();
    ImGui::Render();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glViewport(vp[0], vp[1], vp[2], vp[3]);
}

}  // namespace km
