// Parking spots with their four corner volumes, checkpoints, the level controller's reports,
// and the free-drive pickups.
#include "support/level_fixture.hpp"

#include "level/free_drive.hpp"
#include "level/gates.hpp"
#include "level/parking.hpp"

using namespace leveltest;

namespace {

struct Parking : LevelTest {
    // A spot named like the scenes' spots, with four corners, listed in the level's spots.
    MainParker* Spot(int number, bool checkpoint = false) {
        km::Object* o = km::CreateObject("Spot" + std::to_string(number));
        auto* spot = o->AddComponent<MainParker>();
        spot->myParkingNumber = number;
        spot->_checkpoint = checkpoint;
        for (int i = 0; i < 4; ++i) km::CreateObject("Corner", o)->AddComponent<ParkCheck>();
        return spot;
    }
    std::vector<ParkCheck*> Corners(MainParker* spot) { return spot->gameObject()->GetComponentsInChildren<ParkCheck>(true); }
    void Enter(MainParker* spot, int corners) {
        auto cs = Corners(spot);
        for (int i = 0; i < corners; ++i) cs[static_cast<size_t>(i)]->OnTriggerEnter(*carCollider);
    }
    void Leave(MainParker* spot, int corner) { Corners(spot)[static_cast<size_t>(corner)]->OnTriggerExit(*carCollider); }
    // Body speed in m/s (the corners judge the body, not the game's speed unit).
    void BodySpeed(float v) { carBody->SetVelocity({0, 0, v}); }
};

}  // namespace

TEST_F(Parking, ASpotReportsAtRestAndTheControllerCompletesBelowItsOwnSpeed) {
    MakeLevel("ParkingGarage", 3, 3);
    auto* first = Spot(0);
    auto* second = Spot(1);
    gm->allParkings = {first, second};
    second->gameObject()->SetActive(false);
    km::Engine::Run(1);
    struct Step {
        float speed;   // m/s
        bool firstDone;
    };
    // 0.41: never reports; 0.3: reports every 0.1 s but the controller waits for below 0.2.
    const Step steps[] = {{0.41f, false}, {0.3f, false}, {0.1f, true}};
    for (const auto& s : steps) {
        BodySpeed(s.speed);
        if (first->checks == 0) Enter(first, 4);
        km::Engine::RunSeconds(0.5);
        BodySpeed(s.speed);
        km::Engine::RunSeconds(0.3);
        EXPECT_EQ(!first->enabled(), s.firstDone) << s.speed;
    }
    EXPECT_TRUE(second->gameObject()->activeSelf());   // the next spot is the current one
    EXPECT_EQ(gm->currentParkingspot.get(), second->gameObject());
    EXPECT_FALSE(first->gameObject()->activeSelf());
    EXPECT_EQ(State(), AllGameStates::INGAME);
}

TEST_F(Parking, RainCountsTwoCornersAndACheckEndsWhenTheCountChanges) {
    MakeLevel("Weather", 3, 3);
    gm->isRainOn = true;
    auto* spot = Spot(0);
    gm->allParkings = {spot};
    km::Engine::Run(1);
    BodySpeed(0);
    Enter(spot, 2);
    const km::Ref<MainParker> reported(spot);   // the won level's end takes the spot with it
    km::Engine::RunSeconds(0.3);
    EXPECT_FALSE(reported && reported->enabled());
    EXPECT_TRUE(VGC::IsLevelWon);   // the only spot: the level is won
    EXPECT_EQ(State(), AllGameStates::OTHER);

    // Dry: two and three corners never report; a leaving corner starts nothing.
    km::Engine::Reset();
    ResetState();
    MakeLevel("ParkingGarage", 3, 3);
    auto* dry = Spot(0);
    gm->allParkings = {dry};
    km::Engine::Run(1);
    BodySpeed(0);
    Enter(dry, 3);
    Leave(dry, 2);
    km::Engine::RunSeconds(0.5);
    EXPECT_TRUE(dry->enabled());
    Corners(dry)[2]->OnTriggerEnter(*carCollider);
    Corners(dry)[3]->OnTriggerEnter(*carCollider);
    const km::Ref<MainParker> parked(dry);   // four corners win the level, and its end takes the spot
    km::Engine::RunSeconds(0.3);
    EXPECT_FALSE(parked && parked->enabled());
}

TEST_F(Parking, AReverseOnlySpotRefusesAForwardCar) {
    MakeLevel("ParkingGarage", 3, 3);
    auto* spot = Spot(0, true);
    spot->reverseDirection = true;
    gm->allParkings = {spot};
    km::Engine::Run(1);
    BodySpeed(0);
    Enter(spot, 4);   // car and spot both face +Z: d = 1
    km::Engine::RunSeconds(0.3);
    EXPECT_TRUE(spot->enabled());
    ASSERT_FALSE(calls.notifications.empty());
    EXPECT_EQ(calls.notifications.back(), "Hey! You need to park in reverse only.");
    // Facing backwards, with the rest already measured, the spot reports.
    for (auto* c : Corners(spot)) c->OnTriggerExit(*carCollider);
    car->transform().SetEulerAngles({0, 180, 0});
    spot->noVelo = true;
    Enter(spot, 4);
    const km::Ref<MainParker> reported(spot);   // the won level's end takes the spot with it
    km::Engine::RunSeconds(0.3);
    EXPECT_FALSE(reported && reported->enabled());
    EXPECT_TRUE(VGC::IsLevelWon);
}

TEST_F(Parking, CheckpointsReportOnTouchAndParkedOutOfOrderChangesNothing) {
    MakeLevel("License", 29, 3);
    auto* a = Spot(0, true);
    auto* b = Spot(1, true);
    auto* c = Spot(2, true);
    gm->allParkings = {a, b, c};
    auto* barricades = km::CreateObject("Barricades")->AddComponent<Barricades>();
    (void)barricades;
    km::Engine::Run(1);
    gm->Parked(2, "", true);   // spot 2 while spot 1 is still on: nothing
    EXPECT_TRUE(c->enabled());
    Enter(a, 1);               // one corner is enough for a checkpoint
    km::Engine::Run(2);
    EXPECT_FALSE(a->enabled());
    EXPECT_TRUE(b->gameObject()->activeSelf());
    gm->Parked(1, "", true);
    gm->Parked(2, "", true);
    EXPECT_EQ(State(), AllGameStates::GAMEWIN);
    EXPECT_TRUE(GameManager::levelEnd);
}

TEST_F(Parking, AnAiCarFirstAtTheSpotLosesTheLevel) {
    MakeLevel("CarControl", 3, 3);
    auto* spot = Spot(0);
    gm->allParkings = {spot};
    auto corners = Corners(spot);
    corners[0]->checkForAi = true;
    km::Engine::Run(1);
    km::Object* ai = km::CreateObject("AiCar");
    ai->tag = "Obstacles";
    auto* aiCollider = ai->AddComponent<km::BoxCollider>();
    ai->transform().SetPosition({40, 0, 0});
    corners[0]->OnTriggerEnter(*aiCollider);
    corners[0]->OnTriggerEnter(*aiCollider);   // a second arrival starts nothing more
    km::Engine::RunSeconds(1.7);
    EXPECT_EQ(State(), AllGameStates::INGAME);
    km::Engine::RunSeconds(0.2);
    // No revive is possible (no coins, no video): the level ends lost.
    EXPECT_EQ(State(), AllGameStates::OTHER);
    EXPECT_FALSE(VGC::IsLevelWon);
    EXPECT_EQ(ParkCheck::count, 2);
}

TEST_F(Parking, FreeDriveStarsPayThroughTheWalletAndNeverMoreThanThree) {
    MakeLevel("FreeDrive", 1, 3);
    gm->isFreeMode = true;
    auto* spawner = Zone<StarSpawner>("StarSpawner");
    spawner->starToSpawn = "prefabs/level/Star.prefab.json";
    spawner->range = 0;
    std::vector<km::Object*> points;
    for (int i = 0; i < 5; ++i) {
        km::Object* p = km::CreateObject("Point");
        p->tag = "Star";
        p->transform().SetPosition({10.f * i + 20, 30, 0});
        spawner->OnTriggerEnter(*p->AddComponent<km::BoxCollider>());
        points.push_back(p);
    }
    km::Engine::Run(1);
    for (int i = 0; i < 20; ++i) {
        spawner->lastStarSpawner.reset();
        spawner->SpawnRandomStar();
    }
    EXPECT_EQ(spawner->aliveStars(), StarSpawner::kMaxStars);

    // A pickup pays the coin value into the wallet and the level's coins.
    km::Object* star = spawner->spawnedStars[0].get();
    ASSERT_NE(star, nullptr);
    auto* pickup = star->GetComponentInChildren<StarPickup>(true);
    ASSERT_NE(pickup, nullptr);
    StarPickup::FreeDriveCoinValue = 10;
    pickup->OnTriggerEnter(*carCollider);
    pickup->OnTriggerEnter(*carCollider);   // taken once
    EXPECT_EQ(ScoreManager::GetCoinBalance(), 10);
    EXPECT_EQ(gm->totalCoinEarned, 10);
    EXPECT_EQ(GameConstants::collectedStars.get(), 1);
    km::Engine::RunSeconds(0.6);
    EXPECT_EQ(spawner->aliveStars(), 2);   // its slot is free again

    // With one spawn point in range, a second star never comes from the same point.
    spawner->stars.resize(1);
    spawner->lastStarSpawner = spawner->stars[0];
    spawner->SpawnRandomStar();
    EXPECT_EQ(spawner->aliveStars(), 2);

    // A star that never lands disappears after its life.
    km::Engine::RunSeconds(15.0);
    EXPECT_EQ(spawner->aliveStars(), 0);
}

TEST_F(Parking, KeysAreCollectedOnce) {
    MakeLevel("FreeDrive", 1, 3);
    auto* key = Zone<Key>("Key4");
    key->myNumber = 4;
    km::Engine::Run(1);
    key->OnTriggerEnter(*carCollider);
    km::Engine::Run(1);
    EXPECT_EQ(km::Prefs::GetInt("key4", 0), 1);
    EXPECT_FALSE(km::FindObject("Key4"));
    // The next visit: the key removes itself.
    auto* again = Zone<Key>("Key4");
    again->myNumber = 4;
    km::Engine::Run(2);
    EXPECT_FALSE(km::FindObject("Key4"));
}

TEST(LevelBoundary, LevelsThatStartUntagged) {
    struct Case {
        const char* mode;
        int level;
        bool untagged;
    };
    const Case cases[] = {{"License", 28, true}, {"License", 27, false}, {"License", 24, true}, {"Night", 10, false},
                          {"Night", 26, true},   {"Night", 27, false},   {"CarControl", 38, true}, {"RoadSigns", 24, false}};
    for (const auto& c : cases) EXPECT_EQ(WorldColliderManager::StartsUntagged(c.mode, c.level), c.untagged) << c.mode << c.level;
}
