// The in-level cameras: the chase camera's opening, framing, reverse view, counter cycle and
// wall hold; the obstacle duck; the view switcher's views, its stored last view and its rear
// view on reversing; and the show-interface event.
#include "support/vehicle_fixture.hpp"
#include "engine/camera/camera_rig.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/render_components.hpp"
#include "state/game_constants.hpp"
#include "vehicle/camera_helpers.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/my_car_camera.hpp"

using vtest::VehicleTest;

namespace {

struct CameraTest : VehicleTest {
    MyCarControl* car = nullptr;
    CarCameras* chase = nullptr;
    int shows = 0;
    void SetUp() override {
        VehicleTest::SetUp();
        CarCameras::stopCamUpdateWallDetect = false;
        VehicleLinks::hudElementsShow.Add([this] { ++shows; });
    }
    void Start(bool rig = false) {
        VrelGameConstants::IsDrivableCar = rig;
        car = Spawn();
        VehicleLinks::SetMyCar(car, car->MyRigidbody());
        km::Object* cam = km::CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<km::Camera>();
        if (rig) cam->AddComponent<km::CameraBrain>()->blendTime = 0.5f;
        chase = cam->AddComponent<CarCameras>();
        Steps(2);
    }
    void TearDown() override {
        VrelGameConstants::IsDrivableCar = false;
        CarCameras::stopCamUpdateWallDetect = false;
        VehicleTest::TearDown();
    }
};

}  // namespace

TEST_F(CameraTest, OpensLowFromTheFrontThenSwingsBehindAndShowsTheInterfaceOnce) {
    Start();
    ASSERT_EQ(CarCameras::instance.get(), chase);
    EXPECT_EQ(chase->yawAngle, 160.f);
    EXPECT_TRUE(CarCameras::isBackCam());
    EXPECT_EQ(GameConstants::camCounter.get(), 0);
    Seconds(3.f);
    // In front of the car, looking back at it.
    EXPECT_GT(chase->transform().position().z, car->transform().position().z);
    chase->StartCam();
    Seconds(0.9f);
    EXPECT_FALSE(chase->isCamReady);
    Seconds(0.2f);
    EXPECT_TRUE(chase->isCamReady);
    EXPECT_EQ(chase->yawAngle, 0.f);
    EXPECT_EQ(shows, 0);
    Seconds(1.1f);
    EXPECT_EQ(shows, 1);
    Seconds(4.f);
    EXPECT_EQ(shows, 1);
    EXPECT_LT(chase->transform().position().z, car->transform().position().z);   // now behind
}

TEST_F(CameraTest, RainLevelsOpenAtOnceOnTheInteriorCounter) {
    facts.isRainOn = true;
    Start();
    EXPECT_EQ(GameConstants::camCounter.get(), 1);
    chase->StartCam();
    EXPECT_TRUE(chase->isCamReady);
    EXPECT_EQ(shows, 1);
}

TEST_F(CameraTest, FramingFollowsTheVehicleTypeAndTheChapter) {
    struct Case { const char* mode; VehicleTypes type; bool side; float distance, height, pitch; };
    const Case cases[] = {
        {"Weather", VehicleTypes::BUS, false, 9.7f, 4.8f, -3.2f},
        {"Weather", VehicleTypes::BUS, true, 11.5f, 2.6f, -0.5f},
        {"Weather", VehicleTypes::NEW_BUS, false, 7.35f, 3.2f, -1.5f},
        {"License", VehicleTypes::MINI_BUS, true, 9.f, 2.5f, -0.5f},
        {"Weather", VehicleTypes::CAR, true, 7.f, 2.5f, -1.5f},
    };
    Start();
    chase->CamReady();
    for (const Case& c : cases) {
        VrelGameConstants::GameMode.set(c.mode);
        chase->curVehicleType = c.type;
        CarCameras::SetIsSideCam(c.side);
        CarCameras::SetIsBackCam(true);
        Steps(2);
        EXPECT_FLOAT_EQ(chase->distance, c.distance) << c.mode << " " << static_cast<int>(c.type);
        EXPECT_FLOAT_EQ(chase->height, c.height) << c.mode;
        EXPECT_FLOAT_EQ(chase->pitchAngle, c.pitch) << c.mode;
        if (c.side) { EXPECT_FLOAT_EQ(chase->yawAngle, 30.f); }
    }
    // A glide row: the distance glides to its goal and stays there.
    VrelGameConstants::GameMode.set("Weather");
    chase->curVehicleType = VehicleTypes::SUV;
    CarCameras::SetIsSideCam(false);
    chase->distance = 5.f;
    Seconds(2.f);
    EXPECT_FLOAT_EQ(chase->distance, 7.5f);
    // A type without a row leaves the framing alone.
    chase->curVehicleType = VehicleTypes::NEW_CAR;
    chase->distance = 4.f;
    Steps(3);
    EXPECT_FLOAT_EQ(chase->distance, 4.f);
}

TEST_F(CameraTest, ReverseViewCounterCycleAndTheWallHoldReturn) {
    Start();
    chase->CamReady();
    Seconds(3.f);
    chase->NormalCam();
    EXPECT_FALSE(CarCameras::isBackCam());
    EXPECT_EQ(chase->yawAngle, 180.f);
    // The cycle from the reverse view leads back to the chase view.
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 0);
    EXPECT_TRUE(CarCameras::isBackCam());
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 1);   // the cockpit view
    EXPECT_EQ(car->GetComponent<Cars>()->currentCamPos, Cars::allCamPos::interior);
    EXPECT_FALSE(CarCameras::isBackCam());
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 0);   // and from it back to the chase view
    // A car without a cockpit gets the side view in its place.
    km::Ref<km::Object> cockpit = car->GetComponent<Cars>()->interior;
    car->GetComponent<Cars>()->interior = nullptr;
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 1);
    EXPECT_TRUE(CarCameras::isSideCam());
    EXPECT_TRUE(CarCameras::isBackCam());
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 2);
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 0);
    car->GetComponent<Cars>()->interior = cockpit;
    Seconds(2.f);
    // The wall hold: the camera stops and keeps the pose it had as the hold began.
    const glm::vec3 held = chase->transform().position();
    CarCameras::stopCamUpdateWallDetect = true;
    car->MyRigidbody()->SetVelocity({0, 0, 5});
    Seconds(1.f);
    EXPECT_NEAR(glm::length(chase->transform().position() - held), 0.f, 0.3f);
    chase->NormalCam();   // reverse at the wall: the camera may move again
    EXPECT_TRUE(chase->allowMoveBackCam);
    Seconds(1.f);
    chase->NormalCam();   // back to the chase view: onto the pose saved when the hold began
    EXPECT_LT(glm::length(chase->transform().position() - held), 0.3f);
    EXPECT_GT(glm::length(chase->transform().position()), 1.f);   // never the world origin
    // With the wall flag set the cycle never lands on the chase view.
    GameConstants::camCounter.set(2);
    chase->IncrementCamCounter();
    EXPECT_EQ(GameConstants::camCounter.get(), 1);
}

TEST_F(CameraTest, DucksUnderObstaclesAndRestoresTheOpenFramingWhenClearOfAll) {
    Start();
    chase->isFarCam = true;   // the levels with the duck leave the framing to it
    chase->CamReady();
    auto* duck = chase->gameObject()->AddComponent<CameraDuck>();
    km::Object* a = km::CreateObject("A");
    a->tag = "Obstacle";
    auto* ca = a->AddComponent<km::BoxCollider>();
    km::Object* other = km::CreateObject("Other");
    auto* co = other->AddComponent<km::BoxCollider>();
    Seconds(2.f);
    duck->OnTriggerEnter(*co);   // not an obstacle
    EXPECT_EQ(duck->obstructors, 0);
    duck->OnTriggerEnter(*ca);
    duck->OnTriggerEnter(*ca);   // a second, overlapping one
    EXPECT_EQ(duck->obstructors, 2);
    EXPECT_FLOAT_EQ(chase->distance, 6.f);
    Seconds(1.f);
    EXPECT_NEAR(chase->height, 2.5f, 0.45f);
    duck->OnTriggerExit(*ca);
    EXPECT_FLOAT_EQ(chase->distance, 6.f);   // still under the other
    duck->OnTriggerExit(*ca);
    EXPECT_FLOAT_EQ(chase->distance, 13.33f);
    duck->OnTriggerExit(*ca);   // an exit without an entry still restores, and the count stays 0
    EXPECT_EQ(duck->obstructors, 0);
    Seconds(1.f);
    EXPECT_NEAR(chase->height, 6.5f, 0.45f);
}

TEST_F(CameraTest, ViewSwitcherCyclesViewsRemembersTheLastAndTurnsToTheRearWhenReversing) {
    Start(true);
    MyCarCamera* views = MyCarCamera::instance.get();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->myactiveCar.get(), car);
    // The opening is forced: TOP is shown, the selected view and the stored one stay DEFAULT.
    EXPECT_EQ(views->_currentVCam->priority, 21);
    EXPECT_EQ(views->CurrentCarView(), CarViews::DEFAULT);
    EXPECT_EQ(views->LastCarView(), 0);
    views->StartActiveCameraNow();
    Seconds(1.1f);
    EXPECT_EQ(shows, 0);   // not before the blend has ended
    Seconds(1.f);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(views->_currentVCam->IsLive());
    // DEFAULT -> INTERIOR -> BONET -> DEFAULT, each change storing the view it left.
    const CarViews cycle[] = {CarViews::INTERIOR, CarViews::BONET, CarViews::DEFAULT};
    CarViews before = views->CurrentCarView();
    for (CarViews v : cycle) {
        views->BackCam();
        EXPECT_EQ(views->CurrentCarView(), v);
        EXPECT_EQ(views->LastCarView(), static_cast<int>(before));
        before = v;
    }
    // The cockpit look goes with the interior view.
    Cars* model = car->GetComponent<Cars>();
    views->BackCam();
    Steps(5);
    EXPECT_TRUE(model->interior->activeSelf());
    EXPECT_FALSE(model->body->enabled());
    // The model's own cockpit, and no lamp glow left floating where the body was.
    EXPECT_EQ(model->interior.get(), car->transform().Find("Interior")->gameObject());
    EXPECT_EQ(model->steeringWheel.get(), car->transform().Find("Interior/SteeringWheel")->gameObject());
    ASSERT_FALSE(model->glowsHiddenInCockpit.empty());
    for (auto& r : model->glowsHiddenInCockpit) EXPECT_FALSE(r->enabled());
    views->ChangeCamera(CarViews::DEFAULT, false);
    Steps(5);
    EXPECT_FALSE(model->interior->activeSelf());
    for (auto& r : model->glowsHiddenInCockpit) EXPECT_TRUE(r->enabled());
    // Reverse gear turns the view to the rear 1 s later; forward again goes back.
    car->MyRigidbody()->SetVelocity({0, 0, 0});
    car->OnDirectionChanged.Raise(-1);
    Seconds(0.9f);
    EXPECT_EQ(views->CurrentCarView(), CarViews::DEFAULT);
    Seconds(0.2f);
    EXPECT_EQ(views->CurrentCarView(), CarViews::REAR);
    car->OnDirectionChanged.Raise(1);
    Seconds(1.2f);
    EXPECT_EQ(views->CurrentCarView(), CarViews::DEFAULT);
    // The reverse button toggles; the cycle with no other active view ends.
    views->NormalCam();
    EXPECT_EQ(views->CurrentCarView(), CarViews::REAR);
    views->NormalCam();
    EXPECT_EQ(views->CurrentCarView(), CarViews::DEFAULT);
    for (auto& e : views->MyGameCameras) e.isActive = e.CarView == CarViews::DEFAULT;
    views->ChangeCamera();
    EXPECT_EQ(views->CurrentCarView(), CarViews::DEFAULT);
    views->ChangeCamera(CarViews::BONET, false);   // inactive: the first active view instead
    EXPECT_EQ(views->CurrentCarView(), CarViews::DEFAULT);
}
