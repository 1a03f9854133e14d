/*
 * Runs the browsing side of the garage: it picks a category's car list, keeps a position in it and
 * stands the matching car on the turntable. SetCarCategory copies the list into LocalGarageOrder
 * and stores the position in the global Last_Current_Index. The arrows, the tiles and GenerateCar
 * then go through ShowCarAt, which spawns a built-in car or asks for a pack. SetCurrentVisibleCar
 * takes over the spawned model and announces its record, while Update eases the rig, camera and
 * field of view toward the vehicle type. Awake publishes the instance and OnDestroy removes its
 * links before clearing it.
 */
#include "garage/base_garage.hpp"

#include <algorithm>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "garage/car_tile_pictures.hpp"
#include "garage/garage_analytics.hpp"
#include "garage/garage_camera.hpp"
#include "garage/garage_scrollers.hpp"
#include "garage/garage_ui_manager.hpp"
#include "level/car_spawn.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "services/analytics_helper.hpp"
#include "state/date_master.hpp"
#include "state/enum_helper.hpp"
#include "state/vrel_game_constants.hpp"
#include "vehicle/car_rig.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/driver_walk.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(BaseGarage) {
    t.Field("cameraPosition", &BaseGarage::cameraPosition);
    t.Field("AutoAdjustCam", &BaseGarage::AutoAdjustCam);
    t.Field("newFOV", &BaseGarage::newFOV);
    t.Field("carSpawnPoint", &BaseGarage::carSpawnPoint);
    t.Field("NextButton", &BaseGarage::NextButton);
    t.Field("PreviousButton", &BaseGarage::PreviousButton);
    t.Field("CategoryUpBtn", &BaseGarage::CategoryUpBtn);
    t.Field("CategoryDownBtn", &BaseGarage::CategoryDownBtn);
    t.Field("carScrollController", &BaseGarage::carScrollController);
    t.Field("EmptyStatePanel", &BaseGarage::EmptyStatePanel);
    t.Field("hiddenByEmptyState", &BaseGarage::hiddenByEmptyState);
    t.Field("DownloadingPanel", &BaseGarage::DownloadingPanel);
    t.Field("DownloadingText", &BaseGarage::DownloadingText);
    t.Field("DownloadingPercentageText", &BaseGarage::DownloadingPercentageText);
    t.Field("DownloadingCancelConfirmPanel", &BaseGarage::DownloadingCancelConfirmPanel);
    t.Field("NoInternetPopup", &BaseGarage::NoInternetPopup);
    t.Field("LowMemoryPopup", &BaseGarage::LowMemoryPopup);
    t.Field("CarRedownloadPopup", &BaseGarage::CarRedownloadPopup);
    t.Field("GarageLoadingPopup", &BaseGarage::GarageLoadingPopup);
    t.Field("GarageLoadingPopupText", &BaseGarage::GarageLoadingPopupText);
    t.Field("FillImage", &BaseGarage::FillImage);
    t.Field("downloadingCarNoText", &BaseGarage::downloadingCarNoText);
    t.Field("DownloadFailedPopup", &BaseGarage::DownloadFailedPopup);
    t.Field("DownloadFailedText", &BaseGarage::DownloadFailedText);
    t.Field("CurrentListSize", &BaseGarage::CurrentListSize);
    t.Field("ShowNextPrevButton", &BaseGarage::ShowNextPrevButton);
    t.Field("carSelectSoure", &BaseGarage::carSelectSoure);
    t.Field("progressToAdd", &BaseGarage::progressToAdd);
    t.Field("packsFinished", &BaseGarage::packsFinished);
    t.Field("startDownloadAnim", &BaseGarage::startDownloadAnim);
    // The bound name takes just a category: SetCategoryByName fills in no delay and no force, so
    // choosing the same category twice in a row does nothing.
    t.Method("SetCarCategory", &BaseGarage::SetCategoryByName);
    t.Method("_Next", &BaseGarage::_Next);
    t.Method("_Previous", &BaseGarage::_Previous);
    t.Method("NextCategory", &BaseGarage::NextCategory);
    t.Method("PreviousCategory", &BaseGarage::PreviousCategory);
    t.Method("ReInit", &BaseGarage::ReInit);
    t.Method("ReLoadLocalGarage", &BaseGarage::ReLoadLocalGarage);
    t.Method("GenerateCar", &BaseGarage::GenerateCar);
    t.Method("SetCarSource", &BaseGarage::SetCarSource);
    t.Method("SelectTile", &BaseGarage::SelectTile);
    t.Method("CancelDownload", &BaseGarage::CancelDownload);
    t.Method("CancelDownloadYes", &BaseGarage::CancelDownloadYes);
    t.Method("CancelDownloadNo", &BaseGarage::CancelDownloadNo);
    t.Method("LowMemoryPopupOk", &BaseGarage::LowMemoryPopupOk);
    t.Method("TakeBackToThePreviousCar", &BaseGarage::TakeBackToThePreviousCar);
    t.Method("ShowRedownloadCarPopup", &BaseGarage::ShowRedownloadCarPopup);
    t.Method("CheckProgress", &BaseGarage::CheckProgress);
    t.Method("CloseDownloadFailed", &BaseGarage::CloseDownloadFailed);
    t.Method("CoinPurchaseButton", &BaseGarage::CoinPurchaseButton);
    t.Method("WatchVideoToUnlockCar", &BaseGarage::WatchVideoToUnlockCar);
    t.Method("WatchVideoToTestDriveCar", &BaseGarage::WatchVideoToTestDriveCar);
    t.Method("UnlockCarbyAds", &BaseGarage::UnlockCarbyAds);
    t.Method("TestDriveCarbyAds", &BaseGarage::TestDriveCarbyAds);
    t.Method("OpenStore", &BaseGarage::OpenStore);
    t.Method("CarPopUpStore", &BaseGarage::CarPopUpStore);
    t.Method("SelectCar", &BaseGarage::SelectCar);
    t.Method("BackButtonPressed", &BaseGarage::BackButtonPressed);
    t.Method("BackToChapterSelectButton", &BaseGarage::BackToChapterSelectButton);
    t.Method("UpdateLocalisation", &BaseGarage::UpdateLocalisation);
}

namespace {
// The rig positions by vehicle type (the garage's own space).
std::optional<glm::vec3> RigPreset(VehicleTypes t) {
    using V = VehicleTypes;
    // Types share a preset in groups. A type without one gives nullopt, and Update then leaves the
    // rig where it stands.
    switch (t) {
        case V::CAR: case V::SUV: case V::NEW_CAR: case V::NEW_SUV: case V::SUV_01: case V::SUV_02: case V::CAR_01: case V::CAR_02:
            return glm::vec3(-0.43f, -2.06f, -11.95f);
        case V::BUS: case V::NEW_BUS: case V::MONSTER_CAR: case V::BUS_01: case V::MONSTER_CAR_01: case V::BUS_02:
            return glm::vec3(-1.6f, 0.f, -10.7f);
        case V::MINI_BUS: case V::NEW_MINI_BUS: case V::SUV_03: case V::TAXI: case V::TRUCK: case V::SEDAN:
            return glm::vec3(-0.8f, -1.4f, -11.5f);
        case V::TRUCK_01: return glm::vec3(-3.05f, 1.3f, -7.26f);
        default: return std::nullopt;
    }
}

// Null records are skipped and the first match wins. Callers must handle -1: SetCarCategory turns
// it into 0, GenerateCar keeps the position it had.
int IndexOf(const std::vector<CarRecord>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->_CarName == name) return static_cast<int>(i);
    return -1;
}

// Can be null, so callers test it before use.
CarDynamicData* Catalogue() { return CarDynamicData::carDynamicData.get(); }

// A null reference is ignored, and an object already in the wanted state is left alone, which
// matters because Update asks for the same state every frame.
void SetActive(const km::Ref<km::Object>& o, bool on) {
    if (auto* p = o.get(); p && p->activeSelf() != on) p->SetActive(on);
}
}  // namespace

bool BaseGarage::isMyCarFtueDone() const { return km::Prefs::GetInt("MyCarFTUEDone", 0) == 1; }
// Saved at once, so the flag does not depend on a later save.
void BaseGarage::SetMyCarFtueDone(bool v) {
    km::Prefs::SetInt("MyCarFTUEDone", v ? 1 : 0);
    km::Prefs::Save();
}

// ---- lifecycle ---------------------------------------------------------------------------------

void BaseGarage::Awake() {
    _inst = this;
    km::Time::timeScale = 1.f;
    VGC::isCarsDynamicDataLoaded = false;
    if (auto* c = carScrollController.get())
        if (auto* r = c->carScrollRect.get()) r->SetHorizontalNormalizedPosition(-0.0003753618f);
    // The manifest check needs both a connection and pack cars switched on; with either one
    // missing, just the car data check runs.
    if (VGC::IsInternetAvailable() && VGC::isAssetBundleCars) StartRoutine(checkForManifestVersion());
    else StartRoutine(checkForCarDataUpdate());
    VGC::stopAutoDownload = false;
    if (!_mouseRotator) _mouseRotator = km::FindObjectOfType<MouseOrbitImproved>();
    InstallLinks();
}

void BaseGarage::Start() {
    // Written only when the key is absent, so a value stored earlier survives.
    if (!km::Prefs::HasKey("ftue_open_garage")) km::Prefs::SetInt("ftue_open_garage", 1);
    if (!_mouseRotator) _mouseRotator = km::FindObjectOfType<MouseOrbitImproved>();
    // ReInitRoutine uses this size as the upper limit of its unlock pass.
    if (auto* cat = Catalogue()) CurrentListSize = static_cast<int>(cat->SortedDynamicCars.size());
    // The flag is read before the first category is set up and stored after it, so
    // MyCarTutorialPending still answers true during the set-up of a first visit.
    const bool ftueDone = isMyCarFtueDone();
    SetMyCarCategoryDrivingCar();
    OnSetCategoryForFirstTimeTrigger(VehicleCategory::MUSCLE);
    if (!ftueDone) SetMyCarFtueDone(true);
}

void BaseGarage::OnDestroy() {
    // However the garage is left (its buttons, the back key), its downloads end with it; the
    // pack states and files stay for the next visit.
    if (auto* m = LevelPackManager::instance.get(); m && _inst.get() == this) {
        m->CancelDownload();
        m->UnloadAB_bundle();
    }
    // Has to run before _inst is cleared: RemoveLinks returns early for any garage that is not the
    // current instance, and the links would stay bound.
    RemoveLinks();
    if (_inst.get() == this) _inst = nullptr;
}

void BaseGarage::Update() {
    // Arrows come back for a built-in car, and for a pack car once it stands on the turntable.
    if (CarRecord car = ShownCar(); car && (!car->isAssetBundle || ShowNextPrevButton)) {
        SetActive(NextButton, true);
        SetActive(PreviousButton, true);
        SetActive(CategoryUpBtn, true);
        SetActive(CategoryDownBtn, true);
    }
    // The share of the remaining distance covered this frame: at 0.02 s the rig moves 2% of the
    // way to its target. Capping it at 1 keeps a frame longer than a second from overshooting.
    const float k = std::clamp(km::Time::deltaTime(), 0.f, 1.f);
    if (auto* rig = cameraPosition.get())
        if (auto target = RigPreset(curVehicleType)) {
            const glm::vec3 p = rig->transform().localPosition();
            rig->transform().SetLocalPosition(p + (*target - p) * k);
        }
    if (km::Camera::main()) SetCamera3();
    if (startDownloadAnim) ShowDownloadAnim();
}

void BaseGarage::SetCamera3() {
    km::Camera* cam = km::Camera::main();
    if (!cam) return;
    // Called every frame, so a change of curVehicleType is picked up without a separate notice;
    // the cache in LoadCarTypeData keeps this cheap.
    LoadCarTypeData(std::string(EnumHelper::NameOf(curVehicleType)));
    const float k = std::clamp(km::Time::deltaTime(), 0.f, 1.f);
    // With AutoAdjustCam on, the camera position and newFOV are left as they are, but the field of
    // view still eases toward newFOV below.
    if (!AutoAdjustCam) {
        auto& tr = cam->transform();
        const glm::vec3 p = tr.localPosition();
        tr.SetLocalPosition(p + (carTypeData._camTargetPositon - p) * k);
        newFOV = carTypeData._garageFOV;
    }
    // Going from 60 to 50 degrees with k = 0.02, this frame subtracts 0.2 and gives 59.8.
    cam->fieldOfView += (newFOV - cam->fieldOfView) * k;
}

void BaseGarage::LoadCarTypeData(const std::string& CarTyp) {
    // A name that matches no type is treated as OTHER, so the lookup below has a key in every
    // case.
    const VehicleTypes type = EnumHelper::ToEnum(std::string_view(CarTyp), VehicleTypes::OTHER);
    static std::map<VehicleTypes, CarTypeData> cache;   // the records are built-in data; read once
    auto it = cache.find(type);
    if (it == cache.end()) {
        CarTypeData d;
        // A type without a loadable record gets the Init defaults. These are cached like a loaded
        // record, so the load is not tried again for that type.
        if (auto loaded = CarTypeData::Load(type)) d = *loaded;
        else d.Init();
        it = cache.emplace(type, d).first;
    }
    carTypeData = it->second;
}

// ---- links -------------------------------------------------------------------------------------

void BaseGarage::RemoveLinks() {
    // A garage that is no longer the current instance must not unbind, since the links may by then
    // belong to its successor.
    if (_inst.get() != this) return;
    PackLinks::garage.Unbind(*this);
    StateLinks::garage.Unbind(*this);
    // Zero stands for "not subscribed". Both tokens are reset below, so a second call removes
    // nothing twice.
    if (failToken_) PackLinks::packFailed.Remove(failToken_);
    if (manifestToken_) PackLinks::manifestDone.Remove(manifestToken_);
    failToken_ = manifestToken_ = 0;
}

// ---- categories --------------------------------------------------------------------------------

std::vector<CarRecord>& BaseGarage::CategoryList(const std::string& name, VehicleCategory fallback) {
    // Returned by reference when there is no catalogue or no such category, so it has to outlive
    // the call. Callers copy the result into LocalGarageOrder and never write through it, which
    // keeps this list empty.
    static std::vector<CarRecord> none;
    auto* cat = Catalogue();
    if (!cat) return none;
    // The fallback applies to names that match no category: SetCarCategory passes MUSCLE,
    // ReInitRoutine passes SUV.
    VehicleCategory c = EnumHelper::ToEnum(std::string_view(name), fallback);
    const auto i = static_cast<size_t>(c);
    if (i >= cat->SortedCategoryCars.size()) return none;
    return cat->SortedCategoryCars[i]._SortedCarsList;
}

void BaseGarage::SetMyCarCategoryDrivingCar() {
    AddCarPanelEventTrigger(false);
    auto* cat = Catalogue();
    // The current car must exist in the catalogue, because later steps look it up by name; an
    // unknown one is replaced by the Mini_Cooper.
    if (cat && !cat->GetCarProperties(VGC::CurrentCar.get())) VGC::CurrentCar = std::string("Mini_Cooper");
    SetCarCategory("MUSCLE", 0.f, true);
}

void BaseGarage::SetCarCategory(const std::string& Category, float delay, bool forceSet) {
    // An unforced call for the category last chosen this way stops here and leaves the shown car
    // untouched. A forced call neither checks nor updates previousCategory.
    if (!forceSet) {
        if (Category == previousCategory) return;
        previousCategory = Category;
    }
    AddCarPanelEventTrigger(false);
    VGC::CurrentCarCategory = Category;
    // The model is destroyed before the bundle is unloaded, because a pack car may still be using
    // the bundle's assets.
    DestroyShownCar();
    if (auto* m = LevelPackManager::instance.get()) m->UnloadAB_bundle();
    // This is a copy, so later catalogue changes reach the garage only when ReInitRoutine copies
    // the list again.
    LocalGarageOrder = CategoryList(VGC::CurrentCarCategory.get(), VehicleCategory::MUSCLE);
    // The start position is the driving car's place in the shown list, or its first car.
    int position = 0;
    if (km::Prefs::HasKey("CurrentCar") && !VGC::CarUnlockBlip.get())
        position = std::max(0, IndexOf(LocalGarageOrder, VGC::CurrentCar.get()));
    VGC::Last_Current_Index = position;
    // Only the scroller and the category buttons use this value; for an unknown name they show
    // POPULAR.
    const VehicleCategory shown = EnumHelper::ToEnum(std::string_view(Category), VehicleCategory::POPULAR);
    if (auto* s = UIMagnifyScroller::_inst.get()) {
        s->currentElementNum = s->GetCategoryNumberForGarage(shown);
        s->SnapToElement(s->currentElementNum);   // the shown category stays in view
    }
    for (auto* b : km::FindObjectsOfType<CategoryButton>()) b->SetCategory(shown);
    // The strip follows the category it shows.
    if (auto* strip = carScrollController.get()) strip->SpawnCarButton();
    // Until a delayed call fires, the turntable stays empty, as the old car is already gone.
    if (delay > 0.f) StartRoutine(GenerateCarAfter(delay));
    else GenerateCar();
}

km::Routine BaseGarage::GenerateCarAfter(float delay) {
    co_await km::WaitSeconds{delay};
    GenerateCar();
}

void BaseGarage::NextCategory() {
    if (auto* s = UIMagnifyScroller::_inst.get()) s->ScrollNext();
}
void BaseGarage::PreviousCategory() {
    if (auto* s = UIMagnifyScroller::_inst.get()) s->ScrollPrev();
}

void BaseGarage::ReInit() {
    // A pending refresh is dropped first, so several quick calls end in one announcement from the
    // last run.
    if (reInit_) StopRoutine(reInit_);
    reInit_ = StartRoutine(ReInitRoutine());
}

km::Routine BaseGarage::ReInitRoutine() {
    if (auto* cat = Catalogue()) {
        // The pass covers the smaller of the two sizes, with a negative CurrentListSize counted as
        // 0: 40 records and a size of 35 give the first 35.
        const size_t n = std::min(cat->DynamicCars.size(), static_cast<size_t>(std::max(0, CurrentListSize)));
        for (size_t i = 0; i < n; ++i)
            if (auto& r = cat->DynamicCars[i]; r && VGC::IsCarUnlocked(r->_CarName)) {
                // An unlocked car loses its coin and video offers along with its lock, so the
                // three flags never contradict each other here.
                r->_IsCarUnlocked = true;
                r->_UnlockByCoin = false;
                r->_UnlockByAds = false;
            }
        // The category lists are rebuilt from the changed records, so this must come before the
        // list is copied below.
        cat->UpdateCategoryLists();
    }
    LocalGarageOrder = CategoryList(VGC::CurrentCarCategory.get(), VehicleCategory::SUV);
    // The strip is built again from the reloaded catalogue (pictures of unchanged looks are kept).
    if (auto* strip = carScrollController.get()) strip->SpawnCarButton();
    // An empty category has no car to announce, so the wait and Init are skipped.
    if (LocalGarageOrder.empty()) co_return;
    // Init looks up the shown car after the wait, so it announces whichever car is at the position
    // by then, not the one from the time of the call.
    co_await km::WaitSeconds{0.25f};
    Init();
}

// Despite its name this sets nothing up: it raises _vehicleChanged again for the car at the
// current position, so listeners refresh.
void BaseGarage::Init() {
    if (CarRecord car = ShownCar()) _vehicleChanged.Invoke(car);
}

void BaseGarage::ReLoadLocalGarage() {
    // Counted over DynamicCars, so the unlock pass started by ReInit covers the whole catalogue.
    if (auto* cat = Catalogue()) CurrentListSize = static_cast<int>(cat->DynamicCars.size());
    StartRoutine(ReLoadLocalGarageOrder());
}

km::Routine BaseGarage::ReLoadLocalGarageOrder() {
    co_await km::WaitSeconds{0.1f};
    // ReInit copies its list from the catalogue, so the lists are brought up to date first.
    if (auto* cat = Catalogue()) cat->UpdateCategoryLists();
    ReInit();
}

void BaseGarage::AddCarPanelEventTrigger(bool isShow) {
    if (OnAddCarPanelEvent.count() > 0) OnAddCarPanelEvent.Raise(isShow);
}

void BaseGarage::OnSetCategoryForFirstTimeTrigger(VehicleCategory category) {
    if (OnSetCategoryForFirstTime.count() > 0) OnSetCategoryForFirstTime.Raise(category);
}

void BaseGarage::LogDebugCarNo() {
    if (auto* t = downloadingCarNoText.get()) t->SetText(std::to_string(downloadingCarNo));
}

// ---- the shown car -----------------------------------------------------------------------------

int BaseGarage::Position() const { return VGC::Last_Current_Index.get(); }

// Null is a normal answer: _Next may leave the position just past the end, where the add-car panel
// is shown instead of a car. The stored entry can be null as well.
CarRecord BaseGarage::ShownCar() const {
    const int p = Position();
    if (p < 0 || p >= static_cast<int>(LocalGarageOrder.size())) return nullptr;
    return LocalGarageOrder[static_cast<size_t>(p)];
}

// Takes over a placed model, or null for none. An earlier model is not destroyed here; the
// browsing methods call DestroyShownCar beforehand.
void BaseGarage::SetCurrentVisibleCar(km::Object* car) {
    _currentVisibleCar = car;
    _currentCarScript = car ? car->GetComponent<Cars>() : nullptr;
    ShowEmptyState(false);
    CarRecord rec;
    // The record is found through the model's own carName, not the list position, so a substitute
    // model is announced as the car it really is.
    if (auto* cat = Catalogue(); cat && _currentCarScript) rec = cat->GetCarProperties(_currentCarScript->carName);
    if (rec) _vehicleChanged.Invoke(rec);
    if (auto* strip = carScrollController.get()) strip->SetSelectedCar();
    // Only the first two tutorial states are handled. State 1 with an owned car ends the tutorial;
    // state 0, or a car not yet owned, moves it along.
    if (VGC::FTUE_5_0_Garage.get() && VGC::Garage_FTUE_State.get() <= 1 && rec) {
        auto* ui = BaseGarageUIManager::instance.get();
        const bool owned = VGC::IsCarUnlocked(rec->_CarName) || rec->_IsCarUnlocked;
        if (ui) {
            if (VGC::Garage_FTUE_State.get() == 1 && owned) ui->DisableFTUE();
            else ui->ProcessGarageFTUE();
        }
    }
}

void BaseGarage::DestroyShownCar() {
    if (auto* car = _currentVisibleCar.get()) km::Destroy(car);
    _currentVisibleCar = nullptr;
    _currentCarScript = nullptr;
}

bool BaseGarage::PlaceBuiltInCar(const CarRecord& car, bool extraFolder, const PackRequest& pack) {
    km::Transform* spawn = carSpawnPoint ? &carSpawnPoint->transform() : nullptr;
    const glm::vec3 at = spawn ? spawn->position() : glm::vec3(0.f);
    const glm::quat facing = spawn ? spawn->rotation() : glm::quat(1, 0, 0, 0);
    // Parented to the turntable's base object when there is one, so the car turns with it.
    km::Transform* parent = _mouseRotator && _mouseRotator->garageBaseObject ? &_mouseRotator->garageBaseObject->transform() : nullptr;
    std::string path = (extraFolder ? "CarsPrefab/Extra55/" : "CarsPrefab/") + car->_CarName;
    km::Object* o = vehicle::SpawnCar(path, at, facing, parent);
    // Pack dressing goes on the requested model only. It comes before the fallback, so a
    // substitute Mini_Cooper keeps its own look.
    if (o && pack) level_cars::DressPackModel(o, *pack);
    if (!o) o = vehicle::SpawnCar("CarsPrefab/Mini_Cooper", at, facing, parent);
    // False means that not even the substitute could be spawned, and the record of the shown car
    // stays unchanged.
    if (!o) return false;
    // On the turntable the car is a model: it turns with the table and never falls or drives.
    if (auto* rb = o->GetComponent<km::Rigidbody>()) rb->isKinematic = true;
    SetCurrentVisibleCar(o);
    return true;
}

// Built-in cars can always be shown; a pack car needs its files on the device.
bool BaseGarage::Displayable(const CarRecord& car) const {
    if (!car) return false;
    return !car->isAssetBundle || LevelPackManager::OnDevice(car->_CarName);
}

// With no car to show, the details and offers of the car shown before go with it.
void BaseGarage::ShowEmptyState(bool on) {
    SetActive(EmptyStatePanel, on);
    for (auto& o : hiddenByEmptyState) SetActive(o, !on);
    // The select button is only hidden here. Turning the empty state off does not bring it back.
    if (auto* ui = BaseGarageUIManager::instance.get(); ui && on) SetActive(ui->SelectCurrentCar, false);
}

// Puts the car at `position` of the shown list on the turntable (a pack car through its pack).
void BaseGarage::ShowCarAt(int position, const std::string& buttonTap) {
    // Stored first, because ShownCar and the code below read the position from this global.
    VGC::Last_Current_Index = position;
    CarRecord car = ShownCar();
    if (!car) return;
    if (auto* strip = carScrollController.get()) strip->SetSelectedCar();
    if (!car->isAssetBundle) {
        // The place in the whole sorted catalogue, not in the shown list, decides the prefab
        // folder: 36 loads from CarsPrefab/, 37 from CarsPrefab/Extra55/. A record that is not
        // found keeps -1 and uses the plain folder.
        int index = -1;
        if (auto* cat = Catalogue())
            for (size_t i = 0; i < cat->SortedDynamicCars.size(); ++i)
                if (cat->SortedDynamicCars[i] == car) index = static_cast<int>(i);
        PlaceBuiltInCar(car, index >= 37);
        SetNavigation(true);
    } else {
        RequestPackCar(car, buttonTap == "previous");
    }
    // Looked up again after the request, so the logged car and position belong together even if
    // the position has moved.
    if (CarRecord shown = ShownCar()) garageanalytics::LogCarView(*shown, Position(), buttonTap);
    // Works from the model on the turntable. While a pack car has not been placed there is no
    // script, and the camera keeps the previous vehicle type.
    SetCameraAngleAndColor();
}

void BaseGarage::GenerateCar() {
    ReInit();
    if (LocalGarageOrder.empty()) {
        ShowEmptyState(true);
        return;
    }
    int position = Position();
    // In the garage's own category the driving car takes precedence over the stored position; for
    // MYCARS the name looked for is Mini_Cooper. If the list lacks that car, the position stays.
    if (VGC::CurrentCarCategory.get() == VGC::GetCarCategoryForGarage()) {
        const std::string want = VGC::CurrentCarCategory.get() == "MYCARS" ? "Mini_Cooper" : VGC::CurrentCar.get();
        if (int i = IndexOf(LocalGarageOrder, want); i >= 0) position = i;
    }
    // A position left over from a longer list, or past the end, starts again at the first car.
    if (position < 0 || position >= static_cast<int>(LocalGarageOrder.size())) position = 0;
    ShowCarAt(position, "category");
}

void BaseGarage::_Next() {
    VGC::stopAutoDownload = true;
    const int old = Position();
    ShowNextPrevButton = false;
    // The wrap uses the size of the whole catalogue, so the position can run past the shown list.
    // That is how the end of a category is noticed below.
    const int total = Catalogue() ? static_cast<int>(Catalogue()->SortedDynamicCars.size()) : 0;
    int position = old + 1;
    if (position >= total) position = 0;
    DestroyShownCar();
    // Past the end no car was on show, so there is no bundle to unload.
    if (old >= 0 && old < static_cast<int>(LocalGarageOrder.size()))
        if (auto* m = LevelPackManager::instance.get()) m->UnloadAB_bundle();
    VGC::Last_Current_Index = position;
    if (position >= static_cast<int>(LocalGarageOrder.size())) {
        if (VGC::CurrentCarCategory.get() == "MYCARS") {
            // With 8 cars in MYCARS, stepping on from 7 gives 8 and opens the add-car panel. The
            // next step gives 9, closes the panel and scrolls to the next category. Other
            // categories scroll on at 8 already.
            if (position == static_cast<int>(LocalGarageOrder.size()) && position <= CarDynamicData::maxCarCount - 1) {
                AddCarPanelEventTrigger(true);
                return;
            }
            AddCarPanelEventTrigger(false);
        }
        // No car exists at this position, so Update does not switch the arrows back on before the
        // next category shows one.
        SetNavigation(false);
        if (auto* s = UIMagnifyScroller::_inst.get()) s->ScrollNext();
        return;
    }
    ShowCarAt(position, carSelectSoure);
}

void BaseGarage::_Previous() {
    ShowNextPrevButton = false;
    const int old = Position();
    const int n = static_cast<int>(LocalGarageOrder.size());
    int position = old - 1;
    // Stepping back stays within the category: from 0 it wraps to the last car, and from the
    // add-car place at n it lands on n - 1.
    if (position < 0 || position >= n) position = n - 1;
    DestroyShownCar();
    if (old >= 0 && old < n)
        if (auto* m = LevelPackManager::instance.get()) m->UnloadAB_bundle();
    if (VGC::CurrentCarCategory.get() == "MYCARS") AddCarPanelEventTrigger(false);
    // An empty list leaves before the position is written, so the -1 computed above is never
    // stored.
    if (n == 0) return;
    ShowCarAt(position, "previous");
}

// A tap on the tile already shown, or on one outside the list, is ignored, so the current car is
// not rebuilt for nothing.
void BaseGarage::SelectTile(int index) {
    // The strip's tile k shows the car at k directly (the list is rebuilt for every category).
    if (index < 0 || index >= static_cast<int>(LocalGarageOrder.size()) || index == Position()) return;
    DestroyShownCar();
    ShowNextPrevButton = false;
    ShowCarAt(index, carSelectSoure);
}

// Sets the vehicle type that Update uses for the rig and SetCamera3 for the camera. With no script
// or no record the type stays as it was.
void BaseGarage::SetCameraAngleAndColor() {
    if (!_currentCarScript) return;
    if (auto* cat = Catalogue())
        if (auto rec = cat->GetCarProperties(_currentCarScript->carName)) curVehicleType = rec->_CarType;
}

km::Bounds BaseGarage::GetCurrentCarBounds() const {
    // The shown model's own settings come first, then the shared instance, then the fixed size
    // below.
    VehicleCharacterSettings* s = nullptr;
    if (auto* car = _currentVisibleCar.get()) s = car->GetComponentInChildren<VehicleCharacterSettings>();
    if (!s) s = VehicleCharacterSettings::instance.get();
    if (s) return s->vehicleBound;
    // A pack car's model has no driver settings: its renderers' bounds serve.
    km::Bounds b;
    // Extents are half sizes, so this stands for a car 1.8 wide, 1.4 high and 4.5 long.
    b.extents = glm::vec3(0.9f, 0.7f, 2.25f);
    return b;
}

float BaseGarage::GetCurrentCarLength() const { return GetCurrentCarBounds().extents.z * 2.f; }

float BaseGarage::GetCurrentVehicleAspect() const {
    const km::Bounds b = GetCurrentCarBounds();
    // Length over height: the default bounds give 2.25 / 0.7, about 3.2. A zero height would
    // divide by zero, so 2 is returned instead.
    return b.extents.y > 0.f ? b.extents.z / b.extents.y : 2.f;
}

// Arrows and car strip are switched together, so a car cannot be picked from the strip while
// stepping is blocked.
void BaseGarage::SetNavigation(bool shown) {
    SetActive(NextButton, shown);
    SetActive(PreviousButton, shown);
    SetActive(CategoryUpBtn, shown);
    SetActive(CategoryDownBtn, shown);
    if (auto* strip = carScrollController.get())
        if (auto* g = strip->carImageGroup.get()) g->interactable = shown;
}

void BaseGarage::RestoreNavigation() { SetNavigation(true); }
