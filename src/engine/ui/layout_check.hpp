#pragma once
// The layout check: looks at what the interface draws this frame, as a player would, and lists
// what is wrong with it. A text cut by its box or by the screen; two texts, or a text and a
// control, drawn over each other (a control may be a text's backdrop when the text lies wholly on
// it, and a large control another's); a text or a control partly hidden under something drawn
// later (a control: under something that takes its pointer); a control outside the safe area; a
// text too faint on what lies under it. Elements wholly hidden (under a pop-up's backdrop, out of
// their scroll view) are not looked at.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/value.hpp"
#include "engine/render/render_types.hpp"

namespace km {

struct LayoutIssue {
    // "clipped", "offscreen", "overlap", "covered", "unsafe", "contrast"
    std::string rule;
    std::string path;    // the element (scene path)
    std::string text;    // what it shows (texts), else empty
    std::string other;   // overlap and covered: the other element's path
    std::string otherText;
    std::string detail;  // numbers for the reader
    std::string Describe() const;
};

struct LayoutCheckOptions {
    int width = 0, height = 0;   // screen pixels (0: the screen's)
    float minContrast = 3.f;     // text against what lies under it
    // Screens wider than this keep their controls this many canvas units from the sides (the
    // safe-area panels are inset there).
    float wideAspect = 1.8f;
    float wideInset = 50.f;
    // The frame drawn without any text, RGBA8, top row first; empty skips the contrast rule.
    std::function<bool(std::vector<uint8_t>& rgba)> backgroundWithoutText;
};

class LayoutCheck {
public:
    static std::vector<LayoutIssue> Run(const LayoutCheckOptions& options);
    // The background renderer for Run: draws the current frame without texts and reads it back.
    static bool RenderWithoutText(std::vector<uint8_t>& rgba);
};

}  // namespace km
