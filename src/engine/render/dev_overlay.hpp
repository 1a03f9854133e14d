#pragma once
// The developer overlay: Dear ImGui windows drawn over the frame (frame-rate displays, debug
// panels). Off by default; nothing of it runs or draws until it is switched on.
//
//   int id = km::DevOverlay::Get().AddWindow("FPS", [] { ImGui::Text("%.1f FPS", fps); });
//
// The callback runs between ImGui's NewFrame and Render: call ImGui functions directly.
#include <functional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace km {

class DevOverlay {
public:
    static DevOverlay& Get();
    ~DevOverlay();

    bool enabled = false;
    void Toggle() { enabled = !enabled; }

    // Window events for ImGui (mouse, keys, text). True when ImGui wants that input for itself.
    bool ProcessEvent(const SDL_Event& e);
    bool wantsMouse() const;
    bool wantsKeyboard() const;

    int AddWindow(std::string name, std::function<void()> draw);
    void RemoveWindow(int id);
    size_t windowCount() const { return windows_.size(); }

    // Uses this SDL window for input and display size; without one (offscreen) the size comes
    // from Render's arguments.
    void AttachWindow(SDL_Window* window) { window_ = window; }
    // Lets go of the window and the GL objects while the context is still current.
    void ReleaseWindow() {
        Shutdown();
        window_ = nullptr;
    }

    // Draws the windows into the framebuffer bound now. Does nothing while disabled, without
    // windows, or without a GL context.
    void Render(int width, int height, float dt);

private:
    bool Init();
    void Shutdown();
    struct Entry {
        int id;
        std::string name;
        std::function<void()> draw;
    };
    std::vector<Entry> windows_;
    int nextId_ = 0;
    SDL_Window* window_ = nullptr;
    bool initialised_ = false;
    bool sdlBackend_ = false;
    uint32_t gen_ = 0;
};

}  // namespace km
