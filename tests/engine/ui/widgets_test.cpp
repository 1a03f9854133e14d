// The fixture screen driven like a player would: taps, drags, flicks, typing, keys.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/segmented_control.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/utf8.hpp"
#include "engine/ui/ui_system.hpp"
#include "ui_test_support.hpp"

namespace kmtest {

using namespace km;

// Plays one fixture screen from the outside: Ui helpers or injected Input events act on elements
// found by path, and the results are read back from the components and from the probe's counters
// and fields. Taps and drags made through Ui take effect at once, while fades, gliding and the
// removal of a closed list need engine frames to pass first. Tests that walk a table of cases call
// SetUp again for each row, so objects have to be looked up after that call. An event injected
// through Input is acted on in the Tick that follows it.
struct Widgets : UiFixtureTest {};

TEST_F(Widgets, TapCallsTheBoundMethodOnce) {
    EXPECT_TRUE(Ui::Tap(Find("Canvas/Controls/PlayButton")));
    EXPECT_EQ(Count("play"), 1);
    // Idle frames would expose a click that is delivered again later, so the count must still be 1
    // after them.
    Engine::Run(5);
    EXPECT_EQ(Count("play"), 1);
    EXPECT_TRUE(Ui::Tap(Find("Canvas/Controls/PlayButton/Label")));   // the label is part of the button
    EXPECT_EQ(Count("play"), 2);
}

TEST_F(Widgets, ABindingToAMissingMethodIsLoggedOnceAndSkipped) {
    Object* play = Find("Canvas/Controls/PlayButton");
    auto* b = play->GetComponent<Button>();
    PersistentCall missing;
    missing.target = Find("Canvas");
    missing.targetPath = "Canvas";
    missing.component = "UiProbe";
    missing.method = "NoSuchMethod";
    // The broken call goes in front of the button's own binding, so the three counted plays below
    // show that a failed lookup skips one call and does not end the list.
    b->onClick.persistent.calls.insert(b->onClick.persistent.calls.begin(), missing);
    LogCapture log;
    for (int i = 0; i < 3; ++i) Ui::Tap(play);
    // The binding fails on each of the three taps, yet the log names the method a single time.
    EXPECT_EQ(log.Count("NoSuchMethod"), 1);
    EXPECT_EQ(Count("play"), 3);   // the calls after it still run
}

TEST_F(Widgets, ACoverThatBlocksThePointerTakesTheTap) {
    struct Case {
        const char* name;
        bool coverActive, groupBlocks, coverIsTarget;
        int calls;
    };
    // Each row after the first takes away one of the three conditions for blocking, and losing any
    // one of them is enough to let the tap through.
    const Case cases[] = {
        {"cover blocks", true, true, true, 0},
        {"cover's group lets the pointer through", true, false, true, 1},
        {"cover is no pointer target", true, true, false, 1},
        {"cover hidden", false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rows expect a count of exactly 1, which holds only if the counter and the cover
        // start afresh each time. It also keeps a second CanvasGroup from piling up on the same
        // cover.
        SetUp();
        Object* cover = Find("Canvas/Cover");
        cover->SetActive(c.coverActive);
        cover->AddComponent<CanvasGroup>()->blocksRaycasts = c.groupBlocks;
        cover->GetComponent<Image>()->raycastTarget = c.coverIsTarget;
        bool reached = Ui::Tap(Find("Canvas/CoveredButton"));
        // The return value of Tap has to agree with the click count: true where the button heard
        // the tap, false where it did not.
        EXPECT_EQ(reached, c.calls == 1);
        EXPECT_EQ(Count("covered"), c.calls);
        if (!reached) { EXPECT_NE(Ui::lastError().find("Cover"), std::string::npos) << Ui::lastError(); }
    }
}

TEST_F(Widgets, ToggleGroupKeepsExactlyOneOn) {
    auto on = [](const char* n) { return Find((std::string("Canvas/Controls/Difficulty/") + n).c_str())->GetComponent<Toggle>()->isOn; };
    // Adds the three flags as numbers, so 0 would mean the group lost its choice and 2 that it
    // failed to switch the old one off.
    auto onCount = [&] { return int(on("Easy")) + int(on("Normal")) + int(on("Hard")); };
    EXPECT_TRUE(on("Normal"));
    EXPECT_EQ(onCount(), 1);
    Ui::Tap(Find("Canvas/Controls/Difficulty/Easy"));
    EXPECT_TRUE(on("Easy"));
    EXPECT_EQ(onCount(), 1);
    // One tap moves the choice from Normal to Easy, so the probe hears one toggle going on and one
    // going off.
    EXPECT_EQ(probe->toggledOn, 1);
    EXPECT_EQ(probe->toggledOff, 1);
    // Tapping the one that is on leaves it on: the group does not allow switching off.
    Ui::Tap(Find("Canvas/Controls/Difficulty/Easy"));
    EXPECT_TRUE(on("Easy"));
    EXPECT_EQ(onCount(), 1);
    Ui::Tap(Find("Canvas/Controls/Difficulty/Hard"));
    EXPECT_TRUE(on("Hard"));
    EXPECT_EQ(onCount(), 1);
}

TEST_F(Widgets, SliderDraggedToItsEndsReadsMaximumAndMinimum) {
    Object* vol = Find("Canvas/Controls/Volume");
    auto* s = vol->GetComponent<Slider>();
    ASSERT_FLOAT_EQ(s->value, 3);
    // The points are fractions of the slider's own rectangle. An end at 1.4 lies past the right
    // edge, so the value has to stop at the maximum of 10 instead of running on.
    EXPECT_TRUE(Ui::Drag(vol, {0.3f, 0.5f}, {1.4f, 0.5f}, 8));
    EXPECT_FLOAT_EQ(s->value, 10);
    EXPECT_FLOAT_EQ(probe->volume, 10);
    // The end at -0.5 lies past the left edge, which must give the minimum and no negative value.
    Ui::Drag(vol, {0.9f, 0.5f}, {-0.5f, 0.5f}, 8);
    EXPECT_FLOAT_EQ(s->value, 0);
    // Whole numbers: a drag to the middle lands on a whole value, and the handle follows it.
    Ui::Drag(vol, {0.1f, 0.5f}, {0.52f, 0.5f}, 4);
    // A value equal to its own rounding is whole. The drag ends at 0.52 of the width, about 5.2 on
    // a range of 0 to 10, and the tolerance of 1 below accepts 4, 5 or 6.
    EXPECT_FLOAT_EQ(s->value, std::round(s->value));
    EXPECT_NEAR(s->value, 5, 1);
    Engine::Tick(1.0 / 60);
    auto* handle = Find("Canvas/Controls/Volume/Handle Slide Area/Handle")->GetComponent<RectTransform>();
    // The handle's anchor is the value as a fraction of the range: a value of 5 out of 10 puts it
    // at 0.5.
    EXPECT_FLOAT_EQ(handle->anchorMin.x, s->value / 10);
}

TEST_F(Widgets, FlickedScrollViewGlidesSettlesAndReportsItsPosition) {
    auto* scroll = Find("Canvas/Levels")->GetComponent<ScrollRect>();
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0, 1e-4);
    // A quick swipe to the left on the tiles.
    ASSERT_TRUE(Ui::Drag(Find("Canvas/Levels/Viewport"), {0.8f, 0.5f}, {0.4f, 0.5f}, 5));
    float atRelease = scroll->horizontalNormalizedPosition();
    // Dragging left moves the content left and raises the position from 0, so the velocity is
    // negative while the position grows.
    EXPECT_GT(atRelease, 0.05f);
    EXPECT_LT(scroll->velocity().x, -100.f);   // still moving: content goes left
    EXPECT_EQ(Count("tile"), 0);                 // a drag is not a tap
    // The position is sampled at release, after a quarter of a second and after four more. Since
    // no pointer is down any more, the growth between the samples can come only from the glide.
    Engine::RunSeconds(0.25);
    float gliding = scroll->horizontalNormalizedPosition();
    EXPECT_GT(gliding, atRelease);
    Engine::RunSeconds(4);
    EXPECT_EQ(scroll->velocity(), glm::vec2(0.f));
    float settled = scroll->horizontalNormalizedPosition();
    EXPECT_GT(settled, gliding);
    // Gliding may not leave the content resting beyond its end; the small margin allows for
    // rounding.
    EXPECT_LE(settled, 1.f + 1e-3f);
    // Another half second without a change shows that the view is truly at rest and not just very
    // slow.
    Engine::RunSeconds(0.5);
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), settled);
    EXPECT_GT(Count("scrolled"), 0);   // the value-changed listeners heard it

    // Pulled past its start, it springs back to 0.
    Ui::Drag(Find("Canvas/Levels/Viewport"), {0.1f, 0.5f}, {1.9f, 0.5f}, 20);
    // A negative position means the content follows the pointer beyond its start instead of being
    // clamped at 0; the spring back needs time to run.
    EXPECT_LT(scroll->horizontalNormalizedPosition(), 0.f);
    Engine::RunSeconds(3);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.f, 1e-3f);
    // Setting the position jumps there (values outside 0..1 are kept, as screens use them).
    scroll->SetHorizontalNormalizedPosition(0.5f);
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.5f, 1e-3f);
}

TEST_F(Widgets, DragBelowTheThresholdIsATapAboveItADrag) {
    struct Case {
        int threshold;
        float pixels;
        bool tap;
    };
    // The rows stay clear of the exact threshold. A move of 60 pixels is a tap at a threshold of
    // 100 although it is twice the 30 that already drags at 10, which proves that the setting is
    // read and not a fixed distance.
    const Case cases[] = {{10, 4, true}, {10, 9, true}, {10, 30, false}, {100, 60, true}, {100, 140, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", moved " << c.pixels);
        SetUp();
        // Set after SetUp, so that it applies to the event system that is current for this row.
        EventSystem::current()->pixelDragThreshold = c.threshold;
        auto* content = Find("Canvas/Levels/Viewport/Content")->GetComponent<RectTransform>();
        float x0 = content->anchoredPosition.x;
        Object* tile = Find("Canvas/Levels/Viewport/Content/Tile2");
        glm::vec2 a = Ui::ScreenPointOf(tile);
        // The move goes left, the direction in which content at its start can scroll, so a real
        // drag has to lower the content's x.
        Ui::DragScreen(a, a - glm::vec2(c.pixels, 0), 10);
        EXPECT_EQ(Count("tile"), c.tap ? 1 : 0);
        // Below the threshold the content may not creep at all, so its x is compared with the
        // value from before the press.
        if (c.tap) EXPECT_FLOAT_EQ(content->anchoredPosition.x, x0);
        else EXPECT_LT(content->anchoredPosition.x, x0);
    }
}

TEST_F(Widgets, PointerFromTheInputLayerClicks) {
    glm::vec2 p = Ui::ScreenPointOf(Find("Canvas/Controls/PlayButton"));
    // BeginFrame opens the frame, the event is injected into it, and Tick lets the UI act on it.
    // Press and release get a frame each, with an empty one between them.
    Input::BeginFrame(1.f / 60);
    Input::InjectPointer(0, p, TouchPhase::Began);
    Engine::Tick(1.0 / 60);
    Input::BeginFrame(1.f / 60);
    Engine::Tick(1.0 / 60);   // held: no second press
    Input::BeginFrame(1.f / 60);
    Input::InjectPointer(0, p, TouchPhase::Ended);
    Engine::Tick(1.0 / 60);
    // One more frame after the release would show a click that fires twice.
    Input::BeginFrame(1.f / 60);
    Engine::Tick(1.0 / 60);
    EXPECT_EQ(Count("play"), 1);
}

TEST_F(Widgets, WithMultiTouchOffASecondFingerIsIgnored) {
    for (bool multi : {true, false}) {
        SCOPED_TRACE(multi ? "multi-touch on" : "multi-touch off");
        SetUp();
        EventSystem::multiTouchEnabled = multi;
        glm::vec2 play = Ui::ScreenPointOf(Find("Canvas/Controls/PlayButton"));
        glm::vec2 tile = Ui::ScreenPointOf(Find("Canvas/Levels/Viewport/Content/Tile1"));
        Input::BeginFrame(1.f / 60);
        // Both fingers go down within the same frame, pointer 1 first. With multi-touch off that
        // first finger still works its button, and the second must produce no tap on the tile.
        Input::InjectPointer(1, play, TouchPhase::Began);
        Input::InjectPointer(2, tile, TouchPhase::Began);
        Engine::Tick(1.0 / 60);
        Input::BeginFrame(1.f / 60);
        Input::InjectPointer(1, play, TouchPhase::Ended);
        Input::InjectPointer(2, tile, TouchPhase::Ended);
        Engine::Tick(1.0 / 60);
        Input::BeginFrame(1.f / 60);
        Engine::Tick(1.0 / 60);
        EXPECT_EQ(Count("play"), 1);
        EXPECT_EQ(Count("tile"), multi ? 1 : 0);
    }
}

TEST_F(Widgets, DropdownOpensAboveEverythingAndChoosing) {
    Object* dd = Find("Canvas/Controls/Language");
    auto* d = dd->GetComponent<Dropdown>();
    EXPECT_EQ(Ui::TextOf(dd), "English");
    ASSERT_TRUE(Ui::Tap(dd));
    ASSERT_TRUE(d->isShown());
    auto items = d->items();
    // Two options, so index 1 is the last valid one and differs from the English entry shown at
    // the start.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Ui::TextOf(items[1]), "\u0627\u0644\u0639\u0631\u0628\u064a\u0629");
    // The list covers what lies below it.
    EXPECT_TRUE(Ui::Tap(items[1]));
    EXPECT_EQ(d->value, 1);
    EXPECT_EQ(probe->language, 1);
    EXPECT_FALSE(d->isShown());
    // The list counts as hidden straight after the choice, but its object is looked for only once
    // a frame has passed.
    Engine::Tick(1.0 / 60);
    EXPECT_EQ(Find("Canvas/Controls/Language/Dropdown List"), nullptr);
    // Tapping outside an open list closes it without choosing.
    Ui::Tap(dd);
    ASSERT_TRUE(d->isShown());
    Ui::Tap(Find("Canvas/Header"));
    EXPECT_FALSE(d->isShown());
    // The value still holds the 1 chosen earlier, so closing from outside neither resets nor
    // changes it.
    EXPECT_EQ(d->value, 1);
    // None of the taps made while the list was open may fall through to the play button.
    EXPECT_EQ(Count("play"), 0);
}

TEST_F(Widgets, InputFieldTakesTypedTextWithinItsRules) {
    Object* f = Find("Canvas/Controls/NameField");
    auto* field = f->GetComponent<InputField>();
    Ui::OnTextInput("ignored");   // nothing focused yet
    EXPECT_EQ(field->text, "");
    ASSERT_TRUE(Ui::Tap(f));
    EXPECT_TRUE(Ui::WantsTextInput());
    // The space after the hex escape also ends it; a hex digit in that place would be read as part
    // of the escape.
    Ui::OnTextInput("Ada\x07 Lovelace");   // control characters never get in
    EXPECT_EQ(field->text, "Ada Lovelace");
    // The field's own text changes at once, whereas the label and the placeholder are checked
    // after a frame.
    Engine::Tick(1.0 / 60);
    EXPECT_EQ(Ui::TextOf(Find("Canvas/Controls/NameField/Text")), "Ada Lovelace");
    EXPECT_FALSE(Find("Canvas/Controls/NameField/Placeholder")->GetComponent<UiText>()->enabled());
    // The field already holds 12 code points, so 12 of the 40 letters fit. Input that is too long
    // is cut at the limit and not refused as a whole.
    Ui::OnTextInput(std::string(40, 'x'));   // the limit is 24 code points
    EXPECT_EQ(Utf8Length(field->text), 24u);
    Input::BeginFrame(1.f / 60);
    // Return ends the editing: the field loses its focus and the listener receives the final text.
    Input::InjectKey(KeyCode::Return, true);
    Engine::Tick(1.0 / 60);
    Input::InjectKey(KeyCode::Return, false);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(probe->named, field->text);
}

TEST_F(Widgets, SegmentedControlChoosesOneSegment) {
    auto* seg = Find("Canvas/Controls/Mode")->GetComponent<SegmentedControl>();
    EXPECT_EQ(seg->selectedSegmentIndex, 0);
    Ui::Tap(Find("Canvas/Controls/Mode/Rain"));
    EXPECT_EQ(seg->selectedSegmentIndex, 2);
    EXPECT_EQ(probe->mode, 2);
    // Both colours are checked, because painting Rain as chosen would not show that an unchosen
    // segment keeps the ordinary colour.
    EXPECT_EQ(Find("Canvas/Controls/Mode/Rain")->GetComponent<Image>()->color, seg->selectedSegmentColor);
    EXPECT_EQ(Find("Canvas/Controls/Mode/Day")->GetComponent<Image>()->color, seg->segmentColor);
}

TEST_F(Widgets, KeyboardNavigationMovesPressesAndBacks) {
    auto* es = EventSystem::current();
    // The play button's focus ring shows only while it holds the focus.
    Object* play = Find("Canvas/Controls/PlayButton");
    Object* ring = CreateObject("Focus", play);
    auto* ringImage = ring->AddComponent<Image>();
    // The ring follows the selection only when a frame runs, which is why a Tick precedes each
    // check of it.
    play->GetComponent<Button>()->focusGraphic = ringImage;
    Engine::Tick(1.0 / 60);
    EXPECT_FALSE(ringImage->enabled());
    EXPECT_EQ(es->currentSelectedGameObject(), nullptr);
    Ui::Navigate(MoveDirection::Down);   // the first press selects the upper-left control
    EXPECT_EQ(es->currentSelectedGameObject(), play);
    Engine::Tick(1.0 / 60);
    EXPECT_TRUE(ringImage->enabled());
    Ui::Navigate(MoveDirection::Down);
    Object* below = es->currentSelectedGameObject();
    ASSERT_NE(below, nullptr);
    // Which of the toggles is reached is left open; it just has to be one inside the difficulty
    // group.
    EXPECT_TRUE(below->transform().IsChildOf(&Find("Canvas/Controls/Difficulty")->transform()));
    Engine::Tick(1.0 / 60);
    EXPECT_FALSE(ringImage->enabled());
    Ui::Navigate(MoveDirection::Up);
    EXPECT_EQ(es->currentSelectedGameObject(), play);
    // Submit acts on the selected control, here the play button again, and counts as one press.
    Ui::Submit();
    EXPECT_EQ(Count("play"), 1);
    int backs = 0;
    // The event is static and the handler refers to a local counter, so it has to be removed
    // before the test returns.
    int token = EventSystem::backPressed.Add([&] { ++backs; });
    // The real keys, through the action map.
    Input::BeginFrame(1.f / 60);
    // Return goes down in the first frame, is released in the second while Escape goes down, and
    // Escape is released in the third. Each key must act once, which brings play from 1 to 2 and
    // backs to 1.
    Input::InjectKey(KeyCode::Return, true);
    Engine::Tick(1.0 / 60);
    Input::BeginFrame(1.f / 60);
    Input::InjectKey(KeyCode::Return, false);
    Input::InjectKey(KeyCode::Escape, true);
    Engine::Tick(1.0 / 60);
    Input::BeginFrame(1.f / 60);
    Input::InjectKey(KeyCode::Escape, false);
    Engine::Tick(1.0 / 60);
    EventSystem::backPressed.Remove(token);
    EXPECT_EQ(Count("play"), 2);
    EXPECT_EQ(backs, 1);
}

TEST_F(Widgets, DisabledButtonShowsDisabledAndIgnoresTaps) {
    auto* b = Find("Canvas/Controls/PlayButton")->GetComponent<Button>();
    b->interactable = false;
    // Waiting twice the length of the fade lets the tint reach its final colour, so it can be
    // compared exactly.
    Engine::RunSeconds(0.2);   // the colour fades over 0.1 s of real time
    EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Disabled);
    EXPECT_EQ(b->targetGraphic->tint(), b->colors.disabledColor);
    Ui::Tap(b->gameObject());
    EXPECT_EQ(Count("play"), 0);
}

TEST_F(Widgets, EveryButtonOrToggleThatActsTellsThePressListenerOnce) {
    struct Heard : PressListener {
        std::vector<std::string> names;
        void Pressed(Selectable& s) override { names.push_back(s.gameObject()->name); }
    } heard;
    // Declared after the listener, so it is destroyed before the listener it refers to.
    Bound<PressListener> bound(Button::anyPressed, heard);
    Ui::Tap(Find("Canvas/Controls/PlayButton"));
    // A toggle reports through the same slot as a button, although the slot is named on Button.
    Ui::Tap(Find("Canvas/Controls/Difficulty/Hard"));
    Find("Canvas/Controls/PlayButton")->GetComponent<Button>()->interactable = false;
    Ui::Tap(Find("Canvas/Controls/PlayButton"));   // a disabled button does not act, so is not heard
    // Comparing the whole list checks the order, the absence of repeats and the silence of the
    // disabled button in one step.
    EXPECT_EQ(heard.names, (std::vector<std::string>{"PlayButton", "Hard"}));
    EXPECT_EQ(Count("play"), 1);
}

TEST_F(Widgets, HigherCanvasesTakeThePointerAndNestedCanvasesCanRiseAboveThem) {
    // An overlay canvas over the whole screen at sorting order 11.
    Object* overlay = CreateObject("Overlay");
    auto* oc = overlay->AddComponent<Canvas>();
    oc->sortingOrder = 11;
    Object* panel = CreateObject("Panel", overlay);
    auto* prt = panel->AddComponent<RectTransform>();
    // Anchors at opposite corners with no extra size stretch the panel over its whole parent.
    prt->anchorMin = {0, 0};
    prt->anchorMax = {1, 1};
    prt->sizeDelta = {0, 0};
    // Half transparent, so the button stays visible beneath it, yet the panel still takes the
    // pointer.
    panel->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
    Object* play = Find("Canvas/Controls/PlayButton");
    EXPECT_FALSE(Ui::Tap(play));
    EXPECT_NE(Ui::lastError().find("Overlay/Panel"), std::string::npos) << Ui::lastError();
    EXPECT_EQ(Count("play"), 0);
    // The button raised above it on a canvas of its own.
    auto* raised = play->AddComponent<Canvas>();
    // With overrideSorting on, the button's own order of 12 counts against the overlay's 11,
    // although its parent canvas lies lower.
    raised->overrideSorting = true;
    raised->sortingOrder = 12;
    EXPECT_TRUE(Ui::Tap(play));
    EXPECT_EQ(Count("play"), 1);
    // And drawn after the overlay.
    UiDrawList l;
    // The list gives each object's places in the drawing order; a larger index is drawn later and
    // so lies on top.
    UiSystem::BuildDrawList(l, 1280, 720);
    auto panelDraw = l.Of(panel), playDraw = l.Of(play);
    ASSERT_EQ(panelDraw.size(), 1u);
    ASSERT_EQ(playDraw.size(), 1u);
    EXPECT_GT(playDraw[0], panelDraw[0]);
    // Lowered below the fixture's canvas, the overlay no longer covers anything.
    raised->SetEnabled(false);
    oc->sortingOrder = -1;
    EXPECT_TRUE(Ui::Tap(play));
    EXPECT_EQ(Count("play"), 2);
}

TEST_F(Widgets, TheArrowsStayOnTheScreenDrawnOnTop) {
    // A small screen over the fixture at sorting order 11, with one button in its middle.
    Object* overlay = CreateObject("Overlay");
    overlay->AddComponent<Canvas>()->sortingOrder = 11;
    Object* close = CreateObject("Close", overlay);
    auto* crt = close->AddComponent<RectTransform>();
    // Both anchors share the centre point, so the size given next is the button's real size, 80 by
    // 40.
    crt->anchorMin = crt->anchorMax = {0.5f, 0.5f};
    crt->sizeDelta = {80, 40};
    close->AddComponent<Image>();
    auto* closeButton = close->AddComponent<Button>();
    // No frame runs in this test before the search, so the new button's layout has to be brought
    // up to date by hand.
    Canvas::ForceUpdateCanvases();
    // Every fixture control lies in some direction from it, on the canvas drawn below: none is reached.
    for (auto* next : {closeButton->FindSelectableOnLeft(), closeButton->FindSelectableOnRight(),
                       closeButton->FindSelectableOnUp(), closeButton->FindSelectableOnDown()})
        EXPECT_EQ(next, nullptr) << next->gameObject()->name;
    // Lowered under the fixture, the same button's arrows lead up onto the fixture's controls.
    overlay->GetComponent<Canvas>()->sortingOrder = -1;
    int reached = 0;
    // Adds 1 for each direction that finds a control. How many do depends on the fixture's layout,
    // so at least one is enough.
    for (auto* next : {closeButton->FindSelectableOnLeft(), closeButton->FindSelectableOnRight(),
                       closeButton->FindSelectableOnUp(), closeButton->FindSelectableOnDown()})
        reached += next != nullptr;
    EXPECT_GT(reached, 0);
}

TEST_F(Widgets, DriverVerbsActOnElementsByPath) {
    // The verbs have to be registered before the handler lookup below can find them.
    Ui::RegisterScriptVerbs();
    auto run = [](const std::string& verb, std::vector<std::string> args) {
        const VerbHandler* h = ScriptVerbs::Find(verb);
        // An unknown verb becomes a failed result, so a missing registration shows up as a failed
        // check and not as a null call.
        return h ? (*h)(args) : VerbResult::Fail("no verb " + verb);
    };
    EXPECT_TRUE(run("tap", {"Canvas/Controls/PlayButton"}).ok);
    EXPECT_EQ(Count("play"), 1);
    VerbResult covered = run("tap", {"Canvas/CoveredButton"});
    EXPECT_FALSE(covered.ok);
    EXPECT_NE(covered.message.find("Cover"), std::string::npos) << covered.message;
    // No tap comes before this, so the verb itself must bring the field to accept text.
    EXPECT_TRUE(run("type", {"Canvas/Controls/NameField", "Bob"}).ok);
    std::string seen;
    // The hook is tested before it is called, since an unset one could not be called at all.
    ASSERT_TRUE(ScriptVerbs::readText && ScriptVerbs::readText("Canvas/Controls/NameField/Text", seen));
    EXPECT_EQ(seen, "Bob");
    // A path followed by the start and end points as text, in fractions of the element; the end at
    // 1.3 runs past the edge and gives the maximum.
    EXPECT_TRUE(run("drag", {"Canvas/Controls/Volume", "0.2", "0.5", "1.3", "0.5"}).ok);
    EXPECT_FLOAT_EQ(Find("Canvas/Controls/Volume")->GetComponent<Slider>()->value, 10);
    // Too few arguments, and one that is no number, must come back as a failed result.
    EXPECT_FALSE(run("drag", {"Canvas/Controls/Volume", "left"}).ok);
    EXPECT_FALSE(run("tap", {"Canvas/Nothing"}).ok);
}

}  // namespace kmtest
