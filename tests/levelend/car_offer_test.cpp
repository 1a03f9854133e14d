// The level-end car offer and the test-drive records it changes: the countdown at a level's end
// (once per chapter and level, not again after a free-drive start), the test-drive videos that
// also count toward owning the car, the offer's status rotation, the drive-now set that leaves
// the current car alone until Drive, and the coin purchase through the checked wallet.
#include <gtest/gtest.h>

#include "hud/revive_screen_update.hpp"
#include "level/car_spawn.hpp"
#include "levelend/test_drive.hpp"
#include "levelend_fixture.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/prefs/prefs.hpp"
#include "services/analytics_helper.hpp"
#include "services/vrel_events_manager.hpp"
#include "state/score_manager.hpp"
#include "support/revive_offer.hpp"
#include "support/scene_lookup.hpp"

using levelendtest::LevelEndTest;
using VGC = VrelGameConstants;
using S = VGC::GameOverCarUpsellStatusEnum;

using TestDrives = LevelEndTest;
using CarOffer = LevelEndTest;

// Beetle: a locked test-drive car that takes two videos; Nissan 370z also owns after five.
TEST_F(TestDrives, VideosOpenTheTestDriveAndCountTowardOwning) {
    CarRecord car = Car("Nissan 370z");
    ASSERT_TRUE(car);
    VGC::TestDriveLevelsCount = 2;
    EXPECT_EQ(testdrive::VideoTowardTestDrive(*car), 1);
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_TDLPC", -9), -9) << "no levels before the last video";
    EXPECT_EQ(testdrive::VideoTowardTestDrive(*car), 0);
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_TDLPC", -9), 2) << "the allowance opens with the last video";
    EXPECT_EQ(testdrive::VideoTowardTestDrive(*car), -1) << "an open test drive takes no more videos";
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(testdrive::VideoTowardOwning(*car));
    EXPECT_TRUE(testdrive::VideoTowardOwning(*car));
    EXPECT_TRUE(car->_IsCarUnlocked);
    EXPECT_FALSE(car->_UnlockByAds);
    EXPECT_TRUE(testdrive::Owned("Nissan 370z"));
    EXPECT_FALSE(testdrive::VideoTowardOwning(*car)) << "an owned car counts no more";
}

TEST_F(TestDrives, TheLevelEndCountsEachChapterLevelOnce) {
    VGC::TestDriveLevelsCount = 2;
    km::Prefs::SetString("CarBeforeTestDrive", "Mini_Cooper");
    km::Prefs::SetInt("Beetle_TDWatchAdC", 0);
    VGC::CurrentCar = std::string("Beetle");
    struct Case { const char* mode; int level; int left; const char* current; };
    // The same level again counts nothing; another chapter's level of that number counts; the last
    // level brings the car before the test drive back.
    for (Case c : {Case{"License", 5, 1, "Beetle"}, Case{"License", 5, 1, "Beetle"}, Case{"Night", 5, 0, "Mini_Cooper"}}) {
        VGC::GameMode = std::string(c.mode);
        VGC::currentLevelNum = c.level;
        testdrive::CountLevelAtLevelEnd();
        EXPECT_EQ(km::Prefs::GetInt("Beetle_TDLPC", -9), c.left) << c.mode;
        EXPECT_EQ(VGC::CurrentCar.get(), c.current) << c.mode;
    }
}

TEST_F(TestDrives, FreeDriveOwnedAndUnknownCarsAreNotCountedHere) {
    km::Prefs::SetInt("Beetle_TDWatchAdC", 0);
    km::Prefs::SetInt("Beetle_TDLPC", 3);
    VGC::CurrentCar = std::string("Beetle");
    // The free-drive start counted this drive already.
    VGC::GameMode = std::string("FreeDrive");
    testdrive::CountLevelAtLevelEnd();
    EXPECT_EQ(km::Prefs::GetInt("Beetle_TDLPC", 0), 3);
    VGC::GameMode = std::string("License");
    VGC::UnlockCar("Beetle");
    testdrive::CountLevelAtLevelEnd();
    EXPECT_EQ(km::Prefs::GetInt("Beetle_TDLPC", 0), 3);
    VGC::CurrentCar = std::string("No such car");
    testdrive::CountLevelAtLevelEnd();
    EXPECT_EQ(VGC::CurrentCar.get(), "No such car");
}

TEST_F(CarOffer, ATestDriveCarStillNeedingVideosShowsEverySecondChoice) {
    Offer(R"([{"car":"beetle","flag":true}])");
    GameOver* screen = Screen();
    std::vector<S> seen;
    for (int i = 0; i < 4; ++i) {
        screen->currentShownUpsellCarProperties = nullptr;
        screen->ShowRightSideCarUpsell();
        seen.push_back(VGC::eGameOverCarUpsellStatus);
        if (seen.back() == S::TestDriveShown) {
            EXPECT_EQ(screen->currentShownUpsellCarProperties->_CarName, "Beetle");
        }
    }
    EXPECT_EQ(seen, (std::vector<S>{S::TestDriveShown, S::None, S::TestDriveShown, S::None}));
}

TEST_F(CarOffer, EntriesWithoutTheFlagAreLeftOutOfTheEarlyChapters) {
    Offer(R"([{"car":"Beetle"},{"car":"Toyota GT86","flag":true}])");
    GameOver* screen = Screen();
    for (const char* mode : {"License", "ParkingGarage", "CarControl", "Night"}) {
        VGC::GameMode = std::string(mode);
        VGC::eGameOverCarUpsellStatus = S::None;
        VGC::SetTestDriveCounter(0);
        screen->ShowRightSideCarUpsell();
        EXPECT_EQ(screen->currentShownUpsellCarProperties->_CarName, "Toyota GT86") << mode;
    }
    VGC::GameMode = std::string("RoadSigns");
    VGC::eGameOverCarUpsellStatus = S::None;
    VGC::SetTestDriveCounter(0);
    screen->ShowRightSideCarUpsell();
    EXPECT_EQ(screen->currentShownUpsellCarProperties->_CarName, "Beetle");
}

TEST_F(CarOffer, DriveNowLeavesTheCurrentCarUntilDriveIsPressed) {
    Offer(R"([{"car":"Nissan 370z","flag":true}])");
    km::Prefs::SetInt("Nissan 370z_TDWatchAdC", 0);
    VGC::CurrentCar = std::string("Mini_Cooper");
    GameOver* screen = Screen();
    screen->ShowRightSideCarUpsell();
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::TestDriveNowButtonShown);
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
    screen->CarUpsellDriveButtonPressed();
    EXPECT_EQ(VGC::CurrentCar.get(), "Nissan 370z");
    EXPECT_EQ(km::Prefs::GetString("CarBeforeTestDrive", ""), "Mini_Cooper");
}

TEST_F(CarOffer, TestDriveVideoRewardsOpenTheDriveNowSetAndOwnTheCar) {
    Offer(R"([{"car":"Nissan 370z","flag":true}])");
    GameOver* screen = Screen();
    screen->ShowRightSideCarUpsell();
    ASSERT_EQ(VGC::eGameOverCarUpsellStatus, S::TestDriveShown);
    screen->UnlockTestDriveByAds();
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_TDWatchAdC", -1), 1);
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_UnlockRVsWatched", -1), 4);
    screen->UnlockTestDriveByAds();
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::TestDriveNowButtonShown) << "the test drive is open";
    screen->UnlockTestDriveByAds();
    EXPECT_EQ(km::Prefs::GetInt("Nissan 370z_UnlockRVsWatched", -1), 3) << "an open test drive takes no video";
    for (int i = 0; i < 3; ++i) screen->TD_UnlockRVWatched(true);
    EXPECT_TRUE(testdrive::Owned("Nissan 370z"));
    EXPECT_EQ(VGC::CurrentCar.get(), "Nissan 370z");
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::DriveButtonShown);
    screen->TD_UnlockRVWatched(false);
    EXPECT_EQ(VGC::eGameOverCarUpsellStatus, S::DriveButtonShown) << "a video without reward changes nothing";
}

TEST_F(CarOffer, CoinPurchaseSpendsOnlyACoveredPriceAndThenReportsTheAchievement) {
    Offer(R"([{"car":"Beetle","flag":true}])");
    GameOver* screen = Screen();
    VGC::eGameOverCarUpsellStatus = S::TestDriveShown;   // the next choice shows the coin set
    screen->ShowRightSideCarUpsell();
    screen->currentShownUpsellCarProperties = Car("Beetle");
    km::Prefs::SetInt("coinbalance", 2499);
    screen->CoinPurchaseButton();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 2499);
    EXPECT_FALSE(testdrive::Owned("Beetle"));
    EXPECT_FALSE(GameServices::IsUnlocked(VGC::ACH_Car_Magnate())) << "no achievement without a purchase";
    km::Prefs::SetInt("coinbalance", 2500);
    screen->CoinPurchaseButton();
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 0);
    EXPECT_TRUE(testdrive::Owned("Beetle"));
    EXPECT_EQ(VGC::CurrentCar.get(), "Beetle");
    EXPECT_TRUE(GameServices::IsUnlocked(VGC::ACH_Car_Magnate()));
    EXPECT_EQ(km::Prefs::GetInt("color_0_unlocked_Beetle", 0), 0) << "a coin purchase leaves the colours";
}

// The revive pop-up's Drive button on a car whose test drive is open: the test-drive start and the
// replayed level both name the pop-up as where they came from.
TEST_F(CarOffer, TheRevivePopUpsDriveButtonNamesItselfAsTheSource) {
    km::Prefs::SetInt("Nissan 370z_TDWatchAdC", 0);
    VGC::CurrentCar = std::string("Mini_Cooper");
    ReviveScreenUpdate* revive = km::test::ReviveOfferAlone();
    revive->currentShownUpsellCarProperties = Car("Nissan 370z");
    AnalyticsHelper::START_LEVEL_SOURCE = "level_end";
    VrelEventsManager::TestDriveSource.clear();
    revive->CarUpsellDriveButtonPressed();
    EXPECT_EQ(VGC::CurrentCar.get(), "Nissan 370z");
    EXPECT_EQ(VrelEventsManager::TestDriveSource, "revive_popup");
    EXPECT_EQ(AnalyticsHelper::START_LEVEL_SOURCE, "revive_popup");
}

// Every car of the catalogue, long or tall, stays whole in the offer's picture as it turns, at the
// screen sizes of a laptop and a wide monitor: inside the car view and above the test-drive
// caption that lies over its foot.
TEST_F(CarOffer, EveryCatalogueCarStaysWholeInThePictureAsItTurns) {
    ASSERT_TRUE(km::SceneManager::LoadSceneNow("GameOver", km::LoadMode::Additive));
    for (int i = 0; i < 600; ++i) km::Engine::Tick(0.02);   // the panels have slid in
    km::Object* screen = km::test::FindAny("GameOver");
    ASSERT_NE(screen, nullptr);
    auto* over = screen->GetComponent<GameOver>();
    ASSERT_NE(over, nullptr);
    km::Object* offer = km::test::FindAny("Canvas/SafeArea/RightPanel/CarOffer");
    ASSERT_NE(offer, nullptr);
    for (km::Transform* t = &offer->transform(); t; t = t->parent()) t->gameObject()->SetActive(true);
    auto* view = km::test::FindAny("Canvas/SafeArea/RightPanel/CarOffer/CarView")->GetComponent<km::RectTransform>();
    auto* caption = km::test::FindAny("Canvas/SafeArea/RightPanel/CarOffer/TestDrive/Levels");
    km::Object* stand = km::test::FindAny("CarTurntable");
    ASSERT_TRUE(view && caption && stand);
    caption->SetActive(true);

    // The picture's box of the model as it stands: each drawn mesh's box corners, on the screen.
    auto seen = [](km::Object& model, const km::Camera& cam) {
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (auto* r : model.GetComponentsInChildren<km::MeshRenderer>()) {
            auto* f = r->GetComponent<km::MeshFilter>();
            const km::Mesh* mesh = f ? f->mesh() : nullptr;
            if (!r->enabled() || !mesh || mesh->vertices.empty()) continue;
            const km::Bounds& b = mesh->bounds();
            for (int i = 0; i < 8; ++i) {
                const glm::vec3 c = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
                const glm::vec3 s = cam.WorldToScreenPoint(glm::vec3(r->transform().localToWorld() * glm::vec4(c, 1.f)));
                lo = glm::min(lo, glm::vec2(s));
                hi = glm::max(hi, glm::vec2(s));
            }
        }
        return km::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    };

    ASSERT_FALSE(catalogue->SortedDynamicCars.empty());
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{2160, 1080}}) {
        km::Screen::Set(w, h);
        km::Engine::Tick(0.02);   // the canvas fits the new size
        for (const CarRecord& car : catalogue->SortedDynamicCars) {
            SCOPED_TRACE(car->_CarName + " at " + std::to_string(w) + "x" + std::to_string(h));
            // The car as the offer builds it (the choice of car is not under test: pack cars too).
            km::Object* model = km::CreateObject(car->_CarName, stand);
            ASSERT_TRUE(level_cars::BuildCarModel(car->_CarName, nullptr, model));
            if (auto* interior = model->transform().Find("Interior")) interior->gameObject()->SetActive(false);
            if (auto* old = over->CarToDisplay.get()) km::Destroy(old);
            over->CarToDisplay = model;
            km::Engine::Tick(0.02);
            ASSERT_TRUE(view->gameObject()->activeInHierarchy());
            ASSERT_TRUE(model->activeInHierarchy());
            const km::Rect r = view->worldRect();
            ASSERT_LE(r.x + r.width, float(w));
            const km::Rect under = caption->GetComponent<km::RectTransform>()->worldRect();
            const float floor = under.y + under.height;
            for (int step = 0; step < 24; ++step) {
                stand->transform().SetLocalEulerAngles({0.f, 15.f * float(step), 0.f});
                const km::Rect s = seen(*model, *km::Camera::main());
                EXPECT_GE(s.x, r.x) << "angle " << 15 * step;
                EXPECT_LE(s.x + s.width, r.x + r.width) << "angle " << 15 * step;
                EXPECT_GE(s.y, floor) << "angle " << 15 * step;
                EXPECT_LE(s.y + s.height, r.y + r.height) << "angle " << 15 * step;
                // Framed, not lost in the middle: the car fills a good part of the picture's width.
                if (step == 6) {
                    EXPECT_TRUE(s.width > 0.6f * r.width || s.height > 0.4f * r.height) << s.width << "x" << s.height;
                }
            }
        }
    }
    km::Screen::Set(1280, 720);
}
