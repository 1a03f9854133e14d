// The layout check on small screens built in code: each case lays out a few elements and names the
// issues the check must find (and, as much, those it must not). The background under the texts is
// a plain colour here; the real game's frame is read back by the driver's `layout check`.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/layout_check.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_system.hpp"

namespace kmtest {

using namespace km;

namespace {

// The parent of elements made without one. The build functions take no arguments, so the test sets
// this before calling them.
Object* gCanvas = nullptr;

// Both anchors sit on the parent's lower left corner, so `centre` is measured from there and
// sizeDelta is the plain size. In a button of 240 x 70, a label at {120, 35} is therefore in the
// middle.
RectTransform* Place(Object* o, glm::vec2 centre, glm::vec2 size) {
    auto* rt = o->GetComponent<RectTransform>();
    if (!rt) rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.f, 0.f};   // canvas units from the bottom-left
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    return rt;
}

// Later siblings draw over earlier ones, so the order of these calls within a case decides what
// covers what.
Object* Box(const char* name, glm::vec2 centre, glm::vec2 size, Color c, Object* parent = nullptr) {
    Object* o = CreateObject(name, parent ? parent : gCanvas);
    Place(o, centre, size);
    o->AddComponent<Image>()->color = c;
    return o;
}

Object* Label(const char* name, const char* text, glm::vec2 centre, glm::vec2 size, Object* parent = nullptr,
              Color c = Color::White(), int fontSize = 28) {
    Object* o = CreateObject(name, parent ? parent : gCanvas);
    Place(o, centre, size);
    auto* t = o->AddComponent<UiText>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = c;
    // Centring puts the glyphs in the middle of a box that may be much larger; the case with the
    // lock over the number depends on it.
    t->alignment = TextAnchor::MiddleCenter;
    return o;
}

Object* Control(const char* name, glm::vec2 centre, glm::vec2 size, Object* parent = nullptr) {
    Object* o = Box(name, centre, size, {0.2f, 0.4f, 0.9f, 1.f}, parent);
    o->AddComponent<Button>();
    return o;
}

// One screen and the verdict expected on it. Issues beyond `want` are accepted, unless `want` is
// empty or `refuse` names their rule.
struct Case {
    const char* name;
    int w, h;
    std::function<void()> build;
    // For example "covered Window/Close": the rule, a space, then the path without its leading
    // "Canvas/".
    std::set<std::string> want;      // "rule path" of each issue expected
    std::set<std::string> refuse;    // rules that must not be reported at all
    Color background = {0.06f, 0.09f, 0.14f, 1.f};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LayoutCheckCases : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Engine::Reset();
        Paths::SetAssets(KM_SOURCE_ASSETS);
        Resources::ClearCache();
        // The direction is a static setting, so it is set here and not taken over from whichever
        // test ran before.
        RectTransform::SetRightToLeft(false);
    }
    void TearDown() override {
        Engine::Reset();
        // One case makes the screen 2160 x 1080, so the usual size is put back for the tests that
        // follow.
        Screen::Set(1280, 720);
    }
};

}  // namespace

TEST_P(LayoutCheckCases, FindsWhatAPlayerWouldSee) {
    const Case& c = GetParam();
    Screen::Set(c.w, c.h);
    gCanvas = CreateObject("Canvas");
    gCanvas->AddComponent<Canvas>();
    // Fills the screen and comes first, so that everything the case builds draws above it.
    Box("Ground", {c.w / 2.f, c.h / 2.f}, {float(c.w), float(c.h)}, c.background);
    c.build();
    Engine::Tick(1.0 / 60);

    LayoutCheckOptions o;
    Color bg = c.background;
    // Supplies the picture behind the texts as w * h pixels of four bytes, with alpha left at 255.
    // It holds the ground colour everywhere, even where the case draws a panel.
    o.backgroundWithoutText = [&](std::vector<uint8_t>& rgba) {
        rgba.assign(size_t(c.w) * c.h * 4, 255);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // The cast drops the fraction: a red of 0.06 gives 15.3 and is stored as 15.
            rgba[i] = uint8_t(bg.r * 255);
            rgba[i + 1] = uint8_t(bg.g * 255);
            rgba[i + 2] = uint8_t(bg.b * 255);
        }
        return true;
    };
    // As a set, this keeps one entry when a rule is reported twice for the same path, while `all`
    // keeps every report for the failure message.
    std::set<std::string> seen;
    std::string all;
    for (const auto& i : LayoutCheck::Run(o)) {
        // Paths below the canvas, as the cases name them.
        seen.insert(i.rule + " " + (i.path.rfind("Canvas/", 0) == 0 ? i.path.substr(7) : i.path));
        all += "\n  " + i.Describe();
        EXPECT_EQ(c.refuse.count(i.rule), 0u) << c.name << ": " << i.Describe();
    }
    for (const auto& w : c.want) EXPECT_EQ(seen.count(w), 1u) << c.name << ": expected " << w << ", saw:" << all;
    // Stricter than `refuse`: an issue of any rule fails here, even one that kAll does not list.
    if (c.want.empty()) {
        EXPECT_TRUE(seen.empty()) << c.name << " should be clean:" << all;
    }
}

const std::set<std::string> kAll = {"clipped", "offscreen", "overlap", "covered", "unsafe", "contrast"};

INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutCheckCases,
    ::testing::Values(
        Case{"a title, a panel and a button with its label are clean", 1280, 720,
             [] {
                 Label("Title", "Level complete", {640, 620}, {600, 80});
                 Box("Panel", {640, 360}, {500, 300}, {0.13f, 0.2f, 0.3f, 1.f});
                 Object* b = Control("Next", {640, 300}, {240, 70});
                 Label("Label", "Next level", {120, 35}, {240, 70}, b);
                 Label("OnPanel", "Well done!", {640, 420}, {400, 60});
             },
             {}, kAll},
        Case{"a badge's text over the heading overlaps", 1280, 720,
             [] {
                 Label("Heading", "Level complete", {640, 620}, {600, 80});
                 // Heading spans x 340 to 940 and Badge 550 to 970 at the same height, so their
                 // boxes share 390 units.
                 Label("Badge", "2X Double your coins", {760, 620}, {420, 60});
             },
             {"overlap Heading"}},
        Case{"a wrapping box too short for its words cuts lines, a number too wide for its box is cut", 1280, 720,
             [] {
                 // The words wrap at 160 units, and two lines at size 28 need more than the 40
                 // units of height. Balance has no space to break at, so it can only be cut at the
                 // sides.
                 Label("Car", "Lambo Huracan Performante", {300, 400}, {160, 40});
                 Label("Balance", "1000150", {900, 400}, {60, 40});
             },
             {"clipped Car", "clipped Balance"}},
        Case{"a text running past the screen's edge", 1280, 720,
             [] {
                 Object* o = Label("Toast", "You have unlocked a new chapter", {1240, 360}, {200, 50});
                 // The box spans x 1140 to 1340 on a screen 1280 wide, and Overflow keeps the
                 // words on one line instead of wrapping them.
                 o->GetComponent<UiText>()->horizontalOverflow = HorizontalWrapMode::Overflow;
             },
             {"offscreen Toast"}},
        Case{"a panel drawn half over a text and a button covers them", 1280, 720,
             [] {
                 Label("Stars", "Stars earned", {300, 360}, {300, 60});
                 Control("Close", {900, 360}, {200, 80});
                 // Banner takes no pointer hits, yet it must count as covering because it hides
                 // letters: it spans x 325 to 475, over the right part of Stars, which ends at
                 // 450.
                 Box("Banner", {400, 360}, {150, 60}, {0.9f, 0.9f, 0.9f, 1.f})->GetComponent<Image>()->raycastTarget = false;
                 Box("PricingPanel", {960, 360}, {200, 120}, {0.2f, 0.2f, 0.2f, 1.f});
             },
             {"covered Stars", "covered Close"}},
        Case{"a lock drawn on the middle of a level's number hides part of it", 1280, 720,
             [] {
                 Label("Number", "7", {640, 360}, {100, 100}, nullptr, Color::White(), 72);
                 // The lock is only 36 units wide in a box of 100, but it lies where the digit is
                 // drawn.
                 Box("Lock", {640, 355}, {36, 36}, {0.9f, 0.9f, 0.9f, 1.f});
             },
             {"covered Number"}},
        Case{"a pop-up drawn below another screen's panel: its Close lies wholly under the panel", 1280, 720,
             [] {
                 Object* w = Box("Window", {640, 400}, {700, 400}, {0.1f, 0.15f, 0.22f, 1.f});
                 Label("Title", "Not enough coins", {350, 340}, {600, 60}, w);
                 Object* close = Control("Close", {350, 60}, {200, 60}, w);
                 Label("Label", "Close", {100, 30}, {200, 60}, close);
                 // Close spans y 230 to 290 on the screen, as Window's lower edge is at 200. This
                 // row spans 170 to 310 and is drawn later, so nothing of the button shows.
                 Box("OptionRow", {640, 240}, {1280, 140}, {0.12f, 0.12f, 0.2f, 1.f});
             },
             {"covered Window/Close"}},
        Case{"everything under a pop-up's backdrop is hidden, the pop-up itself is looked at", 1280, 720,
             [] {
                 Label("Heading", "Home", {640, 620}, {600, 80});
                 Control("Play", {640, 360}, {300, 100});
                 Label("Under", "Under the window", {640, 360}, {400, 60});
                 // Its place in the order matters: Heading, Play and Under come before it and are
                 // hidden, so Under lying over Play is not reported. Window comes after it and is
                 // still checked.
                 Box("Backdrop", {640, 360}, {1280, 720}, {0.f, 0.f, 0.f, 0.75f});
                 Object* w = Box("Window", {640, 360}, {600, 400}, {0.1f, 0.15f, 0.22f, 1.f});
                 Label("Title", "Not enough coins", {300, 340}, {560, 60}, w);
                 Object* ok = Control("Ok", {300, 80}, {200, 70}, w);
                 Label("Label", "Close", {100, 35}, {200, 70}, ok);
             },
             {}, kAll},
        Case{"a text half over a button it does not belong to", 1280, 720,
             [] {
                 Control("Garage", {640, 360}, {240, 70});
                 // Caption is a sibling of Garage, not a child as a button's own label is, and the
                 // two share y 360 to 395.
                 Label("Caption", "Choose your car and drive", {640, 380}, {420, 40});
             },
             {"overlap Caption"}},
        Case{"two buttons drawn over each other; a button inside a card is fine", 1280, 720,
             [] {
                 Control("Left", {600, 200}, {200, 80});
                 // Left ends at x 700 and Right begins at 600, so neither contains the other.
                 // View, below, lies wholly inside Card.
                 Control("Right", {700, 200}, {200, 80});
                 Control("Card", {640, 500}, {400, 240});
                 Control("View", {640, 430}, {200, 60});
             },
             {"overlap Left"}},
        Case{"a control at the side of a wide screen leaves the safe area", 2160, 1080,
             [] { Control("Back", {40, 1000}, {60, 60}); },
             {"unsafe Back"}},
        Case{"the same control on an ordinary screen is fine", 1280, 720,
             [] { Control("Back", {40, 680}, {60, 60}); },
             {}, kAll},
        Case{"grey text on the dark ground is too faint", 1280, 720,
             [] { Label("Hint", "Watch a video", {640, 360}, {500, 60}, nullptr, {0.22f, 0.25f, 0.3f, 1.f}); },
             {"contrast Hint"}},
        Case{"text cut by its scroll view's edge is being scrolled, not clipped", 1280, 720,
             [] {
                 Object* view = Box("Viewport", {640, 360}, {400, 100}, {0.1f, 0.1f, 0.1f, 1.f});
                 view->AddComponent<RectMask2D>();
                 // The label spans x 320 to 520 in a view 400 wide, so the mask cuts off its last
                 // 120 units.
                 Label("Level", "Level 12", {420, 50}, {200, 60}, view);
             },
             {}, kAll}),
    [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

}  // namespace kmtest
