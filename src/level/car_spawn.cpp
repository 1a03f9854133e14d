/*
 * Builds the player's car and answers questions about the garage catalogue. A car's model is put
 * together by the world kit first and a loaded pack is laid over it afterwards, so a pack that
 * does not fit leaves a complete car behind. BuildCarModel takes that dressing step directly,
 * while LoadPackModel reaches the same DressPackModel later, from a routine that waits for the
 * pack. The catalogue lookups share the CarDynamicData pointer and give neutral answers while it
 * is null.
 */
#include "level/car_spawn.hpp"

#include <filesystem>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "content/packs/pack_model.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/gltf.hpp"
#include "vehicle/car_rig.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"

namespace level_cars {

km::Object* SpawnCar(const std::string& prefabPath, km::Transform* slot, km::Transform* parent) {
    const glm::vec3 at = slot ? slot->position() : glm::vec3(0);
    // glm::quat takes w first, so 1, 0, 0, 0 means no rotation.
    const glm::quat facing = slot ? slot->rotation() : glm::quat(1, 0, 0, 0);
    return vehicle::SpawnCar(prefabPath, at, facing, parent);
}

bool PackCarAvailable(const std::string& carName) {
    if (!packs::IsPackName(carName)) return false;
    // With the error code, a file system failure counts as an absent pack instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(LevelPackManager::PackPath(carName), ec) && world::CarModelFor(carName).has_value();
}

bool DressPackModel(km::Object* root, const PackAssetRequest& pack) {
    if (!root || !pack.asset || packs::DressWithModel(root, *pack.asset) == 0) {
        km::Log::Warning("packs: the pack of '" + pack.assetName + "' holds no part of its car; the world kit's build stays");
        return false;
    }
    // The look comes last because it belongs on the pack's meshes and materials; a failed dressing
    // has already returned.
    world::ApplyStoredLook(root, pack.assetName);
    return true;
}

bool BuildCarModel(const std::string& carName, const PackRequest& pack, km::Object* root) {
    if (!world::BuildCarModel(carName, root)) return false;
    // The result of the dressing is dropped on purpose: without the pack the kit's build is still
    // a shown model, so the answer stays true.
    if (pack && pack->assetName == carName) DressPackModel(root, *pack);
    return true;
}

// Both parameters are taken by value because the routine outlives the call: they must survive each
// co_await.
km::Routine LoadPackModel(std::string carName, km::Ref<km::Object> car) {
    // The wait below gives up after 300 frames, about 5 s at 60 frames per second.
    LevelPackManager& manager = LevelPackManager::Instance();
    // At start-up the saved or served manifest may still be on its way.
    for (int frame = 0; frame < 300 && !LevelPackManager::m_AssetBundleManifest; ++frame) co_await km::NextFrame{};
    // The level's car, bound while its pack loads.
    struct Dresser final : LevelPackCar {
        km::Ref<km::Object> car;
        bool dressed = false;
        void Instantiate(const PackRequest& r) override {
            km::Object* root = car.get();
            // The car may be gone by the time the pack arrives, hence the check of root.
            if (root && r) dressed = DressPackModel(root, *r);
        }
    } dresser;
    dresser.car = car;
    {
        km::Bound<LevelPackCar> bound(PackLinks::level, dresser);
        if (LevelPackManager::OnDevice(carName)) {
            LevelPackManager::SetOrigin(PackReceiver::Level);
            co_await manager.LoadBundle(carName);
        }
    }
    if (dresser.dressed) km::Log::Info("level: '" + carName + "' drives its downloaded model");
    else km::Log::Warning("level: pack car '" + carName + "' has no loadable downloaded model; it drives as the world kit builds it");
}

int HealthOf(const std::string& carName, int fallback) {
    if (!CarDynamicData::carDynamicData) return fallback;
    auto car = CarDynamicData::carDynamicData->GetCarProperties(carName);
    return car ? car->_Health : fallback;
}

GarageCar FindInGarage(const std::string& carName) {
    if (!CarDynamicData::carDynamicData) return {};
    const auto& cars = CarDynamicData::carDynamicData->SortedDynamicCars;
    // Null entries are skipped but still counted, so the index also fits GarageCarName.
    for (size_t i = 0; i < cars.size(); ++i)
        if (cars[i] && cars[i]->_CarName == carName) return {static_cast<int>(i), cars[i]->isAssetBundle, cars[i]->_Health};
    return {};
}

int GarageCarCount() {
    return CarDynamicData::carDynamicData ? static_cast<int>(CarDynamicData::carDynamicData->SortedDynamicCars.size()) : 0;
}

std::string GarageCarName(int index) {
    // Without a catalogue the count is 0, so every index is turned away before the pointer is
    // followed.
    if (index < 0 || index >= GarageCarCount()) return {};
    const auto& car = CarDynamicData::carDynamicData->SortedDynamicCars[static_cast<size_t>(index)];
    return car ? car->_CarName : std::string();
}

}  // namespace level_cars
