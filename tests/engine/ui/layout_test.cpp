// Where elements land on screens of different shapes: anchors, pivots, offsets, the canvas
// scaler (matching the width, or the height on very wide screens), the safe area and a
// horizontal layout group. Rectangles are screen pixels from the bottom-left.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_system.hpp"

namespace kmtest {

using namespace km;

struct Expect {
    const char* path;
    Rect px;
};

struct ScreenCase {
    int w, h;
    float match;
    Rect safeArea;   // empty: the whole screen
    std::vector<Expect> rects;
    Rect topLeftDrawn;   // the overlay's rectangle of TopLeft (origin top-left)
};

class Layout : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override {
        Engine::Reset();
        Paths::SetAssets(KM_TEST_DIR "/fixtures");
        Resources::ClearCache();
        RectTransform::SetRightToLeft(false);   // a language another test chose must not mirror these
    }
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
    for (int i = 0; i < 5; ++i) make(("Cell" + std::to_string(i)).c_str(), grid, {1, 1});

    Object* list = make("List", canvas, {200, 0});
    list->GetComponent<RectTransform>()->anchoredPosition = {600, 0};
    auto* v = list->AddComponent<VerticalLayoutGroup>();
    v->spacing = 5;
    v->childControlHeight = false;
    v->childForceExpandHeight = false;
    list->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (float h : {40.f, 60.f, 80.f}) make("Row", list, {200, h});
    Canvas::ForceUpdateCanvases();

    // Row 1, column 1: 10 + 110 in from the left, 10 + 60 down from the top.
    ExpectRect(FindObject("Canvas/Grid/Cell4")->GetComponent<RectTransform>()->worldRect(), {120, 600, 100, 50}, "Cell4");
    ExpectRect(FindObject("Canvas/Grid/Cell2")->GetComponent<RectTransform>()->worldRect(), {230, 660, 100, 50}, "Cell2");
    EXPECT_FLOAT_EQ(list->GetComponent<RectTransform>()->size().y, 190);
    // The last row sits below the first two and their spacing.
    Object* last = list->transform().GetChild(2)->gameObject();
    ExpectRect(last->GetComponent<RectTransform>()->worldRect(), {600, 720 - 190, 200, 80}, "last row");
}

// The pass works down the tree, handing each element its parent's size: a panel that grows to
// its content moves what hangs off its bottom edge, and that element's own children, in the same
// pass, and again after each change.
TEST_F(Layout, AChangeAboveIsLaidOutBelowInTheSamePass) {
    Screen::Set(1280, 720);
    Object* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto make = [](const char* name, Object* parent, glm::vec2 anchor, glm::vec2 pivot, glm::vec2 size) {
        Object* o = CreateObject(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->pivot = pivot;
        rt->sizeDelta = size;
        return rt;
    };
    RectTransform* panel = make("Panel", canvas, {0, 1}, {0, 1}, {300, 0});
    panel->anchoredPosition = {100, -50};
    auto* v = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
    v->childControlHeight = false;
    v->childForceExpandHeight = false;
    panel->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    RectTransform* row = make("Row", panel->gameObject(), {0, 1}, {0, 1}, {300, 100});
    RectTransform* footer = make("Footer", panel->gameObject(), {1, 0}, {1, 0}, {50, 20});
    footer->gameObject()->AddComponent<LayoutElement>()->ignoreLayout = true;
    RectTransform* dot = make("Dot", footer->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {4, 4});

    // The panel's top left is at (100, 670); the footer's centre is 25 in from its right, 10 up.
    for (float rowHeight : {100.f, 160.f, 40.f}) {
        row->sizeDelta.y = rowHeight;
        UiSystem::Layout();
        const float bottom = 670 - rowHeight;
        EXPECT_FLOAT_EQ(panel->size().y, rowHeight);
        const glm::vec3 at = dot->transform().position();
        EXPECT_NEAR(at.x, 375.f, 1e-3f) << rowHeight;
        EXPECT_NEAR(at.y, bottom + 10, 1e-3f) << rowHeight;
        ExpectRect(dot->worldRect(), {373, bottom + 8, 4, 4}, "the dot's rectangle");
    }
}

// Right-to-left layouts: the same screen file mirrored left for right, with the fields as set.
class Mirroring : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Screen::Set(1280, 720);
        RectTransform::SetRightToLeft(true);
        canvas = CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
    }
    void TearDown() override {
        RectTransform::SetRightToLeft(false);
        Engine::Reset();
    }
    RectTransform* Make(const char* name, Object* parent, glm::vec2 anchor, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
        Object* o = CreateObject(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = anchor;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return rt;
    }
    Object* canvas = nullptr;
};

TEST_F(Mirroring, AnchorsPivotsAndNestedElementsFlipLeftForRight) {
    struct Case {
        glm::vec2 anchor, pivot, pos, size;
        Rect rtl;   // where it is seen in a right-to-left language
    };
    const Case cases[] = {
        {{0, 1}, {0, 1}, {20, -10}, {100, 50}, {1280 - 20 - 100, 720 - 10 - 50, 100, 50}},   // top-left corner
        {{1, 0}, {1, 0}, {-30, 40}, {200, 60}, {30, 40, 200, 60}},                          // bottom-right corner
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {80, 80}, {640 - 100 - 40, 360 - 40, 80, 80}},   // off the centre
        {{0.25f, 0.5f}, {0.2f, 0.5f}, {0, 0}, {100, 20}, {960 - 80, 350, 100, 20}},           // anchor and pivot fractions
    };
    for (const Case& c : cases) {
        RectTransform* rt = Make("E", canvas, c.anchor, c.pivot, c.pos, c.size);
        Canvas::ForceUpdateCanvases();
        ExpectRect(rt->worldRect(), c.rtl, "mirrored");
        EXPECT_TRUE(rt->ContainsScreenPoint({c.rtl.x + 2, c.rtl.y + 2}));
        RectTransform::SetRightToLeft(false);
        Rect ltr = rt->worldRect();
        EXPECT_NEAR(ltr.x, 1280 - c.rtl.x - c.rtl.width, 0.01f) << "back to left to right";
        RectTransform::SetRightToLeft(true);
        Destroy(rt->gameObject());
    }
    // A child keeps its side within a mirrored parent, so it ends up on the parent's other side.
    RectTransform* panel = Make("Panel", canvas, {0, 0.5f}, {0, 0.5f}, {100, 0}, {400, 200});
    RectTransform* icon = Make("Icon", panel->gameObject(), {0, 0.5f}, {0, 0.5f}, {10, 0}, {50, 50});
    Canvas::ForceUpdateCanvases();
    ExpectRect(panel->worldRect(), {1280 - 100 - 400, 260, 400, 200}, "panel");
    ExpectRect(icon->worldRect(), {1280 - 100 - 10 - 50, 335, 50, 50}, "icon at the panel's right");
}

TEST_F(Mirroring, HorizontalGroupsReverseAndOptedOutElementsStayAsLaidOut) {
    RectTransform* row = Make("Row", canvas, {0, 0}, {0, 0}, {0, 0}, {300, 50});
    auto* h = row->gameObject()->AddComponent<HorizontalLayoutGroup>();
    h->childControlWidth = h->childForceExpandWidth = false;
    for (const char* n : {"A", "B", "C"}) Make(n, row->gameObject(), {0, 1}, {0.5f, 0.5f}, {0, 0}, {100, 50});
    // The wheel and the pedals keep the side the player chose, and so do their parts.
    RectTransform* wheel = Make("Wheel", canvas, {0, 0}, {0, 0}, {40, 40}, {200, 200});
    wheel->mirrorForRightToLeft = false;
    RectTransform* knob = Make("Knob", wheel->gameObject(), {1, 1}, {1, 1}, {0, 0}, {20, 20});
    Canvas::ForceUpdateCanvases();

    EXPECT_NEAR(FindObject("Canvas/Row/A")->GetComponent<RectTransform>()->worldRect().x, 1180, 0.01f);
    EXPECT_NEAR(FindObject("Canvas/Row/C")->GetComponent<RectTransform>()->worldRect().x, 980, 0.01f);
    EXPECT_FALSE(wheel->mirrored());
    ExpectRect(wheel->worldRect(), {40, 40, 200, 200}, "wheel");
    ExpectRect(knob->worldRect(), {220, 220, 20, 20}, "knob");
    // The object transforms follow the mirrored places (screen positions read from them agree).
    EXPECT_NEAR(FindObject("Canvas/Row/A")->transform().position().x, 1230, 0.01f);
}

TEST_F(Mirroring, MovesThroughTheTransformAndPointerPlacesStayInTheSameTerms) {
    RectTransform* box = Make("Box", canvas, {0, 0}, {0, 0}, {100, 100}, {50, 50});
    Canvas::ForceUpdateCanvases();
    // Moved 30 pixels to the right on screen: 30 nearer to its (mirrored) left edge anchor.
    glm::vec3 p = box->transform().position();
    box->transform().SetPosition(p + glm::vec3(30, 0, 0));
    Canvas::ForceUpdateCanvases();
    EXPECT_NEAR(box->anchoredPosition.x, 70, 0.01f);
    EXPECT_NEAR(box->worldRect().x, 1280 - 100 - 50 + 30, 0.01f);

    // A slider fills from the right, and a press at its left end is its top value.
    RectTransform* bar = Make("Bar", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 20});
    Object* fill = CreateObject("Fill", bar->gameObject());
    auto* fillRt = fill->AddComponent<RectTransform>();
    fillRt->anchorMin = {0, 0};
    fillRt->anchorMax = {1, 1};
    fillRt->sizeDelta = {0, 0};
    auto* slider = bar->gameObject()->AddComponent<Slider>();
    slider->fillRect = fillRt;
    slider->SetValueWithoutNotify(0.25f);
    Canvas::ForceUpdateCanvases();
    ExpectRect(fillRt->worldRect(), {640 + 100 - 50, 350, 50, 20}, "fill from the right");
    PointerEventData e;
    e.position = {545, 360};
    slider->OnPointerDown(e);
    EXPECT_NEAR(slider->value, 0.975f, 0.01f);
    AxisEventData left;
    left.moveDir = MoveDirection::Left;
    slider->SetValueWithoutNotify(0.5f);
    slider->OnMove(left);
    EXPECT_GT(slider->value, 0.5f) << "the left arrow moves the handle left, toward the top value";
}

TEST(MirroredAnchors, SwapLeftAndRightOnly) {
    const std::pair<TextAnchor, TextAnchor> cases[] = {
        {TextAnchor::UpperLeft, TextAnchor::UpperRight},   {TextAnchor::MiddleLeft, TextAnchor::MiddleRight},
        {TextAnchor::LowerRight, TextAnchor::LowerLeft},   {TextAnchor::UpperCenter, TextAnchor::UpperCenter},
        {TextAnchor::MiddleCenter, TextAnchor::MiddleCenter}};
    for (auto [in, out] : cases) EXPECT_EQ(MirroredAnchor(in), out);
}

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
    RectTransform::SetRight(rt, 16);
    EXPECT_FLOAT_EQ(rt.offsetMin().x, 403);
    EXPECT_FLOAT_EQ(rt.offsetMax().x, -16);
    EXPECT_FLOAT_EQ(rt.offsetMin().y, -82.5f);   // heights untouched
    EXPECT_FLOAT_EQ(rt.offsetMax().y, 82.5f);
}

namespace {
// The overlay rectangle a command covers, whether it is placed upright or through its transform.
Rect Covered(const UiDrawCommand& c) {
    if (!c.transformed) return c.rect;
    glm::vec3 a = c.transform * glm::vec3(c.rect.x, c.rect.y, 1), b = c.transform * glm::vec3(c.rect.x + c.rect.width, c.rect.y + c.rect.height, 1);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}
}  // namespace

TEST_F(Mirroring, OnlyPicturesThatPointAWayTurnRound) {
    RectTransform* back = Make("Back", canvas, {0, 1}, {0, 1}, {20, -10}, {64, 64});
    RectTransform* coin = Make("Coin", canvas, {0, 1}, {0, 1}, {20, -100}, {64, 64});
    back->gameObject()->AddComponent<Image>()->mirrorPictureForRightToLeft = true;
    coin->gameObject()->AddComponent<Image>();
    for (bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        RectTransform::SetRightToLeft(rtl);
        Canvas::ForceUpdateCanvases();
        UiDrawList l;
        UiSystem::BuildDrawList(l, 1280, 720);
        auto drawn = l.Of(back->gameObject()), plain = l.Of(coin->gameObject());
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(plain.size(), 1u);
        // Both sit at their (mirrored) place; only the arrow is drawn turned round.
        const float x = rtl ? 1280 - 20 - 64 : 20;
        ExpectRect(Covered(*drawn[0]), {x, 10, 64, 64}, "arrow");
        ExpectRect(Covered(*plain[0]), {x, 100, 64, 64}, "coin");
        EXPECT_FALSE(plain[0]->transformed);
        EXPECT_EQ(drawn[0]->transformed, rtl);
        if (rtl) { EXPECT_LT(drawn[0]->transform[0][0], 0.f) << "the picture's left edge is drawn on the right"; }
    }
}

}  // namespace kmtest
