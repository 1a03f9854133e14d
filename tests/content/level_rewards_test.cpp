// The level reward documents: reading one whole, the version rule per chapter, the stored
// arrays, and the coins a win pays from them.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "content/level_reward_document.hpp"
#include "content/load_dynamic_data.hpp"
#include "support/content_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/net/http.hpp"
#include "state/prefs_codec.hpp"

using VGC = VrelGameConstants;
using nlohmann::json;

namespace {

// A document of `levels` levels: Star_1 = base + level, Star_2 twice that, Star_3 three times.
std::string Rewards(json version, int levels, int base, json bonus = 1) {
    // Version and bonus are JSON values so that a case can pass a number or text, and a null
    // version leaves the member out. With base 1000, level 1 gets the stars 1001, 2002 and 3003.
    json d;
    if (!version.is_null()) d["Version"] = version;
    for (int n = 1; n <= levels; ++n)
        d[std::to_string(n)] = {{"Star_1", base + n}, {"Star_2", 2 * (base + n)}, {"Star_3", 3 * (base + n)}, {"Level_Bonus", bonus}};
    return d.dump();
}

}  // namespace

TEST(LevelRewardDocument, ReadsWholeDocumentsAndRejectsBrokenOnes) {
    std::string why;
    // The second argument is the chapter's level count, 2 here, so the arrays get two entries and
    // member "3" is left aside. Level n lands at index n - 1. Numbers may come as text: "50" and
    // 120 are both accepted as stars, and "1.25" as a bonus.
    auto d = LevelRewardDocument::Parse(
        R"({"Version": "1.5", "1": {"Star_1": "50", "Star_2": 120, "Level_Bonus": "1.25"}, "2": {"Star_1": 12.5, "Level_Bonus": 2},
            "3": {"Star_1": 1, "Level_Bonus": 1}})", 2, &why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->version, 1.5f) << "numeric text with a dot, whatever the device's language";
    EXPECT_EQ(d->star1, (std::vector<int32_t>{50, 0})) << "a star that is not a whole number reads 0";
    EXPECT_EQ(d->star2, (std::vector<int32_t>{120, 0})) << "a missing star reads 0";
    EXPECT_EQ(d->bonus, (std::vector<float>{1.25f, 2.f}));
    EXPECT_EQ(d->star3.size(), 2u) << "members beyond the chapter's levels are ignored";

    // A version that is missing or unreadable counts as 0 and does not sink the document. Under
    // the version rule such a document then loses to any stored version above 0.
    const std::pair<const char*, float> versions[] = {{R"({"Version": 2, "1": {"Level_Bonus": 1}})", 2.f},
                                                      {R"({"1": {"Level_Bonus": 1}})", 0.f},
                                                      {R"({"Version": "1,5", "1": {"Level_Bonus": 1}})", 0.f},
                                                      {R"({"Version": "abc", "1": {"Level_Bonus": 1}})", 0.f}};
    for (auto [text, v] : versions) EXPECT_EQ(LevelRewardDocument::Parse(text, 1, &why)->version, v) << text;

    // A star may be missing or fractional and then reads 0, but one that is no number at all, such
    // as "five" or true, rejects the whole document. The bonus is required for every level the
    // chapter has. Nothing is kept from a document that fails in one place.
    const char* broken[] = {
        R"({"Version": 3, "1": {"Star_1": 5, "Level_Bonus": 1}})",                          // level 2 missing
        R"({"1": {"Star_1": 5, "Level_Bonus": 1}, "2": {"Star_1": 5}})",                    // no bonus
        R"({"1": {"Star_1": 5, "Level_Bonus": "x"}, "2": {"Level_Bonus": 1}})",            // unreadable bonus
        R"({"1": {"Star_1": "five", "Level_Bonus": 1}, "2": {"Level_Bonus": 1}})",         // unreadable star
        R"({"1": {"Star_1": true, "Level_Bonus": 1}, "2": {"Level_Bonus": 1}})",
        R"({"1": [], "2": {"Level_Bonus": 1}})",
        R"([1, 2])", R"({"1": {"Star_1": 5, "Level_Bo)",
        // Versions no real document has: stored, they would outrank every later one.
        R"({"Version": 1e39, "1": {"Level_Bonus": 1}, "2": {"Level_Bonus": 1}})",
        R"({"Version": "1000000000000000000000000000000000000000", "1": {"Level_Bonus": 1}, "2": {"Level_Bonus": 1}})",
        R"({"Version": 1e300, "1": {"Level_Bonus": 1}, "2": {"Level_Bonus": 1}})",
        R"({"Version": -5e12, "1": {"Level_Bonus": 1}, "2": {"Level_Bonus": 1}})",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(LevelRewardDocument::Parse(text, 2, &why)) << text;
        EXPECT_FALSE(why.empty());
    }
}

// The product is rounded up: 50 x 1.25 is 62.5 and pays 63. The bonus has to be taken as the
// decimal it was written as, because 1.2f is really slightly more than 1.2. Multiplied in double
// precision, 100 x 1.2f comes out just above 120, and rounding that up would pay 121.
TEST(LevelRewardDocument, WinCoinsRoundUpFromTheDecimalBonus) {
    const struct {
        int coins;
        float bonus;
        int paid;
    } cases[] = {{120, 1.5f, 180}, {50, 1.25f, 63}, {100, 1.2f, 120}, {50, 1.2f, 60}, {30, 1.1f, 33},
                 {3, 1.1f, 4},     {100, 1.f, 100}, {0, 1.5f, 0},     {75, 1.3f, 98}, {999, 1.15f, 1149}};
    for (auto k : cases) EXPECT_EQ(LevelRewardDocument::CoinsForWin(k.coins, k.bonus), k.paid) << k.coins << " x " << k.bonus;
}

struct RewardLoader : contenttest::ContentTest {
    LoadDynamicData* Make() {
        // Set before the component exists, because its first tick already starts a load, and that
        // load must find the network off.
        km::Http::SetReachabilityOverride(km::Reachability::NotReachable);
        auto* l = km::CreateObject("Rewards")->AddComponent<LoadDynamicData>();
        km::Engine::Tick(0.02);   // Start: the launch load, offline here
        return l;
    }
    void TearDown() override {
        // The override is global, so it is lifted here before the base teardown; otherwise the
        // next test would inherit this test's network state.
        km::Http::SetReachabilityOverride(std::nullopt);
        contenttest::ContentTest::TearDown();
    }
};

// Online but with no level-data host configured: the built-in documents, quietly.
TEST_F(RewardLoader, WithoutALevelDataHostTheBuiltInCopiesServeQuietly) {
    km::Http::SetReachabilityOverride(km::Reachability::Reachable);
    km::LogCapture log;
    km::CreateObject("Rewards")->AddComponent<LoadDynamicData>();
    // The load may take several frames, so it gets up to ten ticks and the loop stops as soon as
    // the flag is set. In this online case the built-in documents count as a finished load,
    // whereas an offline launch leaves the flag false.
    for (int i = 0; i < 10 && !VGC::isLevelDynamicDataLoaded; ++i) km::Engine::Tick(0.02);
    EXPECT_TRUE(VGC::isLevelDynamicDataLoaded);
    EXPECT_EQ(PrefsCodec::GetIntArray("night_star_1").size(), 31u);
    EXPECT_EQ(log.Count("", km::LogLevel::Warning), 0);
    EXPECT_EQ(log.Count("level-data host"), 1);
}

TEST_F(RewardLoader, FirstOfflineLaunchStoresEveryChapterFromItsBuiltInCopy) {
    Make();
    EXPECT_FALSE(VGC::isLevelDynamicDataLoaded) << "the next call tries again";
    // The chapter's stem is the prefix of its stored keys, as in night_star_1 and night_bonus. The
    // store was empty, so version 1 here is the version of the built-in copies, which the version
    // tests below build on.
    for (auto& c : LoadDynamicData::Chapters()) {
        std::string stem = c.stem;
        EXPECT_EQ(PrefsCodec::GetIntArray(stem + "_star_1").size(), size_t(c.levelCount)) << stem;
        EXPECT_EQ(PrefsCodec::GetIntArray(stem + "_star_3").size(), size_t(c.levelCount)) << stem;
        EXPECT_EQ(PrefsCodec::GetFloatArray(stem + "_bonus").size(), size_t(c.levelCount)) << stem;
        EXPECT_EQ(c.version->get(), 1.f) << stem;
    }
    // Written out as numbers, so a wrong count in the chapter list itself is caught too; the loop
    // above compares the arrays with that same list.
    EXPECT_EQ(PrefsCodec::GetIntArray("night_star_1").size(), 31u);
    EXPECT_EQ(PrefsCodec::GetIntArray("road_signs_star_1").size(), 20u);
    EXPECT_GT(LoadDynamicData::CoinsForWin("License", 240, 3), 0);
    // A level past the end of the chapter, or a mode without a reward document, pays 0 coins.
    EXPECT_EQ(LoadDynamicData::CoinsForWin("License", 241, 3), 0);
    EXPECT_EQ(LoadDynamicData::CoinsForWin("FreeDrive", 1, 3), 0);
}

TEST_F(RewardLoader, VersionRulePerChapter) {
    auto* l = Make();
    struct Case {
        const char* what;
        std::string night;   // the Night document of this load
        float version;       // stored after
        int level1Star1;     // stored after
    };
    // The rows run in order on one store, and each starts from what the row before it left, so
    // they cannot be reordered. Version 2 beats the built-in 1 and stores 1001; an equal 2 applies
    // again and stores 2001; 1 and a missing version lose to 2. The document with 30 of 31 levels
    // is rejected, and the built-in version 1 that takes its place loses as well.
    const Case cases[] = {
        {"newer online values replace the built-in ones", Rewards(2, 31, 1000), 2.f, 1001},
        {"the same document again: applied again, same result", Rewards(2, 31, 1000), 2.f, 1001},
        {"an equal version applies again", Rewards(2, 31, 2000), 2.f, 2001},
        {"an older copy never overwrites a newer one", Rewards(1, 31, 3000), 2.f, 2001},
        {"no version counts as 0", Rewards(nullptr, 31, 4000), 2.f, 2001},
        {"a broken document gives way to the built-in copy (older here)", Rewards(5, 30, 5000), 2.f, 2001},
        {"\"Version\" as text", Rewards("2.5", 31, 6000, "1.5"), 2.5f, 6001},
    };
    for (const auto& k : cases) {
        // This call fills in the documents of all the chapters, Night included, so the test's own
        // Night text has to be set after it and before populateValues reads it.
        l->LoadValuesOffline();   // the five other chapters from their copies
        l->nightJsonString = k.night;
        l->populateValues();
        EXPECT_EQ(VGC::DynamicVersionNight.get(), k.version) << k.what;
        auto star1 = PrefsCodec::GetIntArray("night_star_1");
        ASSERT_EQ(star1.size(), 31u) << k.what;
        EXPECT_EQ(star1[0], k.level1Star1) << k.what;
        EXPECT_EQ(PrefsCodec::GetFloatArray("night_bonus").size(), 31u) << k.what;
    }
    EXPECT_EQ(LoadDynamicData::CoinsForWin("Night", 1, 2), 18003) << "2 x 6001 x 1.5";
}

// A version stored by an older build that no real document reaches (infinity, a jump it let
// through) no longer blocks every later document.
TEST_F(RewardLoader, AnImpossibleStoredVersionGivesWay) {
    auto* l = Make();
    // By the plain rule version 3 would lose to each of these for good. Even 500, an ordinary
    // number, is too far from the shipped version 1 to be believed.
    for (float stored : {std::numeric_limits<float>::infinity(), 1e9f, 500.f}) {
        SCOPED_TRACE(stored);
        // Written straight into the store under the version's own key, because the loader itself
        // would not let such a value through.
        PrefsPassThrough::setFloat(VGC::DynamicVersionNight.key, stored);
        l->LoadValuesOffline();
        l->nightJsonString = Rewards(3, 31, 1000);
        l->populateValues();
        EXPECT_EQ(VGC::DynamicVersionNight.get(), 3.f);
        EXPECT_EQ(PrefsCodec::GetIntArray("night_star_1").at(0), 1001);
    }
}

// A downloaded version far past both the stored and the shipped one is refused with one line,
// never stored, and the next real update still applies.
TEST_F(RewardLoader, AVersionThatJumpsImplausiblyIsRefusedAndNeverStored) {
    auto* l = Make();
    l->LoadValuesOffline();
    l->nightJsonString = Rewards(2, 31, 1000);
    l->populateValues();
    ASSERT_EQ(VGC::DynamicVersionNight.get(), 2.f);
    // Stored is 2 and shipped is 1. The 103 is the mildest of the three and must still be refused,
    // whereas the 3 further down is a normal step and applies.
    for (double jump : {1e9, 5000.0, 103.0}) {
        SCOPED_TRACE(jump);
        // A new capture for each round, so that the count of one error belongs to this load alone.
        km::LogCapture log;
        l->LoadValuesOffline();
        l->nightJsonString = Rewards(jump, 31, 9000);
        l->populateValues();
        EXPECT_EQ(log.Count("jumps past", km::LogLevel::Error), 1);
        EXPECT_EQ(VGC::DynamicVersionNight.get(), 2.f);
        EXPECT_EQ(PrefsCodec::GetIntArray("night_star_1").at(0), 1001) << "the earlier values stay";
    }
    // The three refusals must leave nothing behind that blocks this update: version 3 is compared
    // with the stored 2, not with a refused jump.
    l->LoadValuesOffline();
    l->nightJsonString = Rewards(3, 31, 3000);
    l->populateValues();
    EXPECT_EQ(VGC::DynamicVersionNight.get(), 3.f);
    EXPECT_EQ(PrefsCodec::GetIntArray("night_star_1").at(0), 3001);
}

TEST_F(RewardLoader, AStoredNewerChapterSurvivesAnOfflineStart) {
    // Written before Make, so that the launch load already finds version 2 and its built-in
    // version 1 loses. The 7s are markers: if the built-in copy were applied, they would be
    // replaced.
    PrefsPassThrough::setFloat("dynamicVersionCarControl", 2.f);
    PrefsCodec::SetIntArray("car_control_star_1", std::vector<int32_t>(80, 7));
    Make();
    EXPECT_EQ(PrefsCodec::GetIntArray("car_control_star_1"), std::vector<int32_t>(80, 7));
    EXPECT_EQ(VGC::dynamicVersionCarControl.get(), 2.f);
    EXPECT_EQ(PrefsCodec::GetIntArray("weather_star_1").size(), 50u) << "the other chapters still load";
}
