/*
 * Hooks the developer views into the running program: a per-frame system flips switches on key
 * presses, an overlay pass draws the physics lines, and an event handler feeds SDL events to the
 * developer overlay. The key handler and the drawing share only Physics::debugView, so the pass
 * stays registered and returns early while the view is off.
 */
#include "engine/app/physics_debug_view.hpp"

#include <SDL.h>

#include "engine/app/app.hpp"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/screen.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_system.hpp"

namespace km {
namespace {

// Developer keys: F2 the developer overlay (frame-rate windows and the like), F3 the physics view.
class DebugToggle : public EngineSystem {
public:
    void OnFrameUpdate() override {
        if (Input::GetKeyDown(KeyCode::F2)) DevOverlay::Get().Toggle();
        if (Input::GetKeyDown(KeyCode::F3)) Physics::debugView = !Physics::debugView;
    }
};

// A segment in overlay pixels (origin top-left) as a thin rotated rectangle.
void DrawSegment(OverlayRenderer& o, glm::vec2 a, glm::vec2 b, const Color& c) {
    glm::vec2 d = b - a;
    float len = glm::length(d);
    // Also covers a equal to b, which has no direction to draw along.
    if (len < 0.5f) return;
    float angle = std::atan2(d.y, d.x);
    glm::mat3 m(1.f);
    m[2] = glm::vec3(a, 1.f);
    glm::mat3 r(std::cos(angle), std::sin(angle), 0.f, -std::sin(angle), std::cos(angle), 0.f, 0.f, 0.f, 1.f);
    // The rotation applies first, then the move to a. From (10,10) to (10,30) the length is 20 and
    // the angle 90 degrees, so the rectangle's far end (20,0) lands on (10,30).
    o.SetTransform(m * r);
    o.DrawRect({0.f, -0.75f, len, 1.5f}, c);
}

void DrawLines(OverlayRenderer& o) {
    if (!Physics::debugView) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    std::vector<Physics::Line> lines;
    Physics::DebugLines(lines);
    float h = static_cast<float>(Screen::height());
    for (auto& l : lines) {
        glm::vec3 a = cam->WorldToScreenPoint(l.from), b = cam->WorldToScreenPoint(l.to);
        if (a.z <= cam->nearClipPlane || b.z <= cam->nearClipPlane) continue;   // behind or at the camera
        // Screen points count y upwards and the overlay counts it downwards: at height 720, y 700
        // becomes 20.
        DrawSegment(o, {a.x, h - a.y}, {b.x, h - b.y}, l.color);
    }
    o.ResetTransform();
}

}  // namespace

void InstallPhysicsDebugView() {
    static bool once = false;
    if (once) return;
    once = true;
    // Static because the engine is given its address and uses it after this function returns.
    static DebugToggle toggle;
    Engine::AddSystem(&toggle);
    RenderSystem::overlayPass.Add([](OverlayRenderer& o) { DrawLines(o); });
    App::eventHandlers.push_back([](const SDL_Event& e) { DevOverlay::Get().ProcessEvent(e); });
}

}  // namespace km
