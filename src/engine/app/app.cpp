/*
 * Turns the command line into a run of the game, in a window on the wall clock or headless on
 * simulated frames. Main parses the options; Boot settles the data folder, takes the one-game
 * lock, seeds chance, opens the preferences and sets up script verbs and audio; then RunHeadless
 * or RunWindowed loads the first scene and drives Engine frames, and Shutdown undoes the boot. The
 * globals hold what Boot acquires, so Shutdown can also clean up after a Boot that stopped
 * halfway. In a window the swap happens inside Engine::Tick, through the presenter registered as
 * an engine system.
 */
#include "engine/app/app.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/app/driver.hpp"
#include "engine/app/input_bridge.hpp"
#include "engine/input/input.hpp"
#include "engine/app/instance_lock.hpp"
#include "engine/app/physics_debug_view.hpp"
#include "engine/app/temp_data_dirs.hpp"
#include "engine/app/ui_bridge.hpp"
#include "engine/app/window_state.hpp"
#include "engine/physics/physics.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/random.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/render/frame_profiler.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/ui.hpp"

namespace fs = std::filesystem;

namespace km {
namespace {

constexpr int kHeadlessNetworkWaitMs = 4;   ///< ms a headless frame may wait for a transfer in flight

// Filled by Main, or copied in by Boot when another host passes options of its own. options()
// hands out a reference to it, so it has to hold the final values before other modules ask.
AppOptions gOptions;
// Empty unless Boot made a temporary folder. Shutdown deletes this path with everything in it, so
// a folder named by --data-dir must not be stored here.
fs::path gTempDir;
InstanceLock gInstanceLock;
// Boot gives the engine the bare pointer, so the system has to be taken out of the engine before
// this owner lets go of it.
std::unique_ptr<AudioSystem> gAudio;

// The window's end of a frame: the swap, timed for the frame profiler, and while a script drives
// the game the window's own events (resizing, closing); the script is then the only input.
class WindowPresenter : public EngineSystem {
public:
    // Null while no window is up, which turns OnFrameEnd into a no-op; closeWindow sets it back to
    // null.
    SDL_Window* window = nullptr;
    // True while RunWindowed hands control to Driver::RunFile. Its own event loop does not run
    // then, so OnFrameEnd has to drain the SDL queue.
    bool scripted = false;
    // Holds the reportSize lambda of RunWindowed, which refers to locals of that function, so it
    // must not be called once RunWindowed has returned.
    std::function<void()> resized;
    int order() const override { return 50000; }   // after the frame's drawing and input reset
    void OnFrameEnd() override {
        if (!window) return;
        // With a swap interval of 1 the swap may block until the display refreshes, so the time
        // given to the profiler can include that wait.
        const auto t0 = std::chrono::steady_clock::now();
        SDL_GL_SwapWindow(window);
        FrameProfiler::Get().PresentTook(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Without a script the loop in RunWindowed reads the events; polling here as well would
        // take events away from it and from App::eventHandlers.
        if (!scripted) return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) Engine::Quit();
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && resized) resized();
        }
    }
};
WindowPresenter gPresenter;

// ParseArgs matches the option names and Main, the two run functions and the Driver return the
// exit codes, so a change there has to be made in this text too.
const char* kHelp =
    "Usage: kestrelmark [options]\n"
    "  --headless            run without a window on the simulated clock\n"
    "  --script FILE         run a headless script (implies --headless unless --window); see docs/driver.md\n"
    "  --window              run the script in a window, drawing every frame (for measuring)\n"
    "  --frame-log FILE      write each frame's times and what it drew to FILE (tab-separated)\n"
    "  --frames N            run N frames and quit (headless: when no script is given)\n"
    "  --scene NAME          start in this scene instead of the first of the build list\n"
    "  --data-dir DIR        keep saves and downloads in DIR\n"
    "  --temp-data-dir       use a fresh temporary data folder, removed at exit\n"
    "  --screenshot FILE     render the frame to a PNG (after --frames or the script) and exit\n"
    "  --width W --height H  window or frame size in pixels (default 1280x720)\n"
    "  --fullscreen          start full screen (F11 toggles)\n"
    "  --seed N              seed of chance (0-100000: traffic, star spots, offers); headless\n"
    "                        runs use 1 unless told, a window a fresh one\n"
    "  --developer           debug views and the developer overlay\n"
    "  --version             print the version\n"
    "  --help                this text\n"
    "Environment:\n"
    "  KM_ASSETS_DIR         the assets folder (default: the installed one beside the program,\n"
    "                        else the source tree's assets/)\n"
    "  XDG_DATA_HOME         saves go to $XDG_DATA_HOME/kestrelmark (default ~/.local/share/kestrelmark)\n"
    "  KM_RENDER_SCALE       the 3D scene's scale in a window: auto (default: lower while frames run\n"
    "                        long) or a number from 0.5 to 1 to hold it there\n"
    "Exit status: 0 done, 1 a script step or screenshot failed, 2 bad options, unreadable script or\n"
    "missing --scene, 3 another game is running on the data folder.\n";

// Takes the word after option i and moves i onto it, so the loop in ParseArgs goes on behind the
// value. The word is taken whatever it looks like: in "--scene --headless" the scene is named
// "--headless". When the option is the last word, i stays and an error is recorded.
bool NeedsValue(int& i, int argc, char** argv, std::string& out, AppOptions& o) {
    if (i + 1 >= argc) {
        o.errors.push_back(std::string(argv[i]) + " needs a value");
        return false;
    }
    out = argv[++i];
    return true;
}

// Accepts 0 to 100000 with nothing after the digits: "60" gives 60, while "60fps", "-1" and
// "100001" record an error and leave out unchanged, so the caller's default stays.
bool NeedsInt(int& i, int argc, char** argv, int& out, AppOptions& o) {
    std::string v;
    if (!NeedsValue(i, argc, argv, v, o)) return false;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (!end || *end || n < 0 || n > 100000) {
        // NeedsValue has moved i onto the value, so the option's own name is one word back.
        o.errors.push_back(std::string(argv[i - 1]) + " needs a whole number, not '" + v + "'");
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

// A missing scenes/build.json, or one without a "scenes" array, sets an empty list instead of
// failing, and FirstScene then returns an empty name. Entries that are not strings are skipped.
// The file's order is kept because the first entry is where the game starts.
void LoadBuildList() {
    nlohmann::json doc;
    std::vector<std::string> names;
    if (Resources::Exists("scenes/build.json") && Resources::LoadJson("scenes/build.json", doc) &&
        doc.contains("scenes") && doc["scenes"].is_array()) {
        for (auto& n : doc["scenes"])
            if (n.is_string()) names.push_back(n.get<std::string>());
    }
    SceneManager::SetBuildList(std::move(names));
}

std::string FirstScene(const AppOptions& opt) {
    if (!opt.scene.empty()) return opt.scene;
    auto& b = SceneManager::buildList();
    return b.empty() ? std::string() : b.front();
}

// Loads the first scene. A scene asked for by name that does not load ends the run; the build
// list's own first scene is only reported.
bool LoadFirstScene(const AppOptions& opt) {
    std::string first = FirstScene(opt);
    // The load happens in the middle term, so the order matters: no name means nothing to load, a
    // scene that loads is fine, and a failed load still passes when the name came from the build
    // list.
    if (first.empty() || SceneManager::LoadSceneNow(first) || opt.scene.empty()) return true;
    std::fprintf(stderr, "kestrelmark: --scene %s: no such scene\n", opt.scene.c_str());
    return false;
}

// Returns the exit status: 2 for a --scene that does not load, otherwise the Driver's result, or 1
// when the screenshot fails. With a script, --frames is not used. With neither, no frame is
// stepped here and a requested screenshot shows the scene as loaded.
int RunHeadless(const AppOptions& opt) {
    // Network answers keep pace with the simulated frames (remote values, documents, packs).
    Http::frameWaitMs = kHeadlessNetworkWaitMs;
    // A script without --scene starts with no scene loaded and brings in its own with the load
    // verb; with --scene, that scene is there before the first step.
    if ((opt.script.empty() || !opt.scene.empty()) && !LoadFirstScene(opt)) return 2;
    int rc = 0;
    if (!opt.script.empty()) {
        rc = Driver::RunFile(opt.script);
    } else if (opt.frames > 0) {
        Engine::Run(opt.frames, ScriptVerbs::frameStep);
    }
    if (rc == 0 && !opt.screenshot.empty()) {
        if (!App::screenshotHook || !App::screenshotHook(opt.screenshot)) {
            std::fprintf(stderr, "screenshot %s could not be rendered\n", opt.screenshot.c_str());
            rc = 1;
        }
    }
    return rc;
}

// Extra controller mappings a player put into the data folder (the community database's format)
// join SDL's own; a game without any controller says once how it is played instead.
void ReportControllers() {
    const fs::path db = Paths::persistentData() / "gamecontrollerdb.txt";
    // With an error_code, a folder that cannot be read counts as having no file instead of
    // throwing during start-up.
    std::error_code ec;
    if (fs::exists(db, ec)) {
        const int added = SDL_GameControllerAddMappingsFromFile(db.c_str());
        if (added < 0) Log::Warning("input: cannot read " + db.string() + ": " + SDL_GetError());
        else Log::Info("input: " + std::to_string(added) + " controller mappings from " + db.string());
    }
    int pads = 0;
    // SDL calls a joystick a game controller when it has a mapping for it, so the player's
    // mappings have to be added before this count.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) pads += SDL_IsGameController(i) ? 1 : 0;
    if (pads == 0) Log::Info("input: no game controller connected; the keyboard and mouse play (a controller may be plugged in at any time)");
}

// Sets up SDL, the GL context and the renderer, loads the first scene, then runs the script or
// loops over events and Engine::Tick until quit. Exits before closeWindow is defined tear down by
// hand; after that both exits go through closeWindow.
int RunWindowed(const AppOptions& opt) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "cannot start the window system: %s\n(try --headless)\n", SDL_GetError());
        return 1;
    }
    ReportControllers();
    // A real accelerometer (rare on desktops) lets the settings offer the tilt's sensitivity.
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0)
        for (int i = 0; i < SDL_NumSensors(); ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) Input::tiltSensor = true;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const WindowPlacement place = WindowState::Choose(opt.sizeGiven, opt.width, opt.height, opt.fullscreen);
    if (place.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* win = SDL_CreateWindow("Kestrelmark", place.x, place.y, place.width, place.height, flags);
    if (!win) {
        std::fprintf(stderr, "cannot open a window: %s\n(try --headless)\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    WindowState::SetIcon(win);
    WindowState::Note(win);
    SDL_GLContext gl = SDL_GL_CreateContext(win);
    if (!gl) {
        std::fprintf(stderr, "cannot create an OpenGL 3.3 context: %s\n", SDL_GetError());
        SDL_DestroyWindow(win);
        SDL_Quit();
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    auto reportSize = [&] {
        int w, h;
        // On a high-DPI display the drawable can have more pixels than the window's own size: an
        // 800x600 window at scale 2 reports 1600x1200. Screen gets the pixels, since the viewport
        // is set from it.
        SDL_GL_GetDrawableSize(win, &w, &h);
        // This value stays in use when the display reports no density, and the test below falls
        // back to it for 0 or less.
        float ddpi = 96.f;
        SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(win), &ddpi, nullptr, nullptr);
        Screen::Set(w, h, ddpi > 0 ? ddpi : 96.f);
        // SDL_WINDOW_FULLSCREEN_DESKTOP includes the plain full-screen bit, so a nonzero result
        // covers both kinds of full screen.
        Screen::SetFullScreenFlag((SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
    };
    reportSize();
    if (App::windowRenderInit) App::windowRenderInit(Screen::width(), Screen::height());
    // A first frame at once, so the window never shows garbage while the first scene loads.
    glViewport(0, 0, Screen::width(), Screen::height());
    glClearColor(0.09f, 0.11f, 0.14f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(win);

    if ((opt.script.empty() || !opt.scene.empty()) && !LoadFirstScene(opt)) {
        if (App::windowRenderShutdown) App::windowRenderShutdown();
        SDL_GL_DeleteContext(gl);
        SDL_DestroyWindow(win);
        SDL_Quit();
        return 2;
    }

    gPresenter.window = win;
    gPresenter.resized = reportSize;
    Engine::AddSystem(&gPresenter);
    // The presenter leaves the engine first, so nothing swaps a window that is about to go. The
    // quit message goes out before the engine is reset, and the window's place is noted while the
    // window still exists.
    auto closeWindow = [&] {
        Engine::RemoveSystem(&gPresenter);
        gPresenter.window = nullptr;
        Engine::SendApplicationQuit();
        WindowState::Note(win);
        WindowState::Save();
        // Scenes and the renderer let go of their GL objects while the context still exists.
        Engine::Reset();
        if (App::windowRenderShutdown) App::windowRenderShutdown();
        SDL_GL_DeleteContext(gl);
        SDL_DestroyWindow(win);
        SDL_Quit();
    };
    if (!opt.script.empty()) {
        // A script on the simulated clock, every frame drawn and shown (`realtime` runs frames on
        // the wall clock).
        gPresenter.scripted = true;
        int rc = Driver::RunFile(opt.script);
        // The hook is tested before the call because an empty std::function throws when called; a
        // missing hook counts as a failed screenshot.
        if (rc == 0 && !opt.screenshot.empty() && !(App::screenshotHook && App::screenshotHook(opt.screenshot))) rc = 1;
        closeWindow();
        return rc;
    }

    // Read after the first scene has loaded, so the loading time does not end up in the first
    // frame's step.
    Uint64 freq = SDL_GetPerformanceFrequency(), last = SDL_GetPerformanceCounter();
    bool running = true;
    int rc = 0;
    // A quit event clears running but does not leave the loop body, so one more frame is ticked
    // before the window closes.
    while (running && !Engine::quitRequested) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) reportSize();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_MOVED)
                    WindowState::Note(win);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Engine::SendApplicationFocus(true);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Engine::SendApplicationFocus(false);
            }
            // Key repeat is ignored, or holding F11 would keep flipping between the two modes. The
            // event still reaches the handlers below.
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                bool full = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                reportSize();
                WindowState::Note(win);
            }
            for (auto& h : App::eventHandlers) h(e);
        }
        Uint64 now = SDL_GetPerformanceCounter();
        // Seconds since the previous pass: 20,000,000 counts at a frequency of 1,000,000,000 per
        // second give 0.02.
        double dt = static_cast<double>(now - last) / static_cast<double>(freq);
        last = now;
        Engine::Tick(dt);   // draws and swaps (the presenter)
        // --frames N in a window: a smoke run that shows N frames (and --screenshot the last).
        if (opt.frames > 0 && Time::frameCount() >= opt.frames) {
            if (!opt.screenshot.empty() && !(App::screenshotHook && App::screenshotHook(opt.screenshot))) rc = 1;
            running = false;
        }
    }
    closeWindow();
    return rc;
}

}  // namespace

// Collects errors instead of stopping at the first, so Main can print them together. It writes no
// global state, and an option given twice keeps its last good value.
AppOptions App::ParseArgs(int argc, char** argv) {
    AppOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--developer") o.developer = true;
        else if (a == "--temp-data-dir") o.tempDataDir = true;
        else if (a == "--window") o.window = true;
        else if (a == "--script") NeedsValue(i, argc, argv, o.script, o);
        else if (a == "--frame-log") NeedsValue(i, argc, argv, o.frameLog, o);
        else if (a == "--data-dir") NeedsValue(i, argc, argv, o.dataDir, o);
        else if (a == "--screenshot") NeedsValue(i, argc, argv, o.screenshot, o);
        else if (a == "--scene") NeedsValue(i, argc, argv, o.scene, o);
        else if (a == "--frames") NeedsInt(i, argc, argv, o.frames, o);
        else if (a == "--width") o.sizeGiven |= NeedsInt(i, argc, argv, o.width, o);
        else if (a == "--height") o.sizeGiven |= NeedsInt(i, argc, argv, o.height, o);
        else if (a == "--width") NeedsInt(i, argc, argv, o.width, o);
        else if (a == "--seed") {
            // A local takes the number because seed is wider than int and uses -1 for "not given";
            // after a bad value seed keeps that -1.
            int s = 0;
            if (NeedsInt(i, argc, argv, s, o)) o.seed = s;
        }
        else if (a == "--height") NeedsInt(i, argc, argv, o.height, o);
        else o.errors.push_back("unknown option " + a);
    }
    if (o.width < 16 || o.height < 16) o.errors.push_back("the frame must be at least 16x16 pixels");
    // Has to come before the next test. --script alone becomes headless and --script with --window
    // stays a window, while --window with --headless is refused with or without a script.
    if (!o.script.empty() && !o.window) o.headless = true;
    if (o.window && o.headless) o.errors.push_back("--window and --headless exclude each other");
    return o;
}

const AppOptions& App::options() { return gOptions; }

// The data folder is settled first because the lock and the preferences both live in it. Returns
// false in one case, when another game holds the folder; preferences, verbs, audio and hooks are
// not set up then, and Main still calls Shutdown.
bool App::Boot(const AppOptions& opt) {
    // What the game asks of options() is what it booted with, also when a host other than Main
    // (a benchmark) boots it: a headless boot must never take the window's wall-clock paths.
    if (&opt != &gOptions) gOptions = opt;
    MainThread::BindToCurrentThread();
    if (opt.tempDataDir) {
        std::error_code ec;
        const fs::path tmp = fs::temp_directory_path(ec);
        // Old folders are swept before this run makes its own, so the sweep cannot meet the new
        // one.
        TempDataDirs::RemoveStale(ec ? fs::path("/tmp") : tmp, std::chrono::minutes(10));
        gTempDir = TempDataDirs::Create(ec ? fs::path("/tmp") : tmp);
        if (!gTempDir.empty()) Paths::SetPersistentData(gTempDir);
        else std::fprintf(stderr, "kestrelmark: cannot make a temporary data folder; using the usual one\n");
    } else if (!opt.dataDir.empty()) {
        Paths::SetPersistentData(opt.dataDir);
    }
    std::string why;
    // Taken before Prefs::Open, so a second game on the same folder stops before it touches the
    // preferences file.
    switch (gInstanceLock.Acquire(Paths::persistentData(), why)) {
        case InstanceLock::Result::Held: break;
        case InstanceLock::Result::Taken:
            std::fprintf(stderr, "kestrelmark: %s; close it first, or start with --data-dir DIR or --temp-data-dir\n",
                         why.c_str());
            return false;
        case InstanceLock::Result::Unavailable: {
            // A data folder that cannot be made at all is reported once, by the preferences store.
            std::error_code ec;
            if (fs::is_directory(Paths::persistentData(), ec)) Log::Warning(why + "; running without the one-game lock");
            break;
        }
    }
    Log::Info("assets: " + Paths::assets().string());
    // --seed 7 seeds with 7 in either mode, a window without --seed draws a fresh number, and a
    // headless run without it uses the fixed default, so it can be repeated. A script run with
    // --window counts as a window here and needs --seed to repeat.
    if (opt.seed >= 0) Random::Seed(static_cast<std::uint32_t>(opt.seed));
    else if (!opt.headless) Random::Seed(std::random_device{}());
    else Random::Seed(Random::kDefaultSeed);
    Screen::Set(opt.width, opt.height);
    Prefs::Open(Paths::persistentData() / "prefs.db");
    LoadBuildList();
    Driver::RegisterBasicVerbs();
    Ui::RegisterScriptVerbs();   // the interface's pointer verbs refine the basic ones
    InstallInputBridge();
    InstallPhysicsDebugView();
    InstallUiBridge();
    Physics::debugView = opt.developer;
    DevOverlay::Get().enabled = opt.developer;
    if (opt.developer) FrameProfiler::Get().ShowInOverlay();

    // Headless runs mix nothing to a device; tests capture the mix themselves.
    gAudio = std::make_unique<AudioSystem>(AudioSystem::Options{.openDevice = !opt.headless});
    Engine::AddSystem(gAudio.get());
    // The hooks are empty until this point, which is why the run functions test them before
    // calling.
    App::screenshotHook = [](const std::string& file) { return RenderScreenshot(file); };
    App::windowRenderInit = [](int w, int h) { return InitWindowRendering(w, h); };
    App::windowRenderShutdown = [] { ShutdownWindowRendering(); };
    return true;
}

// Also runs after a Boot that returned false, when audio and preferences were not opened, so each
// step has to cope with having nothing to undo. The temporary folder goes last, once the
// preferences file in it is closed and the lock is released.
void App::Shutdown() {
    Engine::Reset();
    FrameProfiler::Get().CloseLog();
    if (gAudio) {
        Engine::RemoveSystem(gAudio.get());
        gAudio.reset();
    }
    Prefs::Close();
    gInstanceLock.Release();
    if (!gTempDir.empty()) {
        std::error_code ec;
        fs::remove_all(gTempDir, ec);
        gTempDir.clear();
    }
}

// Bad options are reported before --help is looked at, so "--help --bogus" prints the error and
// returns 2. The returns above Boot skip Shutdown because nothing has been booted yet.
int App::Main(int argc, char** argv) {
    gOptions = ParseArgs(argc, argv);
    const AppOptions& opt = gOptions;
    if (!opt.errors.empty()) {
        for (auto& e : opt.errors) std::fprintf(stderr, "kestrelmark: %s\n", e.c_str());
        std::fprintf(stderr, "Try 'kestrelmark --help'.\n");
        return 2;
    }
    if (opt.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("kestrelmark %s\n", KM_VERSION);
        return 0;
    }
    if (!opt.frameLog.empty() && !FrameProfiler::Get().OpenLog(opt.frameLog)) {
        std::fprintf(stderr, "kestrelmark: --frame-log %s: cannot write the file\n", opt.frameLog.c_str());
        return 2;
    }
    if (!Boot(opt)) {
        Shutdown();
        return 3;
    }
    int rc = opt.headless ? RunHeadless(opt) : RunWindowed(opt);
    Shutdown();
    return rc;
}

}  // namespace km
