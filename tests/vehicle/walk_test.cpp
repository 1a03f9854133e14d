// The driver walk: the entry and door points, the car's aspect and record for the garage, the
// pedals released while the figures move, and the walk-out's binding that ends a won level on
// the interim screen.
#include "support/vehicle_fixture.hpp"
#include <nlohmann/json.hpp>

#include "engine/anim/animator.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/physics/rigidbody.hpp"
#include "vehicle/driver_walk.hpp"

using vtest::FakeInterface;
using vtest::VehicleTest;

TEST_F(VehicleTest, EntryAndDoorPointsStandOnTheGroundBesideTheCar) {
    MyCarControl* car = Spawn();
    Seconds(1.f);
    auto* walk = car->GetComponent<VehicleCharacterSettings>();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(VehicleCharacterSettings::instance.get(), walk);
    walk->initialPos = {0.9f, 1.f, -0.5f};
    walk->distanceToDoor = 0.6f;
    const float ground = car->transform().InverseTransformPoint({0, 0, 0}).y;   // the street's top in car space
    const glm::vec3 entry = walk->InitialPos();
    EXPECT_NEAR(entry.x, -0.9f, 1e-4f);
    EXPECT_NEAR(entry.y, ground, 0.02f);
    EXPECT_NEAR(entry.z, -0.5f, 1e-4f);
    EXPECT_NEAR(walk->DoorPos().x, -0.3f, 1e-4f);
    // The body's bounds give the garage its framing: length over height.
    walk->vehicleBound.extents = {0.8f, 0.75f, 2.25f};
    EXPECT_FLOAT_EQ(walk->VehicleAspect(), 3.f);
    EXPECT_EQ(walk->VehicleData()._CarName, "");   // no catalogue here: a default record
}

TEST_F(VehicleTest, WalkOutReleasesThePedalsAndItsBindingLoadsTheInterimScreen) {
    FakeInterface ui;
    km::Bound<DrivingInterface> bound(VehicleLinks::hud, ui);
    km::SceneManager::RegisterBuilder("InterimScreen", [](km::Scene&) { km::CreateObject("InterimMarker"); });
    MyCarControl* car = Spawn();
    VehicleLinks::SetMyCar(car, car->MyRigidbody());
    auto* walk = car->GetComponent<VehicleCharacterSettings>();
    km::Object* anchor = km::CreateObject("Friends");
    km::Object* group = km::CreateObject("Group", anchor);
    // The figures' controller: the two switches of the walk.
    auto walkSwitches = km::AnimatorController::FromJson(
        nlohmann::json::parse(R"({"parameters": [{"name": "Enter", "type": "bool"}, {"name": "GetOut", "type": "bool"}],
                                  "layers": [{"name": "Base", "defaultState": "Seated", "states": [{"name": "Seated"}]}]})"),
        "walk test");
    ASSERT_NE(walkSwitches, nullptr);
    for (const char* n : {"Driver", "Friend", "Away"})
        km::CreateObject(n, group)->AddComponent<km::Animator>()->SetController(walkSwitches);
    auto* figures = group->AddComponent<InGameCharacterSettings>();
    walk->_characterManager = figures;
    Seconds(1.f);
    ASSERT_EQ(figures->Characters.size(), 3u);
    figures->Characters[2]->gameObject()->SetActive(false);   // a figure not in this level
    car->CarAccelForward(0.2f);
    car->ReverGearOn(true);
    walk->StartCharacterExitAnim();
    EXPECT_TRUE(ui.controlsHidden);
    EXPECT_EQ(car->accelFwd, 0.f);
    EXPECT_FALSE(car->reverseGearActive);
    // Out by the door, half a metre apart.
    EXPECT_NEAR(glm::length(anchor->transform().localPosition() - walk->DoorPos()), 0.f, 1e-4f);
    EXPECT_NEAR(figures->Characters[1]->transform().localPosition().z, 0.5f, 1e-4f);
    Seconds(0.3f);
    // 0.2 s after the exit began, the shown figures play their getting-out animation.
    EXPECT_TRUE(figures->Characters[0]->GetBool("GetOut"));
    EXPECT_TRUE(figures->Characters[1]->GetBool("GetOut"));
    EXPECT_FALSE(figures->Characters[2]->GetBool("GetOut"));
    // The exit animation's event: three seconds later the interim screen replaces the level.
    EXPECT_EQ(group->SendMessage("LevelEnd", 3.f), 1);
    Seconds(2.9f);
    EXPECT_EQ(km::SceneManager::GetSceneByName("InterimScreen"), nullptr);
    Seconds(0.2f);
    ASSERT_NE(km::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(km::SceneManager::GetActiveScene()->name(), "InterimScreen");
    EXPECT_EQ(km::SceneManager::GetSceneByName("VehicleTestStreet"), nullptr);
}

TEST_F(VehicleTest, AfterAWinTheDriverAndAFriendGetOutWalkAwayAndTheInterimScreenFollows) {
    km::SceneManager::RegisterBuilder("InterimScreen", [](km::Scene&) { km::CreateObject("InterimMarker"); });
    EXPECT_FALSE(vehicle::StartWalkOut(km::CreateObject("NotACar")));
    MyCarControl* car = Spawn();
    Seconds(1.f);
    km::Transform& root = car->transform();
    ASSERT_TRUE(vehicle::StartWalkOut(car->gameObject()));
    km::Transform* driver = root.Find("WalkAnchor/Figures/Driver");
    km::Transform* friendFigure = root.Find("WalkAnchor/Figures/Friend");
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(friendFigure, nullptr);
    EXPECT_FALSE(driver->Find("Body")->gameObject()->activeSelf());   // hidden until the walk shows it
    Seconds(1.6f);
    EXPECT_FALSE(root.Find("Driver")->gameObject()->activeSelf());   // the seated driver is the one getting out
    km::Transform* body = driver->Find("Body");
    ASSERT_TRUE(body->gameObject()->activeSelf());
    EXPECT_TRUE(friendFigure->Find("Body")->gameObject()->activeSelf());
    // They come out on the driver's side and walk away from the car.
    const glm::vec3 first = root.InverseTransformPoint(body->position());
    Seconds(1.f);
    const glm::vec3 later = root.InverseTransformPoint(body->position());
    EXPECT_LT(later.x, first.x - 0.5f);
    EXPECT_LT(later.x, -1.f);
    // The walk's end: the interim screen replaces the level once, 3 s after the driver's cue.
    EXPECT_EQ(km::SceneManager::GetSceneByName("InterimScreen"), nullptr);
    Seconds(2.f);
    ASSERT_NE(km::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(km::SceneManager::GetActiveScene()->name(), "InterimScreen");
    EXPECT_EQ(km::SceneManager::sceneCount(), 1);
}
