/*
 * Decides where the game window opens and remembers how it was left. Choose needs no window and
 * reads the preferences; Note copies a live window's state into a record kept in memory, and Save
 * writes that record out. Note must therefore come before Save, which otherwise does nothing. The
 * display queries rely on SDL's video part being started.
 */
#include "engine/app/window_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stb_image.h>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/prefs/prefs.hpp"

namespace km {
namespace {
// These are the stored names: changing one makes the value saved by earlier runs unreachable.
constexpr const char* kWidth = "Window.Width";
constexpr const char* kHeight = "Window.Height";
constexpr const char* kX = "Window.X";
constexpr const char* kY = "Window.Y";
constexpr const char* kFullScreen = "Window.FullScreen";

WindowPlacement noted;
bool haveNote = false;

// Gives 0 for whatever is not entirely a finite, positive number, and the caller takes 0 as "not
// set": "1.5" gives 1.5, while "2x", "-1" and a missing variable give 0.
float ParseScale(const char* text) {
    if (!text || !*text) return 0.f;
    char* end = nullptr;
    float v = std::strtof(text, &end);
    return (end && *end == 0 && std::isfinite(v) && v > 0.f) ? v : 0.f;
}
}  // namespace

float WindowState::DesktopScale(int displayIndex) {
    float scale = ParseScale(std::getenv("GDK_SCALE"));
    if (scale <= 0.f) scale = ParseScale(std::getenv("QT_SCALE_FACTOR"));
    if (scale <= 0.f) {
        float hdpi = 0.f;
        if (SDL_GetDisplayDPI(displayIndex, nullptr, &hdpi, nullptr) == 0 && hdpi > 0.f) scale = hdpi / 96.f;
    }
    if (scale <= 0.f) scale = 1.f;
    // 120 dpi gives 1.25 and stays so; 2.1 rounds to 2; 0.8 rounds to 0.75 and is raised to 1.
    return std::clamp(std::round(scale * 4.f) / 4.f, 1.f, 3.f);
}

bool WindowState::OnSomeDisplay(int x, int y, int w, int h) {
    const int n = SDL_GetNumVideoDisplays();
    // When SDL reports an error n is negative, the loop does not run and the answer is false.
    for (int i = 0; i < n; ++i) {
        SDL_Rect d;
        if (SDL_GetDisplayBounds(i, &d) != 0) continue;
        // The overlap is the nearer right edge minus the farther left edge, negative when the two
        // are apart. A window at x 1900 on a display spanning 0 to 1920 overlaps by 20, too little
        // to grab.
        const int ix = std::min(x + w, d.x + d.w) - std::max(x, d.x);
        const int iy = std::min(y + h, d.y + d.h) - std::max(y, d.y);
        if (ix >= 64 && iy >= 64) return true;
    }
    return false;
}

WindowPlacement WindowState::Choose(bool sizeGiven, int width, int height, bool fullScreenGiven) {
    WindowPlacement p;
    p.fullScreen = fullScreenGiven;
    if (sizeGiven) {
        p.width = width;
        p.height = height;
        return p;
    }
    if (Prefs::HasKey(kWidth) && Prefs::HasKey(kHeight)) {
        const int w = Prefs::GetInt(kWidth), h = Prefs::GetInt(kHeight);
        const int x = Prefs::GetInt(kX, SDL_WINDOWPOS_CENTERED), y = Prefs::GetInt(kY, SDL_WINDOWPOS_CENTERED);
        // A size out of range discards the whole saved placement, full-screen state included,
        // while a bad position only leaves the window centred.
        if (w >= 320 && h >= 180 && w <= 16384 && h <= 16384) {
            p.width = w;
            p.height = h;
            if (Prefs::HasKey(kX) && Prefs::HasKey(kY) && OnSomeDisplay(x, y, w, h)) {
                p.x = x;
                p.y = y;
            }
            p.fullScreen = fullScreenGiven || Prefs::GetInt(kFullScreen) != 0;
            return p;
        }
        Log::Warning("the saved window size " + std::to_string(w) + "x" + std::to_string(h) +
                     " is not one a window can have; opening at the usual size");
    }
    const float scale = DesktopScale(0);
    p.width = static_cast<int>(std::lround(kReferenceWidth * scale));
    p.height = static_cast<int>(std::lround(kReferenceHeight * scale));
    SDL_Rect usable;
    // One factor for both sides keeps the shape, and the cap of 1 means it only shrinks. 2560 x
    // 1440 on a usable 1920 x 1040 gives min(0.675, 0.65), so about 1664 x 936.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Leave room for the desktop's panels and the window's frame.
        const float fit = std::min(1.f, std::min(0.9f * usable.w / p.width, 0.9f * usable.h / p.height));
        p.width = static_cast<int>(p.width * fit);
        p.height = static_cast<int>(p.height * fit);
    }
    return p;
}

void WindowState::Note(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    noted.fullScreen = full;
    // Maximized and minimized windows are skipped too, so the record keeps the last ordinary size
    // and position.
    if (!full && !(SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
        SDL_GetWindowSize(window, &noted.width, &noted.height);
        SDL_GetWindowPosition(window, &noted.x, &noted.y);
    }
    haveNote = true;
}

void WindowState::Save() {
    if (!haveNote) return;
    Prefs::SetInt(kWidth, noted.width);
    Prefs::SetInt(kHeight, noted.height);
    Prefs::SetInt(kX, noted.x);
    Prefs::SetInt(kY, noted.y);
    Prefs::SetInt(kFullScreen, noted.fullScreen ? 1 : 0);
    Prefs::Save();
}

bool WindowState::SetIcon(SDL_Window* window) {
    const auto file = Paths::Asset("icons/kestrelmark_64.png");
    int w = 0, h = 0, n = 0;
    unsigned char* px = file.empty() ? nullptr : stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!px) {
        Log::Warning("the window has no icon: cannot read " + file.string());
        return false;
    }
    // The surface borrows px without copying it, so the pixels are freed only after the surface. A
    // row is w * 4 bytes because stbi_load was asked for four channels.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (s) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
    stbi_image_free(px);
    return s != nullptr;
}

}  // namespace km
