#pragma once
// The game window as the player left it: its size, position and full-screen state are kept in the
// preferences store between runs. A first run opens at the reference size times the desktop's
// scale, inside the screen. The window carries the game's title and icon.
#include <SDL.h>

namespace km {

struct WindowPlacement {
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    int width = 1280, height = 720;   // window units (pixels at a scale of 1)
    bool fullScreen = false;
};

class WindowState {
public:
    static constexpr int kReferenceWidth = 1280, kReferenceHeight = 720;

    // Where to open. A size given on the command line wins, then the saved placement (while it
    // still lies on a screen), else the reference size at the desktop's scale, kept on screen.
    static WindowPlacement Choose(bool sizeGiven, int width, int height, bool fullScreenGiven);
    // Notes the window's current placement (a windowed size and position are kept while it is
    // full screen); Save writes it to the store.
    static void Note(SDL_Window* window);
    static void Save();
    // The game's icon, from the assets (assets/icons). False when it cannot be read.
    static bool SetIcon(SDL_Window* window);
    // The desktop's scale on a display: GDK_SCALE or QT_SCALE_FACTOR when the desktop sets them,
    // else the display's density over 96 dpi; 1 to 3, in quarter steps.
    static float DesktopScale(int displayIndex);
    // True when at least 64 x 64 window units of the rectangle lie on some display.
    static bool OnSomeDisplay(int x, int y, int w, int h);
};

}  // namespace km
