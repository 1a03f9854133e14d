// The action map: bindings from files with fallbacks, held/pressed/released, and axes from
// keys against controller axes.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/input/input.hpp"
#include "engine/input/input_actions.hpp"

using namespace km;

// Drives the action map from the outside: injected keys, buttons and axis values go into Input,
// and the answers are read back through InputActions. Both are static and shared by the whole test
// program, as are the asset path, the resource cache and the log's quiet flag, so SetUp puts them
// in a known state and TearDown restores them. Order matters within a test: bindings first, then a
// begun frame, then the input, then the questions. Most tests walk a table, and in some of them a
// row builds on the state the row before it left behind.
struct ActionsTest : ::testing::Test {
    void SetUp() override {
        Log::quietStderr = true;
        Paths::SetAssets(std::string(KM_TEST_DIR) + "/fixtures");
        // Cleared after the path changes, so that nothing loaded from another asset folder can
        // answer for a file of the same name.
        Resources::ClearCache();
        InputActions::UseDefaults();
        Input::Reset();
        Input::BeginFrame(1.f / 60);
    }
    void TearDown() override {
        Input::Reset();
        InputActions::UseDefaults();
        Paths::SetAssets(KM_SOURCE_ASSETS);
        Resources::ClearCache();
        Log::quietStderr = false;
    }
};

TEST_F(ActionsTest, ShippedFileHasEveryActionAsBuiltIn) {
    Paths::SetAssets(KM_SOURCE_ASSETS);
    Resources::ClearCache();
    // Has to exist before the load, or the warnings it counts would go by unseen.
    LogCapture log;
    ASSERT_TRUE(InputActions::Load());
    EXPECT_EQ(log.Count("", LogLevel::Warning), 0) << "the shipped bindings must load cleanly";
    // The descriptions are taken while the file's bindings are in force, since UseDefaults
    // replaces them. Only the names in required() are compared, so an extra action in the file
    // would not fail here.
    std::map<std::string, std::string> shipped;
    for (auto& n : InputActions::required()) shipped[n] = InputActions::Describe(n);
    InputActions::UseDefaults();
    for (auto& n : InputActions::required()) EXPECT_EQ(shipped[n], InputActions::Describe(n)) << n;
    // Asked with the built-in bindings in force. The names are written out rather than taken from
    // required(), so an action dropped from the built-in set is noticed.
    for (const char* name : {"Accelerate", "Brake", "SteerLeft", "SteerRight", "Steer", "Handbrake", "Horn",
                             "Headlights", "HighBeam", "IndicatorLeft", "IndicatorRight", "Wipers", "CameraSwitch",
                             "GearUp", "GearDown", "Pause", "Back", "Submit", "NavigateUp", "NavigateDown",
                             "NavigateLeft", "NavigateRight"})
        EXPECT_TRUE(InputActions::HasAction(name)) << name;
}

TEST_F(ActionsTest, FixtureBindingsWithPerEntryFallbacks) {
    LogCapture log;
    // Load still answers true although some entries are bad: fallbacks work entry by entry, and
    // the usable rest of the file counts.
    ASSERT_TRUE(InputActions::Load("input/custom.json"));
    EXPECT_EQ(InputActions::Describe("Accelerate"), "button; keys J; buttons A");
    EXPECT_EQ(InputActions::Describe("Wipers"), "button; keys U");                     // the bad name dropped
    EXPECT_TRUE(log.Contains("\"Bogus\""));
    EXPECT_EQ(InputActions::Describe("Horn"), "button; keys H; buttons LeftStick");    // nothing usable: built-in
    EXPECT_TRUE(log.Contains("NoSuchKey"));
    EXPECT_TRUE(log.Contains("\"Lights\" is not an object"));
    EXPECT_EQ(InputActions::Describe("Brake"), "button; keys DownArrow S; axes LeftTrigger");   // not in the file
    EXPECT_FALSE(InputActions::HasAction("Lights"));

    // W stays down for the rest of the test. It no longer accelerates, which shows that the file's
    // keys replace the built-in ones instead of joining them, and the later true answer can then
    // come only from J.
    Input::InjectKey(KeyCode::W, true);   // no longer bound to Accelerate
    EXPECT_FALSE(InputActions::GetAction("Accelerate"));
    Input::InjectKey(KeyCode::J, true);
    EXPECT_TRUE(InputActions::GetAction("Accelerate"));
}

TEST_F(ActionsTest, BrokenFilesFallBackToTheBuiltInBindings) {
    for (const char* file : {"input/malformed.json", "input/wrongshape.json", "input/missing.json"}) {
        // Puts J and A on Accelerate before each bad file. Without this, the built-in description
        // below would also be found if a failed load had simply left the old bindings alone.
        InputActions::Load("input/custom.json");
        // Started after the custom file is loaded, so that file's own messages cannot satisfy the
        // check below.
        LogCapture log;
        EXPECT_FALSE(InputActions::Load(file)) << file;
        EXPECT_TRUE(log.Contains("built-in")) << file;
        EXPECT_EQ(InputActions::Describe("Accelerate"), "button; keys UpArrow W; axes RightTrigger") << file;
    }
}

TEST_F(ActionsTest, HeldPressedAndReleasedAcrossFrames) {
    // What changes in one frame and the answers expected in it. Keys stay down until a later step
    // lets them go, so the steps depend on their order, while the trigger is set anew in each.
    struct Step {
        std::vector<std::pair<KeyCode, bool>> keys;
        float trigger;   // RightTrigger
        bool held, down, up;
    };
    // The action goes down with its first source and up with its last: W starts it, UpArrow joins,
    // letting W go changes nothing, and only letting UpArrow go gives the release. The trigger
    // rows place the press point above 0.4 and at most at 0.6. A tap leaves the action not held,
    // yet reports both its press and its release in that frame.
    const Step steps[] = {
        {{{KeyCode::W, true}}, 0, true, true, false},
        {{{KeyCode::UpArrow, true}}, 0, true, false, false},    // a second key on a held action
        {{{KeyCode::W, false}}, 0, true, false, false},         // one of two let go
        {{{KeyCode::UpArrow, false}}, 0, false, false, true},
        {{}, 0.4f, false, false, false},                         // short of the press point
        {{}, 0.6f, true, true, false},                           // the trigger pressed past it
        {{}, 0.2f, false, false, true},
        {{{KeyCode::W, true}, {KeyCode::W, false}}, 0, false, true, true},   // a tap inside one frame
        {{}, 0, false, false, false},
    };
    int i = 0;
    for (const Step& s : steps) {
        // Comes before the injection, so that the changes belong to this step's frame. A key
        // injected before BeginFrame would be held but no longer newly pressed.
        Input::BeginFrame(1.f / 60);
        for (auto [k, d] : s.keys) Input::InjectKey(k, d);
        Input::SetAxis("RightTrigger", s.trigger);
        EXPECT_EQ(InputActions::GetAction("Accelerate"), s.held) << "step " << i;
        EXPECT_EQ(InputActions::GetActionDown("Accelerate"), s.down) << "step " << i;
        EXPECT_EQ(InputActions::GetActionUp("Accelerate"), s.up) << "step " << i;
        ++i;
    }
    LogCapture log;
    EXPECT_FALSE(InputActions::GetAction("Fly"));
    EXPECT_FALSE(InputActions::GetAction("Fly"));
    EXPECT_EQ(log.Count("\"Fly\""), 1) << "an unknown action is reported once";
}

// An action named once gives the answers its name gives, through every change of the bindings
// in force: it finds its action again after each load.
TEST_F(ActionsTest, ANamedActionFollowsTheBindingsInForce) {
    // Made once, before the cases change the bindings, so an answer still tied to the first set
    // would show up as wrong in a later row.
    static const InputAction accelerate{"Accelerate"}, steer{"Steer"}, fly{"Fly"};
    // One row: the bindings to put in force, the key held, and the expected answers. An empty
    // function keeps the bindings of the row before, so rows cannot be reordered freely.
    struct Case {
        const char* name;
        std::function<void()> bindings;
        KeyCode key;                   // held this frame
        bool accelerating;
        float steering;
    };
    // The file takes W off Accelerate, puts J on it and lets K steer right. After the failed load
    // D steers right, and in the last row J does nothing, as neither belongs to the file's
    // bindings any more.
    const Case cases[] = {
        {"built-in, W", [] { InputActions::UseDefaults(); }, KeyCode::W, true, 0.f},
        {"the file's, W", [] { ASSERT_TRUE(InputActions::Load("input/custom.json")); }, KeyCode::W, false, 0.f},
        {"the file's, J", [] {}, KeyCode::J, true, 0.f},
        {"the file's, K", [] {}, KeyCode::K, false, 1.f},
        {"broken file, D", [] { EXPECT_FALSE(InputActions::Load("input/missing.json")); }, KeyCode::D, false, 1.f},
        {"built-in again, J", [] { InputActions::UseDefaults(); }, KeyCode::J, false, 0.f},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.bindings();
        // Drops the key of the row before. The row's own key is then pressed afresh in this frame,
        // which is why the down answer below equals the held one.
        Input::Reset();
        Input::BeginFrame(1.f / 60);
        Input::InjectKey(c.key, true);
        EXPECT_EQ(InputActions::GetAction(accelerate), c.accelerating);
        EXPECT_EQ(InputActions::GetActionDown(accelerate), c.accelerating);
        EXPECT_FALSE(InputActions::GetActionUp(accelerate));
        EXPECT_EQ(InputActions::GetAxis(steer), c.steering);
        // Asking by object and asking by name must agree under each set of bindings.
        EXPECT_EQ(InputActions::GetAction(accelerate), InputActions::GetAction("Accelerate"));
        EXPECT_EQ(InputActions::GetAxis(steer), InputActions::GetAxis("Steer"));
        EXPECT_TRUE(InputActions::HasAction(accelerate));
        EXPECT_FALSE(InputActions::HasAction(fly));
        EXPECT_FALSE(InputActions::GetAction(fly));
        EXPECT_FALSE(InputActions::GetAction(fly));
    }
    // The capture spans all six rows. Rows one, two, five and six put bindings in force, the
    // failed load included, while three and four keep those of row two: four sets, so four reports
    // from twelve GetAction asks.
    EXPECT_EQ(log.Count("\"Fly\""), 4) << "an unknown action is reported once for each set of bindings";
}

// Answers are worked out once per state of the inputs: every way the inputs change between two
// asks within a frame is seen by the second.
TEST_F(ActionsTest, AnswersFollowInputsChangedBetweenAsks) {
    // "before" sets the scene, then the answers are asked once, then "change" alters the inputs,
    // and the three flags are what the second ask must give.
    struct Case {
        const char* name;
        std::function<void()> before, change;
        bool held, down, up;   // Accelerate, after the change
    };
    // Where "before" ends with a new frame, the press is already old, so letting go shows as up
    // without down. Reset differs from a release: the action is no longer held, but no up is
    // reported. The new frame keeps W held and ends only its down.
    const Case cases[] = {
        {"a key goes down", [] {}, [] { Input::InjectKey(KeyCode::W, true); }, true, true, false},
        {"a key comes up", [] { Input::InjectKey(KeyCode::W, true); Input::BeginFrame(1.f / 60); },
         [] { Input::InjectKey(KeyCode::W, false); }, false, false, true},
        {"a trigger is pulled", [] {}, [] { Input::SetAxis("RightTrigger", 0.8f); }, true, true, false},
        {"a trigger's value is cleared", [] { Input::SetAxis("RightTrigger", 0.8f); Input::BeginFrame(1.f / 60); },
         [] { Input::ClearAxis("RightTrigger"); }, false, false, true},
        {"everything is reset", [] { Input::InjectKey(KeyCode::W, true); Input::BeginFrame(1.f / 60); },
         [] { Input::Reset(); }, false, false, false},
        {"a new frame", [] { Input::InjectKey(KeyCode::W, true); }, [] { Input::BeginFrame(1.f / 60); }, true,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input::Reset();
        Input::BeginFrame(1.f / 60);
        c.before();
        // Asked once before the change, as a frame's earlier readers do.
        (void)InputActions::GetAction("Accelerate");
        (void)InputActions::GetActionDown("Accelerate");
        (void)InputActions::GetActionUp("Accelerate");
        // An answer remembered from the asks above would show here. In the first row they found
        // nothing held, and after W goes down the same question must give true.
        c.change();
        EXPECT_EQ(InputActions::GetAction("Accelerate"), c.held);
        EXPECT_EQ(InputActions::GetActionDown("Accelerate"), c.down);
        EXPECT_EQ(InputActions::GetActionUp("Accelerate"), c.up);
    }
}

TEST_F(ActionsTest, AxisFromKeysAgainstController) {
    // The keys and stick position for one frame, with the steering axis and the two button actions
    // they must give together.
    struct Case {
        std::vector<KeyCode> keys;
        float stick;   // LeftStickX
        float steer;
        bool left, right;   // SteerLeft, SteerRight held
    };
    // A and D pull the axis by -1 and +1, which makes 0, though both button actions are held. A
    // stick at 0.3 moves the axis without counting as a press, while 0.7 and 0.9 do count. With A
    // against a stick at 0.3 the result is -1, the stronger of the two, and not their sum of -0.7.
    const Case cases[] = {
        {{}, 0, 0, false, false},
        {{KeyCode::D}, 0, 1, false, true},
        {{KeyCode::LeftArrow}, 0, -1, true, false},
        {{KeyCode::A, KeyCode::D}, 0, 0, true, true},   // both ways at once cancel on the axis
        {{}, 0.3f, 0.3f, false, false},
        {{}, -0.7f, -0.7f, true, false},
        {{}, 0.9f, 0.9f, false, true},
        {{KeyCode::A}, 0.3f, -1, true, false},          // the larger push wins
    };
    for (const Case& c : cases) {
        // Clears the keys and the stick of the row before, so rows here are independent.
        Input::Reset();
        Input::BeginFrame(1.f / 60);
        for (KeyCode k : c.keys) Input::InjectKey(k, true);
        Input::SetAxis("LeftStickX", c.stick);
        EXPECT_FLOAT_EQ(InputActions::GetAxis("Steer"), c.steer) << "stick " << c.stick;
        EXPECT_EQ(InputActions::GetAction("SteerLeft"), c.left) << "stick " << c.stick;
        EXPECT_EQ(InputActions::GetAction("SteerRight"), c.right) << "stick " << c.stick;
    }
    // Button actions read 0..1 from a controller axis.
    Input::Reset();
    Input::SetAxis("LeftTrigger", 0.35f);
    EXPECT_FLOAT_EQ(InputActions::GetAxis("Brake"), 0.35f);
    // The button alone must be enough, as no key is down after the reset.
    Input::InjectButton(GamepadButton::X, true);
    EXPECT_TRUE(InputActions::GetAction("Handbrake"));
}
