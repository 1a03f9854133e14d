/*
 * Checks how a screen is classed by its size and how the pop-up queue shows its entries, on bare
 * objects built in code. The size tests write the screen or display values and read the answers
 * from DeviceSize and VGC::isPhoneX; these are shared by the whole program, so the fixture puts
 * them back after each test. The pop-up tests hand hidden templates to the manager, which opens
 * copies of them under the canvas registered with SetCanvas. Opening and closing are partly put
 * off to later frames, so the tests tick the engine by hand between a call and the check of its
 * result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "interface/device_size.hpp"
#include "interface/popup_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "support/state_fixture.hpp"
#include "support/state_fakes.hpp"

using namespace Vrel::UI;
using VGC = VrelGameConstants;
using Aspect = DeviceSize::ScreenAspect;


namespace {
struct KitTest : statetest::StateTest {
    void SetUp() override {
        statetest::StateTest::SetUp();
        // The builder adds nothing, so a test finds only the objects it creates itself.
        km::SceneManager::RegisterBuilder("Fixture", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("Fixture");
    }
    // These values are static and would leak into the next test. The base fixture is taken down
    // last, in the reverse of SetUp.
    void TearDown() override {
        km::Screen::Set(1280, 720);
        StateLinks::display = {};
        StateLinks::device.Reset();
        VGC::isPhoneX = false;
        DeviceSize::ResetClassification();
        statetest::StateTest::TearDown();
    }
};
}  // namespace

TEST_F(KitTest, AspectClassesForListedScreens) {
    struct Case {
        int w, h;
        Aspect aspect;
        bool phoneX;
    };
    // The table is read in order and the first ratio within 0.02 wins, so a near neighbour can
    // hide an exact match: 1280 / 750 = 1.707 lies 0.005 from 80 / 47 = 1.702.
    const Case cases[] = {
        {2048, 1536, Aspect::ASPECT_4_3, false},     // row 2 matches before 2048:1536
        {1280, 750, Aspect::ASPECT_80_47, false},    // 128:75 falls within 0.02 of 80:47 first
        {1708, 960, Aspect::ASPECT_16_9, false},     // 427:240
        {2160, 1080, Aspect::ASPECT_2160_1080, true},
        {2960, 1440, Aspect::ASPECT_19_9, false},
        {1920, 1080, Aspect::ASPECT_16_9, false},
        {2436, 1125, Aspect::ASPECT_2436_1125, false},
        {3000, 1000, Aspect::ASPECT_16_9, false},    // no class: stays 16:9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The answers outlive the component. Without both resets a row could pass or fail on the
        // one before it: 3000x1000 matches no class and runs right after 2436x1125, and only
        // 2160x1080 may set the phone flag.
        DeviceSize::ResetClassification();
        VGC::isPhoneX = false;
        km::Screen::Set(c.w, c.h);
        auto* o = km::CreateObject("Screen");
        o->AddComponent<DeviceSize>();
        km::Engine::Tick(0.02);
        EXPECT_EQ(DeviceSize::m_curAspectRatio, c.aspect);
        EXPECT_EQ(VGC::isPhoneX, c.phoneX);
        // Removed at once, so that the next row's tick runs with a single DeviceSize.
        km::DestroyImmediate(o);
    }
    EXPECT_EQ(DragThresholdForCanvasScale({1, 1, 1}), 8);
}

TEST_F(KitTest, PhoneTestByDiagonal) {
    struct Case {
        int w, h;
        float dpi;
        bool phone;
    };
    // The limit is 6.5 in, itself included. A height of 0 makes the diagonal equal the width,
    // which puts the first two rows right at the edge: 1950 / 300 = 6.5 and 1953 / 300 = 6.51. The
    // tablet's is the root of 7.76² + 5.82², about 9.7.
    const Case cases[] = {
        {1950, 0, 300, true},     // 6.5 in wide, no height: diagonal 6.5
        {1953, 0, 300, false},    // 6.51 in
        {1080, 2400, 0, true},    // no density: cannot be computed, counts as a phone
        {2048, 1536, 264, false}, // a tablet, 9.7 in
    };
    for (const auto& c : cases) {
        StateLinks::display = {c.w, c.h, c.dpi, c.dpi};
        EXPECT_EQ(DeviceSize::isPhone(), c.phone) << c.w << "x" << c.h << " at " << c.dpi;
    }
}

namespace {
// Adds a manager and one registered canvas, "A", to the empty scene; pop-ups opened by a test
// appear as children of that canvas.
struct PopupTest : KitTest {
    PopupManager* manager = nullptr;
    PopupCanvas* canvas = nullptr;
    void SetUp() override {
        KitTest::SetUp();
        manager = km::CreateObject("Popups")->AddComponent<PopupManager>();
        canvas = km::CreateObject("CanvasA")->AddComponent<PopupCanvas>();
        canvas->screen = "A";
        // Manager and canvas get one frame to start before the canvas is registered.
        km::Engine::Tick(0.02);
        canvas->SetCanvas();
    }
    Popup* Template(const std::string& name) {
        auto* o = km::CreateObject(name);
        // Switched off before the component is added, so the template itself never comes into
        // view; only its copies do.
        o->SetActive(false);
        return o->AddComponent<Popup>();
    }
    OverlayPopup* Overlay(const std::string& name, int priority) {
        auto* o = km::CreateObject(name);
        o->SetActive(false);
        auto* p = o->AddComponent<OverlayPopup>();
        p->priority = priority;
        return p;
    }
    // Names of the shown copies under the canvas.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        // A closed copy can still hang under the canvas until its frame ends, so destroyed
        // children are left out as well as inactive ones.
        for (auto* t : canvas->transform().children())
            if (t->gameObject()->activeSelf() && !t->gameObject()->destroyed()) out.push_back(t->gameObject()->name);
        return out;
    }
    void Frame() { km::Engine::Tick(0.02); }
};
}  // namespace

TEST_F(PopupTest, OrdinaryPopupsShowOneAtATimeInOrder) {
    Popup* a = Template("A");
    Popup* b = Template("B");
    Popup* c = Template("C");
    manager->AddPopup(a, PopupManager::PopupOpenMode::Immediate);
    manager->AddPopup(b, PopupManager::PopupOpenMode::Immediate);
    manager->AddPopup(c, PopupManager::PopupOpenMode::Immediate);
    // Immediate skips the wait for a frame, not the queue: B and C stay behind A.
    EXPECT_EQ(Shown(), std::vector<std::string>{"A(Clone)"});
    EXPECT_TRUE(manager->HasActivePopup());
    EXPECT_EQ(a->CurrentState(), Popup::State::Dormant) << "templates stay dormant";
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        // The frame at the head of a round lets the waiting pop-up open; the one after Close
        // removes the closed copy.
        Frame();
        auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        order.push_back(shown[0]);
        manager->Close();
        Frame();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A(Clone)", "B(Clone)", "C(Clone)"}));
    EXPECT_FALSE(manager->HasActivePopup());
    EXPECT_EQ(manager->popupCount, 0);

    // The template used before serves again, since closing destroyed only its copy.
    manager->AddPopup(a, PopupManager::PopupOpenMode::NextFrame);
    EXPECT_TRUE(Shown().empty());
    Frame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"A(Clone)"});
}

TEST_F(PopupTest, OverlaysByPriority) {
    manager->AddPopup(Overlay("Five", 5), PopupManager::PopupOpenMode::NextFrame);
    manager->AddPopup(Overlay("Three", 3), PopupManager::PopupOpenMode::NextFrame);
    Frame();
    EXPECT_EQ(Shown(), std::vector<std::string>{"Five(Clone)"});
    manager->Close();
    Frame();   // closed and removed
    Frame();   // the next one shows
    EXPECT_EQ(Shown(), std::vector<std::string>{"Three(Clone)"});
    manager->Close();
    Frame();
    EXPECT_TRUE(manager->overlayQueue.empty());

    // A newcomer of equal priority goes in front.
    OverlayPopup* first = Overlay("First5", 5);
    manager->AddPopup(first, PopupManager::PopupOpenMode::NextFrame);
    manager->AddPopup(Overlay("Second5", 5), PopupManager::PopupOpenMode::NextFrame);
    // Read before any frame runs, while both are still waiting: the queue is Second5, First5.
    EXPECT_EQ(manager->overlayQueue[0]->gameObject()->name, "Second5");
    // Dropping both leaves the empty list that the immediate overlay below needs.
    manager->overlayQueue.clear();

    manager->AddPopup(Overlay("Now", 1), PopupManager::PopupOpenMode::Immediate);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Now(Clone)"}) << "immediate into an empty list";
}

TEST_F(PopupTest, CanvasStackRegistersTheCoveredCanvasAgain) {
    // Declared before the binding, so it is destroyed after it and the link does not outlive its
    // target.
    statetest::DeviceSeen device;
    km::Bound<DeviceFacilities> bound(StateLinks::device, device);
    const auto& keys = device.crashKeys;
    auto* b = km::CreateObject("CanvasB")->AddComponent<PopupCanvas>();
    b->screen = "B";
    b->SetCanvas();
    EXPECT_EQ(manager->popupCanvas.get(), b);
    // Destroy takes effect within the next frame; only then is canvas A, still alive underneath,
    // registered again.
    km::Destroy(b->gameObject());
    Frame();
    EXPECT_EQ(manager->popupCanvas.get(), canvas);
    // Recording began after SetUp had registered A, so the list starts with B. B's end clears the
    // key first, and A is then written anew.
    EXPECT_EQ(keys, (std::vector<std::string>{"popup_canvas=B", "popup_canvas=null", "popup_canvas=A"}));
}
