// The display metrics the screen-shape checks read follow the window (or the headless frame).
#include "engine/core/screen.hpp"
#include "state/state_links.hpp"

void StateLinks::FollowScreen() {
    static bool once = false;
    auto copy = [](int w, int h) {
        float dpi = km::Screen::dpi();
        display = {w, h, dpi, dpi};
    };
    copy(km::Screen::width(), km::Screen::height());
    if (once) return;
    once = true;
    km::Screen::resized.Add(copy);
}
