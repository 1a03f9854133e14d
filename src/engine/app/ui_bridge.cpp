#include "engine/app/ui_bridge.hpp"

#include <SDL.h>

#include "engine/app/app.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/screen.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui.hpp"

namespace km {
namespace {

// Keeps SDL's text input (and the on-screen keyboard where there is one) on exactly while an
// input field has focus.
class TextInputSwitch : public EngineSystem {
public:
    void OnFrameUpdate() override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        bool want = Ui::WantsTextInput();
        if (want != on_) {
            if (want) SDL_StartTextInput();
            else SDL_StopTextInput();
            on_ = want;
        }
    }

private:
    bool on_ = true;   // SDL starts with text input on
};

constexpr float kWheelStep = 40.f;   // px scrolled per wheel notch

}  // namespace

void InstallUiBridge() {
    static bool once = false;
    if (once) return;
    once = true;
    static TextInputSwitch textSwitch;
    Engine::AddSystem(&textSwitch);
    App::eventHandlers.push_back([](const SDL_Event& e) {
        if (e.type == SDL_TEXTINPUT) Ui::OnTextInput(e.text.text);
        if (e.type == SDL_MOUSEWHEEL) {
            EventSystem* es = EventSystem::current();
            if (!es) return;
            float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            es->Scroll(Input::mousePosition(), glm::vec2(e.wheel.x, e.wheel.y) * dir * kWheelStep);
        }
    });
}

}  // namespace km
