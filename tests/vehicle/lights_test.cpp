// Lights and indicators: brake and reverse lights follow the pedals and the gearbox, the
// three-position headlight switch, the indicators and their buttons, the end-of-level look and
// the look of a car shown without a level.
#include "support/vehicle_fixture.hpp"
#include "vehicle/driving_controls.hpp"

using vtest::FakeInterface;
using vtest::VehicleTest;

namespace {
// An empty list or a null entry counts as not shown, so a car that lost its lamps cannot pass a
// check for lit ones.
bool Shown(const std::vector<km::Ref<km::Object>>& lights) {
    bool all = !lights.empty();
    for (auto& l : lights) all = all && l && l->activeSelf();
    return all;
}
// This is not the opposite of Shown: empty lists and null entries pass here, and with one of two
// lamps lit both helpers return false.
bool Hidden(const std::vector<km::Ref<km::Object>>& lights) {
    for (auto& l : lights)
        if (l && l->activeSelf()) return false;
    return true;
}
}  // namespace

TEST_F(VehicleTest, BrakeAndReverseLightsFollowThePedalsAndTheGearbox) {
    MyCarControl* car = Spawn();
    Seconds(4.5f);
    EXPECT_TRUE(Hidden(car->brakeLightsObj));
    // The pedal call is followed by a step before the lamps are read, because the car's update
    // carries the pedal state to them. The shifts below are checked with no step between, so there
    // the shift itself must switch the lamps.
    car->CarAccelBack(-0.04f);
    Steps(1);
    EXPECT_TRUE(Shown(car->brakeLightsObj));
    car->CarAccelBack(0.f);
    Steps(1);
    EXPECT_TRUE(Hidden(car->brakeLightsObj));
    // Forward gear: reverse lights off; shifting into gear 0: on.
    car->currentGear = 1;
    car->ShiftUp();
    EXPECT_TRUE(Hidden(car->reverseLights));
    car->currentGear = 1;
    // Clearing the delay lets this shift follow the previous one at once; otherwise the test would
    // have to wait between them.
    car->shiftDelay = 0.f;
    car->ShiftDown();
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_TRUE(Shown(car->reverseLights));
}

TEST_F(VehicleTest, TheCarSwitchesTheLampsOfItsOwnModel) {
    MyCarControl* car = Spawn();
    km::Transform& root = car->transform();
    EXPECT_EQ(root.Find("Lights"), nullptr);   // no second set of lamps beside the model's
    struct Case { std::vector<km::Ref<km::Object>>* lights; const char* path; };
    const Case cases[] = {{&car->headLights, "Body/Headlights"}, {&car->dipperLights, "Body/dipper headlights"},
                          {&car->brakeLightsObj, "Body/Tail_Lights"}, {&car->reverseLights, "Body/Reverse_Lights"},
                          {&car->leftBlinker, "Body/Blinkers/Blinker_left"},
                          {&car->rightBlinker, "Body/Blinkers/Blinker_right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The size is asserted first because the check below indexes element 0.
        ASSERT_EQ(c.lights->size(), 1u);
        km::Transform* lamp = root.Find(c.path);
        ASSERT_NE(lamp, nullptr);
        // Comparing pointers proves that the car holds the model's own lamp object and not a
        // lookalike.
        EXPECT_EQ((*c.lights)[0].get(), lamp->gameObject());
        EXPECT_NE(lamp->gameObject()->GetComponentInChildren<km::MeshRenderer>(true), nullptr);   // its glow
    }
    // Beams and the rear lamps light the road, not only glow.
    EXPECT_NE(root.Find("Body/Headlights/Headlight_L")->gameObject()->GetComponent<km::Light>(), nullptr);
    EXPECT_NE(root.Find("Body/Tail_Lights")->gameObject()->GetComponentInChildren<km::Light>(true), nullptr);
}

TEST_F(VehicleTest, HeadlightSwitchGoesDippedFullBeamOffAndRaisesTheNoticeEachTime) {
    FakeInterface ui;
    km::Bound<DrivingInterface> bound(VehicleLinks::hud, ui);
    // References, not copies, so the checks after the presses see what the car reported in the
    // meantime.
    const int& notices = ui.headlightNotices;
    const std::vector<int>& sprites = ui.sprites;
    MyCarControl* car = Spawn();
    Steps(15);
    EXPECT_TRUE(Hidden(car->headLights));
    EXPECT_TRUE(Hidden(car->dipperLights));
    struct Case { int position; bool full, dipped; };
    // Position 1 is dipped, 2 is full beam and 0 is off; the two lamp sets are never lit together.
    const Case presses[] = {{1, false, true}, {2, true, false}, {0, false, false}};
    for (const Case& c : presses) {
        car->ToggleUpperDipper();
        EXPECT_EQ(car->isUpperHeadlight, c.position);
        EXPECT_EQ(Shown(car->headLights), c.full);
        EXPECT_EQ(Shown(car->dipperLights), c.dipped);
    }
    EXPECT_EQ(notices, 3);
    // Each notice carries the new switch position, in press order. Exact equality also shows that
    // the start-up sent none of its own.
    EXPECT_EQ(sprites, (std::vector<int>{1, 2, 0}));
}

TEST_F(VehicleTest, FreeDriveAtNightStartsOnFullBeam) {
    // Both settings are made before Spawn so that the car's start-up already finds them. No switch
    // press follows, so position 2 comes from the start-up alone.
    VrelGameConstants::GameMode.set("FreeDrive");
    VrelGameConstants::IsPlayingFreeDriveDay.set(false);
    MyCarControl* car = Spawn();
    Steps(15);
    EXPECT_EQ(car->isUpperHeadlight, 2);
    EXPECT_TRUE(Shown(car->headLights));
}

TEST_F(VehicleTest, IndicatorButtonsSwitchTheOtherSideOffAndEndThemselves) {
    MyCarControl* car = Spawn();
    VehicleLinks::SetMyCar(car, car->MyRigidbody());
    auto button = [](const char* name, Blinkers::BlinkerType type) {
        km::Object* b = km::CreateObject(name);
        km::Object* lit = km::CreateObject("Lit", b);
        lit->SetActive(false);
        auto* c = b->AddComponent<Blinkers>();
        c->myType = type;
        c->myChild = lit;
        return c;
    };
    Blinkers* left = button("Left", Blinkers::BlinkerType::Left);
    Blinkers* right = button("Right", Blinkers::BlinkerType::Right);
    // The buttons refer to each other, so the links can be set only once both exist.
    left->otherBlinker = right;
    right->otherBlinker = left;
    Steps(2);
    right->StartBlinker();
    EXPECT_TRUE(car->isRightBlinkerOn);
    EXPECT_TRUE(Shown(car->rightBlinker));
    // Starting the left side must clear the right in three places: the car's flag, its lamps and
    // the other button's lit child.
    left->StartBlinker();
    EXPECT_TRUE(car->isLeftBlinkerOn);
    EXPECT_FALSE(car->isRightBlinkerOn);
    EXPECT_TRUE(Hidden(car->rightBlinker));
    EXPECT_FALSE(right->myChild->activeSelf());
    // The two waits bracket the eight-second limit: still on at 7.9 s, off at 8.1 s.
    Seconds(7.9f);
    EXPECT_TRUE(car->isLeftBlinkerOn);
    Seconds(0.2f);
    EXPECT_FALSE(car->isLeftBlinkerOn);   // ends by itself after 8 s
    EXPECT_FALSE(left->myChild->activeSelf());
    // A lit indicator tapped again goes off at once.
    right->StartBlinker();
    // No step runs between the two taps, so the second tap, not the time limit, must end the
    // indicator.
    right->StartBlinker();
    EXPECT_FALSE(car->isRightBlinkerOn);
    // The lamps flash while shown.
    car->StartLeftBlinker(true);
    int lit = 0;
    for (int i = 0; i < 50; ++i) {
        Steps(1);
        lit += car->leftBlinker[0]->GetComponentInChildren<km::MeshRenderer>(true)->enabled();
    }
    // A lamp that never flashed would count 0 or 50. The wide band around half of the 50 steps
    // allows for whichever phase the flashing starts in.
    EXPECT_GT(lit, 15);
    EXPECT_LT(lit, 35);
}

TEST_F(VehicleTest, WithoutALevelAndAtTheEndOfOneTheCarShowsBrakeLightsAndBothIndicators) {
    RunLevel(false);
    MyCarControl* car = Spawn();
    Steps(15);
    EXPECT_TRUE(Shown(car->brakeLightsObj));
    EXPECT_TRUE(Shown(car->leftBlinker));
    EXPECT_TRUE(Shown(car->rightBlinker));
    EXPECT_TRUE(Hidden(car->headLights));
    EXPECT_TRUE(Hidden(car->reverseLights));
    RunLevel(true);
    // The indicators lit without a level are switched off by hand, and two steps show that a
    // running level does not relight them. What is lit after the level ends therefore comes from
    // its end.
    car->StartLeftBlinker(false);
    car->StartRightBlinker(false);
    Steps(2);
    EXPECT_TRUE(Hidden(car->leftBlinker));
    over = true;
    Steps(1);
    EXPECT_TRUE(Shown(car->brakeLightsObj));
    EXPECT_TRUE(Shown(car->leftBlinker));
    EXPECT_TRUE(Shown(car->rightBlinker));
}
