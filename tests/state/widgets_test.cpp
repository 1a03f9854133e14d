/*
 * Drives the small UI components either frame by frame with injected pointer input or by calling
 * their update methods directly. Snap needs whole frames because it reacts to a release and then
 * moves over time; the pagination and frame-rate checks set the inputs themselves and read the
 * result.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.hpp"
#include "platform/input/input.hpp"
#include "state/widgets.hpp"
#include "state_fixture.hpp"

namespace {
struct WidgetsTest : statetest::StateTest {
    void SetUp() override {
        statetest::StateTest::SetUp();
        km::Input::Reset();
        km::SceneManager::RegisterBuilder("Fixture", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("Fixture");
    }
    // The pointer goes in after the input frame begins and before the tick, so the components see
    // it in that same tick.
    void Frame(std::optional<km::TouchPhase> pointer = std::nullopt) {
        km::Input::BeginFrame(0.02f);
        if (pointer) km::Input::InjectPointer(0, {10, 10}, *pointer);
        km::Engine::Tick(0.02);
    }
};
}  // namespace

TEST_F(WidgetsTest, SnapGlidesToTheNearestPointAfterRelease) {
    auto* content = km::CreateObject("Content");
    auto* snap = km::CreateObject("Scroller")->AddComponent<Snap>();
    snap->scroller = content;
    snap->snapPoints = {0, -500, -1000};
    content->transform().SetLocalPosition({-620, 0, 0});
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(content->transform().localPosition().x, -620) << "nothing moves before the first release";

    Frame(km::TouchPhase::Began);
    Frame(km::TouchPhase::Ended);
    // From -620 the points lie 620, 120 and 380 away, so index 1 wins. The glide starts in the
    // release frame itself: 120 x 10 x 0.02 = 24, giving -596.
    EXPECT_EQ(snap->index, 1);
    float x = content->transform().localPosition().x;
    EXPECT_NEAR(x, -620 + 120 * 10 * 0.02f, 0.01) << "rate 10 x frame time";
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_NEAR(content->transform().localPosition().x, -500, 0.01);

    content->transform().SetLocalPosition({-250, 0, 0});
    Frame(km::TouchPhase::Began);
    Frame(km::TouchPhase::Ended);
    EXPECT_EQ(snap->index, 1) << "equal distances: the later point wins";
}

TEST_F(WidgetsTest, PaginationAndFrameRateDisplays) {
    auto* p = km::CreateObject("Dots")->AddComponent<Pagination>();
    Frame();
    p->horizontalNormalizedPosition = p->scrollThreshold;
    p->OnScroll();
    EXPECT_EQ(p->FirstPage, p->ActiveColor) << "at the threshold the first dot is active";
    p->horizontalNormalizedPosition = p->scrollThreshold + 0.01f;
    p->OnScroll();
    EXPECT_EQ(p->SecondPage, p->ActiveColor);

    auto* fps = km::CreateObject("FPS")->AddComponent<FPSDisplay>();
    struct Case {
        float rate;
        km::Color color;
        const char* text;
    };
    for (auto [rate, color, text] : {Case{30, {0, 1, 0, 1}, "30.0"}, Case{25, {1, 0, 0, 1}, "25.0"}, Case{10, {1, 0.92f, 0.016f, 1}, "10.0"}}) {
        // Four frames with a sum of four times the rate average back to exactly that rate.
        fps->accum = rate * 4;
        fps->frames = 4;
        fps->Refresh();
        EXPECT_EQ(fps->color, color) << rate;
        EXPECT_EQ(fps->sFPS, text);
    }
    auto* label = km::CreateObject("Label")->AddComponent<FpsDisplay>();
    auto l = label->LabelFor(1920, 1080);
    // The label takes the bottom tenth of the screen height: 1080 / 10 = 108, and 1080 - 108 =
    // 972.
    EXPECT_EQ(l.y, 972);
    EXPECT_EQ(l.fontSize, 108);
}
