// Where elements land on screens of different shapes: anchors, pivots, offsets, the canvas
// scaler (matching the width, or the height on very wide screens), the safe area and a
// horizontal layout group. Rectangles are screen pixels from the bottom-left.
#include <gtest/gtest.h>

#include "platform/core/engine.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/resources.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/ui_system.hpp"

namespace kmtest {

using namespace km;

// Checks UI geometry against hand-computed pixels, once per screen shape for a loaded scene and
// again for objects built in code. In the parameterised test the screen and safe area are set
// first, the scene is loaded, the scaler's match is changed, and one tick runs before rectangles
// are read. Engine, Screen and Paths hold process-wide state that the fixture resets around a
// test. The last two tests need no scene and work on local objects.
struct Expect {
    const char* path;
    Rect px;
};

struct ScreenCase {
    int w, h;
    float match;
    // Of the checked rectangles only Canvas/Safe follows it. With {88, 0, 1984, 1080} on a 2160 px
    // wide screen, BottomRight still ends 15 px from the screen edge: 1995 + 150 + 15 = 2160.
    Rect safeArea;   // empty: the whole screen
    std::vector<Expect> rects;
    // The same box as in rects but with y measured downwards: world y 620 and height 80 on a 720
    // px screen give 720 - 620 - 80 = 20.
    Rect topLeftDrawn;   // the overlay's rectangle of TopLeft (origin top-left)
};

// Serves TEST_P and TEST_F alike. The grid test has no parameter, so SetUp and TearDown must not
// call GetParam.
class Layout : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override {
        Engine::Reset();
        Paths::SetAssets(KM_TEST_DIR "/fixtures");
        Resources::ClearCache();
    }
    // Runs even when an ASSERT ends the test early, so a later test does not inherit this case's
    // screen or the fixture asset root.
    void TearDown() override {
        Engine::Reset();
        Screen::SetSafeArea({});
        Screen::Set(1280, 720);
        Paths::SetAssets(KM_SOURCE_ASSETS);
    }
};

void ExpectRect(const Rect& seen, const Rect& want, const std::string& what) {
    const float tol = 0.01f;
    EXPECT_NEAR(seen.x, want.x, tol) << what;
    EXPECT_NEAR(seen.y, want.y, tol) << what;
    EXPECT_NEAR(seen.width, want.width, tol) << what;
    EXPECT_NEAR(seen.height, want.height, tol) << what;
}

TEST_P(Layout, AnchorsAndScalerGiveThePixelRectangles) {
    const ScreenCase& c = GetParam();
    Screen::Set(c.w, c.h);
    Screen::SetSafeArea(c.safeArea);
    ASSERT_TRUE(SceneManager::LoadSceneNow("LayoutFixture"));
    // Set between load and tick: the scaler exists only once the scene is loaded, and the tick
    // that follows must already see this case's match.
    FindObject("Canvas")->GetComponent<CanvasScaler>()->matchWidthOrHeight = c.match;
    Engine::Tick(1.0 / 60);
    for (const Expect& e : c.rects) {
        Object* o = FindObject(e.path);
        ASSERT_NE(o, nullptr) << e.path;
        ExpectRect(o->GetComponent<RectTransform>()->worldRect(), e.px, e.path);
    }
    UiDrawList list;
    UiSystem::BuildDrawList(list, c.w, c.h);
    auto drawn = list.Of(FindObject("Canvas/TopLeft"));
    ASSERT_EQ(drawn.size(), 1u);
    ExpectRect(drawn[0]->rect, c.topLeftDrawn, "TopLeft as drawn");
    // The object transform follows the rectangle (other code reads world positions).
    glm::vec3 p = FindObject("Canvas/Centre")->transform().position();
    // The middle of the rectangle, not its corner: at 1280x720 the box {490, 310, 300, 100} gives
    // 490 + 150 = 640 and 310 + 50 = 360.
    EXPECT_NEAR(p.x, c.w / 2.f, 0.01f);
    EXPECT_NEAR(p.y, c.h / 2.f, 0.01f);
}

// Scale factors: 1280x720 and 1920x1080 and 2048x1536 match the width (1, 1.5, 1.6); 2160x1080
// is wider than 1.8 and matches the height (1.5).
INSTANTIATE_TEST_SUITE_P(
    Screens, Layout,
    ::testing::Values(
        ScreenCase{1280, 720, 0, {},
                   {{"Canvas/TopLeft", {20, 620, 200, 80}},
                    {"Canvas/Inset", {50, 0, 1180, 720}},
                    {"Canvas/Inset/RightMid", {1110, 330, 120, 60}},
                    {"Canvas/Centre", {490, 310, 300, 100}},
                    {"Canvas/BottomRight", {1170, 10, 100, 50}},
                    {"Canvas/Safe", {0, 0, 1280, 720}},
                    {"Canvas/Row/B", {140, 10, 120, 80}}},
                   {20, 20, 200, 80}},
        ScreenCase{1920, 1080, 0, {},
                   {{"Canvas/TopLeft", {30, 930, 300, 120}},
                    {"Canvas/Inset", {75, 0, 1770, 1080}},
                    {"Canvas/Inset/RightMid", {1665, 495, 180, 90}},
                    {"Canvas/Centre", {735, 465, 450, 150}},
                    {"Canvas/BottomRight", {1755, 15, 150, 75}},
                    {"Canvas/Safe", {0, 0, 1920, 1080}},
                    {"Canvas/Row/B", {210, 15, 180, 120}}},
                   {30, 30, 300, 120}},
        ScreenCase{2160, 1080, 1, {88, 0, 1984, 1080},
                   {{"Canvas/TopLeft", {30, 930, 300, 120}},
                    {"Canvas/Inset", {75, 0, 2010, 1080}},
                    {"Canvas/Inset/RightMid", {1905, 495, 180, 90}},
                    {"Canvas/Centre", {855, 465, 450, 150}},
                    {"Canvas/BottomRight", {1995, 15, 150, 75}},
                    {"Canvas/Safe", {88, 0, 1984, 1080}},
                    {"Canvas/Row/B", {210, 15, 180, 120}}},
                   {30, 30, 300, 120}},
        ScreenCase{2048, 1536, 0, {},
                   {{"Canvas/TopLeft", {32, 1376, 320, 128}},
                    {"Canvas/Inset", {80, 0, 1888, 1536}},
                    {"Canvas/Inset/RightMid", {1776, 720, 192, 96}},
                    {"Canvas/Centre", {784, 688, 480, 160}},
                    {"Canvas/BottomRight", {1872, 16, 160, 80}},
                    {"Canvas/Safe", {0, 0, 2048, 1536}},
                    {"Canvas/Row/B", {224, 16, 192, 128}}},
                   {32, 32, 320, 128}}));

TEST_F(Layout, GridPlacesCellsAndFitterGrowsAListToItsContent) {
    Screen::Set(1280, 720);
    Object* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // Pins anchors and pivot to the parent's top-left corner. With both anchors on one point
    // sizeDelta is the full size, and anchoredPosition counts from that corner, y upwards.
    auto make = [](const char* name, Object* parent, glm::vec2 size) {
        Object* o = CreateObject(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = {0, 1};
        rt->pivot = {0, 1};
        rt->sizeDelta = size;
        return o;
    };
    Object* grid = make("Grid", canvas, {400, 300});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->padding = {10, 10, 10, 10};
    g->cellSize = {100, 50};
    g->spacing = {10, 10};
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->constraintCount = 3;
    // The {1, 1} size gives way to the grid's cellSize. With three columns, cells 0 to 2 fill the
    // first row and cells 3 and 4 start the second.
    for (int i = 0; i < 5; ++i) make(("Cell" + std::to_string(i)).c_str(), grid, {1, 1});

    Object* list = make("List", canvas, {200, 0});
    list->GetComponent<RectTransform>()->anchoredPosition = {600, 0};
    auto* v = list->AddComponent<VerticalLayoutGroup>();
    v->spacing = 5;
    // Rows keep their own heights; stretched ones would no longer add up to the total checked
    // below.
    v->childControlHeight = false;
    v->childForceExpandHeight = false;
    list->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (float h : {40.f, 60.f, 80.f}) make("Row", list, {200, h});
    // No tick runs in this test, so the layout is forced here before the rectangles are read.
    Canvas::ForceUpdateCanvases();

    // Row 1, column 1: 10 + 110 in from the left, 10 + 60 down from the top.
    ExpectRect(FindObject("Canvas/Grid/Cell4")->GetComponent<RectTransform>()->worldRect(), {120, 600, 100, 50}, "Cell4");
    ExpectRect(FindObject("Canvas/Grid/Cell2")->GetComponent<RectTransform>()->worldRect(), {230, 660, 100, 50}, "Cell2");
    // 40 + 60 + 80 for the rows plus two gaps of 5.
    EXPECT_FLOAT_EQ(list->GetComponent<RectTransform>()->size().y, 190);
    // The last row sits below the first two and their spacing.
    Object* last = list->transform().GetChild(2)->gameObject();
    // The rows share one name, hence the lookup by child index. The offset from the top is 40 + 5
    // + 60 + 5 = 110, so y = 720 - 110 - 80 = 530, the list's own bottom edge.
    ExpectRect(last->GetComponent<RectTransform>()->worldRect(), {600, 720 - 190, 200, 80}, "last row");
}

// In the first three rows the width ratio is 2 and the height ratio 0.5. Blending their logarithms
// gives 2^((1 - 1) / 2) = 1 at match 0.5, where a plain average would give 1.25.
TEST(ScalerMatch, BlendsWidthAndHeightLogarithmically) {
    CanvasScaler s;
    s.uiScaleMode = ScaleMode::ScaleWithScreenSize;
    s.referenceResolution = {1280, 720};
    struct Row {
        float w, h, match, scale;
    };
    // Twice the width and half the height: the halfway blend is exactly 1.
    const Row rows[] = {{2560, 360, 0, 2}, {2560, 360, 1, 0.5f}, {2560, 360, 0.5f, 1}, {2160, 1080, 1, 1.5f}};
    for (const Row& r : rows) {
        s.matchWidthOrHeight = r.match;
        EXPECT_NEAR(s.ScaleFor(r.w, r.h), r.scale, 1e-5f) << r.w << "x" << r.h << " match " << r.match;
    }
}

TEST(RectHelpers, SetLeftAndSetRightChangeOnlyTheirInset) {
    RectTransform rt;
    rt.anchorMin = {0, 0.5f};
    rt.anchorMax = {1, 0.5f};
    rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = {0, 165};
    RectTransform::SetLeft(rt, 403);
    // Runs after SetLeft, so the left check below also shows that this call leaves the left edge
    // in place. The inset 16 becomes offsetMax.x = -16, since offsets count rightwards from the
    // anchor.
    RectTransform::SetRight(rt, 16);
    EXPECT_FLOAT_EQ(rt.offsetMin().x, 403);
    EXPECT_FLOAT_EQ(rt.offsetMax().x, -16);
    EXPECT_FLOAT_EQ(rt.offsetMin().y, -82.5f);   // heights untouched
    EXPECT_FLOAT_EQ(rt.offsetMax().y, 82.5f);
}

}  // namespace kmtest
