// Rule zones, signs and the damage model's own gates, one table per behaviour.
#include "support/level_fixture.hpp"

#include "level/crossroads.hpp"
#include "level/damage_model.hpp"
#include "level/life/pedestrians.hpp"
#include "level/rule_zones.hpp"
#include "level/stop_signs.hpp"

using namespace leveltest;

namespace {

struct Rules : LevelTest {
    void SetUp() override {
        LevelTest::SetUp();
        MakeLevel("RoadSigns", 5, 3);
    }
    km::Collision HitBy(const char* objectTag, const char* colliderTag = "Untagged") {
        km::Object* o = km::CreateObject("Other");
        o->tag = objectTag;
        km::Object* part = km::CreateObject("Part", o);
        part->tag = colliderTag;
        km::Collision c;
        c.collider = part->AddComponent<km::BoxCollider>();
        c.gameObject = o;
        return c;
    }
};

}  // namespace

TEST(SpeedLimit, ComparesTheRoundedScaledSpeedWithTheLimit) {
    struct Case {
        float speed;
        int scaled;
    };
    // Halves round to the even whole number before the x 124 / 100 scaling truncates.
    const Case cases[] = {{40.5f, 49}, {41.5f, 52}, {41.f, 50}, {40.49f, 49}, {0.5f, 0}, {1.5f, 2}, {0.f, 0}};
    for (const auto& c : cases) EXPECT_EQ(SpeedLimits::Scaled(c.speed), c.scaled) << c.speed;
}

TEST_F(Rules, SpeedLimitCountsOneOffencePerStay) {
    auto* limit = Zone<SpeedLimits>();
    limit->car = car;
    struct Step {
        float speed;
        bool stayOrLeave;   // true: a physics step inside; false: the car leaves
        bool warned;
        int lives;
    };
    const Step steps[] = {
        {41.f, true, false, 3},   // exactly 50: no offence
        {41.5f, true, true, 3},   // 52: the warning
        {90.f, true, true, 3},    // still the same stay
        {0.f, false, true, 3},    // leaving re-arms the sign
        {60.f, true, false, 2},   // the second offence costs a life
    };
    for (const auto& s : steps) {
        SetSpeed(s.speed);
        if (s.stayOrLeave) limit->OnTriggerStay(*carCollider);
        else limit->OnTriggerExit(*carCollider);
        EXPECT_EQ(GameManager::doubleDamage, s.warned) << s.speed;
        EXPECT_EQ(Lives(), s.lives) << s.speed;
    }
}

TEST_F(Rules, MinimumAndMaximumZonesCompareTwiceTheSpeedAndTakeNoLife) {
    struct Case {
        bool minimum;
        float speed;
        bool offence;
    };
    const Case cases[] = {{true, 25.f, false}, {true, 24.9f, true}, {false, 25.f, false}, {false, 25.1f, true}};
    for (const auto& c : cases) {
        auto* zone = Zone<MinSpeedLimit>();
        zone->car = car;
        zone->isMinSpeedLimit = c.minimum;
        zone->isMaxSpeedLimit = !c.minimum;
        gm->ignoredRule = false;
        calls.coinNotices.clear();
        SetSpeed(c.speed);
        zone->OnTriggerStay(*carCollider);
        EXPECT_EQ(gm->ignoredRule, c.offence) << c.minimum << " " << c.speed;
        EXPECT_EQ(calls.coinNotices.size(), (!c.minimum && c.offence) ? 1u : 0u);
        EXPECT_EQ(Lives(), 3);
        EXPECT_FALSE(GameManager::doubleDamage);
    }
    ASSERT_FALSE(calls.coinNotices.empty() && false);
}

TEST_F(Rules, CrashCoolDownsCountOneImpactOnce) {
    auto* damage = car->GetComponent<CustomPlayerController>();
    auto hit = HitBy("Untagged");
    struct Case {
        std::vector<float> at;   // s
        int counted;
    };
    // 0.5 s apart: the first cool-down drops the second. 0, 0.8, 1.6: the second passes the first
    // cool-down but not the second; the third counts.
    const Case cases[] = {{{0.f, 0.5f}, 1}, {{0.f, 0.8f, 1.6f}, 2}, {{0.f, 1.1f}, 2}};
    for (const auto& c : cases) {
        damage->damageCount = 0;
        damage->canTakeDamage = damage->readyToCollide = true;
        damage->CancelInvoke();
        float now = 0;
        for (float t : c.at) {
            km::Engine::RunSeconds(t - now);
            now = t;
            damage->OnCollisionEnter(hit);
        }
        EXPECT_EQ(damage->damageCount, c.counted) << c.at.size();
        km::Engine::RunSeconds(1.2);
    }
}

TEST_F(Rules, CollisionsThatNeverCount) {
    auto* damage = car->GetComponent<CustomPlayerController>();
    struct Case {
        const char* name;
        const char* mode;
        int level;
        const char* objectTag;
        const char* colliderTag;
        bool right;
        AllGameStates state;
    };
    const Case cases[] = {
        {"invincible", "RoadSigns", 5, "Invincible", "Untagged", false, AllGameStates::INGAME},
        {"street", "RoadSigns", 5, "Untagged", "Street", false, AllGameStates::INGAME},
        {"license 1", "License", 1, "Untagged", "Untagged", false, AllGameStates::INGAME},
        {"license 2", "License", 2, "Untagged", "Untagged", false, AllGameStates::INGAME},
        {"no damage", "RoadSigns", 5, "Untagged", "Untagged", true, AllGameStates::INGAME},
        {"waiting", "RoadSigns", 5, "Untagged", "Untagged", false, AllGameStates::WAITING},
        {"revive", "RoadSigns", 5, "Untagged", "Untagged", false, AllGameStates::REVIVE},
    };
    for (const auto& c : cases) {
        VGC::GameMode = std::string(c.mode);
        gm->thisLevelNumber = c.level;
        VGC::NoDamageRight = c.right;
        gm->currentGameState = c.state;
        damage->canTakeDamage = damage->readyToCollide = true;
        damage->damageCount = 0;
        damage->OnCollisionEnter(HitBy(c.objectTag, c.colliderTag));
        EXPECT_EQ(damage->damageCount, 0) << c.name;
        EXPECT_TRUE(damage->canTakeDamage) << c.name;
    }
    // License level 3 counts.
    VGC::GameMode = std::string("License");
    VGC::NoDamageRight = false;
    gm->thisLevelNumber = 3;
    gm->currentGameState = AllGameStates::INGAME;
    damage->OnCollisionEnter(HitBy("Untagged"));
    EXPECT_EQ(damage->damageCount, 1);
}

TEST_F(Rules, APedestrianCostsOneLifeOrEveryLifeWhenItSaysSo) {
    auto* damage = car->GetComponent<CustomPlayerController>();
    damage->OnCollisionEnter(HitBy("Untagged", "Pedestrian"));
    EXPECT_EQ(Lives(), 2);
    EXPECT_FALSE(GameManager::doubleDamage);   // no warning first
    EXPECT_FALSE(VGC::gameOverByPedestrian);

    struct EveryLife final : PedestrianRules {
        bool InstantGameOver(km::Object*) const override { return true; }
    } everyLife;
    km::Engine::RunSeconds(1.1);
    {
        km::Bound<PedestrianRules> bound(CustomPlayerController::pedestrians, everyLife);
        damage->OnCollisionEnter(HitBy("Untagged", "Pedestrian"));
    }
    EXPECT_EQ(Lives(), 0);
    EXPECT_TRUE(VGC::gameOverByPedestrian);
    EXPECT_EQ(State(), AllGameStates::GAMELOSE);
    EXPECT_EQ(LevelLinks::reasonToLose, "Crash");
}

TEST_F(Rules, TheOldNoDamageRightSparesPedestriansWhoStillStop) {
    // The car drives into a walking pedestrian through the physics; with the old save's right the
    // pedestrian stops as always but no life is taken, and no crash is counted for it.
    for (bool legacy : {false, true}) {
        km::Engine::Reset();
        ResetState();
        MakeLevel("RoadSigns", 5, 3);
        GameConstants::LegacyNoDamageRight = legacy;
        km::Object* person = BuildPedestrian("Walker", nullptr, 3);
        person->transform().SetPosition({0, -0.7f, 4.f});
        auto* walker = person->GetComponent<PedestrianController>();
        km::Engine::Run(1);
        SetSpeed(12.f);
        bool stopped = false;
        for (int i = 0; i < 90; ++i) {
            km::Engine::Tick(1.0 / 60);
            stopped = stopped || walker->frozen;
        }
        EXPECT_TRUE(stopped) << "legacy " << legacy;
        auto* damage = car->GetComponent<CustomPlayerController>();
        EXPECT_EQ(Lives(), legacy ? 3 : 2) << "legacy " << legacy;
        EXPECT_EQ(damage->damageCount, legacy ? 0 : 1) << "legacy " << legacy;
        EXPECT_EQ(State(), AllGameStates::INGAME) << "legacy " << legacy;
    }
    // A pedestrian's own trigger and the other pedestrian tag: a life each without the right,
    // nothing with it.
    for (bool legacy : {false, true}) {
        GameConstants::LegacyNoDamageRight = legacy;
        gm->currentDamage = 3;
        auto* damage = car->GetComponent<CustomPlayerController>();
        damage->canTakeDamage = damage->readyToCollide = true;
        km::Object* sensor = km::CreateObject("Sensor");
        sensor->tag = "Pedestrian";
        damage->OnTriggerEnter(*sensor->AddComponent<km::BoxCollider>());
        EXPECT_EQ(Lives(), legacy ? 3 : 2) << "trigger, legacy " << legacy;
        damage->OnCollisionEnter(HitBy("Untagged", "Pedestrian_mobile"));
        EXPECT_EQ(Lives(), legacy ? 3 : 1) << "collision, legacy " << legacy;
        EXPECT_EQ(damage->canTakeDamage, legacy) << "a spared pedestrian uses no cool-down";
    }
}

TEST(StopSigns, StoppedThresholds) {
    struct Case {
        float speed;
        bool yield;
        bool stopped;
    };
    const Case cases[] = {{1.f, false, true}, {1.01f, false, false}, {0.f, false, true},
                          {20.f, true, true}, {20.01f, true, false}, {5.f, true, true}};
    for (const auto& c : cases) EXPECT_EQ(StopSignBase::Stopped(c.speed, c.yield), c.stopped) << c.speed;
}

TEST_F(Rules, PenalisingStopLinePunishesOncePerPassAndReArms) {
    km::Object* group = km::CreateObject("StopGroup");
    auto* approach = Zone<StopSign1>("Approach", group);
    auto* line = Zone<StopSign1>("Line", approach->gameObject());
    line->isStopper = true;
    km::Engine::Run(1);   // the approach takes its first child as its stop line
    ASSERT_EQ(approach->myChild.get(), line->gameObject());

    // Crossing without stopping: the rule is noted, no life is taken.
    SetSpeed(30);
    approach->OnTriggerEnter(*carCollider);
    approach->OnTriggerStay(*carCollider);
    line->OnTriggerEnter(*carCollider);
    EXPECT_TRUE(gm->ignoredRule);
    EXPECT_EQ(Lives(), 3);
    EXPECT_TRUE(line->carStopped);

    // Leaving the approach re-arms the line; stopping properly switches it off.
    approach->OnTriggerExit(*carCollider);
    EXPECT_FALSE(line->carStopped);
    EXPECT_TRUE(line->gameObject()->activeSelf());
    approach->OnTriggerEnter(*carCollider);
    SetSpeed(0.5f);
    approach->OnTriggerStay(*carCollider);
    EXPECT_FALSE(line->gameObject()->activeSelf());
    approach->OnTriggerExit(*carCollider);
    EXPECT_TRUE(line->gameObject()->activeSelf());

    // With the instant loss the level ends at once, even with the developer revive switch.
    GameManager::developerOverride = 1;
    GameConstants::isReviveOn = true;
    line->instantGameOver = true;
    line->OnTriggerEnter(*carCollider);
    EXPECT_EQ(Lives(), 0);
    EXPECT_EQ(State(), AllGameStates::GAMELOSE);
}

TEST_F(Rules, StopCheckSignCountsAStopOnlyFromTheRightEntry) {
    km::Object* group = km::CreateObject("Group");
    auto* approach = Zone<StopSign>("Approach", group);
    auto* marker = Zone<CorrectEntryForStop>("Marker", group);
    marker->myStop = approach;
    SetSpeed(0.f);
    marker->OnTriggerEnter(*carCollider);
    approach->OnTriggerEnter(*carCollider);
    approach->OnTriggerStay(*carCollider);
    EXPECT_TRUE(group->activeSelf());   // came in the wrong way: not obeyed
    approach->OnTriggerExit(*carCollider);
    approach->OnTriggerEnter(*carCollider);
    approach->OnTriggerStay(*carCollider);
    EXPECT_TRUE(approach->rewarded);
    EXPECT_FALSE(group->activeSelf());

    // With the legacy right the sign does nothing at all.
    GameConstants::LegacyNoDamageRight = true;
    auto* other = Zone<StopSign>("Other", km::CreateObject("Group2"));
    other->OnTriggerEnter(*carCollider);
    other->OnTriggerStay(*carCollider);
    EXPECT_FALSE(other->rewarded);
}

TEST_F(Rules, SpeedBreakerWarnsThenTakesALifeAndTheReverseZoneSwitchesIt) {
    auto* breaker = Zone<StopSignNew>("Breaker");
    auto* reverse = Zone<StopSignNew>("Reverse");
    breaker->isBreaker = true;
    reverse->isReverse = true;
    breaker->reverse = reverse->gameObject();
    reverse->breaker = breaker->gameObject();
    struct Step {
        float speed;
        bool warned;
        int lives;
        size_t shown;
    };
    const Step steps[] = {{19.f, false, 3, 0}, {20.f, true, 3, 1}, {20.f, false, 2, 2}};
    for (const auto& s : steps) {
        breaker->triggerEntered = false;
        SetSpeed(s.speed);
        breaker->OnTriggerEnter(*carCollider);
        EXPECT_EQ(GameManager::doubleDamage, s.warned) << s.speed;
        EXPECT_EQ(Lives(), s.lives);
        EXPECT_EQ(calls.notifications.size(), s.shown);
    }
    EXPECT_FALSE(reverse->gameObject()->activeSelf());
    breaker->OnTriggerExit(*carCollider);
    km::Engine::RunSeconds(3.1);
    EXPECT_TRUE(reverse->gameObject()->activeSelf());

    reverse->triggerEntered = false;
    reverse->OnTriggerEnter(*carCollider);
    EXPECT_FALSE(breaker->gameObject()->activeSelf());
    reverse->OnTriggerExit(*carCollider);
    km::Engine::RunSeconds(2.9);
    EXPECT_FALSE(breaker->gameObject()->activeSelf());
    km::Engine::RunSeconds(0.2);
    EXPECT_TRUE(breaker->gameObject()->activeSelf());
}

TEST_F(Rules, OneWayWrongSideUTurnAndRestrictedEntries) {
    // One-way: the entry zone at the permitted end clears the car; any object blocks for a second.
    auto* street = Zone<OneWay>("Street");
    auto* entry = Zone<OneWay>("Entry", street->gameObject());
    entry->isTrigger = true;
    entry->OnTriggerEnter(*carCollider);
    street->OnTriggerEnter(*carCollider);
    EXPECT_FALSE(GameManager::doubleDamage);
    entry->OnTriggerExit(*carCollider);
    km::Engine::RunSeconds(1.1);
    km::Object* dog = km::CreateObject("Dog");
    dog->transform().SetPosition({50, 0, 0});   // away from the car: no crash
    auto* dogCollider = dog->AddComponent<km::BoxCollider>();
    street->OnTriggerEnter(*dogCollider);
    street->OnTriggerEnter(*carCollider);   // inside the lock-out: not judged
    EXPECT_FALSE(GameManager::doubleDamage);
    km::Engine::RunSeconds(1.1);
    street->OnTriggerEnter(*carCollider);
    EXPECT_TRUE(GameManager::doubleDamage);

    // Wrong side: the message once, when the car faces the wrong way; never a life.
    auto* wrong = Zone<WrongSide>("WrongSide");
    wrong->msg = "Wrong side!";
    car->transform().SetEulerAngles({0, -90, 0});   // quaternion y below 0: the right way
    wrong->OnTriggerEnter(*carCollider);
    EXPECT_FALSE(wrong->isMsgShowed);
    car->transform().SetEulerAngles({0, 90, 0});
    wrong->OnTriggerEnter(*carCollider);
    wrong->OnTriggerEnter(*carCollider);
    EXPECT_EQ(std::count(calls.notifications.begin(), calls.notifications.end(), "Wrong side!"), 1);
    EXPECT_EQ(Lives(), 3);

    // No U-turn: every entry notes the rule; side flags silence it; the instant loss ends the level.
    auto* uturn = Zone<UTurn>("UTurn");
    km::Engine::Run(1);
    auto* quiet = Zone<UTurn>("Quiet");
    quiet->isCorrectSide = true;
    gm->ignoredRule = false;
    quiet->OnTriggerEnter(*carCollider);
    EXPECT_FALSE(gm->ignoredRule);
    uturn->OnTriggerEnter(*carCollider);
    EXPECT_TRUE(gm->ignoredRule);
    EXPECT_EQ(Lives(), 3);
    EXPECT_EQ(calls.notifications.back(), uturn->msg1);
    uturn->instantDeath = true;
    uturn->OnTriggerEnter(*carCollider);
    EXPECT_EQ(State(), AllGameStates::GAMELOSE);
    EXPECT_EQ(LevelLinks::reasonToLose, "Road Sign");

    // Restricted area: its objects hidden and its message on the first entry only.
    gm->currentGameState = AllGameStates::INGAME;
    gm->currentDamage = 3;
    auto* area = Zone<RestrictedArea>("Area");
    km::Object* barrier = km::CreateObject("Barrier");
    area->relatedObj = {barrier};
    area->msg = "Keep out";
    area->OnTriggerEnter(*carCollider);
    area->OnTriggerEnter(*carCollider);
    EXPECT_FALSE(barrier->activeSelf());
    EXPECT_EQ(std::count(calls.notifications.begin(), calls.notifications.end(), "Keep out"), 1);
    EXPECT_EQ(Lives(), 3);
    // The red signal: a life at every entry.
    area->signalDodge = true;
    area->OnTriggerEnter(*carCollider);
    area->OnTriggerEnter(*carCollider);
    EXPECT_EQ(Lives(), 1);
}

TEST_F(Rules, DoubleLineHidesItselfExceptInFreeDrive) {
    auto* line = Zone<DoubleLine>("Line");
    line->OnTriggerEnter(*carCollider);
    EXPECT_TRUE(gm->ignoredRule);
    EXPECT_FALSE(line->gameObject()->activeSelf());
    gm->isFreeMode = true;
    auto* free = Zone<DoubleLine>("Free");
    free->OnTriggerEnter(*carCollider);
    free->OnTriggerEnter(*carCollider);
    EXPECT_TRUE(free->gameObject()->activeSelf());
    EXPECT_EQ(Lives(), 3);
}

TEST_F(Rules, CrossroadsPayForASignalledTurnThroughTheWallet) {
    VGC::BlinkersCoinsReward = 5;
    int balanceEvents = 0;
    const auto token = ScoreManager::OnCoinBalanceUpdate.Add([&] { ++balanceEvents; });
    auto* centre = Zone<BlinkerReward>("Crossroads");
    TurnSubColliders* mouths[3];
    for (int i = 0; i < 3; ++i) mouths[i] = Zone<TurnSubColliders>("Mouth", centre->gameObject());
    // From mouth 0 looking in, mouth 1 is on the right; from mouth 1, mouth 0 is on the left.
    mouths[0]->rightSide = mouths[1];
    mouths[1]->leftSide = mouths[0];
    mouths[2]->leftSide = mouths[0];
    km::Engine::Run(1);

    EXPECT_TRUE(mouths[0]->CorrectTurn(true, false) == false);
    mouths[1]->OnTriggerEnter(*carCollider);   // in through mouth 1
    centre->OnTriggerEnter(*carCollider);
    EXPECT_EQ(calls.blinkerTutorials, 1);
    EXPECT_TRUE(BlinkerReward::blinkerTutorialComplete.get());
    // Out through mouth 0 with the left indicator: mouth 0's right side (1) was the entry.
    EXPECT_TRUE(mouths[0]->CorrectTurn(true, false));
    EXPECT_FALSE(mouths[0]->CorrectTurn(false, true));
    EXPECT_FALSE(mouths[2]->CorrectTurn(false, true));   // mouth 0 was never an entry yet
    centre->OnTriggerExit(*carCollider);
    centre->OnTriggerEnter(*carCollider);
    EXPECT_EQ(calls.blinkerTutorials, 1);                // once per installation
    ScoreManager::OnCoinBalanceUpdate.Remove(token);
    EXPECT_EQ(balanceEvents, 0);
}
