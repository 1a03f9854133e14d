// A real level played headless, as the game runs it: started as the player starts it (the data
// folder, the preferences, the boot scene, the home screen), a chapter's level loaded through the
// level loader with its interface, its traffic and its people, the first dialog closed with the
// keyboard and the autopilot at the wheel. Each iteration is one frame of 1/60 s with everything a
// headless run does in a frame: the level, the interface, physics, animation, particles and the
// sound system (no device is opened headless).
//
// BM_LevelPlay/0: RoadSigns level 15 (a city with its traffic and people); /1: free drive by day
// (the city pair, its traffic and people); /2: Weather level 11 (the rain city and its traffic).
// Counters: traffic_cars and people in the level, sim_per_wall (simulated seconds per wall-clock
// second: 150 is 150 times real time), us_per_frame.
// KM_BENCH_NO_AUDIO=1 leaves the sound system out, to show what it costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "level/game_manager.hpp"
#include "level/life/pedestrians.hpp"
#include "level/life/traffic.hpp"
#include "engine/app/app.hpp"
#include "engine/app/driver.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "state/state_links.hpp"

namespace {

struct LevelCase {
    const char* name;
    const char* start;   // script lines that load the level from the home screen
};

const LevelCase kLevels[] = {
    {"RoadSigns 15", "pref set string GameMode RoadSigns\ncall Content LoadNextLevel 15\n"},
    {"free drive, day", "pref set string GameMode FreeDrive\npref set int FreeDriveDaySpawnNum 1\ncall Content RestartFreeDrive\n"},
    {"Weather 11 (rain)", "pref set string GameMode Weather\ncall Content LoadNextLevel 11\n"},
};

bool gBooted = false;

// Boots the game once per process (App::Boot holds the data folder for the whole run).
bool Boot() {
    static bool booted = [] {
        if (!std::getenv("KM_BENCH_LOG")) {
            km::Log::quietStderr = true;
            km::Log::enabled = false;
        }
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        StateLinks::FollowScreen();   // as the game's main does
        const char* argv[] = {"kestrelmark", "--headless", "--temp-data-dir"};
        km::AppOptions opt = km::App::ParseArgs(3, const_cast<char**>(argv));
        if (!km::App::Boot(opt)) return false;
        if (std::getenv("KM_BENCH_NO_AUDIO"))
            for (auto* s : std::vector<km::EngineSystem*>(km::Engine::systems()))
                if (dynamic_cast<km::AudioSystem*>(s)) km::Engine::RemoveSystem(s);
        gBooted = true;
        return true;
    }();
    return booted;
}

// The first level of the run starts from the boot scene; later ones from the home screen, as a
// player goes home between levels (the game's managers live on from the first start).
bool StartLevel(const LevelCase& c) {
    static bool first = true;
    std::string script = first ? "pref set int VrelGDPRPopupShown 1\nload Boot\nwait 30 until scene Intro active\n"
                                       "call Canvas TapToContinue\nwait 30 until scene ChapterSelect active\n"
                               : "load ChapterSelect\nwait 10 until scene ChapterSelect active\nseconds 1\n";
    first = false;
    script += std::string(c.start) +
              "wait 30 until exists \"AllCarsContainer/Mini_Cooper(Clone)\"\n"
              "seconds 1\n"
              "key Return down\nframes 1\nkey Return up\n"
              "seconds 3\n"
              "autopilot on\n"
              "seconds 3\n";
    return km::Driver::RunText(script, "level_play") == 0;
}

// The measured frames, apart from the set-up (callgrind --toggle-collect='*PlayFrames*').
[[gnu::noinline]] void PlayFrames(benchmark::State& state, double frame) {
    for (auto _ : state) km::Engine::Tick(frame);
}

void BM_LevelPlay(benchmark::State& state) {
    const LevelCase& c = kLevels[state.range(0)];
    state.SetLabel(c.name);
    if (!Boot()) return state.SkipWithError("the game did not start");
    if (!StartLevel(c)) return state.SkipWithError("the level did not start");
    constexpr double kFrame = 1.0 / 60;
    PlayFrames(state, kFrame);
    int cars = 0, people = 0;
    for (auto* t : km::FindObjectsOfType<TrafficSpawner>()) cars += t->activeCars();
    people = int(km::FindObjectsOfType<PedestrianController>().size());
    state.counters["traffic_cars"] = cars;
    state.counters["people"] = people;
    if (!GameManager::gameManager.get()) state.SkipWithError("the level ended during the run");
    state.counters["sim_per_wall"] = benchmark::Counter(kFrame * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 20 simulated seconds each, on the simulated clock.
BENCHMARK(BM_LevelPlay)->DenseRange(0, 2)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

// The game is shut down before the program's statics go (an exit handler would run after the
// engine's own function-local statics, made while playing, were already destroyed).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gBooted) km::App::Shutdown();
    return 0;
}
