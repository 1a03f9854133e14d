// Every catalogue car's model: the named children the car, light, customisation and camera code
// look up, the measurements the car rig is built from, and the car at rest on its wheels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "engine/render/render_components.hpp"
#include "support/mesh_deviation.hpp"
#include "world/cars/car_design.hpp"
#include "world/cars/car_geometry.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_shape.hpp"
#include "world/cars/car_model_parts.hpp"
#include "world/cars/car_parts.hpp"
#include "world/cars/light_flash.hpp"

namespace {

struct CatalogueCar {
    std::string name, category, type;
    bool siren = false;
};

std::vector<CatalogueCar> Catalogue() {
    std::ifstream in(std::string(KM_SOURCE_ASSETS) + "/data/CarData.json");
    auto doc = nlohmann::json::parse(in);
    std::vector<CatalogueCar> out;
    for (const auto& r : doc["cardata"])
        out.push_back({r["_CarName"], r["_CarCategory"], r["_CarType"], r["_HasSiren"].get<bool>()});
    return out;
}

struct CarModels : ::testing::Test {
    void SetUp() override {
        km::Engine::Reset();
        km::PhysicsSystem::Get().ResetWorld();
        km::SceneManager::RegisterBuilder("CarModels", [](km::Scene&) {});
        ASSERT_TRUE(km::SceneManager::LoadSceneNow("CarModels"));
    }
    void TearDown() override { km::Engine::Reset(); }
};

km::Object* Find(km::Object* root, const std::string& path) {
    auto* t = root->transform().Find(path);
    return t ? t->gameObject() : nullptr;
}

TEST_F(CarModels, EveryCatalogueCarHasAModelWithTheNamedPartsAndSlots) {
    auto cars = Catalogue();
    ASSERT_EQ(cars.size(), 48u);
    EXPECT_EQ(world::CarModelNames().size(), cars.size());
    const char* always[] = {"Body",
                            "Body/Headlights/Headlight_L",
                            "Body/Headlights/Headlight_R",
                            "Body/Headlights/Headlight_L/LightBeamColor",
                            "Body/Headlights/Headlight_R/LightBeamColor",
                            "Body/dipper headlights/Headlight_L",
                            "Body/dipper headlights/Headlight_R",
                            "Body/Tail_Lights",
                            "Body/Reverse_Lights",
                            "Body/Blinkers",
                            "Body/Shadow",
                            "Body/SpoilerAnchor",
                            "Body/PoliceDecal",
                            "Wheels/FrontLeft",
                            "Wheels/FrontRight",
                            "Wheels/BackLeft",
                            "Wheels/BackRight",
                            "Interior",
                            "Interior/SteeringWheel",
                            "Interior/Speedometer",
                            "Interior/Tachometer",
                            "Driver",
                            "Neon",
                            "CameraPoints/InteriorPoint",
                            "CameraPoints/BonnetPoint",
                            "CameraPoints/CameraLookAt"};
    for (const auto& car : cars) {
        SCOPED_TRACE(car.name);
        auto spec = world::CarModelFor(car.name);
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->category, car.category);
        EXPECT_EQ(spec->type, car.type);
        EXPECT_EQ(spec->hasSiren, car.siren);
        auto* root = km::CreateObject(car.name);
        ASSERT_TRUE(world::BuildCarModel(car.name, root));
        for (const char* path : always) EXPECT_NE(Find(root, path), nullptr) << path;
        EXPECT_EQ(Find(root, "Body/Siren") != nullptr, car.siren);

        // Paint and decal slots are where the model says, found by the names customisation uses.
        auto* body = Find(root, "Body")->GetComponent<km::MeshRenderer>();
        ASSERT_NE(body, nullptr);
        ASSERT_GT(int(body->sharedMaterials.size()), std::max(spec->paintSlot, spec->decalSlot));
        EXPECT_EQ(body->sharedMaterials[size_t(spec->paintSlot)]->name, "Paint");
        EXPECT_EQ(body->sharedMaterials[size_t(spec->decalSlot)]->name, "Decal");
        auto* mesh = Find(root, "Body")->GetComponent<km::MeshFilter>()->mesh();
        EXPECT_EQ(mesh->subMeshCount(), int(body->sharedMaterials.size()));
        EXPECT_LE(body->sharedMaterials.size(), 6u);   // one draw per material

        // Lights, indicators, neon and the cockpit start switched off; indicators come in
        // left/right pairs and blink by themselves.
        for (const char* off : {"Body/Headlights", "Body/dipper headlights", "Body/Tail_Lights", "Body/Reverse_Lights",
                                "Body/PoliceDecal", "Neon", "Interior"})
            EXPECT_FALSE(Find(root, off)->activeSelf()) << off;
        for (const char* spot : {"Body/Headlights/Headlight_L", "Body/dipper headlights/Headlight_R"}) {
            auto* l = Find(root, spot)->GetComponent<km::Light>();
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->type, km::LightType::Spot);
            EXPECT_FALSE(l->isActiveAndEnabled());
        }
        int left = 0, right = 0;
        for (auto* c : Find(root, "Body/Blinkers")->transform().children()) {
            left += c->gameObject()->name.find("left") != std::string::npos;
            right += c->gameObject()->name.find("right") != std::string::npos;
            EXPECT_NE(c->gameObject()->GetComponent<world::LightFlash>(), nullptr);
            EXPECT_FALSE(c->gameObject()->activeSelf());
        }
        EXPECT_GE(left, 1);
        EXPECT_EQ(left, right);

        // Wheels where the model's measurements put them, the rim on each wheel's first child.
        const char* wheels[4] = {"Wheels/FrontLeft", "Wheels/FrontRight", "Wheels/BackLeft", "Wheels/BackRight"};
        for (int i = 0; i < 4; ++i) {
            auto* w = Find(root, wheels[i]);
            glm::vec3 p = w->transform().localPosition();
            EXPECT_NEAR(glm::distance(p, spec->wheelPositions[size_t(i)]), 0.f, 1e-4f) << wheels[i];
            EXPECT_NEAR(p.y, spec->wheelRadius, 1e-4f);
            auto* tyre = w->GetComponent<km::MeshFilter>()->mesh();
            EXPECT_NEAR(tyre->bounds().extents.y, spec->wheelRadius, 0.005f);
            ASSERT_GE(w->transform().childCount(), 1);
            EXPECT_GE(w->transform().GetChild(0)->childCount(), 1);
        }
        EXPECT_EQ(int(Find(root, "Wheels")->transform().childCount()), 4 + int(spec->secondaryWheelPositions.size()));
        // Left and right wheels mirror each other; the front axle is ahead of the rear one.
        EXPECT_NEAR(spec->wheelPositions[world::FL].x, -spec->wheelPositions[world::FR].x, 1e-5f);
        EXPECT_GT(spec->wheelPositions[world::FL].z, spec->wheelPositions[world::RL].z + 1.5f);
        // No part of the body reaches below the ground.
        float lowest = 1e9f;
        for (const auto& v : mesh->vertices) lowest = std::min(lowest, v.position.y);
        EXPECT_GT(lowest, 0.05f);
        // The cockpit points sit inside the body's box.
        for (glm::vec3 p : {spec->interiorCameraPosition, spec->seatPosition, spec->steeringWheelPosition}) {
            EXPECT_LT(std::abs(p.x), spec->bodySize.x * 0.5f);
            EXPECT_GT(p.y, 0.f);
            EXPECT_LT(p.y, spec->bodySize.y);
        }
        // What customisation sets on the model: five paints (the fifth the spectrum colour),
        // the slot markers, decals with their pictures, neon and spoiler paint.
        auto* parts = root->GetComponent<world::CarModelParts>();
        ASSERT_NE(parts, nullptr);
        EXPECT_EQ(parts->paintMaterials.size(), 5u);
        EXPECT_EQ(parts->defaultPaint, body->sharedMaterials[size_t(spec->paintSlot)]);
        EXPECT_EQ(parts->defaultDecal, body->sharedMaterials[size_t(spec->decalSlot)]);
        EXPECT_EQ(parts->decalMaterials.size(), parts->decalIcons.size());
        EXPECT_GT(parts->decalMaterials.size(), 0u);
        EXPECT_EQ(parts->neonMaterial, Find(root, "Neon")->GetComponent<km::MeshRenderer>()->sharedMaterials[0]);
        EXPECT_NE(parts->spoilerMaterial, nullptr);
        EXPECT_GT(spec->mass, 900.f);
        EXPECT_GT(spec->triangles, 3000);
        km::DestroyImmediate(root);
    }
    EXPECT_FALSE(world::CarModelFor("no such car"));
    // Made ahead: once a name's meshes are made, asking again makes nothing; unknown names pass.
    world::PrepareCarModels({"Mini_Cooper", "no such car"});
    EXPECT_EQ(world::PrepareCarModels({"Mini_Cooper", "no such car"}), 0);
    auto* root = km::CreateObject("Nothing");
    EXPECT_FALSE(world::BuildCarModel("no such car", root));
    EXPECT_EQ(root->transform().childCount(), 0);
}

// Names made ahead are made side by side on worker threads: each gets its own design's body,
// once however often it is named.
TEST_F(CarModels, NamesMadeAheadSideBySideGetTheirOwnBodies) {
    const std::vector<std::string> names = {"Mini_Cooper", "Beetle", "Koenigsegg_Agera_R", "Mini_Cooper", "no such car",
                                            "Mercedes540k", "Beetle"};
    const std::vector<std::string> distinct = {"Mini_Cooper", "Beetle", "Koenigsegg_Agera_R", "Mercedes540k"};
    // Tests before this one in the same program may have made some of them already.
    const int fresh = int(std::count_if(distinct.begin(), distinct.end(), [](const std::string& n) { return !world::CarModelMade(n); }));
    EXPECT_EQ(world::PrepareCarModels(names), fresh);
    for (const std::string& name : distinct) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(world::CarModelMade(name));
        auto* root = km::CreateObject("Car");
        ASSERT_TRUE(world::BuildCarModel(name, root));
        const km::Mesh* body = Find(root, "Body")->GetComponent<km::MeshFilter>()->mesh();
        ASSERT_NE(body, nullptr);
        const auto own = world::BuildCarGeometry(*world::FindCarDesign(name)).body.Finish(name, nullptr);
        ASSERT_EQ(body->vertices.size(), own->vertices.size());
        EXPECT_EQ(0, std::memcmp(body->vertices.data(), own->vertices.data(), own->vertices.size() * sizeof(km::Vertex)));
        EXPECT_EQ(body->indices, own->indices);
        EXPECT_NE(body->coarse, nullptr);
        km::DestroyImmediate(root);
    }
    EXPECT_EQ(world::PrepareCarModels(names), 0);
}

// A body's, a tyre's and a rim's stand-ins hold their stated error against the full mesh, so
// where the camera swaps to one (at 1280 x 720 and 60 degrees) its surface moves by under half a
// pixel. The wheels' farther ones are built again with fewer segments round.
TEST_F(CarModels, StandInsMoveTheSurfaceUnderHalfAPixelWhereTheCameraSwapsToThem) {
    const float pixelRatio = 2.f * std::tan(glm::radians(30.f)) / 1280.f;   // a pixel's size over the distance
    const auto chain = [&](const km::Mesh* full, bool body) {
        int levels = 0;
        for (const km::Mesh* finer = full; finer->coarse; finer = finer->coarse.get(), ++levels) {
            SCOPED_TRACE(levels);
            ASSERT_GT(finer->coarseError, 0.f);
            // The renderer swaps where the stated error is half a pixel: there a pixel is twice it.
            const float pixel = 2.f * finer->coarseError;
            const km::test::Deviation d = km::test::WorstDeviation(*full, *finer->coarse);
            // A wheel's polygon of fewer segments strays by exactly its chord height.
            EXPECT_LE(d.distance / pixel, 0.5f + 1e-4f);
            if (body && levels == 0) {
                EXPECT_LT(finer->coarseError / (0.5f * pixelRatio), 12.f) << "near cars take it";
            }
        }
        EXPECT_GE(levels, body ? 3 : 2);
    };
    // A small hatch, a tall SUV with roof rails, a pickup with its bed, a contrast roof.
    for (const char* name : {"Mini_Cooper", "GMC_Yukov", "Chevrolet_s10", "Range_Rover"}) {
        SCOPED_TRACE(name);
        auto* root = km::CreateObject(name);
        ASSERT_TRUE(world::BuildCarModel(name, root));
        chain(Find(root, "Body")->GetComponent<km::MeshFilter>()->mesh(), true);
        chain(Find(root, "Wheels/FrontLeft")->GetComponent<km::MeshFilter>()->mesh(), false);
        chain(Find(root, "Driver")->GetComponent<km::MeshFilter>()->mesh(), false);
        km::DestroyImmediate(root);
    }
    for (int design = 0; design < world::kRimDesigns; ++design) {
        SCOPED_TRACE("rim " + std::to_string(design));
        chain(world::RimMesh(design).get(), false);
    }
}

// Lamp lenses and indicators stand clear of the paint and of the black bezels under them along
// the surface's facing, even where the nose and the tail turn away to the sides: laid on at
// the same depth, the depth test picks between them by draw order, and they flicker at a
// distance.
TEST(CarBodies, LensesStandClearOfThePaintAndTheBezelsUnderThem) {
    const glm::vec2 lenses[] = {world::atlas::Uv(world::atlas::HeadLens), world::atlas::Uv(world::atlas::TailLens),
                                world::atlas::Uv(world::atlas::Amber)};
    const glm::vec2 bezel = world::atlas::Uv(world::atlas::Black);
    // Where the body's own faces cut across a tight curve (a round tail) they stand out of the
    // surface a lens is laid on by millimetres; the lenses step clear of them.
    int lensCorners = 0, near = 0;
    for (const world::CarDesign& design : world::CarDesigns()) {
        SCOPED_TRACE(design.name);
        world::CarGeometry g = world::BuildCarGeometry(design);
        std::vector<int> slots;
        auto body = g.body.Finish(design.name, &slots);
        const auto sub = [&](int slot) { return int(std::find(slots.begin(), slots.end(), slot) - slots.begin()); };
        const km::SubMesh detail = body->subMesh(sub(world::kDetailSlot));
        // The paint's faces and the bezels' (black detail faces), each with its box.
        struct Face {
            glm::vec3 a, b, c, lo, hi;
        };
        std::vector<Face> under;
        const auto take = [&](const km::SubMesh& r, bool bezelsOnly) {
            for (uint32_t t = r.indexStart; t + 2 < r.indexStart + r.indexCount; t += 3) {
                const km::Vertex &a = body->vertices[body->indices[t]], &b = body->vertices[body->indices[t + 1]],
                                 &c = body->vertices[body->indices[t + 2]];
                if (bezelsOnly && a.uv != bezel) continue;
                under.push_back({a.position, b.position, c.position, glm::min(a.position, glm::min(b.position, c.position)),
                                 glm::max(a.position, glm::max(b.position, c.position))});
            }
        };
        take(body->subMesh(sub(world::kPaintSlot)), false);
        take(detail, true);
        float closest = 1.f;
        for (uint32_t i = detail.indexStart; i < detail.indexStart + detail.indexCount; ++i) {
            const km::Vertex& v = body->vertices[body->indices[i]];
            if (std::find(std::begin(lenses), std::end(lenses), v.uv) == std::end(lenses)) continue;
            ++lensCorners;
            float here = 1.f;
            for (const Face& f : under) {
                if (glm::length(glm::max(glm::max(f.lo - v.position, v.position - f.hi), glm::vec3(0.f))) >= here) continue;
                // Only faces lying along the lens can fight it for the depth test.
                const glm::vec3 n = glm::cross(f.b - f.a, f.c - f.a);
                if (glm::dot(n, v.normal) < 0.7f * glm::length(n)) continue;
                const glm::vec3 w = km::test::NearestOnTriangle(v.position, f.a, f.b, f.c);
                here = std::min(here, glm::length(w.x * f.a + w.y * f.b + w.z * f.c - v.position));
            }
            near += here < 0.0015f;
            closest = std::min(closest, here);
        }
        EXPECT_GT(closest, 0.001f) << "a lens corner lies within a millimetre of the face under it";
    }
    EXPECT_GT(lensCorners, 48 * 100);
    EXPECT_EQ(near, 0) << "of " << lensCorners << " lens corners, " << near << " lie within 1.5 mm of the face under them";
}

// The car rig as the vehicle code builds it from the model's measurements: a body and four wheel colliders
// whose suspension tops sit half their travel above the modelled wheel centres.
km::Object* Rig(const world::CarModelSpec& s, std::vector<km::WheelCollider*>& wheels) {
    auto* car = km::CreateObject(s.name);
    car->transform().SetPosition({0, 0.02f, 0});
    auto* rb = car->AddComponent<km::Rigidbody>();
    rb->mass = s.mass;
    auto* box = car->AddComponent<km::BoxCollider>();
    box->SetCenter({0, s.bodySize.y * 0.62f, s.bodyCentreZ});
    box->SetSize({s.bodySize.x, s.bodySize.y * 0.5f, s.bodySize.z});
    world::BuildCarModel(s.name, car);
    wheels.clear();
    for (const auto& p : s.wheelPositions) {
        auto* w = km::CreateObject("WheelCollider", car);
        w->transform().SetLocalPosition(p + glm::vec3(0, 0.5f * s.suspensionDistance, 0));
        auto* wc = w->AddComponent<km::WheelCollider>();
        wc->radius = s.wheelRadius;
        wc->suspensionDistance = s.suspensionDistance;
        wc->suspensionSpring = {35000.f, 3500.f, 0.5f};
        wheels.push_back(wc);
    }
    return car;
}

TEST_F(CarModels, EveryCarRestsOnItsFourWheels) {
    auto* ground = km::CreateObject("Ground");
    auto* g = ground->AddComponent<km::BoxCollider>();
    g->SetCenter({0, -0.5f, 0});
    g->SetSize({200, 1, 200});
    for (const auto& name : world::CarModelNames()) {
        SCOPED_TRACE(name);
        auto s = *world::CarModelFor(name);
        std::vector<km::WheelCollider*> wheels;
        auto* car = Rig(s, wheels);
        auto* rb = car->GetComponent<km::Rigidbody>();
        for (int i = 0; i < 150; ++i) {
            rb->SetCenterOfMass(s.centreOfMass);
            km::Engine::Tick(0.02);
        }
        // At rest the car's origin is back on the ground and level, each wheel touching.
        EXPECT_NEAR(car->transform().position().y, 0.f, 0.02f);
        EXPECT_GT(car->transform().up().y, 0.9998f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(wheels[size_t(i)]->isGrounded()) << i;
            glm::vec3 centre;
            glm::quat rot;
            wheels[size_t(i)]->GetWorldPose(centre, rot);
            glm::vec3 modelled = car->transform().TransformPoint(s.wheelPositions[size_t(i)]);
            EXPECT_NEAR(glm::distance(centre, modelled), 0.f, 0.02f) << i;
            EXPECT_NEAR(centre.y - s.wheelRadius, 0.f, 0.02f) << i;
        }
        km::DestroyImmediate(car);
        km::Engine::Tick(0.02);
    }
}

}  // namespace

// Behind the cab of every pick-up and truck the deck runs level to the tail: the body clears the
// rear tyres by lifting the whole deck, never by a hump over the rear arches (it rose up to 16 cm
// over the wheels of the pick-ups).
TEST(CarShapeTest, DecksBehindTheCabRunLevelOverTheRearWheels) {
    int checked = 0;
    for (const world::CarDesign& d : world::CarDesigns()) {
        const world::BodyProfile& p = d.profile;
        if (p.cabin != world::CabinKind::PickupBed && p.cabin != world::CabinKind::CargoBox) continue;
        ++checked;
        world::CarShape shape(d);
        float lowest = 1e9f, rise = 0.f;
        for (float s = p.cabRearS + 0.01f; s <= 0.99f; s += 0.002f) {
            lowest = std::min(lowest, shape.Top(s));
            rise = std::max(rise, shape.Top(s) - lowest);
        }
        EXPECT_LT(rise, 0.005f) << d.name;
        // And the deck still clears the tyres: above each rear wheel's top with its arch.
        for (float a : shape.axles()) {
            if (a < shape.Z(p.cabRearS)) {
                EXPECT_GT(shape.Top(shape.S(a)), 2.f * d.wheelRadius) << d.name;
            }
        }
    }
    EXPECT_GT(checked, 3);
}
