/*
 * Deletes old car pack files once after an update, runs a separate downloader for model bundles,
 * and lets a developer key clear the pack states. The clean-up waits for the car catalogue,
 * removes the files, resets the states through LevelPackManager, saves a preference as its done
 * mark and then reloads the manifest. The downloader fetches a URL, parses the body as glTF and
 * keeps the model in a static map keyed by URL plus version, which getAssetBundle reads and Unload
 * erases.
 */
#include "content/packs/pack_cleanup.hpp"

#include <cmath>
#include <filesystem>

#include "content/car_dynamic_data.hpp"
#include "content/packs/level_pack_manager.hpp"
#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/input/input.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/gltf.hpp"
#include "engine/render/render_components.hpp"
#include "state/vrel_game_constants.hpp"

namespace fs = std::filesystem;
using VGC = VrelGameConstants;

KM_COMPONENT(DeleteOldCars) { t.Method("DeleteCarsAssetBundle", &DeleteOldCars::DeleteCarsAssetBundle); }
KM_COMPONENT(AssetBundleManagerNew) { t.Method("StopDownload", &AssetBundleManagerNew::StopDownload); }
KM_COMPONENT(Invoker) {}

// ---- one-time clean-up -------------------------------------------------------------------------

void DeleteOldCars::Awake() { km::ClaimSingleton(this, _inst); }

void DeleteOldCars::Start() {
    // Only the component that holds _inst starts the routine, so a duplicate does not run the
    // clean-up a second time.
    if (_inst.get() == this) StartRoutine(DeleteCars());
}

void DeleteOldCars::DeleteCarsAssetBundle() {
    // Goes through the same saved mark as Start: once UpdateTo_5_5 is set, this deletes nothing
    // and only reloads the manifest.
    StartRoutine(DeleteCars());
    km::Log::Info("Deleting car asset bundle");
}

km::Routine DeleteOldCars::DeleteCars() {
    co_await km::WaitSeconds{2.f};
    if (km::Prefs::GetInt("UpdateTo_5_5", 0) != 0) {
        LevelPackManager::Instance().LoadManifest();
        co_return;
    }
    VGC::dynamicVersionDynamicCars = 0.f;
    km::Prefs::SetFloat("currentAppVersion", 5.5f);
    // With no catalogue or an empty one, the loop below would visit no cars and the clean-up would
    // still be marked done, so it waits for at least one entry.
    while (!CarDynamicData::carDynamicData || CarDynamicData::carDynamicData->SortedDynamicCars.empty())
        co_await km::WaitRealSeconds{0.1f};
    auto* cat = CarDynamicData::carDynamicData.get();
    // A selected pack car is about to lose its file, so the selection moves to Mini_Cooper first.
    if (auto current = cat->GetCarProperties(VGC::CurrentCar.get()); current && current->isAssetBundle)
        VGC::CurrentCar = std::string("Mini_Cooper");
    // Passing ec picks the overloads that report errors instead of throwing, so a missing file
    // does not end the routine.
    std::error_code ec;
    for (const char* old : {"Android.bytes", "car_dependency", "car_common"}) fs::remove(km::Paths::persistentData() / old, ec);
    fs::remove(LevelPackManager::ManifestPath(), ec);
    auto& packs = LevelPackManager::Instance();
    for (const auto& r : cat->SortedDynamicCars) {
        // Only a pack name can name a pack file: never the store or anything else the game keeps.
        if (!r || !packs::IsPackName(r->_CarName)) continue;
        bool removed = false;
        // The regular-file test matters because fs::remove would also delete an empty directory.
        // The saved state is reset only if at least one of the two files really went.
        for (const fs::path& p : {LevelPackManager::OldPackPath(r->_CarName), LevelPackManager::PackPath(r->_CarName)})
            if (fs::is_regular_file(p, ec) && fs::remove(p, ec)) removed = true;   // a failure on one car is skipped
        if (removed) packs.SetPackStatus(packs.PackIndex(r->_CarName), LevelPackManager::NOT_DOWNLOADED);
    }
    // Set after the deletions, so a run cut short before this point repeats the whole clean-up
    // next time.
    km::Prefs::SetInt("UpdateTo_5_5", 1);
    km::Prefs::Save();
    packs.LoadManifest();
}

// ---- the older downloader ----------------------------------------------------------------------

std::string AssetBundleManagerNew::snowUrl() { return "https://content.kestrelmark.invalid/content/valq/asset_bundle/ios/snow"; }
std::string AssetBundleManagerNew::rainUrl() { return "https://content.kestrelmark.invalid/content/valq/asset_bundle/ios/rain"; }
std::string AssetBundleManagerNew::carsUrl() { return "https://content.kestrelmark.invalid/content/valq/asset_bundle/ios/cars"; }

bool AssetBundleManagerNew::isCarPackDownloaded() { return km::Prefs::GetInt("carPack", 0) == 1; }
void AssetBundleManagerNew::SetCarPackDownloaded(bool on) {
    km::Prefs::SetInt("carPack", on ? 1 : 0);
    km::Prefs::Save();
}

void AssetBundleManagerNew::Awake() { km::ClaimSingleton(this, instance); }

void AssetBundleManagerNew::Start() {
    // The carPack preference outlives the process but the model map does not, so the cars are
    // fetched again on each launch.
    if (instance.get() == this && isCarPackDownloaded()) DownloadCarAssets(carsUrl(), 1);
}

void AssetBundleManagerNew::Update() {
    if (!download_.valid() || download_.isDone()) return;
    const auto p = download_.progress();
    // The total must be above zero to divide by. For example, 512 of 2048 bytes gives 25.
    if (p.total > 0) downloadPercentage = static_cast<int>(std::nearbyint(100.0 * double(p.received) / double(p.total)));
}

void AssetBundleManagerNew::DownloadAssets(const std::string& url, int ver) { StartRoutine(downloadAssetBundle(url, ver, false)); }
void AssetBundleManagerNew::DownloadCarAssets(const std::string& url, int ver) { StartRoutine(downloadAssetBundle(url, ver, true)); }

std::shared_ptr<const km::Model> AssetBundleManagerNew::getAssetBundle(const std::string& url, int version) {
    auto it = dictAssetBundleRefs.find(url + std::to_string(version));
    // Null also covers a download that is still running or has failed, since the entry is added
    // only at the end.
    return it == dictAssetBundleRefs.end() ? nullptr : it->second.assetBundle;
}

// Drops only the map's reference; a caller still holding the shared pointer keeps the model alive.
void AssetBundleManagerNew::Unload(const std::string& url, int version, bool) { dictAssetBundleRefs.erase(url + std::to_string(version)); }

// Acts on the latest request only, because each new download replaces download_.
void AssetBundleManagerNew::StopDownload() { download_.Cancel(); }

km::Routine AssetBundleManagerNew::downloadAssetBundle(std::string url, int version, bool cars) {
    const std::string key = url + std::to_string(version);
    if (dictAssetBundleRefs.contains(key)) co_return;   // the versioned cache already holds it
    km::HttpRequest req;
    req.url = url;
    // 32 << 20 is 33,554,432 bytes, or 32 MiB.
    req.maxBytes = 32 << 20;
    download_ = km::Http::Send(req);
    // The routine waits on its own copy of the handle, since another download may replace
    // download_ meanwhile.
    auto h = download_;
    while (!h.isDone()) co_await km::NextFrame{};
    const km::HttpResponse& r = h.result();
    if (!r.ok()) {
        km::Log::Warning("WWW download: " + std::string(km::ToString(r.error)) + " " + r.message);
        co_return;
    }
    auto model = km::ParseGltf(r.body, {}, cars ? "all cars" : "pack");
    // A body that does not parse leaves no map entry and no saved flag, so a later call downloads
    // it again.
    if (!model) co_return;
    auto shared = std::make_shared<const km::Model>(std::move(*model));
    if (url == snowUrl()) km::Prefs::SetInt("snowDownloaded", 1);
    if (url == rainUrl()) km::Prefs::SetInt("rainDownloaded", 1);
    km::Prefs::Save();
    if (cars) {
        SetCarPackDownloaded(true);
        km::InstantiateModel(*shared, nullptr);
    }
    dictAssetBundleRefs[key] = {shared, version, url};
}

// ---- developer key -----------------------------------------------------------------------------

void Invoker::Update() {
    if (!km::App::options().developer) return;
    // Tests the existing instance rather than calling Instance(), which would create a manager
    // just to clear it.
    if (km::Input::GetKeyUp(km::KeyCode::A) && LevelPackManager::instance) LevelPackManager::instance->ClearCache();
}
