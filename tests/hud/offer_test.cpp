// The choice of the revive pop-up's car offer over the test-drive list, and the names that may
// become file or resource names.
#include "support/hud_fixture.hpp"

#include <map>

#include "hud/revive_screen_update.hpp"

using namespace hudtest;
using Status = VrelGameConstants::GameOverCarUpsellStatusEnum;

namespace {
// A small catalogue: name -> what the offer sees.
struct Catalogue {
    std::map<std::string, hud::OfferCar> cars;
    std::optional<hud::OfferCar> operator()(const std::string& n) const {
        for (auto& [k, c] : cars) {
            std::string a = k, b = n;
            for (auto& ch : a) ch = char(std::tolower(ch));
            for (auto& ch : b) ch = char(std::tolower(ch));
            if (a == b) return c;
        }
        return std::nullopt;
    }
    void Add(hud::OfferCar c) { cars[c.name] = c; }
};

struct Offer : HudTest {
    Catalogue cat;
    void SetUp() override {
        HudTest::SetUp();
        cat.Add({.name = "Owned_One", .owned = true, .displayable = true});
        cat.Add({.name = "Locked_Plain", .owned = false, .displayable = true});
        cat.Add({.name = "Test_Videos", .owned = false, .displayable = true, .testDrive = true, .videosLeft = 2});
        cat.Add({.name = "Test_Ready", .owned = false, .displayable = true, .testDrive = true, .videosLeft = 0, .levelsLeft = 1});
        cat.Add({.name = "Test_Spent", .owned = false, .displayable = true, .testDrive = true, .videosLeft = 0, .levelsLeft = 0});
        cat.Add({.name = "Pack_Missing", .owned = false, .displayable = false});
        km::Prefs::SetInt("CarIsUnlock_Owned_One", 1);
    }
    std::optional<hud::OfferChoice> Choose(const std::vector<hud::UpsellEntry>& list, int& index,
                                           const char* mode = "RoadSigns", bool rights = false,
                                           const char* current = "Mini_Cooper") {
        return hud::ChooseOffer(list, index, mode, rights, current, std::cref(cat));
    }
};
}  // namespace

TEST_F(Offer, TheRuleOfTheFullOfferByCar) {
    struct Case {
        const char* car;
        std::optional<Status> status;   // none: passed over by the full offer
    };
    for (auto [car, status] : {Case{"Locked_Plain", Status::VideoAdShown}, Case{"Test_Videos", Status::TestDriveShown},
                               Case{"Test_Ready", Status::TestDriveNowButtonShown}, Case{"Test_Spent", Status::VideoAdShown},
                               Case{"Pack_Missing", std::nullopt}}) {
        // The car first, then a plain locked car the search falls to when the first is passed.
        std::vector<hud::UpsellEntry> list{{car, true}, {"Locked_Plain", true}};
        int index = 0;
        auto c = Choose(list, index);
        ASSERT_TRUE(c) << car;
        if (status) {
            EXPECT_EQ(c->car, car);
            EXPECT_EQ(c->status, *status) << car;
        } else {
            EXPECT_EQ(c->car, "Locked_Plain") << car << " is not displayable";
        }
    }
    // A ready test drive of the car already driven is offered as videos instead.
    std::vector<hud::UpsellEntry> list{{"Test_Ready", true}};
    int index = 0;
    EXPECT_EQ(Choose(list, index, "RoadSigns", false, "Test_Ready")->status, Status::VideoAdShown);
}

TEST_F(Offer, ChaptersFlagsAndTheWrap) {
    std::vector<hud::UpsellEntry> list{{"Locked_Plain", false}, {"Test_Videos", true}};
    int index = 0;
    EXPECT_EQ(Choose(list, index, "License")->car, "Test_Videos") << "unflagged entries wait outside the lesson chapters";
    EXPECT_EQ(index, 1);
    index = 0;
    EXPECT_EQ(Choose(list, index, "Weather")->car, "Locked_Plain");
    index = 7;   // past the end of a shortened list
    EXPECT_EQ(Choose(list, index, "Weather")->car, "Locked_Plain");
    EXPECT_EQ(index, 0);
    std::vector<hud::UpsellEntry> none{{"Locked_Plain", false}, {"Unknown_Car", true}, {"", true}};
    index = 0;
    EXPECT_FALSE(Choose(none, index, "Night")) << "nothing offerable ends after one round";
    EXPECT_FALSE(Choose({}, index));
}

TEST_F(Offer, DriveOnlyOffersAnOwnedCarOtherThanTheCurrentOne) {
    std::vector<hud::UpsellEntry> list{{"Locked_Plain", true}, {"Owned_One", true}};
    int index = 0;
    auto c = Choose(list, index, "RoadSigns", true);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->car, "Owned_One");
    EXPECT_EQ(c->status, Status::DriveButtonShown);
    index = 0;
    EXPECT_FALSE(Choose(list, index, "RoadSigns", true, "Owned_One")) << "never the car being driven";
    // Every listed car owned: drive only, even without the rights.
    std::vector<hud::UpsellEntry> owned{{"Owned_One", true}};
    index = 0;
    EXPECT_EQ(Choose(owned, index)->status, Status::DriveButtonShown);
}

TEST_F(Offer, OnlySafeNamesBecomeFileNames) {
    // The names are held for the whole loop: a pointer into a temporary would dangle.
    const std::pair<std::string, bool> cases[] = {{"Mini_Cooper", true}, {"Dodge-Charger_2", true}, {"", false},
                                                  {"../etc", false},     {"a/b", false},            {"Toyota GT86", true},
                                                  {" Beetle", false},    {"x\\y", false},          {std::string(65, 'a'), false}};
    for (const auto& [name, ok] : cases) EXPECT_EQ(hud::IsSafeCarName(name), ok) << name;
}

TEST_F(Offer, ABrokenListOffersNothing) {
    for (const char* text : {"not json", "{\"car\": \"Locked_Plain\"}", "[1, 2]", ""}) {
        VGC::TestDriveUpsells_1_JSON = std::string(text);
        auto list = hud::ReadUpsellList();
        int index = 0;
        EXPECT_FALSE(Choose(list, index)) << text;
    }
}
