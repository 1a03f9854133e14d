#pragma once
// The screen the game draws to: the window's drawable size, or the headless frame size. Set by the
// app layer (window resize, --width/--height); read by the renderer, the UI layout and the game's
// screen-shape checks.
#include <glm/glm.hpp>

#include "engine/core/event.hpp"

namespace km {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;   // pixels, origin bottom-left
    friend bool operator==(const Rect&, const Rect&) = default;
};

class Screen {
public:
    static int width() { return width_; }
    static int height() { return height_; }
    static float dpi() { return dpi_; }
    static Rect safeArea() { return safeArea_.width > 0 ? safeArea_ : Rect{0, 0, float(width_), float(height_)}; }
    static bool fullScreen() { return fullScreen_; }

    // The app layer reports changes; listeners (layout, cameras) re-fit.
    static void Set(int w, int h, float dpi = 96.f) {
        bool changed = w != width_ || h != height_ || dpi != dpi_;
        width_ = w;
        height_ = h;
        dpi_ = dpi;
        if (changed) resized.Raise(w, h);
    }
    static void SetSafeArea(Rect r) { safeArea_ = r; }
    static void SetFullScreenFlag(bool on) { fullScreen_ = on; }
    static inline Event<int, int> resized;

private:
    static inline int width_ = 1280, height_ = 720;
    static inline float dpi_ = 96.f;
    static inline Rect safeArea_{};
    static inline bool fullScreen_ = false;
};

}  // namespace km
