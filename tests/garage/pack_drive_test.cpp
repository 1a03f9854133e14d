// A pack car downloaded from the content server, verified and then driven: the level builds the
// car's rig and dresses it with the downloaded model (its own lamps, wheels, cockpit and camera
// points stay the car's); the revive offer and the level-end car offer show the downloaded model
// too. A pack that cannot be loaded leaves the world kit's build; without the pack on the device
// the level drives the built-in car.
#include <gtest/gtest.h>

#include "support/pack_fixture.hpp"
#include "support/revive_offer.hpp"
#include "garage/base_garage.hpp"
#include "hud/revive_screen_update.hpp"
#include "level/car_spawn.hpp"
#include "level/game_manager.hpp"
#include "levelend/game_over.hpp"
#include "engine/core/log.hpp"
#include "engine/render/gltf.hpp"
#include "engine/render/render_components.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"

using packtest::PackTest;
using VGC = VrelGameConstants;

namespace {

const km::Color kPackPaint{1.f, 0.f, 1.f, 1.f};

// The served pack: the car as the world kit builds it, with a paint no world-kit car has, so
// what is drawn shows whose model it is.
std::string TintedPack() {
    km::Object* root = km::CreateObject(PackTest::kCar);
    world::BuildCarModel(PackTest::kCar, root);
    auto* body = root->transform().Find("Body")->gameObject()->GetComponent<km::MeshRenderer>();
    auto paint = km::Material::Create();
    paint->name = "PackPaint";
    paint->SetColor(kPackPaint);
    body->sharedMaterials[static_cast<size_t>(world::CarModelFor(PackTest::kCar)->paintSlot)] = paint;
    std::string glb = packtool::GlbOf(root);
    km::DestroyImmediate(root);
    return glb;
}

const km::Mesh* MeshAt(km::Object* root, const char* path) {
    km::Transform* t = root ? root->transform().Find(path) : nullptr;
    auto* f = t ? t->gameObject()->GetComponent<km::MeshFilter>() : nullptr;
    return f ? f->sharedMesh().get() : nullptr;
}

bool WearsThePack(km::Object* root) {
    km::Transform* t = root ? root->transform().Find("Body") : nullptr;
    auto* r = t ? t->gameObject()->GetComponent<km::MeshRenderer>() : nullptr;
    if (!r) return false;
    for (const auto& m : r->sharedMaterials)
        if (m && m->color() == kPackPaint) return true;
    return false;
}

GameManager* StartLevel() {
    VGC::GameMode = std::string("License");
    VGC::currentLevelNum = 3;
    km::Object* holder = km::CreateObject("AllCarsContainer");
    km::CreateObject("Slot0", holder);
    km::Object* o = km::CreateObject("Game Manager");
    o->SetActive(false);
    auto* gm = o->AddComponent<GameManager>();
    gm->thisLevelNumber = 3;
    gm->carsContainer = holder;
    o->SetActive(true);
    km::Engine::Run(2);
    return gm;
}

struct PackCarShown : PackTest {
    km::Object* worldKit = nullptr;   // the world kit's build, for its meshes

    void SetUp() override {
        PackTest::SetUp();
        glb = TintedPack();
        ServeManifest({packtool::EntryFor(kCar, glb, {packtool::kCommonPack})});
        server->Put(std::string("/packs/") + kCar, glb, "application/octet-stream");
        worldKit = km::CreateObject("WorldKit");
        world::BuildCarModel(kCar, worldKit);
    }
    void Download() {
        if (LevelPackManager::instance) packs = LevelPackManager::instance.get();   // kept over scene loads
        else ASSERT_TRUE(StartManager());
        packs->DownloadLoadBundleFromCacheInv(kCar);
        ASSERT_TRUE(Pump([&] { return State() == LevelPackManager::IS_LOADED_IN_MEMORY; }));
    }
};

TEST_F(PackCarShown, TheLevelDrivesTheDownloadedModelWithItsLampsWheelsAndCockpit) {
    Download();
    VGC::CurrentCar = std::string(kCar);
    km::LogCapture log;
    GameManager* gm = StartLevel();
    ASSERT_TRUE(gm->myCar);
    km::Object* car = gm->temp.get();
    VehicleControl& drive = *gm->myCar;
    // Lit before the model arrives, the full beam hangs from the car's root.
    drive.HeadlightsOn(true);
    ASSERT_TRUE(Pump([&] { return log.Contains("drives its downloaded model"); }));
    EXPECT_TRUE(WearsThePack(car));
    EXPECT_EQ(gm->spawnedModel, std::string("CarsPrefab/") + kCar);
    EXPECT_FALSE(VGC::isCacheingFromLevelEnd || VGC::isCacheingFromRevivePopup || VGC::isCacheingFromGarage);

    // Every drawn part is the pack's, and the parts the car switches are still the ones it holds.
    for (const char* part : {"Body", "Headlights", "Body/dipper headlights", "Body/Tail_Lights", "Body/Blinkers/Blinker_left", "Wheels/FrontLeft",
                             "Wheels/BackRight", "Interior", "Interior/SteeringWheel"}) {
        const km::Mesh* mesh = MeshAt(car, part);
        ASSERT_NE(mesh, nullptr) << part;
        EXPECT_NE(mesh, MeshAt(worldKit, part)) << part << " still draws the world kit's mesh";
    }
    EXPECT_EQ(drive.headLights[0].get(), car->transform().Find("Headlights")->gameObject());
    EXPECT_EQ(car->transform().Find("Body/Headlights"), nullptr) << "no second lamp from the pack";
    EXPECT_EQ(drive.brakeLightsObj[0].get(), car->transform().Find("Body/Tail_Lights")->gameObject());
    EXPECT_FALSE(drive.brakeLightsObj[0]->activeSelf()) << "the other lamps stay dark until lit";
    EXPECT_FALSE(drive.headLights[0]->GetComponentsInChildren<km::Light>(true).empty()) << "the beams stay";
    EXPECT_FALSE(car->transform().Find("Interior")->gameObject()->activeSelf()) << "the cockpit waits for the interior view";
    EXPECT_NE(car->transform().Find("CameraPoints/InteriorPoint"), nullptr);

}

TEST_F(PackCarShown, ThePackThatCannotBeLoadedLeavesTheWorldKitBuild) {
    struct Case {
        const char* name;
        std::function<void(PackCarShown&)> spoil;
    };
    const Case cases[] = {
        // A pack altered on the device is fetched again; with the server dead that fails.
        {"corrupt on the device, server dead", [](PackCarShown& t) {
             std::string bytes = t.OnDisk();
             bytes[bytes.size() / 2] ^= 1;
             km::WriteFileAtomic(t.File(), bytes);
             t.server->SetDead(true);
         }},
        // A pack whose model holds none of the car's parts.
        {"a model of another shape", [](PackCarShown& t) {
             std::string other = packtool::CommonGlb();
             km::WriteFileAtomic(t.File(), other);
             packs::PackManifest m = *LevelPackManager::m_AssetBundleManifest;
             m.packs[0] = packtool::EntryFor(kCar, other);
             LevelPackManager::m_AssetBundleManifest = m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km::SceneManager::LoadSceneNow("PackTest");
        km::CreateObject("Catalogue")->AddComponent<CarDynamicData>();
        worldKit = km::CreateObject("WorldKit");
        world::BuildCarModel(kCar, worldKit);
        server->SetDead(false);
        Download();
        c.spoil(*this);
        VGC::CurrentCar = std::string(kCar);
        km::LogCapture log;
        GameManager* gm = StartLevel();
        ASSERT_TRUE(gm->myCar);
        km::Object* car = gm->temp.get();
        ASSERT_TRUE(Pump([&] { return log.Contains("has no loadable downloaded model"); }));
        EXPECT_EQ(log.Count("has no loadable downloaded model", km::LogLevel::Warning), 1);
        EXPECT_EQ(gm->spawnedModel, std::string("CarsPrefab/") + kCar);
        EXPECT_EQ(MeshAt(car, "Body"), MeshAt(worldKit, "Body")) << "the world kit's build drives";
        EXPECT_FALSE(WearsThePack(car));
    }
}

TEST_F(PackCarShown, TheReviveOfferAndTheLevelEndCarOfferShowTheDownloadedModel) {
    Download();
    ReviveScreenUpdate* revive = km::test::ReviveOfferAlone();
    revive->InstantiateCar(kCar);
    ASSERT_TRUE(revive->CarToDisplay) << "the world kit's build shows at once";
    ASSERT_TRUE(Pump([&] { return WearsThePack(revive->CarToDisplay.get()); }));
    EXPECT_FALSE(revive->CarToDisplay->transform().Find("Interior")->gameObject()->activeSelf());
    EXPECT_FALSE(VGC::isCacheingFromRevivePopup);

    km::Prefs::SetString("TestDriveUpsells_1", std::string(R"([{"car":")") + kCar + R"(","flag":true}])");
    km::Object* endObject = km::CreateObject("GameOver");
    endObject->SetActive(false);
    auto* end = endObject->AddComponent<GameOver>();
    end->carCamera = km::CreateObject("LevelEndCarCamera");
    endObject->SetActive(true);
    VGC::eGameOverCarUpsellStatus = VGC::GameOverCarUpsellStatusEnum::None;
    end->ShowRightSideCarUpsell();
    ASSERT_TRUE(end->currentShownUpsellCarProperties);
    ASSERT_EQ(end->currentShownUpsellCarProperties->_CarName, kCar);
    ASSERT_TRUE(Pump([&] { return WearsThePack(end->CarToDisplay.get()); }));
    EXPECT_FALSE(VGC::isCacheingFromLevelEnd);
}

// The player's look goes on over the pack's: the stored paint wins over the pack's, and parts the
// look rebuilds (rims) come out once, not once from the pack and once from the look.
TEST_F(PackCarShown, APlayersStoredLookStaysOnTheDownloadedModel) {
    Download();
    km::Prefs::SetInt(world::carlook_keys::ColorNumber(kCar), 2);
    km::Prefs::SetInt(world::carlook_keys::RimNumber(kCar), 1);
    auto pack = std::make_shared<PackAssetRequest>();
    pack->assetName = kCar;
    pack->asset = std::make_shared<const km::Model>(*km::ParseGltf(glb, {}, kCar));
    km::Object* looked = km::CreateObject("Looked");
    world::BuildCarModel(kCar, looked);   // the world kit's build with the stored look
    km::Object* shown = km::CreateObject(kCar);
    ASSERT_TRUE(level_cars::BuildCarModel(kCar, pack, shown));
    EXPECT_NE(MeshAt(shown, "Body"), MeshAt(looked, "Body")) << "the pack's body";
    EXPECT_FALSE(WearsThePack(shown)) << "the stored paint, not the pack's";
    for (const char* wheel : {"Wheels/FrontLeft/Rim", "Wheels/BackRight/Rim"})
        EXPECT_EQ(shown->transform().Find(wheel)->childCount(), looked->transform().Find(wheel)->childCount()) << wheel;
}

TEST_F(PackTest, ARefusedPackLeavesTheLevelOnTheBuiltInCar) {
    std::string corrupt = glb;
    corrupt[100] ^= 1;
    server->Put(std::string("/packs/") + kCar, corrupt, "application/octet-stream");
    ASSERT_TRUE(StartManager());
    bool failed = false;
    PackLinks::packFailed.Add([&](std::string, std::string) { failed = true; });
    packs->DownloadLoadBundleFromCacheInv(kCar);
    ASSERT_TRUE(Pump([&] { return failed; }));
    VGC::CurrentCar = std::string(kCar);
    GameManager* gm = StartLevel();
    EXPECT_EQ(gm->spawnedModel, "CarsPrefab/Mini_Cooper");
    EXPECT_EQ(VGC::CurrentCar.get(), "Mini_Cooper");
}

}  // namespace
