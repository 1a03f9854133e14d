// The garage room's decor and the older car pickers: the wall colours drawn once per visit (one
// draw for every wall, a shorter or malformed list never read past or trusted), the light
// switches and their reset, the level holder's car line-up, and the older pickers' bounds.
#include <gtest/gtest.h>

#include "support/content_fixture.hpp"
#include "garage/garage_decor.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/mesh.hpp"

namespace {

// Gives each test an empty scene of its own on top of the content fixture, so the only walls,
// lights and cars in it are those the test creates.
struct Decor : contenttest::ContentTest {
    void SetUp() override {
        ContentTest::SetUp();
        // The builder adds nothing; it has to be registered first because the load below finds the
        // scene by this name.
        km::SceneManager::RegisterBuilder("DecorTest", [](km::Scene&) {});
        km::SceneManager::LoadSceneNow("DecorTest");
    }
    // Puts the caller's material itself on the wall, not a copy, so walls made with one pointer
    // start out sharing it.
    static km::Object* Wall(const char* name, std::shared_ptr<km::Material> m) {
        km::Object* o = km::CreateObject(name);
        o->AddComponent<km::MeshFilter>()->SetMesh(km::Mesh::Box());
        o->AddComponent<km::MeshRenderer>()->sharedMaterials = {std::move(m)};
        return o;
    }
    // Reads whatever material the renderer holds now, so a material swapped in by the decor is
    // seen. The object needs a renderer with a first material.
    static km::Color ColorOf(km::Object* o) { return o->GetComponent<km::MeshRenderer>()->sharedMaterials[0]->color(); }
};

// The draw is random, so six visits give it a chance to land on different entries, and each check
// accepts every outcome the lists allow.
TEST_F(Decor, EveryWallTakesTheSameDrawAndBadListsAreNeverTrusted) {
    const std::vector<std::string> colours{"#FF0000", "#00FF00", "#0000FF"};
    const km::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    for (int visit = 0; visit < 6; ++visit) {
        auto shared = km::Material::Create();
        shared->SetColor({0.5f, 0.5f, 0.5f, 1.f});
        km::Object* o = km::CreateObject("Decor");
        // Inactive until its walls and lists are set, so the component does not start on empty
        // fields.
        o->SetActive(false);
        auto* d = o->AddComponent<GarageColors>();
        d->garage1 = Wall("Back", shared);
        d->garage2 = Wall("Left", shared);
        d->garage3 = Wall("Right", shared);
        d->garage4 = Wall("Floor", shared);
        d->garage1Colors = d->garage2Colors = colours;
        // A draw of 0 paints this wall blue; a draw of 1 or 2 lies past the end and leaves it the
        // grey it came with.
        d->garage3Colors = {"#0000FF"};                 // shorter than the first list
        // With all three entries malformed, any draw hits a bad one, so the check on the floor can
        // ask for exactly white.
        d->garage4Colors = {"#GG0000", "red", "#12"};    // not colours at all
        o->SetActive(true);
        km::Engine::Run(1);
        const km::Color first = ColorOf(d->garage1.get());
        EXPECT_TRUE(first == red || first == green || first == blue);
        EXPECT_EQ(ColorOf(d->garage2.get()), first) << "one draw for every wall";
        const km::Color third = ColorOf(d->garage3.get());
        EXPECT_TRUE(third == blue || third == km::Color(0.5f, 0.5f, 0.5f, 1.f)) << "a short list is skipped past its end";
        EXPECT_EQ(ColorOf(d->garage4.get()), km::Color::White()) << "a malformed colour is white";
        // All four walls began on this one material. Painting it in place would recolour every
        // wall at once and lose the grey that a skipped wall has to keep.
        EXPECT_EQ(shared->color(), km::Color(0.5f, 0.5f, 0.5f, 1.f)) << "the scene's own material is left alone";
        km::DestroyImmediate(o);
    }
}

// The reset must bring back 1.3 and the 0.2 grey, which the test never hands to the controller: it
// has to read them from the scene before its switches overwrite them.
TEST_F(Decor, TheLightSwitchesResetToTheRoomsOwnLight) {
    km::RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1.f};
    km::Object* sun = km::CreateObject("Sun");
    auto* light = sun->AddComponent<km::Light>();
    light->intensity = 1.3f;
    km::Object* o = km::CreateObject("Lights");
    o->SetActive(false);
    auto* c = o->AddComponent<GarageLightController>();
    c->directionalLight = light;
    c->lightInensity = 0.4f;
    c->ambientColor = {0.9f, 0.1f, 0.1f, 1.f};
    o->SetActive(true);
    km::Engine::Run(1);
    // The two switches act on different things, the first on the sun and the second on the global
    // ambient colour; a single reset undoes both.
    c->SetLightIntensity();
    c->SetAmbientLightColor();
    EXPECT_FLOAT_EQ(light->intensity, 0.4f);
    EXPECT_EQ(km::RenderSettings::ambientLight, c->ambientColor);
    c->ResetLightSettings();
    EXPECT_FLOAT_EQ(light->intensity, 1.3f);
    EXPECT_EQ(km::RenderSettings::ambientLight, km::Color(0.2f, 0.2f, 0.2f, 1.f));
}

// Car 1 takes the first car's place plus its own offset in height: (0, 1, 0) and 0.13 give (0,
// 1.13, 0), although it stood at (5, 1, 1). Car 2 has no third offset and is not moved.
TEST_F(Decor, TheHolderLinesItsCarsUpOnTheFirstOnePerSlot) {
    km::Object* o = km::CreateObject("AllCarsContainer");
    o->SetActive(false);
    auto* holder = o->AddComponent<AllCarsContainer>();
    holder->positionOffsets = {0.f, 0.13f};
    for (int i = 0; i < 3; ++i) {
        km::Object* car = km::CreateObject("Car" + std::to_string(i), o);
        // The cars differ in x and z too, so a car that was only lifted and not lined up would
        // fail the check.
        car->transform().SetPosition({float(i) * 5.f, 1.f, float(i)});
        holder->allCars.push_back(car);
    }
    // The hole has no check of its own; the line-up in the frame below just has to get past it.
    holder->allCars.push_back(nullptr);   // a hole in the list
    o->SetActive(true);
    km::Engine::Run(1);
    EXPECT_EQ(holder->allCars[1]->transform().position(), glm::vec3(0.f, 1.13f, 0.f));
    EXPECT_EQ(holder->allCars[2]->transform().position(), glm::vec3(10.f, 1.f, 2.f)) << "no slot: left where it stands";
}

TEST_F(Decor, TheOlderPickersStayInsideTheirLists) {
    // The older car screen: steps stop at both ends, a stored index outside the list is clamped.
    km::Object* o = km::CreateObject("GarageManager");
    o->SetActive(false);
    auto* picker = o->AddComponent<GarageManager>();
    picker->allCars = {"Mini_Cooper", "Beetle"};
    // With two cars the last index is 1, so a stored 7 comes down to 1 and shows the Beetle.
    picker->counter = 7;
    o->SetActive(true);
    km::Engine::Run(1);
    EXPECT_EQ(picker->counter, 1);
    ASSERT_TRUE(picker->currentCar);
    EXPECT_EQ(picker->currentCar->name, "Beetle");
    // Already on the last car, so the step is held at 1 and does not wrap round to 0.
    picker->NextCar();
    EXPECT_EQ(picker->counter, 1);
    // The first step goes from 1 to 0 and the second is held there, neither reaching -1 nor
    // wrapping to the last car.
    picker->PreviousCar();
    picker->PreviousCar();
    EXPECT_EQ(picker->counter, 0);
    EXPECT_EQ(picker->currentCar->name, "Mini_Cooper");
    EXPECT_NE(picker->currentCar->transform().Find("Body"), nullptr) << "the car's model is built";

    // The level-select changer shows the stored car only when it is one of its own.
    for (auto [stored, shown] : {std::pair{1, 1}, std::pair{5, -1}, std::pair{-2, -1}}) {
        // The stored index is written before the changer wakes. Unlike the picker above, it does
        // not clamp: 5 and -2 show no car, and the expected -1 matches neither i.
        km::Prefs::SetInt("Car", stored);
        km::Object* c = km::CreateObject("CarChanger");
        c->SetActive(false);
        auto* changer = c->AddComponent<CarChanger>();
        for (int i = 0; i < 2; ++i) {
            km::Object* car = km::CreateObject("Choice" + std::to_string(i), c);
            // Both choices start hidden, so an active one can only be the changer's doing.
            car->SetActive(false);
            changer->cars.push_back(car);
        }
        c->SetActive(true);
        km::Engine::Run(1);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(changer->cars[size_t(i)]->activeSelf(), i == shown) << stored;
        km::DestroyImmediate(c);
    }
}

}  // namespace
