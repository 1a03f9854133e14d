// XP from stars: the split into level and bar fill, the bar's interpolation, and chapter unlocks
// by XP thresholds with their remote values.
#include <gtest/gtest.h>

#include "interim/xp.hpp"
#include "interim_fixture.hpp"

using interimtest::InterimTest;
using VGC = VrelGameConstants;

using XPTest = InterimTest;

TEST_F(XPTest, StarsSplitIntoLevelAndFillAroundEachBoundary) {
    struct Case { int stars; int whole; float fill; int level; };
    for (Case c : {Case{0, 0, 0.f, 1}, Case{1, 0, 0.1f, 1}, Case{9, 0, 0.9f, 1}, Case{10, 1, 0.f, 2},
                   Case{11, 1, 0.1f, 2}, Case{25, 2, 0.5f, 3}, Case{119, 11, 0.9f, 12}, Case{120, 12, 0.f, 13},
                   Case{123, 12, 0.3f, 13}, Case{999, 99, 0.9f, 100}}) {
        VGC::totalStarCount = c.stars;
        XPSplit s = xp::SplitStored();
        EXPECT_EQ(s.wholePart, c.whole) << c.stars;
        EXPECT_NEAR(s.fill, c.fill, 1e-5) << c.stars;
        EXPECT_EQ(VGC::totalXPCount.get(), c.level) << c.stars;
        EXPECT_LT(s.fill, 1.f);
    }
}

TEST_F(XPTest, BarInterpolatesAndClampsToItsDuration) {
    EXPECT_FLOAT_EQ(xp::BarAt(0.9f, 1.2f, 0.f, 3.f), 0.9f);
    EXPECT_FLOAT_EQ(xp::BarAt(0.9f, 1.2f, 1.5f, 3.f), 1.05f);
    EXPECT_FLOAT_EQ(xp::BarAt(0.9f, 1.2f, 9.f, 3.f), 1.2f);
    EXPECT_FLOAT_EQ(xp::BarAt(0.f, 0.5f, -1.f, 3.f), 0.f);
}

// Thresholds at their defaults and as remote values set them; several chapters open at once in
// the fixed order; an equal level opens; an open chapter is not written again.
TEST_F(XPTest, ChaptersUnlockAtTheirXPLevels) {
    VGC::totalXPCount = 30;
    EXPECT_EQ(xp::CheckForChapterUnlock(), (std::vector<std::string>{"ParkingGarage", "CarControl", "RoadSigns"}));
    EXPECT_EQ(VGC::IsRoadSignsUnlocked.get(), 1);
    EXPECT_EQ(VGC::IsWeatherUnlocked.get(), 0);
    EXPECT_TRUE(xp::CheckForChapterUnlock().empty());

    VGC::UnlockWeatherXP = 30;   // a remote value copied into the game state
    EXPECT_EQ(xp::CheckForChapterUnlock(), (std::vector<std::string>{"Weather"}));

    VGC::totalXPCount = 41;
    EXPECT_TRUE(xp::CheckForChapterUnlock().empty());
    VGC::totalXPCount = 42;
    EXPECT_EQ(xp::CheckForChapterUnlock(), (std::vector<std::string>{"Night"}));
}
