// The offence protocol shared by the rule zones and the damage model: warning first, the
// notification by lives left, the life marks and the loss, across every component.
#include "support/level_fixture.hpp"

#include "level/damage_model.hpp"
#include "level/rule_zones.hpp"
#include "level/stop_signs.hpp"

using namespace leveltest;

namespace {

struct Offences : LevelTest {
    OneWay* street = nullptr;
    SpeedLimits* limit = nullptr;
    StopSignNew* breaker = nullptr;
    CustomPlayerController* damage = nullptr;
    void SetUp() override {
        LevelTest::SetUp();
        MakeLevel("RoadSigns", 5, 3);
        street = Zone<OneWay>("Street");
        limit = Zone<SpeedLimits>("Limit");
        limit->car = car;
        breaker = Zone<StopSignNew>("Breaker");
        breaker->isBreaker = true;
        damage = car->GetComponent<CustomPlayerController>();
        ASSERT_NE(damage, nullptr);
    }
    // One offence of the named kind, each clear of its own lock-outs.
    void Commit(const std::string& kind) {
        if (kind == "oneway") {
            street->triggerEntered = false;
            street->OnTriggerEnter(*carCollider);
        } else if (kind == "speed") {
            SetSpeed(80);
            limit->damageReceived = false;
            limit->OnTriggerStay(*carCollider);
        } else if (kind == "breaker") {
            SetSpeed(25);
            breaker->triggerEntered = false;
            breaker->OnTriggerEnter(*carCollider);
        } else if (kind == "crash") {
            damage->canTakeDamage = damage->readyToCollide = true;
            km::Object* wall = km::CreateObject("Wall");
            auto* box = wall->AddComponent<km::BoxCollider>();
            km::Collision c;
            c.collider = box;
            c.gameObject = wall;
            damage->OnCollisionEnter(c);
        }
    }
};

}  // namespace

TEST_F(Offences, WarningFirstOverLivesWhicheverComponentCommits) {
    struct Step {
        const char* kind;
        int livesAfter;
        bool warned;
        const char* key;   // notification key of the step, empty: none shown
    };
    // Offences 1, 3, 5 warn; 2, 4, 6 cost a life; the last life's text at 1; lost at 0.
    const Step steps[] = {
        {"oneway", 3, true, "RoadSigns.SignNotFollowed.Text"},
        {"speed", 2, false, "RoadSigns.SignNotFollowed.Text"},
        {"breaker", 2, true, "RoadSigns.SignNotFollowed.Text"},
        {"oneway", 1, false, "RoadSigns.LastHealthDamage.Text"},
        {"speed", 1, true, "RoadSigns.LastHealthDamage.Text"},
        {"breaker", 0, false, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.kind);
        const size_t shown = calls.keys.size();
        Commit(s.kind);
        EXPECT_EQ(Lives(), s.livesAfter);
        EXPECT_EQ(GameManager::doubleDamage, s.warned);
        if (*s.key) {
            ASSERT_EQ(calls.keys.size(), shown + 1);
            EXPECT_EQ(calls.keys.back(), s.key);
            EXPECT_EQ(calls.happy.back(), std::string(s.key) == "RoadSigns.SignNotFollowed.Text");
        } else {
            EXPECT_EQ(calls.keys.size(), shown);
        }
    }
    EXPECT_EQ(State(), AllGameStates::GAMELOSE);
    EXPECT_EQ(LevelLinks::reasonToLose, "Road Sign");   // the breaker records its reason
}

TEST_F(Offences, ACrashWarningMakesTheNextRuleCostALifeAndTheReverse) {
    Commit("crash");   // the first counted crash only warns, and shows nothing
    EXPECT_EQ(Lives(), 3);
    EXPECT_TRUE(GameManager::doubleDamage);
    EXPECT_TRUE(calls.notifications.empty());
    Commit("speed");
    EXPECT_EQ(Lives(), 2);

    Commit("oneway");  // a rule warning ...
    EXPECT_EQ(Lives(), 2);
    Commit("crash");   // ... and the crash costs the life; the second counted crash shows its text
    EXPECT_EQ(Lives(), 1);
    EXPECT_EQ(damage->damageCount, 2);
    EXPECT_EQ(calls.keys.back(), damage->notifKey2);   // the last life's text
    EXPECT_FALSE(gm->ignoredRule);
}

TEST_F(Offences, NoDamageRightSkipsCrashesOneWayAndSpeedLimits) {
    VGC::NoDamageRight = true;
    for (const char* kind : {"crash", "oneway", "speed", "breaker", "crash", "oneway", "speed"}) Commit(kind);
    EXPECT_EQ(Lives(), 3);
    EXPECT_FALSE(GameManager::doubleDamage);
    EXPECT_TRUE(gm->ignoredRule);   // the speed limit still notes the broken rule
    // The red signal still takes a life.
    auto* red = Zone<RestrictedArea>("Signal");
    red->signalDodge = true;
    red->OnTriggerEnter(*carCollider);
    EXPECT_EQ(Lives(), 2);
    GameConstants::LegacyNoDamageRight = true;
    red->OnTriggerEnter(*carCollider);
    EXPECT_EQ(Lives(), 2);
}

TEST_F(Offences, TheReviveSwitchKeepsTheLevelOnlyForDevelopersAndOnlyWhereItIsHonoured) {
    gm->currentDamage = 1;
    GameConstants::isReviveOn = true;
    auto* red = Zone<RestrictedArea>("Signal");
    red->signalDodge = true;

    GameManager::developerOverride = 0;   // a normal run: the switch does nothing
    red->OnTriggerEnter(*carCollider);
    EXPECT_EQ(State(), AllGameStates::GAMELOSE);

    gm->currentGameState = AllGameStates::INGAME;
    gm->currentDamage = 1;
    GameManager::developerOverride = 1;
    red->OnTriggerEnter(*carCollider);
    EXPECT_EQ(Lives(), 0);
    EXPECT_EQ(State(), AllGameStates::INGAME);   // the red signal honours the switch
    GameManager::doubleDamage = true;
    gm->currentDamage = 1;
    Commit("oneway");                            // the one-way street does not
    EXPECT_EQ(State(), AllGameStates::GAMELOSE);
}
