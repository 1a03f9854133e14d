// The garage's side of the car packs: the car-document check on opening, the download gate and
// panel, the batch of the shown car and the cars after it, progress, stall check, cancel, the
// fall-backs, and the pack manager's callbacks that put a pack car on the turntable.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "garage/base_garage.hpp"
#include "garage/garage_camera.hpp"
#include "garage/garage_scrollers.hpp"
#include "garage/garage_ui_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/render/gltf.hpp"
#include "engine/render/render_components.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "services/vrel_events_manager.hpp"
#include "interface/back_button_helper.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_links.hpp"

using VGC = VrelGameConstants;

namespace {
// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// Asks for the state in the hierarchy, so an object that is on but sits under a switched-off
// parent counts as not shown.
bool Shown(const km::Ref<km::Object>& o) { return o && o->activeInHierarchy(); }
void SetActive(const km::Ref<km::Object>& o, bool on) {
    // Compares the object's own switch, not the hierarchy's, so a panel under a hidden parent can
    // still be set, and a repeated call with the same value does nothing.
    if (auto* p = o.get(); p && p->activeSelf() != on) p->SetActive(on);
}
void SetText(const km::Ref<km::UiText>& t, const std::string& s) {
    if (auto* p = t.get()) p->SetText(s);
}
// Null while no garage is open, which is why the answers below look it up again at every call
// instead of keeping a pointer.
BaseGarage* Garage() { return BaseGarage::_inst.get(); }

// What the car and the rewards ask of the garage, answered by the open one.
struct GarageAnswers final : GarageScene, RewardedGarage, ScreenOpen, GarageBack {
    bool Shown() const override { return Garage() != nullptr; }
    bool IsOpen() const override { return Shown(); }
    void TestDriveCarbyAds() override {
        if (auto* g = Garage()) g->TestDriveCarbyAds();
    }
    void UnlockCarbyAds() override {
        if (auto* g = Garage()) g->UnlockCarbyAds();
    }
    // The back key. The not-enough-coins pop-up takes the key itself while it shows.
    bool NotEnoughCoinsShown() override { return false; }
    void CloseNotEnoughCoins() override {}
    bool DownloadCancelConfirmShown() override { return Garage() && PanelShown(Garage()->DownloadingCancelConfirmPanel); }
    void HideDownloadCancelConfirm() override {
        if (auto* g = Garage()) g->CancelDownloadNo();
    }
    bool DownloadPanelShown() override { return Garage() && PanelShown(Garage()->DownloadingPanel); }
    void ShowDownloadCancelConfirm() override {
        if (auto* g = Garage()) g->CancelDownload();
    }
    static bool PanelShown(const km::Ref<km::Object>& o) { return o && o->activeInHierarchy(); }
};
}  // namespace

void BaseGarage::InstallLinks() {
    // These links point at this garage itself, while the store, vehicle, events and back-key links
    // further down get the static answers object.
    PackLinks::garage.Bind(*this);
    failToken_ = PackLinks::packFailed.Add(this, [this](std::string car, std::string reason) { OnPackFailed(car, reason); });
    manifestToken_ = PackLinks::manifestDone.Add(this, [this](bool ok) {
        // A manifest can finish without this garage having asked for it; the flag lets only a load
        // begun by LoadManifest() go on to a batch. It is cleared even when the load failed, and
        // then no batch is requested.
        if (!waitingForManifest_) return;
        waitingForManifest_ = false;
        if (ok) RequestBatch();
    });
    // Static, so the object outlives the garage that bound it: after the garage closes the links
    // still have something to call, and it answers that nothing is shown.
    static GarageAnswers answers;
    StoreLinks::garage.Bind(answers);
    StateLinks::garage.Bind(*this);
    VehicleLinks::garage.Bind(answers);
    VrelEventsManager::garage.Bind(answers);
    BackButtonLinks::garage.Bind(answers);
}

// ---- the car document when the garage opens ---------------------------------------------------

km::Routine BaseGarage::checkForManifestVersion() {
    auto* cat = CarDynamicData::carDynamicData.get();
    if (cat && cat->GetCarDataVersion() > VGC::dynamicVersionDynamicCars.get()) {
        // The saved text number is clamped before use, so a value stored for a longer list still
        // picks a text. It then moves on by one and wraps: with 4 texts the numbers run 0, 1, 2,
        // 3, 0.
        const int i = std::clamp(VGC::DownloadingTextCount.get(), 0, static_cast<int>(DownloadingCarText.size()) - 1);
        SetText(GarageLoadingPopupText, Upper(km::Localization::Get(DownloadingCarText[static_cast<size_t>(i)])));
        VGC::DownloadingTextCount = (i + 1) % static_cast<int>(DownloadingCarText.size());
        VGC::isCarsDynamicDataLoaded = false;
        cat->LoadGarageData();
    }
    // Rebuilt whether or not newer data was found, because the positions used by the batch and the
    // fall-back are indexes into this list.
    LocalGarageOrder = CategoryList(VGC::CurrentCarCategory.get(), VehicleCategory::SUV);
    co_await km::NextFrame{};
}

// The same version test as in checkForManifestVersion(), but it sets no pop-up text and leaves
// LocalGarageOrder as it is.
km::Routine BaseGarage::checkForCarDataUpdate() {
    auto* cat = CarDynamicData::carDynamicData.get();
    if (cat && cat->GetCarDataVersion() > VGC::dynamicVersionDynamicCars.get()) {
        VGC::isCarsDynamicDataLoaded = false;
        cat->LoadGarageData();
    }
    co_await km::NextFrame{};
}

// ---- the gate, the panel and the batch --------------------------------------------------------

bool BaseGarage::DownloadGateOpen() const {
    if (!VGC::IsInternetAvailable()) return false;
    double freeMB = 0;
    // When freeStorageMB is set, its answer replaces the disk query.
    if (freeStorageMB) {
        freeMB = freeStorageMB();
    } else {
        // With an error code the query does not throw. A failed query counts as 0 MB, which keeps
        // the gate closed.
        std::error_code ec;
        auto space = std::filesystem::space(km::Paths::persistentData(), ec);
        freeMB = ec ? 0.0 : static_cast<double>(space.available) / (1024.0 * 1024.0);
    }
    // The need grows with the batch size: for 3 cars it is 3 * 1.5 + 20 = 24.5 MB, and exactly
    // that much is still refused.
    return freeMB > VGC::AssetBundleDownloadCarCount.get() * 1.5 + 20.0;
}

// The batch count goes through here so that the log shows each old and new value. It is the
// divisor of the progress bar, so a wrong count shows up as a bar that ends early or late.
void BaseGarage::SetTempCarCounter(float v) {
    km::Log::Info("garage: batch count " + std::to_string(tempCarCounterREf) + " -> " + std::to_string(v));
    tempCarCounterREf = v;
}

void BaseGarage::PanelStart() {
    // Drops an earlier timer first; otherwise a second download would leave two stall checks
    // running. The new one fires after 90 s and then every 90 s.
    CancelInvoke("CheckProgress");
    InvokeRepeating("CheckProgress", 90.f, 90.f);
    startDownloadAnim = true;
    SetActive(DownloadingPanel, true);
    SetActive(DownloadFailedPopup, false);
    // Both sides of the stall comparison and the pack count go back to zero together, so nothing
    // of an earlier batch counts towards this one.
    progressToAdd = 0.f;
    previousProgress = 0.f;
    previousBytes = 0;
    packsFinished = 0;
    if (auto* f = FillImage.get()) f->fillAmount = 0.f;
    SetText(DownloadingPercentageText, "0%");
}

void BaseGarage::RequestBatch() {
    auto& m = LevelPackManager::Instance();
    const int n = VGC::AssetBundleDownloadCarCount.get();
    // Looks at n list places from the shown one, not at n packs. With n = 3 at position 5 of a
    // 7-car list it checks 5 and 6 and skips 7; if 6 is a built-in car, one pack is requested and
    // the count rises by 1.
    for (int i = 0; i < n; ++i) {
        const int p = Position() + i;
        if (p < 0 || p >= static_cast<int>(LocalGarageOrder.size())) continue;   // never past the list
        const CarRecord& car = LocalGarageOrder[static_cast<size_t>(p)];
        if (!car || !car->isAssetBundle || m.GetPackStatus(car->_CarName) != LevelPackManager::NOT_DOWNLOADED) continue;
        // Counted before the request, so a pack that ended at once would already be part of the
        // batch.
        SetTempCarCounter(tempCarCounterREf + 1.f);
        m.DownloadLoadBundleFromCacheInv(car->_CarName);
    }
}

void BaseGarage::LoadManifest() {
    // Set before the load starts, since the manifestDone handler ignores a result that arrives
    // while the flag is off.
    waitingForManifest_ = true;
    LevelPackManager::Instance().LoadManifest();
}

// A pack car reached by a step: load it when it is on the device, else download it behind the gate.
void BaseGarage::RequestPackCar(const CarRecord& car, bool stepBack) {
    auto& m = LevelPackManager::Instance();
    m.UnloadAB_bundle();
    // Navigation stays off while the pack is loaded or fetched. Each way out has to call
    // RestoreNavigation(): the two refusals below, a placed car, a failed pack and a confirmed
    // cancel.
    SetNavigation(false);
    VGC::stopAutoDownload = true;
    const int state = m.GetPackStatus(car->_CarName);
    if (state == LevelPackManager::IS_DOWNLOADED || state == LevelPackManager::IS_LOADED_IN_MEMORY) {
        if (!stepBack) SetTempCarCounter(0.f);
        VGC::isCacheingFromGarage = true;
        VGC::cacheingType = VGC::CacheingType::Garage;
        // Stops a load still running from an earlier step, so two LoadBundle routines do not run
        // side by side.
        if (loadBundle_) StopRoutine(loadBundle_);
        loadBundle_ = StartRoutine(m.LoadBundle(car->_CarName));
        return;
    }
    // FallbackStep() comes before the pop-up so that a displayable car, or the empty state, is
    // already behind the message. The storage refusal below keeps the same order.
    if (!VGC::IsInternetAvailable()) {
        RestoreNavigation();
        FallbackStep();
        VGC::ShowNoInternetPopup();
        return;
    }
    // The gate tests the connection too, but that case has just been handled, so a refusal here is
    // put down to storage and shows the low-memory pop-up.
    if (!DownloadGateOpen()) {
        RestoreNavigation();
        FallbackStep();
        SetActive(LowMemoryPopup, true);
        return;
    }
    // Must come before the request: it zeroes the finished packs, and the count is cleared next
    // because RequestBatch() adds to it. Requesting first would wipe out what the batch had just
    // counted.
    PanelStart();
    if (!stepBack) SetTempCarCounter(0.f);
    // Without the manifest the batch waits: LoadManifest() sets the flag and the manifestDone
    // handler calls RequestBatch() later.
    if (m.isCarManifestLoaded) RequestBatch();
    else LoadManifest();
    const int i = std::clamp(VGC::DownloadingTextCount.get(), 0, static_cast<int>(DownloadingCarText.size()) - 1);
    SetText(DownloadingText, Upper(km::Localization::Get(DownloadingCarText[static_cast<size_t>(i)])));
    VGC::DownloadingTextCount = (i + 1) % static_cast<int>(DownloadingCarText.size());
    VGC::isCacheingFromGarage = true;
    VGC::cacheingType = VGC::CacheingType::Garage;
}

void BaseGarage::HandleAssetBundle() {
    // A built-in car or an empty position does nothing. Passing true keeps the batch count from
    // before instead of clearing it.
    if (CarRecord car = ShownCar(); car && car->isAssetBundle) RequestPackCar(car, true);
}

// ---- progress ----------------------------------------------------------------------------------

void BaseGarage::ShowDownloadAnim() {
    auto* f = FillImage.get();
    if (!f) return;
    // The step itself grows with each call, so the bar starts slowly and speeds up.
    f->fillAmount = std::clamp(f->fillAmount + 0.7f * std::min(t, 1.f), 0.f, 1.f);
    t += 0.0006f;
    // Tested before the cap below. With no pack finished the cap pulls the bar back to 0.6, so a
    // test placed after it would never see more than 0.6 and the opening fill would not end.
    if (f->fillAmount > 0.6f) startDownloadAnim = false;
    // The opening fill never shows more than the packs done allow.
    const float done = tempCarCounterREf > 0.f ? 0.6f + 0.4f * static_cast<float>(packsFinished) / tempCarCounterREf : 0.6f;
    // With 1 of 4 packs done the cap is 0.6 + 0.4 * 1 / 4 = 0.7.
    f->fillAmount = std::min(f->fillAmount, std::max(done, 0.6f));
    SetText(DownloadingPercentageText, std::to_string(static_cast<int>(f->fillAmount * 100.f)) + "%");
}

// Called once for each pack that ended, whether it arrived or failed. The first 0.6 of the bar
// belongs to the opening fill and the packs share the other 0.4: in a batch of 2 the bar goes to
// 0.8, then 1. Extra calls are capped, so it cannot pass full.
void BaseGarage::ShowDownloadProgress() {
    progressToAdd += 1.f;
    packsFinished += 1;
    const float c = std::max(tempCarCounterREf, 1.f);   // a batch counts at least its own pack
    const float fill = std::clamp(0.6f + 0.4f * std::min(static_cast<float>(packsFinished), c) / c, 0.f, 1.f);
    if (auto* f = FillImage.get()) f->fillAmount = fill;
    SetText(DownloadingPercentageText, std::to_string(static_cast<int>(fill * 100.f)) + "%");
    // The last pack starts the delayed close, replacing one already waiting. If the batch is not
    // complete, a waiting close is stopped so that the panel stays up.
    if (static_cast<float>(packsFinished) >= c) {
        if (delayPopup_) StopRoutine(delayPopup_);
        delayPopup_ = StartRoutine(DelayPopup());
    } else if (delayPopup_) {
        StopRoutine(delayPopup_);
    }
}

km::Routine BaseGarage::DelayPopup() {
    // Stopped before the wait, so the stall check cannot cancel a finished batch during the second
    // in which the full bar is shown.
    CancelInvoke("CheckProgress");
    co_await km::WaitSeconds{1.f};
    SetActive(DownloadingPanel, false);
    SetActive(DownloadingCancelConfirmPanel, false);
    startDownloadAnim = false;
    progressToAdd = 0.f;
    previousProgress = 0.f;
    previousBytes = 0;
    packsFinished = 0;
    if (auto* f = FillImage.get()) f->fillAmount = 0.f;
    SetText(DownloadingPercentageText, "0%");
    // Every pack of the batch ended and the shown car never came: it failed; say so.
    if (!_currentVisibleCar) {
        CarRecord car = ShownCar();
        // A car whose pack is on the device is left out: it can be displayed and may still be
        // loading.
        if (car && car->isAssetBundle && !Displayable(car)) OnPackFailed(car->_CarName, "batch ended");
    }
}

// A download is stalled only when no pack finished and no byte arrived since the last check: a
// large pack on a slow line finishes nothing for minutes while it is still coming in.
void BaseGarage::CheckProgress() {
    const std::int64_t bytes = downloadedBytes ? downloadedBytes() : LevelPackManager::Instance().BytesReceived();
    // Both must stand still. If a check stores 5 MB and the next one, 90 s later, still finds 5 MB
    // and no further pack, the download is cancelled; one more byte or pack moves the baseline
    // instead.
    if (progressToAdd == previousProgress && bytes == previousBytes) {
        km::Log::Warning("garage: the car download made no progress in 90 s (" + std::to_string(bytes) +
                         " bytes so far); cancelled");
        CancelInvoke("CheckProgress");
        CancelDownloadYes();
        VGC::ShowNoInternetPopup();
    } else {
        previousProgress = progressToAdd;
        previousBytes = bytes;
    }
}

// ---- callbacks of the pack manager -------------------------------------------------------------

std::string BaseGarage::ShownCarName() const {
    CarRecord c = ShownCar();
    return c ? c->_CarName : std::string();
}

void BaseGarage::RedownloadStarted() {
    // A redownload is a batch of one, so the next pack to end fills the bar and starts the delayed
    // close.
    SetTempCarCounter(1.f);
    SetText(DownloadingPercentageText, std::to_string(static_cast<int>(progressToAdd)) + "/1 Car");
    SetActive(DownloadingPanel, true);
}

void BaseGarage::InstantiateAssetBundleCarDependency(const PackRequest& request) {
    // Counted before the checks, because a pack fetched ahead for a later car also belongs to the
    // batch. Only the shown car's pack goes on to load its dependencies.
    ShowDownloadProgress();
    CarRecord shown = ShownCar();
    if (!request || !shown || request->assetName != shown->_CarName) return;
    auto& m = LevelPackManager::Instance();
    m.SetPackStatus(m.PackIndex(request->assetName), LevelPackManager::IS_LOADED_IN_MEMORY);
    StartRoutine(m.LoadDependencyForGarage(request));
}

void BaseGarage::InstantiateAssetBundleCar(const PackRequest& request) {
    // A car is already standing on the turntable, so a late arrival must not replace it.
    if (_currentVisibleCar) return;
    VGC::isCacheingFromGarage = false;
    CarRecord shown = ShownCar();
    if (!request || !request->asset || !shown || shown->_CarName != request->assetName) {
        SetActive(CategoryUpBtn, true);
        SetActive(CategoryDownBtn, true);
        // In this branch a matching name means that the asset itself is missing, so another car is
        // shown. A pack for a different car only gives the category buttons back.
        if (request && shown && shown->_CarName == request->assetName) FallbackStep();
        return;
    }
    // The car's rig, as for a built-in car, wearing the downloaded model.
    if (!PlaceBuiltInCar(shown, false, request)) {
        FallbackStep();
        return;
    }
    CancelInvoke("CheckProgress");
    SetActive(DownloadingPanel, false);
    SetActive(NextButton, true);
    SetActive(PreviousButton, true);
    VGC::cacheingType = VGC::CacheingType::None;
    ShowNextPrevButton = true;
    SetCameraAngleAndColor();
    RestoreNavigation();
}

void BaseGarage::OnPackFailed(const std::string& car, const std::string& reason) {
    (void)reason;   // logged by the pack manager
    CarRecord shown = ShownCar();
    // Only the failure of the shown car, with the turntable still empty, leads to the message.
    // With any other one the batch goes on.
    if (!shown || shown->_CarName != car || _currentVisibleCar) {
        if (Shown(DownloadingPanel)) ShowDownloadProgress();   // another car of the batch: it only counts
        return;
    }
    CancelInvoke("CheckProgress");
    // The delayed close ends by reporting a failure itself, so leaving it running could raise the
    // same message twice.
    if (delayPopup_) StopRoutine(delayPopup_);
    SetActive(DownloadingPanel, false);
    SetActive(DownloadingCancelConfirmPanel, false);
    startDownloadAnim = false;
    SetTempCarCounter(0.f);
    RestoreNavigation();
    // Filled in while the failed car is still the shown one; FallbackStep() at the end moves to
    // another.
    if (auto* dn = DownloadFailedText.get())
        dn->SetText(km::Localization::GetFormat("Garage.DownloadFailed.Text", {shown->_GarageCarName}));
    SetActive(DownloadFailedPopup, true);
    FallbackStep();
}

void BaseGarage::CloseDownloadFailed() { SetActive(DownloadFailedPopup, false); }

// ---- cancel and fall-backs ---------------------------------------------------------------------

void BaseGarage::CancelDownload() {
    // Swaps the panels and nothing more: the download keeps running until CancelDownloadYes(), so
    // CancelDownloadNo() has only to swap them back.
    SetActive(DownloadingPanel, false);
    SetActive(DownloadingCancelConfirmPanel, true);
}

void BaseGarage::CancelDownloadNo() {
    SetActive(DownloadingPanel, true);
    SetActive(DownloadingCancelConfirmPanel, false);
}

// Also called by CheckProgress() for a stalled download. The downloads are stopped and the count
// cleared before FallbackStep() puts another car up.
void BaseGarage::CancelDownloadYes() {
    RestoreNavigation();
    CancelInvoke("CheckProgress");
    SetActive(DownloadingPanel, false);
    SetActive(DownloadingCancelConfirmPanel, false);
    startDownloadAnim = false;
    LevelPackManager::Instance().CancelDownload();
    SetTempCarCounter(0.f);
    FallbackStep();
}

// Steps forward from the shown position to the next car that can stand on the turntable: a
// built-in car or a pack car on the device. At most one round of the list; none: the empty state.
void BaseGarage::FallbackStep() {
    const int n = static_cast<int>(LocalGarageOrder.size());
    DestroyShownCar();
    for (int k = 1; k <= n; ++k) {
        // The double modulo keeps the index valid for a negative position: with 5 cars, position
        // -1 and k = 1 give 0, and position 3 with k = 2 wraps to 0. At k = n the search is back
        // at the starting place, which is therefore tried last.
        const int p = ((Position() + k) % n + n) % n;
        if (Displayable(LocalGarageOrder[static_cast<size_t>(p)])) {
            ShowCarAt(p, carSelectSoure);
            return;
        }
    }
    ShowEmptyState(true);
}

void BaseGarage::ShowNoInternetPopup() {
    RestoreNavigation();
    _Previous();
    VGC::ShowNoInternetPopup();
}

void BaseGarage::ShowRedownloadCarPopup() {
    RestoreNavigation();
    _Previous();
    SetActive(CarRedownloadPopup, true);
}

void BaseGarage::LowMemoryPopupOk() { SetActive(LowMemoryPopup, false); }

// Despite the name it moves forward: after giving all four buttons back it takes the next
// displayable car through FallbackStep().
void BaseGarage::TakeBackToThePreviousCar() {
    SetActive(NextButton, true);
    SetActive(PreviousButton, true);
    SetActive(CategoryUpBtn, true);
    SetActive(CategoryDownBtn, true);
    FallbackStep();
}
