// The start notice's state: its clock counts only the time it is in view and asks for OK's focus
// each time it comes back; a dialog's hold takes it out of sight without closing it.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "hud/start_notice.hpp"

using startnotice::StartNotice;

TEST(StartNotice, ItsClockCountsOnlyTheTimeInView) {
    struct Frame {
        bool inView;
        float dt;
        bool focusOk, over;
    };
    // 6 s of view in all, broken by a dialog: OK is focused again when the notice comes back.
    const Frame frames[] = {
        {true, 2.f, true, false},  {true, 2.f, false, false}, {false, 30.f, false, false},
        {false, 1.f, false, false}, {true, 1.5f, true, false}, {true, 0.5f, false, true},
    };
    km::Object panel;
    StartNotice notice(6.f);
    notice.Show(&panel, "Drive ahead.");
    int i = 0;
    for (const auto& f : frames) {
        const auto step = notice.Seen(f.inView, f.dt);
        EXPECT_EQ(step.focusOk, f.focusOk) << "frame " << i;
        EXPECT_EQ(step.over, f.over) << "frame " << i;
        ++i;
    }
    // Shown again, it has its whole time again.
    notice.Show(&panel, "Park in the marked spot.");
    EXPECT_FALSE(notice.Seen(true, 5.f).over);
    EXPECT_TRUE(notice.Seen(true, 1.f).over);
}

TEST(StartNotice, AHoldTakesItOutOfSightWithoutClosingIt) {
    km::Object panel;
    StartNotice notice(6.f);
    notice.Show(&panel, "Drive ahead.");
    notice.Hold(&panel, true);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_TRUE(notice.Open(&panel));
    EXPECT_TRUE(notice.Says(&panel, "Drive ahead."));
    EXPECT_FALSE(notice.Says(&panel, "Park in the marked spot."));

    // A notice put up while held waits out of sight for the release.
    notice.Show(&panel, "Park in the marked spot.");
    EXPECT_FALSE(panel.activeSelf());
    notice.Hold(&panel, false);
    EXPECT_TRUE(panel.activeSelf());

    // Closed while held, it stays closed when the dialog lets go; a closed one is not reopened.
    notice.Hold(&panel, true);
    notice.Close(&panel);
    EXPECT_FALSE(notice.Open(&panel));
    EXPECT_FALSE(notice.Says(&panel, "Park in the marked spot."));
    notice.Hold(&panel, true);
    notice.Hold(&panel, false);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_FALSE(notice.Open(&panel));
}
