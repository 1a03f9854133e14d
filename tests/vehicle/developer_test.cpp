// The developer car tools do nothing in a normal run.
#include "support/vehicle_fixture.hpp"
#include "engine/physics/rigidbody.hpp"
#include "vehicle/developer_tools.hpp"

using vtest::VehicleTest;

TEST_F(VehicleTest, DeveloperCarToolsStayIdleWithoutTheDeveloperSwitch) {
    // The assertion ends the test at once if the developer switch is on, since the idle checks
    // below hold only without it.
    ASSERT_FALSE(vehicle::DeveloperRun());
    MyCarControl* a = Spawn({-4, 0.2f, 0});
    MyCarControl* b = Spawn({4, 0.2f, 0});
    km::Object* tools = km::CreateObject("Tools");
    auto* sw = tools->AddComponent<SwitchCar>();
    sw->cars = {a->gameObject(), b->gameObject()};
    auto* mover = tools->AddComponent<MovenmentTest>();
    mover->Speed = 5.f;
    Steps(5);
    km::Input::InjectKey(km::KeyCode::H, true);
    Steps(2);
    km::Input::InjectKey(km::KeyCode::H, false);
    EXPECT_EQ(sw->counter, 0);
    EXPECT_TRUE(a->enabled());
    EXPECT_TRUE(b->enabled());
    EXPECT_FALSE(a->MyRigidbody()->isKinematic);
    // Nothing here places the tools object, so any distance from the origin would be movement
    // added by the mover during the seven steps.
    EXPECT_NEAR(glm::length(tools->transform().position()), 0.f, 1e-5f);
}
