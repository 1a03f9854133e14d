// The control layout for either hand, rain and the steering inputs.
#include "support/hud_fixture.hpp"

#include "hud/night_drive_notification.hpp"
#include "engine/core/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"

using namespace hudtest;

namespace {
// Loads the HUD under a chosen hand, control, screen size and language, and checks where things
// end up. The settings are written first, then `UpdateDrive` reads them and places the controls,
// and the tests read anchors, positions and active flags. The later tests measure world corners
// instead, after forcing a canvas update, to prove that boxes fill the screen or do not overlap.
// Screen size and language outlive a single HUD, so the tests that change them put them back at
// the end. `Rect` takes a path below the on-screen controls, and the object must exist because the
// result is used unchecked.
km::RectTransform* Rect(const char* path) { return Obj(std::string("HUD Canvas/SafeArea/OnScreenUI/") + path)->GetComponent<km::RectTransform>(); }
}  // namespace

TEST_F(HudTest, TheDriveSettingChoosesTheHand) {
    LoadHud();
    struct Case {
        int drive;   // 0: not stored
        glm::vec2 wheelAnchor, wheelPos;
        DriveSide side;
    };
    // The two hands mirror the wheel: 137 units in from the bottom right corner for 1, and from
    // the bottom left one for the rest. An unlisted value such as 3 and a missing setting both
    // count as left.
    for (auto [drive, anchor, pos, side] : {Case{1, {1, 0}, {-137, 137}, DriveSide::Right},
                                            Case{2, {0, 0}, {137, 137}, DriveSide::Left},
                                            Case{3, {0, 0}, {137, 137}, DriveSide::Left},
                                            Case{0, {0, 0}, {137, 137}, DriveSide::Left}}) {
        // Zero removes the key instead of storing a number, so the last case tests the default and
        // not a stored 0.
        if (drive) km::Prefs::SetInt("drive", drive);
        else km::Prefs::DeleteKey("drive");
        // The same HUD is laid out again for each case, so the second one also proves that the
        // wheel comes back from the right side.
        ui->UpdateDrive();
        auto* wheel = Rect("SteeringWheel");
        EXPECT_EQ(wheel->anchorMin, anchor) << drive;
        EXPECT_EQ(wheel->anchoredPosition, pos) << drive;
        EXPECT_EQ(hud::Level().driveSide(), side) << drive;
    }
}

TEST_F(HudTest, RainMovesTheHeadlightsAndHidesTheIndicators) {
    hud::Standalone().isRainOn = true;
    LoadHud();
    km::Prefs::SetInt("drive", 1);
    ui->UpdateDrive();
    // The two hands are not exact mirrors here: -66 from one side but 70 from the other, at the
    // same height.
    EXPECT_EQ(Rect("Headlights")->anchoredPosition, glm::vec2(-66, -250));
    EXPECT_FALSE(Obj("HUD Canvas/SafeArea/OnScreenUI/Blinkers/LeftBlinker")->activeSelf());
    EXPECT_FALSE(Obj("HUD Canvas/SafeArea/OnScreenUI/CamButton2")->activeSelf());
    km::Prefs::SetInt("drive", 2);
    ui->UpdateDrive();
    EXPECT_EQ(Rect("Headlights")->anchoredPosition, glm::vec2(70, -250));
}

TEST_F(HudTest, TheTurningControlOverridesTilt) {
    LoadHud();
    km::Prefs::SetInt("drive", 1);
    VGC::CurrentControl = 2;
    VGC::CurrentTurnControl = VGC::ControlTurnUsing::Arrow;
    // One call does two things in order: it places the pedals for the stored control 2, then the
    // arrows replace that control with 1. The pedals therefore still stand in the tilt position
    // after this call.
    ui->UpdateDrive();
    EXPECT_EQ(Rect("Brakes")->anchoredPosition, glm::vec2(-58.8f, 91.5f)) << "the tilt places the pedals";
    EXPECT_EQ(VGC::CurrentControl.get(), 1) << "then the arrows win and are stored";
    EXPECT_EQ(hud::Standalone().input, SteerInput::Buttons);
    // Set again so that this half does not depend on the check above, which does not stop the test
    // when it fails. This call lays out the arrows from the start.
    VGC::CurrentControl = 1;
    ui->UpdateDrive();
    EXPECT_TRUE(Obj("HUD Canvas/SafeArea/OnScreenUI/TouchButtonsRight")->activeSelf());
    EXPECT_FALSE(Obj("HUD Canvas/SafeArea/OnScreenUI/TouchButtonsLeft")->activeSelf());
}

TEST_F(HudTest, TheCameraAnnouncementWaitsWhileTheIntroIsOnItsLastPages) {
    LoadHud();
    auto* hud = km::FindObjectOfType<HUDManager>();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->hudCanvas);
    // The two spaces after "HUD" belong to the object's name, and the path must keep them.
    km::Object* pages = Obj("HUD  Prefab In Game/Pages");
    ASSERT_NE(pages, nullptr);
    for (const char* last : {"Page 3", "Page 4"}) {
        SCOPED_TRACE(last);
        km::Object* page = km::CreateObject(last, pages);
        // The canvas is hidden first, so that only the event can bring it back.
        hud->hudCanvas->SetActive(false);
        HUDManager::hudElementsShowEvent.Raise();
        EXPECT_FALSE(hud->hudCanvas->activeSelf());   // still reading the intro
        // The page is hidden but still exists, which shows that an active page is what holds the
        // canvas back.
        page->SetActive(false);
        HUDManager::hudElementsShowEvent.Raise();
        EXPECT_TRUE(hud->hudCanvas->activeSelf());
        // Removed at once, so the next round has only its own page under `pages`.
        km::DestroyImmediate(page);
    }
}

// On a 2:1 screen the safe area is inset for notches, yet a pop-up's backdrop still dims the
// whole screen and its window stays in the middle.
TEST_F(HudTest, PopUpBackdropsCoverAWideScreen) {
    const int w0 = km::Screen::width(), h0 = km::Screen::height();
    km::Screen::Set(2160, 1080);
    LoadHud();
    for (const char* popup : {"HowToPlay"}) {
        SCOPED_TRACE(popup);
        km::Object* dim = Obj(std::string("HUD Canvas/SafeArea/") + popup);
        ASSERT_NE(dim, nullptr);
        dim->SetActive(true);
        // The backdrop has just been switched on, so the layout is brought up to date before its
        // corners are read.
        km::Canvas::ForceUpdateCanvases();
        glm::vec3 c[4], win[4];
        dim->GetComponent<km::RectTransform>()->GetWorldCorners(c);
        // Corners 0 and 2 are opposite ones, bottom left and top right. Half a pixel is allowed
        // for rounding.
        EXPECT_LE(c[0].x, 0.5f);
        EXPECT_LE(c[0].y, 0.5f);
        EXPECT_GE(c[2].x, 2159.5f);
        EXPECT_GE(c[2].y, 1079.5f);
        Obj(std::string("HUD Canvas/SafeArea/") + popup + "/Window")->GetComponent<km::RectTransform>()->GetWorldCorners(win);
        // The middle of two opposite corners is the window's centre, which must be half of 2160 by
        // 1080.
        EXPECT_NEAR((win[0].x + win[2].x) / 2, 1080.f, 0.5f);
        EXPECT_NEAR((win[0].y + win[2].y) / 2, 540.f, 0.5f);
        dim->SetActive(false);
    }
    km::Screen::Set(w0, h0);
}

// The first night hint stands beside the driver's controls without covering the engine button, on
// either hand, in either reading direction and on a 16:9 or a notched 2:1 screen.
TEST_F(HudTest, TheHeadlightHintClearsTheEngineButton) {
    const int w0 = km::Screen::width(), h0 = km::Screen::height();
    struct Case {
        int w, h, drive;
        const char* language;
    };
    for (auto [w, h, drive, language] : {Case{1280, 720, 2, "English"}, Case{1280, 720, 1, "English"},
                                         Case{2160, 1080, 2, "English"}, Case{2160, 1080, 1, "English"},
                                         Case{1280, 720, 2, "Arabic"}, Case{2160, 1080, 2, "Arabic"},
                                         Case{2160, 1080, 1, "Arabic"}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " drive " + std::to_string(drive) + " " + language);
        km::Screen::Set(w, h);
        ASSERT_TRUE(km::Localization::SetLanguage(language));
        km::Prefs::SetInt("drive", drive);
        VGC::GameMode = std::string("Night");
        hud::Standalone().thisLevelNumber = 1;
        // This static gets the same hand as the stored setting, so the hint and the controls agree
        // on the side. The box looked up below ends in L for 2 and in R for 1.
        NightDriveNotification::controlSide = drive;
        LoadHud();
        ui->UpdateDrive();
        Obj("HUD Canvas/SafeArea/NightHints")->SetActive(true);
        Run(0.05);
        auto* hints = km::FindObjectOfType<NightDriveNotification>();
        ASSERT_NE(hints, nullptr);
        hints->DrawNotification();
        km::Object* box = Obj(std::string("HUD Canvas/SafeArea/NightHints/Notification") + (drive == 2 ? "L" : "R"));
        // The test stops here if the box for this hand is not up, since the place of a hidden box
        // would prove nothing.
        ASSERT_TRUE(box->activeInHierarchy());
        km::Canvas::ForceUpdateCanvases();
        auto bounds = [](km::Object* o) {
            glm::vec3 c[4];
            o->GetComponent<km::RectTransform>()->GetWorldCorners(c);
            // Starts from one corner and widens over all four, so the result does not depend on
            // the order of the corners.
            glm::vec2 lo(c[0]), hi(c[0]);
            for (auto& p : c) lo = glm::min(lo, glm::vec2(p)), hi = glm::max(hi, glm::vec2(p));
            return std::pair{lo, hi};
        };
        auto [blo, bhi] = bounds(box);
        auto [elo, ehi] = bounds(Obj("HUD Canvas/SafeArea/OnScreenUI/StartButtons/EngineStart"));
        // A gap on one axis is enough, and touching edges count as apart: a hint ending at x 300
        // clears a button starting at 300, even at the same height.
        const bool apart = bhi.x <= elo.x || ehi.x <= blo.x || bhi.y <= elo.y || ehi.y <= blo.y;
        EXPECT_TRUE(apart) << "hint " << blo.x << ".." << bhi.x << " engine " << elo.x << ".." << ehi.x;
    }
    km::Screen::Set(w0, h0);
    km::Localization::SetLanguage("English");
}

// The notices that may stay up while the car drives (the start notice, and a reward notice
// over it) share the low slot over the speed: on either screen size, hand, steering input and
// reading direction they leave the top of the view, where the guide and compass arrows turn,
// clear, and cover no control, no instrument and each other.
TEST_F(HudTest, TheStartNoticeLeavesTheArrowsAndTheControlsClear) {
    const int w0 = km::Screen::width(), h0 = km::Screen::height();
    struct Case {
        int w, h, drive, control;   // "drive" 1: right-hand; "CurrentControl" 0 wheel, 1 arrows
        const char* language;
    };
    auto bounds = [](km::Object* o) {
        glm::vec3 c[4];
        o->GetComponent<km::RectTransform>()->GetWorldCorners(c);
        glm::vec2 lo(c[0]), hi(c[0]);
        for (auto& p : c) lo = glm::min(lo, glm::vec2(p)), hi = glm::max(hi, glm::vec2(p));
        return std::pair{lo, hi};
    };
    auto apart = [&](km::Object* a, km::Object* b) {
        auto [lo, hi] = bounds(a);
        auto [olo, ohi] = bounds(b);
        return hi.x <= olo.x || ohi.x <= lo.x || hi.y <= olo.y || ohi.y <= lo.y;
    };
    for (auto [w, h, drive, control, language] :
         {Case{1280, 720, 2, 0, "English"}, Case{1280, 720, 1, 1, "English"}, Case{2160, 1080, 2, 1, "English"},
          Case{2160, 1080, 1, 0, "Arabic"}, Case{1280, 720, 2, 1, "Arabic"}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " drive " + std::to_string(drive) + " control " +
                     std::to_string(control) + " " + language);
        km::Screen::Set(w, h);
        ASSERT_TRUE(km::Localization::SetLanguage(language));
        km::Prefs::SetInt("drive", drive);
        km::Prefs::SetInt("CurrentControl", control);
        LoadHud();
        ui->UpdateDrive();
        // Canvas and controls are switched on by hand, because hidden controls are skipped in the
        // overlap check below and would pass unseen.
        Obj("HUD Canvas")->SetActive(true);
        ui->onScreenUIPanel->SetActive(true);
        ui->ShowNotificationFull("Drive ahead and park in the marked spot.");
        // Both notices must be up together to be compared. No time runs between here and the
        // measuring, as a reward notice goes after 3 s.
        ui->ShowRewardPenaltyNotification(100, "Engine Started!");
        km::Canvas::ForceUpdateCanvases();
        km::Object* card = Obj("HUD Canvas/SafeArea/NotificationFull/Window");
        km::Object* reward = Obj("HUD Canvas/SafeArea/RewardPenalty");
        ASSERT_TRUE(card->activeInHierarchy());
        ASSERT_TRUE(reward->activeInHierarchy());
        // The top edge may reach half the screen's height at most: 360 on a 720 screen, 540 on a
        // 1080 one.
        for (km::Object* o : {card, reward}) EXPECT_LE(bounds(o).second.y, h * 0.5f) << o->path() << " reaches up over the arrows";
        EXPECT_TRUE(apart(card, reward)) << "the reward notice stands above the start notice";
        std::vector<km::Object*> others;
        for (auto* t : Obj("HUD Canvas/SafeArea/OnScreenUI")->transform().children()) {
            others.push_back(t->gameObject());
            for (auto* g : t->children()) others.push_back(g->gameObject());   // the arrow sets' buttons
        }
        for (const char* o : {"Stars/Star0", "Stars/Star1", "Stars/Star2", "CoinsPanel", "Lives3", "SpeedPanel", "Dashboard", "Distance"})
            others.push_back(Obj(std::string("HUD Canvas/SafeArea/") + o));
        for (km::Object* o : others) {
            // Objects that draw nothing are skipped as well: a plain container may span a wide
            // area, and a notice over it covers nothing visible.
            if (!o->activeInHierarchy() || !o->GetComponent<km::Graphic>()) continue;
            EXPECT_TRUE(apart(card, o)) << "the start notice covers " << o->path();
            EXPECT_TRUE(apart(reward, o)) << "the reward notice covers " << o->path();
        }
        // Confirming must close the start notice at once, with no time passing.
        ui->OKOnFullNotification();
        EXPECT_FALSE(card->activeInHierarchy());
    }
    km::Screen::Set(w0, h0);
    km::Localization::SetLanguage("English");
}
