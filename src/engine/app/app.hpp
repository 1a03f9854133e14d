#pragma once
// Start-up and the frame loop of the game: command line, folders, preferences, the first scene,
// then either a window on the wall clock or the headless driver on the simulated clock.
#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace km {

struct AppOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool developer = false;          // debug views and the developer overlay
    std::string script;              // script to run (headless unless `window`)
    bool window = false;             // run the script in a window
    std::string frameLog;            // write each frame's times and draw figures here
    std::string dataDir;             // persistent data folder
    bool tempDataDir = false;        // a fresh temporary data folder, removed at exit
    std::string screenshot;          // render the frame to this PNG and exit (after --frames)
    std::string scene;               // start here instead of the first scene of the build list
    int frames = -1;                 // headless: frames to run when no script is given
    int width = 1280, height = 720;
    bool sizeGiven = false;          // --width or --height: the window opens at that size
    long long seed = -1;             // chance's seed; -1: fixed when headless, fresh in a window
    std::vector<std::string> errors;
};

class App {
public:
    static AppOptions ParseArgs(int argc, char** argv);
    static int Main(int argc, char** argv);
    static const AppOptions& options();

    // Start-up shared by the window and the headless driver (folders, prefs, build list).
    static bool Boot(const AppOptions& opt);
    static void Shutdown();

    // Modules that need window events (input, UI text entry) add handlers here.
    static inline std::vector<std::function<void(const SDL_Event&)>> eventHandlers;
    // Set by the renderer: draws the current frame to a PNG. False when rendering is unavailable.
    static inline std::function<bool(const std::string& file)> screenshotHook;
    // Set by the renderer: prepares drawing into the window's GL context.
    static inline std::function<bool(int width, int height)> windowRenderInit;
    static inline std::function<void()> windowRenderShutdown;
};

}  // namespace km
