/*
 * Runs small interface widgets in a scene built by hand and checks what they leave on screen or in
 * global switches: snapping, page dots, press callbacks, the log toggle, frame-rate displays and
 * sprite loading. The fixture supplies a canvas and an event system, and each test adds its
 * widget, fills in the fields and only then runs a frame, because the widgets read their fields
 * when they start. Pointer input is either injected with a frame or sent to an object through the
 * Ui helpers. The overlay and log switches are process-wide and are put back after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stb_image_write.h>
#include <unistd.h>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/screen.hpp"
#include "engine/input/input.hpp"
#include "engine/render/dev_overlay.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui.hpp"
#include "state/vrel_extensions.hpp"
#include "state/vrel_game_constants.hpp"
#include "interface/widgets.hpp"
#include "support/state_fixture.hpp"

using km::RectTransform;

namespace {
struct WidgetsTest : statetest::StateTest {
    km::Object* canvas = nullptr;
    void SetUp() override {
        statetest::StateTest::SetUp();
        // Clears pointer state left by an earlier test, which could otherwise count as a press or
        // release here.
        km::Input::Reset();
        // Later numbers rest on this size: the screen centre at x = 640 in the snap test, and the
        // 1280-pixel rows read back in the frame-rate test.
        km::Screen::Set(1280, 720);
        km::SceneManager::RegisterBuilder("Fixture", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("Fixture");
        canvas = km::CreateObject("Canvas");
        canvas->AddComponent<km::Canvas>();
        km::CreateObject("EventSystem")->AddComponent<km::EventSystem>();
    }
    void TearDown() override {
        // These switches outlive the scene, so a test that fails halfway must not leave the
        // overlay on or logging off for the next one.
        km::DevOverlay::Get().enabled = false;
        km::Log::enabled = true;
        VrelGameConstants::enableLogger = false;
        statetest::StateTest::TearDown();
    }
    // Input is opened for the frame, the optional pointer event goes in, and then the engine
    // ticks, so the widgets see the event in that same frame. The step is fixed at 0.02 s, which
    // the glide arithmetic below depends on.
    void Frame(std::optional<km::TouchPhase> pointer = std::nullopt) {
        km::Input::BeginFrame(0.02f);
        if (pointer) km::Input::InjectPointer(0, {10, 10}, *pointer);
        km::Engine::Tick(0.02);
    }
    // An element under the canvas, at the centre, of the given size.
    km::Object* Element(const char* name, glm::vec2 size, km::Object* parent = nullptr) {
        auto* o = km::CreateObject(name, parent ? parent : canvas);
        auto* rt = o->AddComponent<RectTransform>();
        rt->sizeDelta = size;
        return o;
    }
};
}  // namespace

TEST_F(WidgetsTest, SnapGlidesToTheNearestPointAfterRelease) {
    auto* content = Element("Content", {1500, 300})->GetComponent<RectTransform>();
    auto* snap = km::CreateObject("Scroller")->AddComponent<Snap>();
    snap->scroller = content;
    snap->snapPoints = {0, -500, -1000};
    // The distances to the three points are 620, 120 and 380, so the release must choose index 1.
    // The y of 40 is there to show that only x is moved.
    content->anchoredPosition = {-620, 40};
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, -620) << "nothing moves before the first release";

    Frame(km::TouchPhase::Began);
    Frame(km::TouchPhase::Ended);
    EXPECT_EQ(snap->index, 1);
    EXPECT_NEAR(content->anchoredPosition.x, -620 + 120 * 10 * 0.02f, 0.01) << "rate 10 x frame time";
    // Each frame covers 10 x 0.02 = a fifth of the distance left, so the glide slows down as it
    // nears the point; 200 frames shrink the rest far below the tolerance.
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_NEAR(content->anchoredPosition.x, -500, 0.01);
    EXPECT_FLOAT_EQ(content->anchoredPosition.y, 40);
    km::Canvas::ForceUpdateCanvases();
    // Screen centre 640, offset -500, less half the width of 1500, puts the left edge at -610.
    EXPECT_NEAR(content->worldRect().x, 640 - 500 - 750, 0.01) << "the element itself moved on screen";

    // Halfway between the points 0 and -500, 250 units from each.
    content->anchoredPosition.x = -250;
    Frame(km::TouchPhase::Began);
    Frame(km::TouchPhase::Ended);
    EXPECT_EQ(snap->index, 1) << "equal distances: the later point wins";
}

TEST_F(WidgetsTest, PaginationDotsFollowTheScrollView) {
    auto* view = Element("View", {400, 200});
    auto* content = Element("Content", {800, 200}, view);
    auto* scroll = view->AddComponent<km::ScrollRect>();
    scroll->content = content->GetComponent<RectTransform>();
    scroll->vertical = false;
    // Without limits on the movement, the scroll view does not pull back the positions the test
    // sets.
    scroll->movementType = km::ScrollRect::MovementType::Unrestricted;
    auto* first = Element("First", {20, 20})->AddComponent<km::Image>();
    auto* second = Element("Second", {20, 20})->AddComponent<km::Image>();
    auto* dots = km::CreateObject("Dots")->AddComponent<Pagination>();
    dots->FirstPage = first;
    dots->SecondPage = second;
    dots->Scroll = scroll;
    dots->ActiveColor = {1, 1, 1, 1};
    dots->InactiveColor = {0.3f, 0.3f, 0.3f, 1};
    // Moved away from the start before the first frame, so the zero found afterwards must come
    // from the widget. The content is 400 units wider than the view, which gives the normalized
    // position a real range.
    scroll->SetHorizontalNormalizedPosition(0.9f);
    Frame();   // starts at the first page
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0, 1e-5);
    EXPECT_EQ(first->color, dots->ActiveColor);
    EXPECT_EQ(second->color, dots->InactiveColor);

    // The second dot takes over only above 0.5; exactly half still belongs to the first page.
    for (auto [p, secondActive] : {std::pair{0.5f, false} /* at the threshold */, std::pair{0.51f, true}, std::pair{1.f, true}}) {
        scroll->SetHorizontalNormalizedPosition(p);
        // Called directly, so the test does not depend on how the scroll view reports its changes.
        dots->OnScroll();
        EXPECT_EQ(first->color, secondActive ? dots->InactiveColor : dots->ActiveColor) << p;
        EXPECT_EQ(second->color, secondActive ? dots->ActiveColor : dots->InactiveColor) << p;
    }
}

TEST_F(WidgetsTest, PointerCallbacksAndLogToggle) {
    auto* pad = Element("Pad", {200, 100});
    // The image gives the pad something for the pointer to hit.
    pad->AddComponent<km::Image>();
    auto* calls = pad->AddComponent<ButtonCallBacks>();
    int downs = 0, ups = 0;
    calls->PointerDown.AddListener([&] { ++downs; });
    calls->PointerUp.AddListener([&] { ++ups; });
    Frame();
    // Press and release are sent separately, so a callback fired on the wrong half of a tap would
    // show in the counts.
    ASSERT_TRUE(km::Ui::Press(pad)) << km::Ui::lastError();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 0);
    ASSERT_TRUE(km::Ui::Release(pad));
    EXPECT_EQ(ups, 1);

    auto* switchObj = Element("Switch", {60, 60});
    switchObj->AddComponent<km::Image>();
    auto* toggle = switchObj->AddComponent<km::Toggle>();
    // Set before the toggle component starts, since it copies the stored switch into the toggle on
    // its first frame.
    VrelGameConstants::enableLogger = true;
    switchObj->AddComponent<DebugToggle>()->toggle = toggle;
    Frame();
    EXPECT_TRUE(toggle->isOn) << "shows the stored switch";
    // A tap has to change both the stored switch and the log's own flag; the second tap shows that
    // they return together.
    ASSERT_TRUE(km::Ui::Tap(switchObj));
    EXPECT_FALSE(VrelGameConstants::enableLogger);
    EXPECT_FALSE(km::Log::enabled);
    ASSERT_TRUE(km::Ui::Tap(switchObj));
    EXPECT_TRUE(VrelGameConstants::enableLogger);
    EXPECT_TRUE(km::Log::enabled);
}

TEST_F(WidgetsTest, FrameRateDisplays) {
    auto& overlay = km::DevOverlay::Get();
    // The overlay is shared by the whole process, so window counts are compared with this starting
    // value, not with zero.
    size_t before = overlay.windowCount();
    // FPSDisplay and FpsDisplay are two separate types whose names differ only in case. Each adds
    // one overlay window.
    auto* fps = km::CreateObject("FPS")->AddComponent<FPSDisplay>();
    auto* label = km::CreateObject("Label")->AddComponent<FpsDisplay>();
    Frame();
    EXPECT_EQ(overlay.windowCount(), before + 2);
    // A second FPSDisplay must be gone after its first frame, without leaving a window behind.
    km::CreateObject("FPSAgain")->AddComponent<FPSDisplay>();
    Frame();
    EXPECT_EQ(km::FindObject("FPSAgain"), nullptr) << "one window at a time";
    EXPECT_EQ(overlay.windowCount(), before + 2);

    struct Case {
        float rate;
        km::Color color;
        const char* text;
    };
    for (auto [rate, color, text] : {Case{30, {0, 1, 0, 1}, "30.0 FPS"}, Case{25, {1, 0, 0, 1}, "25.0 FPS"},
                                      Case{10, {1, 0.92f, 0.016f, 1}, "10.0 FPS"}}) {
        // The shown rate is the accumulated sum over the frame count: 120 / 4 gives 30.0. Colour
        // and text change only when Refresh runs.
        fps->accum = rate * 4;
        fps->frames = 4;
        fps->Refresh();
        EXPECT_EQ(fps->color, color) << rate;
        EXPECT_EQ(fps->Label(), text);
    }
    // The font size is a tenth of the screen height, 108, and the label sits that far from the end
    // of it: 1080 - 108 = 972.
    auto l = label->LabelFor(1920, 1080);
    EXPECT_EQ(l.y, 972);
    EXPECT_EQ(l.fontSize, 108);
    EXPECT_EQ(l.text, "FPS:0");

    // Drawn only with the developer overlay on: the window's green label at its place.
    if (!km::RenderScreenshot(KM_BINARY_DIR "/state_fps_off.png")) GTEST_SKIP() << "no offscreen GL context here";
    // The steps from here on need real rendering. Where no context exists the test has been
    // skipped by now, after the checks above have run.
    km::RenderDevice* device = km::RenderDevice::current();
    // Counts the clearly green pixels in a rectangle of the last rendered picture. Pixels take
    // four bytes each and rows are 1280 wide, so the rectangle must stay within the fixture's
    // screen.
    auto greenIn = [&](int x0, int y0, int w, int h) {
        auto px = device->ReadPixels();
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const uint8_t* p = &px[(size_t(y) * 1280 + x) * 4];
                if (p[1] > 150 && p[0] < 80 && p[2] < 80) ++n;
            }
        return n;
    };
    // The loop above ended on the colour for 10 FPS, so a rate of 30 is put back to make the label
    // green before drawing.
    fps->accum = 120;
    fps->frames = 4;
    fps->Refresh();
    // Still reads the picture taken with the overlay off, which proves that the green counted
    // later comes from the overlay.
    EXPECT_EQ(greenIn(10, 10, 300, 200), 0);
    overlay.enabled = true;
    ASSERT_TRUE(km::RenderScreenshot(KM_BINARY_DIR "/state_fps_on.png"));
    EXPECT_GT(greenIn(10, 10, 300, 200), 100);
    EXPECT_NEAR(fps->startRect.x, 10, 0.5);
    EXPECT_NEAR(fps->startRect.width, 300, 0.5);
    km::Destroy(fps->gameObject());
    km::Destroy(label->gameObject());
    // The frame lets both removals take effect; after it the two windows must be gone from the
    // shared overlay as well.
    Frame();
    EXPECT_EQ(overlay.windowCount(), before);
}

// The process id in the folder name keeps test runs that go on at the same time apart.
TEST_F(WidgetsTest, SpriteFromTheBuiltInResources) {
    // An assets folder of one picture, and another picture outside its resources.
    const std::filesystem::path assets =
        std::filesystem::temp_directory_path() / ("km-widgets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(assets / "resources");
    std::filesystem::create_directories(assets / "outside");
    std::vector<unsigned char> rgba(128 * 128 * 4, 200);
    for (const char* file : {"resources/3.png", "outside/3.png"})
        ASSERT_TRUE(stbi_write_png((assets / file).c_str(), 128, 128, 4, rgba.data(), 128 * 4));
    km::Paths::SetAssets(assets);
    auto* image = Element("Car", {100, 100})->AddComponent<km::Image>();
    // The name carries neither folder nor extension: "3" stands for resources/3.png under the
    // assets folder.
    ASSERT_TRUE(VrelExtensions::ApplySpriteFromResources(*image, "3"));
    // Kept so that the failed calls below can be checked against the very same sprite.
    auto sprite = image->activeSprite();
    ASSERT_TRUE(sprite && sprite->texture);
    EXPECT_EQ(sprite->texture->width(), 128) << "the whole picture";
    // Missing or escaping names leave the image as it was.
    for (const char* name : {"4", "../outside/3", "/etc/passwd", ""}) {
        // The picture in the outside folder does exist, so that name has to be refused for leaving
        // the resources, not because nothing is found.
        EXPECT_FALSE(VrelExtensions::ApplySpriteFromResources(*image, name)) << name;
        EXPECT_EQ(image->activeSprite(), sprite) << name;
    }
    // The assets path goes back before the folder is deleted, so it does not point at a missing
    // place for the tests that follow.
    km::Paths::SetAssets(KM_SOURCE_ASSETS);
    std::filesystem::remove_all(assets);
}
