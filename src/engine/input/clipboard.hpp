#pragma once
// The system clipboard. With a window the text goes through SDL to the desktop's clipboard;
// without one (headless runs, tests) it is kept in the game alone, so the same calls work.
#include <string>

namespace km {

struct Clipboard {
    // Puts text on the clipboard; true when the desktop's clipboard took it (false headless,
    // where the text is still kept for GetText).
    static bool SetText(const std::string& text);
    // The clipboard's text: the desktop's when a window is open, else the last text set here.
    static std::string GetText();
};

}  // namespace km
