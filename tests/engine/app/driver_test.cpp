/*
 * Runs small scripts through the text driver and judges them by the return code and by what
 * reaches stderr: 0 when the steps pass, 1 when a step fails, 2 when the script is a folder or the
 * start scene does not exist. The fixture registers the verbs and a scene builder; a script's load
 * step then builds the objects that later steps reach by path, component and field name. The log
 * flag, time scale and frame step are shared by the whole process, so a test that changes one has
 * to put it back.
 */
#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/app/driver.hpp"
#include "engine/app/input_bridge.hpp"
#include "engine/input/input.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/prefs/prefs.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace km;

namespace {
struct Gauge : Component {
    int value = 0;
    std::string label = "idle";
    Ref<Object> target;
    void Update() override { ++ticks; }
    void Bump(int n) { value += n; }
    int ticks = 0;
};
// Scripts find members by these strings, so renaming one breaks the steps that use it. The
// member's type decides how a step's text is converted: a whole number for Bump, an object path
// for target.
KM_COMPONENT(Gauge) {
    t.Field("value", &Gauge::value);
    t.Field("label", &Gauge::label);
    t.Field("target", &Gauge::target);
    t.Method("Bump", &Gauge::Bump);
}

struct DriverTest : ::testing::Test {
    void SetUp() override {
        Engine::Reset();
        Driver::RegisterBasicVerbs();
        // The builder runs when a script loads the scene, not here. Verbs and builders have to
        // outlast Engine::Reset, because tests below reset between rows and then load Gauges
        // again.
        SceneManager::RegisterBuilder("Gauges", [](Scene&) {
            auto* root = CreateObject("Panel");
            CreateObject("Dial", root)->AddComponent<Gauge>();
        });
    }
    void TearDown() override { Engine::Reset(); }
};
}  // namespace

TEST_F(DriverTest, ScriptDrivesSceneAndChecksFields) {
    // The set step receives its value with the inner quotes still on, while the assertion compares
    // with the bare words, so set must strip them. Turning Panel off must make Dial read as
    // inactive too, and its field must stay readable after that.
    const char* script = R"(
        load Gauges
        frames 3
        assert field Panel/Dial Gauge value == 0
        call Panel/Dial Bump 5
        assert field Panel/Dial Gauge value == 5
        set Panel/Dial Gauge label "\"warm up\""
        assert field Panel/Dial Gauge label == "warm up"
        active Panel false
        assert active Panel/Dial false
        wait 1 until field Panel/Dial Gauge value == 5
    )";
    EXPECT_EQ(Driver::RunText(script, "inline"), 0);
}

TEST_F(DriverTest, FailuresReportLineAndSeenValue) {
    struct Case {
        const char* script;
        const char* mentions;
    };
    // The number rows sit just outside what each type can hold: 4294967296 is 2^32, and 1e39 is
    // above the largest float, about 3.4e38. A fraction or trailing letters must be refused rather
    // than cut off, or a typing slip would store a wrong value.
    for (auto c : std::vector<Case>{{"load Gauges\nassert field Panel/Dial Gauge value == 3", "seen 0"},
                                    {"load Gauges\ncall Panel/Dial NoSuchMethod", "no method"},
                                    {"frobnicate", "unknown verb"},
                                    {"load Gauges\nwait 0.5 until exists Nowhere", "after 0.5 s"},
                                    {"load NoSuchScene", "did not load"},
                                    {"pref set int coins 4294967296", "not a whole number in the 32-bit range"},
                                    {"pref set int coins 12abc", "not a whole number"},
                                    {"pref set int coins 2.5", "not a whole number"},
                                    {"pref set float volume nan", "not a finite"},
                                    {"pref set float volume 1e39", "not a finite"},
                                    // Text where a method takes a number no longer reaches it as zero.
                                    {"load Gauges\ncall Panel/Dial Bump abc", "Bump takes a whole number, not 'abc'"}}) {
        Engine::Reset();
        testing::internal::CaptureStderr();
        // The flag is on only around the run. The driver's own failure report must still reach
        // stderr, since the checks below search for it there.
        Log::quietStderr = true;
        int rc = Driver::RunText(c.script, "case");
        Log::quietStderr = false;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1) << c.script;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
        // The name given to RunText opens the report, so a reader can tell which script failed.
        EXPECT_NE(err.find("case:"), std::string::npos) << err;
    }
}

namespace {
// Adds up the frames in which each key query is true, so a press or release reported for more than
// one frame shows as too high a count.
struct KeyWatcher : Component {
    int downs = 0, heldFrames = 0, ups = 0;
    void Update() override {
        downs += Input::GetKeyDown(KeyCode::Space);
        heldFrames += Input::GetKey(KeyCode::Space);
        ups += Input::GetKeyUp(KeyCode::Space);
    }
};
KM_COMPONENT(KeyWatcher) {
    t.Field("downs", &KeyWatcher::downs);
    t.Field("heldFrames", &KeyWatcher::heldFrames);
    t.Field("ups", &KeyWatcher::ups);
}
}  // namespace

TEST_F(DriverTest, InjectedKeysReachComponentsOnceAFrame) {
    InstallInputBridge();
    Input::Reset();
    SceneManager::RegisterBuilder("Keys", [](Scene&) { CreateObject("Watcher")->AddComponent<KeyWatcher>(); });
    // A hold of 0.1 s at 0.02 s a frame is 5 held frames with one press and one release. The
    // second press is held for 3 more frames, which makes 8, and frames must run after the key
    // goes up for the release to be seen.
    const char* script = R"(
        load Keys
        frames 1
        step 0.02
        hold Space 0.1
        assert field Watcher KeyWatcher downs == 1
        assert field Watcher KeyWatcher ups == 1
        assert field Watcher KeyWatcher heldFrames == 5
        key Space down
        frames 3
        key Space up
        frames 2
        assert field Watcher KeyWatcher downs == 2
        assert field Watcher KeyWatcher ups == 2
        assert field Watcher KeyWatcher heldFrames == 8
    )";
    EXPECT_EQ(Driver::RunText(script, "keys"), 0);
    // The script's step verb changed this shared value, and later tests would otherwise run at
    // 0.02 s a frame.
    ScriptVerbs::frameStep = 1.0 / 60;
}

// A malformed step anywhere in the script fails it before the first step runs, naming the line
// and the reason.
TEST_F(DriverTest, MalformedStepsFailBeforeAnyStepRuns) {
    struct Case {
        const char* step;
        // Part of the expected message: either the reason or the usage text of the verb. Values
        // can be well formed and still be refused for size, as 2147483647 fits a 32-bit int but is
        // too many frames.
        const char* says;
    } cases[] = {
        {"echo \"never closed", "unterminated quote"},
        {"frames -1", "frames N"},
        {"frames ten", "frames N"},
        {"seconds nan", "seconds S"},
        {"step 0", "step SECONDS_PER_FRAME"},
        {"assert pref x ~~ 3", "unknown operator '~~'"},
        {"assert field Panel/Dial Gauge value =< 3", "unknown operator '=<'"},
        {"assert velocity Panel 3", "unknown assertion 'velocity'"},
        {"assert active Panel maybe", "assert active PATH true|false"},
        {"wait 1 until pref x ~~ 3", "unknown operator '~~'"},
        {"wait soon until exists Panel", "wait SECONDS until"},
        {"load Gauges sideways", "load SCENE [additive]"},
        {"active Panel maybe", "active PATH true|false"},
        {"pref set int coins many", "not a whole number"},
        {"call Panel/Dial", "call PATH METHOD [ARG]"},
        // Stretches no script needs, which would run for ever.
        {"seconds 1e308", "seconds S"},
        {"wait 1e308 until exists Panel", "wait SECONDS until"},
        {"timescale 1e9", "timescale X"},
        {"frames 2147483647", "frames N"},
        {"step 5", "step SECONDS_PER_FRAME"},
        {"assert count Panel ~~ 1", "unknown operator '~~'"},
    };
    for (const Case& c : cases) {
        // Clears the scene between rows, so that a Panel found below could only come from this
        // row's script.
        Engine::Reset();
        std::string script = std::string("load Gauges\nframes 1\n") + c.step + "\nframes 1\n";
        testing::internal::CaptureStderr();
        int rc = Driver::RunText(script, "case");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1) << c.step;
        EXPECT_NE(err.find("case:3: FAILED"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(FindObject("Panel"), nullptr) << c.step << ": the first step ran";
    }
}

TEST_F(DriverTest, ScriptThatIsAFolderOrStartSceneThatIsMissingEndsTheRun) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("km-driver-folder-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Driver::RunFile(dir.string()), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("it is a folder"), std::string::npos) << err;
    fs::remove_all(dir);

    // The second name is a path, which must be refused as a scene name just like an unknown one.
    for (const char* scene : {"NoSuchScene", "../scenes/Boot"}) {
        const char* argv[] = {"kestrelmark", "--headless", "--temp-data-dir", "--scene", scene};
        testing::internal::CaptureStderr();
        // The array has no closing null, so the count must match its five entries. The strings are
        // literals, so Main must not write to them.
        int rc = App::Main(5, const_cast<char**>(argv));
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 2) << scene;
        EXPECT_NE(err.find("no such scene"), std::string::npos) << err;
    }
}

// A save that fails fails the step that asked for it, and the value stays readable this run.
TEST_F(DriverTest, PrefStepsFailWhenTheStoreDoesNotSave) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("km-driver-prefs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "data") << "a file where the data folder should be";
    Log::quietStderr = true;
    // The parent of prefs.db is a plain file, so the database cannot be created there and saving
    // has to fail.
    Prefs::Open(dir / "data" / "prefs.db");
    testing::internal::CaptureStderr();
    for (const char* step : {"pref set int coinbalance 5", "pref delete coinbalance", "pref save"}) {
        EXPECT_EQ(Driver::RunText(step, "prefs"), 1) << step;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("prefs:1: FAILED: pref set int coinbalance 5"), std::string::npos) << err;
    EXPECT_NE(err.find("did not save"), std::string::npos) << err;
    // Lets go of the failing store before its folder is removed and before another test uses
    // Prefs.
    Prefs::Close();
    Log::quietStderr = false;
    fs::remove_all(dir);
}

TEST(DriverSplit, QuotedWordsAndComments) {
    // A # standing alone ends the line, and one at the start drops the whole line even with text
    // against it. Later in a line, a # with text against it stays a word, which lets a script
    // write colours such as #FF0000.
    EXPECT_EQ(Driver::Split(R"(assert text "A B" == "x \"y\"" # note)"),
              (std::vector<std::string>{"assert", "text", "A B", "==", "x \"y\""}));
    EXPECT_TRUE(Driver::Split("   # only a comment").empty());
    EXPECT_TRUE(Driver::Split("#tight comment").empty());
    EXPECT_EQ(Driver::Split("pixel 1 2 == #FF0000 # red"),
              (std::vector<std::string>{"pixel", "1", "2", "==", "#FF0000"}));
    // Empty quotes give an empty word; dropping it would shift the arguments that follow.
    EXPECT_EQ(Driver::Split(R"(echo "")"), (std::vector<std::string>{"echo", ""}));
}

// However far scaled time runs ahead, a frame runs a bounded number of fixed steps and ends.
TEST_F(DriverTest, AHugeTimeScaleStillEndsEveryFrame) {
    struct Counter : Component {
        int steps = 0;
        void FixedUpdate() override { ++steps; }
    };
    auto* c = CreateObject("Stepper")->AddComponent<Counter>();
    // Set directly because the timescale verb refuses this value. At 1/60 s a frame it asks for
    // over 16 million simulated seconds each frame, so only the cap on fixed steps lets the run
    // end.
    Time::timeScale = 1e9f;
    Engine::Run(3);
    Time::timeScale = 1;
    EXPECT_GT(c->steps, 0);
    EXPECT_LE(c->steps, 3 * Time::maxFixedStepsPerFrame);
}

// A field set to a reference that resolves to nothing fails its step, not just a log line.
TEST_F(DriverTest, ASetThatDoesNotResolveFails) {
    Log::quietStderr = true;
    testing::internal::CaptureStderr();
    // The first script shows that a path which exists is accepted, so the second can fail only
    // because Nowhere does not resolve.
    const int good = Driver::RunText("load Gauges\nset Panel/Dial Gauge target Panel\n", "good");
    const int bad = Driver::RunText("load Gauges\nset Panel/Dial Gauge target Nowhere\necho after\n", "bad");
    std::string err = testing::internal::GetCapturedStderr();
    Log::quietStderr = false;
    EXPECT_EQ(good, 0) << err;
    EXPECT_EQ(bad, 1);
    EXPECT_NE(err.find("bad:2: FAILED"), std::string::npos) << err;
}
