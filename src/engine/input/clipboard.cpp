/*
 * Keeps a copy of each text set before offering it to SDL, and falls back to that copy when video
 * is not initialised or the desktop holds no text.
 */
#include "engine/input/clipboard.hpp"

#include <SDL.h>

#include "engine/core/log.hpp"

namespace km {

namespace {
std::string& Kept() {
    static std::string text;
    return text;
}
bool DesktopClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

bool Clipboard::SetText(const std::string& text) {
    Kept() = text;
    if (!DesktopClipboard()) return false;
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        Log::Warning(std::string("clipboard: the desktop did not take the text (") + SDL_GetError() + ")");
        return false;
    }
    return true;
}

std::string Clipboard::GetText() {
    if (!DesktopClipboard() || !SDL_HasClipboardText()) return Kept();
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    // SDL hands over an allocated string, so it is copied first and then freed here.
    SDL_free(t);
    return out;
}

}  // namespace km
