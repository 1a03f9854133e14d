// Screen-shape fitting on real rectangles: the fixture screen StateFixtureScreen at the screen
// sizes the game must handle.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/rect_transform.hpp"
#include "interface/device_size.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "interface/widgets.hpp"
#include "support/state_fixture.hpp"
#include "support/state_fakes.hpp"

using Aspect = DeviceSize::ScreenAspect;
using km::RectTransform;

namespace {

// Each test runs against process-wide state: the screen size, the display and device links, the
// phone flag and the cached shape classification. SetUp and TearDown wrap the base fixture, so the
// base is set up first and torn down last.
struct ScreenFitTest : statetest::StateTest {
    void SetUp() override {
        statetest::StateTest::SetUp();
        // The text tests use another assets folder, so the path is set before the cache is cleared
        // and later loads come from the game's own assets.
        km::Paths::SetAssets(KM_SOURCE_ASSETS);
        km::Resources::ClearCache();
    }
    // These values outlive a test, so each one that a test here changes goes back to its default.
    // Otherwise a density or platform flag set by one test would alter the layout seen by the
    // next.
    void TearDown() override {
        km::Screen::Set(1280, 720);
        StateLinks::display = {};
        StateLinks::device.Reset();
        VrelGameConstants::isPhoneX = false;
        DeviceSize::ResetClassification();
        IpadPositionChanger::isAndroidPlatform = false;
        statetest::StateTest::TearDown();
    }
    // A fresh run on a screen of w x h pixels.
    void Load(int w, int h, const char* scene = "StateFixtureScreen") {
        // The order matters: the old classification and phone flag are dropped and the new size is
        // set before the scene loads, because its components pick their layout from them. One
        // frame then lets the components act, and the forced canvas update makes worldRect()
        // current. The function returns void because ASSERT_TRUE requires it.
        km::Engine::Reset();
        DeviceSize::ResetClassification();
        VrelGameConstants::isPhoneX = false;
        km::Screen::Set(w, h);
        ASSERT_TRUE(km::SceneManager::LoadSceneNow(scene));
        km::Engine::Tick(1.0 / 60);
        km::Canvas::ForceUpdateCanvases();
    }
    // The path must name an object in the loaded scene, since the result of the lookup is
    // dereferenced at once.
    static RectTransform* Rect(const std::string& path) { return statetest::FindAny(path)->GetComponent<RectTransform>(); }
};

}  // namespace

// Every case loads the scene afresh and follows one chain: the pixel size gives the aspect class,
// that gives the scaler's match, the match gives the canvas scale, and the scale gives the panel's
// pixel rectangle.
TEST_F(ScreenFitTest, CanvasesFitTheListedScreens) {
    struct Case {
        int w, h;
        Aspect aspect;
        bool phoneX;
        float match;   // the scene asks 0.25 for ordinary screens, 0.75 for 2:1 ones
        bool inset;    // safe-area panel 50 units in from each side
        bool wide;     // at least 2.1: the badge takes its wide-screen place
    };
    // Width over height decides each row. 2960x1440 is 2.06, which is inset but not wide, while
    // 2436x1125 is 2.17 and is both. Only 2160x1080 sets the phone flag, so the inset does not
    // depend on that flag.
    const Case cases[] = {
        {2048, 1536, Aspect::ASPECT_4_3, false, 0, false, false},
        {1280, 750, Aspect::ASPECT_80_47, false, 0.25f, false, false},
        {1708, 960, Aspect::ASPECT_16_9, false, 0.25f, false, false},
        {1920, 1080, Aspect::ASPECT_16_9, false, 0.25f, false, false},
        {2160, 1080, Aspect::ASPECT_2160_1080, true, 1, true, false},
        {2960, 1440, Aspect::ASPECT_19_9, false, 1, true, false},
        {2436, 1125, Aspect::ASPECT_2436_1125, false, 1, true, true},
        {1800, 1000, Aspect::ASPECT_16_9, false, 0.25f, false, false},   // exactly 1.8 keeps the scene's value
        {1350, 1000, Aspect::ASPECT_4_3, false, 0, false, false},        // 1.35 matches the width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Load(c.w, c.h);
        EXPECT_EQ(DeviceSize::m_curAspectRatio, c.aspect);
        EXPECT_EQ(VrelGameConstants::isPhoneX, c.phoneX);
        auto* canvasObj = km::FindObject("Canvas");
        EXPECT_FLOAT_EQ(canvasObj->GetComponent<km::CanvasScaler>()->matchWidthOrHeight, c.match);
        // The scale the canvas ends up with follows the match: 1 keeps 720 units of height.
        float scale = canvasObj->GetComponent<km::Canvas>()->scaleFactor();
        // The exact comparison works because the table holds the literals 0 and 1. At 1 the height
        // alone sets the scale (1080 / 720 = 1.5), at 0 the width alone (2048 / 1280 = 1.6). A
        // match of 0.25 blends the two, and its scale is not checked here.
        if (c.match == 1) {
            EXPECT_NEAR(scale, c.h / 720.f, 1e-4);
        } else if (c.match == 0) {
            EXPECT_NEAR(scale, c.w / 1280.f, 1e-4);
        }
        km::Rect safe = Rect("Canvas/SafePanel")->worldRect();
        // The inset is in canvas units and worldRect() in pixels, hence the scale. On 2160x1080 it
        // is 50 x 1.5 = 75 pixels a side, which leaves a width of 2160 - 150 = 2010.
        float in = c.inset ? 50 * scale : 0;
        EXPECT_NEAR(safe.x, in, 0.01);
        EXPECT_NEAR(safe.width, c.w - 2 * in, 0.01);
        EXPECT_NEAR(safe.height, c.h, 0.01);
        // The anchored position is in canvas units, so the expected place needs no scale.
        glm::vec2 badge = Rect("Canvas/WideBadge")->anchoredPosition;
        EXPECT_EQ(badge, c.wide ? glm::vec2(-400, 250) : glm::vec2(0, 0));
    }
}

TEST_F(ScreenFitTest, SafeAreaAndInsetsLandOnScreenPixels) {
    Load(2160, 1080);
    auto* bounds = km::FindObject("Canvas")->GetComponent<SetCanvasBounds>();
    // The safe area is given in screen pixels, not canvas units. It leaves 132 pixels at each side
    // (2160 - 132 - 1896 = 132) and 40 of the height, and the fitted panel must match it exactly
    // although the canvas scale is 1.5.
    bounds->ApplySafeArea({132, 0, 1896, 1040});
    km::Canvas::ForceUpdateCanvases();
    km::Rect fitted = Rect("Canvas/FittedPanel")->worldRect();
    EXPECT_NEAR(fitted.x, 132, 0.01);
    EXPECT_NEAR(fitted.y, 0, 0.01);
    EXPECT_NEAR(fitted.width, 1896, 0.01);
    EXPECT_NEAR(fitted.height, 1040, 0.01);
    EXPECT_EQ(bounds->lastSafeArea, (km::Rect{132, 0, 1896, 1040}));

    // Left and right insets in canvas units (scale 1.5 here).
    RectTransform* intro = Rect("Canvas/Intro");
    // The left edge lands at 403 x 1.5 = 604.5 pixels and the right edge at 2160 - 24 = 2136.
    // Setting one side must not move the other, so both are checked after both calls.
    RectTransformExtensions::SetLeft(*intro, 403);
    RectTransformExtensions::SetRight(*intro, 16);
    km::Canvas::ForceUpdateCanvases();
    km::Rect r = intro->worldRect();
    EXPECT_NEAR(r.x, 403 * 1.5f, 0.01);
    EXPECT_NEAR(r.x + r.width, 2160 - 16 * 1.5f, 0.01);
    EXPECT_NEAR(r.height, 1080, 0.01) << "the vertical insets stay";
}

TEST_F(ScreenFitTest, TabletLayoutsOnlyOffPhones) {
    struct Case {
        const char* device;
        DisplayMetrics display;
        bool tablet;
    };
    // Size in inches is the pixel diagonal over the density: 2203 / 440 is about 5.0 and 2560 /
    // 264 about 9.7. A density of zero gives no size to judge by, and the device then counts as no
    // tablet.
    const Case cases[] = {
        {"5 in phone", {1080, 1920, 440, 440}, false},
        {"9.7 in tablet", {2048, 1536, 264, 264}, true},
        {"no density", {2048, 1536, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // The display is set before the load, since the scene's components choose their layout
        // while it comes up. The screen stays 2048x1536 in every case, so only these metrics can
        // make the difference.
        StateLinks::display = c.display;
        Load(2048, 1536);
        // Position only, size only, or both.
        EXPECT_EQ(Rect("Canvas/Moved")->anchoredPosition, c.tablet ? glm::vec2(300, 200) : glm::vec2(0, 0));
        EXPECT_EQ(Rect("Canvas/Moved")->sizeDelta, glm::vec2(200, 80));
        EXPECT_EQ(Rect("Canvas/Sized")->anchoredPosition, glm::vec2(10, 20));
        EXPECT_EQ(Rect("Canvas/Sized")->sizeDelta, c.tablet ? glm::vec2(500, 120) : glm::vec2(200, 80));
        EXPECT_EQ(Rect("Canvas/Notification")->anchoredPosition, c.tablet ? glm::vec2(300, 200) : glm::vec2(10, 20));
        EXPECT_EQ(Rect("Canvas/Notification")->sizeDelta, c.tablet ? glm::vec2(500, 120) : glm::vec2(200, 80));
    }

    // The tablet test of the phone platform, from the screen's own pixels and density.
    struct Screen {
        int w, h;
        float dpi;
        bool android, tablet;
    };
    // The second row repeats the first with the platform flag off, so the flag alone turns the
    // answer to false. The last row would measure about 94 inches (942 / 10), so it is the pixel
    // count that rules it out.
    for (auto s : {Screen{2048, 1536, 264, true, true}, Screen{2048, 1536, 264, false, false},
                   Screen{1280, 720, 300, true, false} /* 4.9 in */, Screen{799, 500, 10, true, false} /* too few pixels */}) {
        km::Screen::Set(s.w, s.h, s.dpi);
        IpadPositionChanger::isAndroidPlatform = s.android;
        EXPECT_EQ(IpadPositionChanger::IsTablet(), s.tablet) << s.w << "x" << s.h << " at " << s.dpi;
    }
}

TEST_F(ScreenFitTest, DragThresholdFollowsTheLoadedCanvasScale) {
    // The event system (with its dpi component) comes with the first screen and stays.
    Load(2560, 1440, "StateFixtureDialog");
    // The pointer is kept across the loads below. They call LoadSceneNow directly because Load
    // would reset the engine, and with it the event system under test.
    auto* es = km::FindObject("EventSystem")->GetComponent<km::EventSystem>();
    for (auto [w, h, threshold] : {std::tuple{2560, 1440, 17} /* scale 2: 2 x 1.73 x 5 */, std::tuple{1280, 720, 8},
                                   std::tuple{640, 360, 4}}) {
        km::Screen::Set(w, h);
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("StateFixtureScreen"));
        // No frame runs between the load and this check, so the load itself must set the
        // threshold. The fraction is cut, not rounded: at scale 1 the product is 1.73 x 5 = 8.65
        // and the threshold is 8.
        EXPECT_EQ(es->pixelDragThreshold, threshold) << w << "x" << h;
    }
}

TEST_F(ScreenFitTest, LowResolutionOnceForTheRun) {
    statetest::DeviceSeen device;
    // Declared after the fake device, so it is destroyed before it and the link does not outlast
    // the object it points to.
    km::Bound<DeviceFacilities> bound(StateLinks::device, device);
    // A reference, so requests made later in the test show up in it.
    const auto& asked = device.resolutions;
    Load(1920, 1080, "StateFixtureScreen");
    auto* first = km::CreateObject("Res")->AddComponent<ScreenResManager>();
    // Set before the first frame, because the manager asks for its resolution then: half of
    // 1920x1080 is 960x540.
    first->lowResPercent = 0.5f;
    km::Engine::Tick(1.0 / 60);
    auto* copy = km::CreateObject("ResAgain")->AddComponent<ScreenResManager>();
    (void)copy;
    km::Engine::Tick(1.0 / 60);
    // Comparing the whole list also proves that the second manager asked for nothing; a repeated
    // request would add a second entry.
    EXPECT_EQ(asked, std::vector<std::string>{"960x540 full"});
    EXPECT_EQ(ScreenResManager::instance.get(), first);
    EXPECT_EQ(km::FindObject("ResAgain"), nullptr) << "a second manager removes itself";
}
