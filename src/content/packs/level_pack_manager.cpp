/*
 * Downloads car model packs, checks them against a manifest and hands the parsed models to
 * whichever screen asked. A pack goes from StartFetch into an incoming folder, through FinishFetch
 * into the packs folder, and through ReadModel into memory, after which HandOver or the garage
 * gets the request. The status kept per car in the preference store decides whether a car is
 * fetched or read from disk. fetches_ and loaded_ are keyed by the position in packNames. Fetching
 * and loading both need a manifest, so LoadManifest has to succeed first.
 */
#include "content/packs/level_pack_manager.hpp"

#include <system_error>

#include "content/car_dynamic_data.hpp"
#include "content/content_links.hpp"
#include "content/packs/sha256.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/singleton.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/render/gltf.hpp"
#include "state/vrel_game_constants.hpp"

namespace fs = std::filesystem;
using VGC = VrelGameConstants;

KM_COMPONENT(LevelPackManager) {
    t.Method("LoadManifest", &LevelPackManager::LoadManifest);
    t.Method("ClearCache", &LevelPackManager::ClearCache);
    t.Method("CancelDownload", static_cast<void (LevelPackManager::*)()>(&LevelPackManager::CancelDownload));
}

namespace {
// The catalogue hands the pack location and the pack list over through its links; the manager
// itself is made on the first pack list, not before.
struct ManagerAsDownloader final : PackDownloader {
    void SetPackUrl(const std::string& url) override { LevelPackManager::SetLevel_Pack_URL(url); }
    void InitialisePackDownloader() override { LevelPackManager::Instance().Initialize(); }
} managerAsDownloader;
// Bind runs while globals are initialised, so the catalogue can reach the manager through
// ContentLinks without naming it. The comma expression only gives the constant a value to hold.
[[maybe_unused]] const bool downloaderBound = (ContentLinks::packs.Bind(managerAsDownloader), true);

constexpr const char* kIncoming = ".incoming";   // not a pack name: pack names start with a letter or digit
constexpr const char* kPacksFolder = "packs";

// Lies under the packs folder like the final path, so FinishFetch can move a finished file into
// place with a rename inside one folder tree.
fs::path IncomingPath(const std::string& name) { return LevelPackManager::PacksFolder() / kIncoming / name; }

// Moves a file an earlier build kept in the data folder itself into the packs folder, unless the
// packs folder already has its own copy (the earlier file then stays where it was).
void Adopt(const fs::path& from, const fs::path& to) {
    // The error_code overloads keep a file system problem from throwing; a failed move costs a
    // warning and leaves the file where it was.
    std::error_code ec;
    if (!fs::is_regular_file(from, ec) || fs::exists(to, ec)) return;
    fs::create_directories(to.parent_path(), ec);
    fs::rename(from, to, ec);
    if (ec) km::Log::Warning("packs: " + from.filename().string() + " could not be moved into the packs folder: " + ec.message());
    else km::Log::Info("packs: " + from.filename().string() + " moved into the packs folder");
}

// Keyed by name and not by index, so a saved status still belongs to the right car after the
// catalogue changes its order: hm_sed_001 is kept under hm_sed_001_status.
std::string StatusKey(const std::string& name) { return name + "_status"; }

km::GltfLimits PackLimits() {
    km::GltfLimits l;
    // The parser gets the same ceiling for the file and for its buffers.
    l.maxFileBytes = packs::kMaxPackBytes;
    l.maxBufferBytes = packs::kMaxPackBytes;
    return l;
}

// Reads a pack and accepts it only if its size and hash match the manifest entry. The checked
// bytes are handed back so that the caller parses exactly what was verified instead of reading the
// file again. On failure, why holds the end of a sentence that the caller begins with its own
// subject.
bool ReadVerified(const fs::path& file, const packs::PackEntry& entry, std::string& bytes, std::string& why) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        why = "cannot be read";
        return false;
    }
    // The size check comes first because it needs no reading: a truncated file is refused before
    // it is loaded and hashed.
    if (size != entry.size) {
        why = "is " + std::to_string(size) + " bytes, the manifest says " + std::to_string(entry.size);
        return false;
    }
    if (!km::ReadFile(file, bytes)) {
        why = "cannot be read";
        return false;
    }
    // This compares text, so the manifest entry must hold the digest in the same form and letter
    // case that Hex writes.
    if (packs::Sha256::Hex(bytes) != entry.sha256) {
        why = "does not match its SHA-256";
        return false;
    }
    return true;
}
}  // namespace

// Shared packs that cars depend on are read from here, among the assets shipped with the game;
// downloaded cars live under PacksFolder() instead.
fs::path LevelPackManager::Local_Bundle_URL() { return km::Paths::streamingAssets() / kPlatformName; }
fs::path LevelPackManager::PacksFolder() { return km::Paths::persistentData() / kPacksFolder; }
fs::path LevelPackManager::ManifestPath() { return PacksFolder() / (std::string(kPlatformName) + ".bytes"); }
fs::path LevelPackManager::PackPath(const std::string& carName) { return PacksFolder() / carName; }
// The earlier place of a pack, directly in the data folder. BuildPackList uses it as the source
// when it moves such files.
fs::path LevelPackManager::OldPackPath(const std::string& carName) { return km::Paths::persistentData() / carName; }

LevelPackManager& LevelPackManager::Instance() {
    if (auto* m = instance.get()) return *m;
    km::Object* o = km::CreateObject("LevelPackManager");
    auto* m = o->AddComponent<LevelPackManager>();
    // Skipped when adding the component has already led to a claimed reference. Otherwise it is
    // set here, so that the return below has an object to refer to.
    if (!instance) {
        instance = m;
        km::DontDestroyOnLoad(o);
    }
    return *instance.get();
}

void LevelPackManager::Awake() {
    // A duplicate stops here, before it can delete the incoming files of a manager that is already
    // downloading.
    if (!km::ClaimSingleton(this, instance)) return;
    ClearStaleDownloads();
    Adopt(km::Paths::persistentData() / ManifestPath().filename(), ManifestPath());
    // The catalogue may not exist yet, which leaves the list empty; PackIndex builds it again on
    // demand.
    BuildPackList();
}

void LevelPackManager::ClearStaleDownloads() {
    // No download runs yet: whatever the incoming folders hold was cut short by a killed game.
    std::error_code ec;
    for (const fs::path& dir : {PacksFolder() / kIncoming, km::Paths::persistentData() / kIncoming}) {
        if (!fs::is_directory(dir, ec)) continue;
        std::uintmax_t n = 0;
        for (const auto& e : fs::directory_iterator(dir, ec)) n += fs::remove_all(e.path(), ec) > 0 ? 1 : 0;
        if (n > 0) km::Log::Info("packs: " + std::to_string(n) + " unfinished download(s) of an earlier run removed");
    }
    fs::remove(km::Paths::persistentData() / kIncoming, ec);   // only when empty: the older place
}

void LevelPackManager::Start() {
    // A duplicate must not fetch the manifest a second time.
    if (instance.get() != this) return;
    LoadManifest();
}

void LevelPackManager::OnDestroy() {
    // Handles are cancelled before the map lets go of them. The response callbacks also look the
    // manager up through a Ref and do nothing once it is gone.
    for (auto& [i, f] : fetches_) f->handle.Cancel();
    fetches_.clear();
    manifestFetch_.Cancel();
}

// ---- states ------------------------------------------------------------------------------------

void LevelPackManager::BuildPackList() {
    // Rebuilds the list from the catalogue's sorted cars, keeping just those that come as packs.
    // An index therefore counts packs, not cars: if the sorted cars are one built-in car followed
    // by two packs, the packs get 0 and 1. Without a catalogue the list stays empty.
    packNames.clear();
    auto* cat = CarDynamicData::carDynamicData.get();
    if (!cat) return;
    for (const auto& r : cat->SortedDynamicCars)
        if (r && r->isAssetBundle) {
            // The catalogue already refuses names that are no file names; a pack name is stricter.
            if (packs::IsPackName(r->_CarName)) packNames.push_back(r->_CarName);
            else km::Log::Warning("packs: car '" + r->_CarName + "' has no usable pack name; it cannot be downloaded");
        }
    // Packs an earlier build saved beside the store move into their own folder, once.
    for (const auto& name : packNames) Adopt(OldPackPath(name), PackPath(name));
}

int LevelPackManager::PackIndex(std::string_view carName) const {
    // An empty list may only mean that the catalogue was not ready earlier, so it is built on
    // first use; the const_cast allows that from a const query.
    if (packNames.empty()) const_cast<LevelPackManager*>(this)->BuildPackList();
    for (size_t i = 0; i < packNames.size(); ++i)
        if (packNames[i] == carName) return static_cast<int>(i);
    // -1 stands for a car that is not a pack or has no usable pack name, and callers must test for
    // it before indexing packNames.
    return -1;
}

int LevelPackManager::GetPackStatus(int packIndex) const {
    // An index out of range reads like a pack without a stored status, so this call accepts the -1
    // of PackIndex.
    if (packIndex < 0 || packIndex >= static_cast<int>(packNames.size())) return NOT_DOWNLOADED;
    return km::Prefs::GetInt(StatusKey(packNames[static_cast<size_t>(packIndex)]), NOT_DOWNLOADED);
}

void LevelPackManager::SetPackStatus(int packIndex, int status) {
    km::Log::Info("Pack " + std::to_string(packIndex) + " status set to " + std::to_string(status));
    if (packIndex < 0 || packIndex >= static_cast<int>(packNames.size())) return;
    km::Prefs::SetInt(StatusKey(packNames[static_cast<size_t>(packIndex)]), status);
    // Saved at once, so the status on record keeps up with the files even if the game is killed
    // soon after.
    km::Prefs::Save();
}

void LevelPackManager::DeletePackStatus(int packIndex) {
    if (packIndex < 0 || packIndex >= static_cast<int>(packNames.size())) return;
    // With the key gone, GetPackStatus falls back to NOT_DOWNLOADED.
    km::Prefs::DeleteKey(StatusKey(packNames[static_cast<size_t>(packIndex)]));
    km::Prefs::Save();
}

void LevelPackManager::Initialize() {
    BuildPackList();
    // Both maps are keyed by pack index, and the list just rebuilt may number the packs
    // differently, so their old entries are dropped.
    fetches_.clear();
    loaded_.clear();
    StartRoutine(FirstCar());
}

km::Routine LevelPackManager::FirstCar() {
    co_await km::WaitSeconds{2.f};
    // The catalogue may not offer this car as a pack, in which case nothing is fetched and
    // isFirstCar stays as it was.
    if (PackIndex("hm_sed_001") < 0) co_return;
    // Set before the download starts: LoadDependencyForGarage reads it to keep this background
    // fetch off the screen.
    isFirstCar = true;
    DownloadLoadBundleFromCacheInv("hm_sed_001");
}

// ---- manifest ----------------------------------------------------------------------------------

void LevelPackManager::LoadManifest() {
    km::Log::Info("packs: loading the manifest");
    // Offline, or without a pack location, the copy saved by an earlier successful fetch serves
    // instead. If there is none, listeners are still told, with false, so that they do not wait
    // for an answer.
    if (!VGC::IsInternetAvailable() || Level_Pack_URL().empty()) {
        std::string text;
        if (km::ReadFile(ManifestPath(), text)) UseManifest(text, false);
        else {
            isCarManifestLoaded = false;
            PackLinks::manifestDone.Raise(false);
        }
        return;
    }
    if (manifestFetch_.valid() && !manifestFetch_.isDone()) return;   // one fetch serves every caller
    km::HttpRequest req;
    req.url = Level_Pack_URL() + kPlatformName;
    req.maxBytes = static_cast<std::int64_t>(packs::kMaxManifestBytes);
    req.connectTimeout = connectTimeout;
    // The manifest gets at most 30 seconds even if packs are allowed longer; a shorter
    // totalTimeout still wins.
    req.totalTimeout = std::min(totalTimeout, std::chrono::milliseconds(30000));
    // The request can outlive the manager, so the callback holds a Ref and checks it instead of
    // capturing this.
    km::Ref<LevelPackManager> self(this);
    manifestFetch_ = km::Http::Send(req, [self](const km::HttpResponse& r) {
        auto* m = self.get();
        if (!m) return;
        if (!r.ok()) {
            km::Log::Warning("packs: manifest " + km::Http::RedactUrl(m->Level_Pack_URL() + kPlatformName) + " failed: " +
                             std::string(km::ToString(r.error)) + " " + r.message);
            // Just the flag and the event report the failure; a manifest parsed earlier in this
            // run stays in m_AssetBundleManifest.
            m->isCarManifestLoaded = false;
            PackLinks::manifestDone.Raise(false);
            return;
        }
        m->UseManifest(r.body, true);
    });
}

void LevelPackManager::UseManifest(const std::string& text, bool fromNetwork) {
    std::string why;
    // Parsing comes before saving, so a refused response replaces neither the copy on disk nor the
    // manifest in memory.
    auto parsed = packs::ParseManifest(text, &why);
    if (!parsed) {
        km::Log::Error(std::string("packs: manifest ") + (fromNetwork ? "from the server" : "on disk") + " refused: " + why);
        isCarManifestLoaded = false;
        PackLinks::manifestDone.Raise(false);
        return;
    }
    if (fromNetwork && !km::WriteFileAtomic(ManifestPath(), text))
        km::Log::Warning("packs: the manifest could not be saved; it serves this run only");
    // The manifest and the flag are in place before the event is raised, because a listener may
    // ask for a pack straight away.
    m_AssetBundleManifest = std::move(parsed);
    isCarManifestLoaded = true;
    PackLinks::manifestDone.Raise(true);
}

// ---- download ----------------------------------------------------------------------------------

bool LevelPackManager::Downloading(int packIndex) const { return fetches_.contains(packIndex); }

void LevelPackManager::DownloadLoadBundleFromCacheInv(const std::string& carName) {
    // A car that is not a pack is ignored without a message.
    const int index = PackIndex(carName);
    if (index < 0) return;
    StartRoutine(DownloadBundleFromPersistentDataPath(index));
}

// Gives back the fetch of a pack, starting one if none is running. Callers that ask for the same
// pack share one Fetch and wait on its done flag. When a fetch cannot start, the result is already
// done with ok unset and is not put in the map, so waiting callers end at once and a later call
// can try again.
std::shared_ptr<LevelPackManager::Fetch> LevelPackManager::StartFetch(int packIndex) {
    if (auto it = fetches_.find(packIndex); it != fetches_.end()) return it->second;   // shared
    const std::string& name = packNames[static_cast<size_t>(packIndex)];
    const packs::PackEntry* entry = m_AssetBundleManifest ? m_AssetBundleManifest->Find(name) : nullptr;
    auto f = std::make_shared<Fetch>();
    if (!entry) {
        f->done = true;
        Fail(packIndex, "the manifest has no pack for it");
        return f;
    }
    if (Level_Pack_URL().empty()) {
        f->done = true;
        Fail(packIndex, "no pack location is configured");
        return f;
    }
    km::HttpRequest req;
    req.url = Level_Pack_URL() + name;
    // The manifest's size is also the download limit, so a body longer than announced is not taken
    // in full. A shorter one is caught by ReadVerified.
    req.maxBytes = static_cast<std::int64_t>(entry->size);
    req.connectTimeout = connectTimeout;
    req.totalTimeout = totalTimeout;
    // The body goes to the incoming folder, so the final path does not show a half-written pack.
    req.destinationFile = IncomingPath(name).string();
    // Entered before Send, so that FinishFetch finds the entry whenever the response arrives.
    fetches_[packIndex] = f;
    km::Ref<LevelPackManager> self(this);
    // Capturing f keeps the Fetch alive for the response even after CancelDownload has emptied the
    // map.
    f->handle = km::Http::Send(req, [self, packIndex, f](const km::HttpResponse& r) {
        if (auto* m = self.get()) m->FinishFetch(packIndex, f, r);
    });
    return f;
}

// Takes the response of one pack: a good file is verified, moved into the packs folder and
// recorded, while anything else is deleted from the incoming folder and reported through Fail. ok
// is set last, so a waiting FetchAndRead goes on to read the model only when the file and its
// status are both in place.
void LevelPackManager::FinishFetch(int packIndex, const std::shared_ptr<Fetch>& f, const km::HttpResponse& r) {
    f->done = true;
    // After a cancel, a newer fetch may sit under the same index; comparing the pointers keeps a
    // late response from removing it.
    if (auto it = fetches_.find(packIndex); it != fetches_.end() && it->second == f) fetches_.erase(it);
    if (packIndex < 0 || packIndex >= static_cast<int>(packNames.size())) return;
    const std::string name = packNames[static_cast<size_t>(packIndex)];
    const fs::path incoming = IncomingPath(name);
    std::error_code ec;
    if (!r.ok()) {
        fs::remove(incoming, ec);
        Fail(packIndex, std::string(km::ToString(r.error)) + " " + r.message);
        return;
    }
    // Looked up again because the manifest may have been replaced while the download ran.
    const packs::PackEntry* entry = m_AssetBundleManifest ? m_AssetBundleManifest->Find(name) : nullptr;
    std::string bytes, why;
    // Verified before the rename, so a damaged download does not overwrite a pack that is already
    // in place.
    if (!entry || !ReadVerified(incoming, *entry, bytes, why)) {
        fs::remove(incoming, ec);
        Fail(packIndex, "the download " + (entry ? why : std::string("has no manifest entry")));
        return;
    }
    fs::rename(incoming, PackPath(name), ec);
    if (ec) {
        fs::remove(incoming, ec);
        Fail(packIndex, "it could not be moved into the data folder");
        return;
    }
    if (auto* cat = CarDynamicData::carDynamicData.get())
        if (auto rec = cat->GetCarProperties(name)) km::Prefs::SetString(name + "_assetName", rec->_CarAssetName);
    SetPackStatus(packIndex, IS_DOWNLOADED);
    f->ok = true;
}

void LevelPackManager::Fail(int packIndex, const std::string& reason) {
    // Reports can come with an index outside the list; the message then shows a question mark in
    // place of a name.
    const std::string name = packIndex >= 0 && packIndex < static_cast<int>(packNames.size()) ? packNames[static_cast<size_t>(packIndex)] : "?";
    km::Log::Warning("packs: car '" + name + "' not downloaded: " + reason);
    // Only a pending status is reset. A pack recorded as downloaded or loaded keeps that record
    // when a fetch fails.
    if (GetPackStatus(packIndex) == IS_DOWNLOADING) SetPackStatus(packIndex, NOT_DOWNLOADED);
    PackLinks::packFailed.Raise(name, reason);
}

km::Routine LevelPackManager::DownloadBundleFromPersistentDataPath(int packIndex) {
    if (!m_AssetBundleManifest) co_return;   // no manifest: nothing changes
    const std::string name = packNames[static_cast<size_t>(packIndex)];
    const int state = GetPackStatus(packIndex);
    km::Log::Info("STATUS_CAR " + name + " is " + std::to_string(state));
    if (state != NOT_DOWNLOADED) co_return;   // never fetched twice while its state says it is there
    // A routine returns no value, so the child writes its request into this shared slot. It stays
    // null if the fetch or the check fails.
    auto out = std::make_shared<PackRequest>();
    auto fetch = StartRoutine(FetchAndRead(packIndex, out));
    co_await fetch;
    PackRequest request = *out;
    if (!request) co_return;
    // Started before the garage is told: this path opens the shared packs and, for the first car,
    // then ends without showing anything.
    if (isFirstCar) InstantiateAssetBundleCarDependencyLevelPack(request);
    if (GaragePackView* g = PackLinks::OpenGarage()) g->InstantiateAssetBundleCarDependency(request);
}

// Downloads the pack (or joins its running download) and reads the model out of it.
km::Routine LevelPackManager::FetchAndRead(int packIndex, std::shared_ptr<PackRequest> out) {
    // May be a fetch that has already failed, in which case the loop below does not wait a single
    // frame.
    auto f = StartFetch(packIndex);
    while (!f->done) co_await km::NextFrame{};   // checked once per frame
    if (!f->ok) co_return;
    // Leaves the reading and parsing, which happen in one go, until the frame's other work is
    // done.
    co_await km::EndOfFrame{};
    *out = ReadModel(packIndex);
    co_await km::NextFrame{};
}

// Loads a pack from disk into a request. It is verified on each load, because the file may have
// changed since its download, may have been moved in from the older place unchecked, or may no
// longer fit a newer manifest. Null means the file is unusable and its status is reset, so that
// callers can fetch it again.
PackRequest LevelPackManager::ReadModel(int packIndex) {
    const std::string name = packNames[static_cast<size_t>(packIndex)];
    const packs::PackEntry* entry = m_AssetBundleManifest ? m_AssetBundleManifest->Find(name) : nullptr;
    std::string bytes, why;
    if (!entry || !ReadVerified(PackPath(name), *entry, bytes, why)) {
        km::Log::Warning("packs: car '" + name + "' on disk " + (entry ? why : std::string("has no manifest entry")) + "; it is fetched again");
        SetPackStatus(packIndex, NOT_DOWNLOADED);
        return nullptr;
    }
    auto model = km::ParseGltf(bytes, {}, name, PackLimits());
    auto req = std::make_shared<PackAssetRequest>();
    req->assetName = name;
    // A verified file without a readable model still gives a request, with asset left empty:
    // fetching the same bytes again would not help. Receivers therefore have to check asset.
    if (model) req->asset = std::make_shared<const km::Model>(std::move(*model));
    else km::Log::Warning("packs: car '" + name + "' holds no readable model");
    // Keeps the request, and with it the model, alive until the pack is unloaded or read again.
    loaded_[packIndex] = req;
    SetPackStatus(packIndex, IS_LOADED_IN_MEMORY);
    return req;
}

// ---- cancel, clear, release --------------------------------------------------------------------

void LevelPackManager::CancelDownload() {
    for (auto& [i, f] : fetches_) {
        f->handle.Cancel();
        // Done without ok reads as a failed fetch to anyone still holding this Fetch.
        f->done = true;
    }
    fetches_.clear();
    StopAllRoutines();
}

void LevelPackManager::CancelDownload(int packIndex) {
    // The status is reset for this pack alone, while the call below ends all running fetches.
    SetPackStatus(packIndex, NOT_DOWNLOADED);
    CancelDownload();
}

void LevelPackManager::DisposeDownload(int index) {
    // A fetch still running is left alone; removing it would let StartFetch begin a second
    // download of the same pack.
    if (auto it = fetches_.find(index); it != fetches_.end() && it->second->done) fetches_.erase(it);
}

km::Routine LevelPackManager::DelayDispose(int packIndex) {
    co_await km::WaitSeconds{2.f};
    DisposeDownload(packIndex);
}

void LevelPackManager::ClearCache() {
    // Removes the records and not the files. Without its record a pack counts as not downloaded,
    // and a new download replaces the file left behind.
    for (int i = 0; i < static_cast<int>(packNames.size()); ++i) DeletePackStatus(i);
}

void LevelPackManager::SetStatusofCancelledCars(const std::string& carName) {
    const int index = PackIndex(carName);
    if (index < 0) return;
    // The record goes first, so the car counts as not downloaded even if its file cannot be
    // removed.
    DeletePackStatus(index);
    std::error_code ec;
    fs::remove(PackPath(carName), ec);
    if (ec) VGC::DebugLogError("packs: " + carName + ": " + ec.message());
    loaded_.erase(index);
}

// Drops the manager's own hold. A receiver that kept its request still has its model.
void LevelPackManager::UnloadAllAB_bundle() { loaded_.clear(); }
void LevelPackManager::UnloadAB_bundle() { loaded_.clear(); }

float LevelPackManager::PackProgress(const std::string& carName) const {
    const int index = PackIndex(carName);
    auto it = fetches_.find(index);
    // -1 tells that no fetch is running for the car, which is different from 0, a running fetch
    // whose total is not known or that has received nothing. With 512 of 2048 bytes the result is
    // 0.25.
    if (it == fetches_.end()) return -1.f;
    const auto p = it->second->handle.progress();
    return p.total > 0 ? static_cast<float>(p.received) / static_cast<float>(p.total) : 0.f;
}

float LevelPackManager::DloadProgress(const std::string&) const { return -1.f; }

std::int64_t LevelPackManager::BytesReceived() const {
    std::int64_t n = 0;
    // Counts the fetches still in the map, so the sum drops when one finishes and is removed.
    for (const auto& [i, f] : fetches_)
        if (f->handle.valid()) n += f->handle.progress().received;
    return n;
}

void LevelPackManager::Response(int responseCode, int packIndex) const {
    km::Log::Info("packs: response " + std::to_string(responseCode) + " for pack " + std::to_string(packIndex));
}

// ---- load and hand-over ------------------------------------------------------------------------

PackReceiver LevelPackManager::ReceiverFromFlags() {
    // The order settles which receiver wins if more than one flag is set; with none set the car
    // goes to the level.
    if (VGC::isCacheingFromLevelEnd) return PackReceiver::LevelEnd;
    if (VGC::isCacheingFromGarage) return PackReceiver::Garage;
    if (VGC::isCacheingFromRevivePopup) return PackReceiver::Revive;
    return PackReceiver::Level;
}

bool LevelPackManager::OnDevice(const std::string& carName) {
    const int s = Instance().GetPackStatus(carName);
    std::error_code ec;
    // The record alone is not enough, as the file may have been deleted outside the game. Its
    // contents are not checked here; ReadModel does that when the car is loaded.
    return (s == IS_DOWNLOADED || s == IS_LOADED_IN_MEMORY) && packs::IsPackName(carName) && fs::is_regular_file(PackPath(carName), ec);
}

void LevelPackManager::SetOrigin(PackReceiver receiver) {
    // Sets at most one flag and clears the others; for Level all three end up false.
    VGC::isCacheingFromGarage = receiver == PackReceiver::Garage;
    VGC::isCacheingFromLevelEnd = receiver == PackReceiver::LevelEnd;
    VGC::isCacheingFromRevivePopup = receiver == PackReceiver::Revive;
}

km::RoutineHandle LevelPackManager::RequestCar(km::Component& owner, const std::string& carName, PackReceiver receiver) {
    // An empty handle tells the caller that nothing was started and the car has to be downloaded
    // first.
    if (!OnDevice(carName)) return {};
    // Must come before LoadBundle, which picks its receiver from these flags.
    SetOrigin(receiver);
    return owner.StartRoutine(Instance().LoadBundle(carName));
}

km::Routine LevelPackManager::LoadBundle(std::string carName, std::function<void(const PackRequest&)> showTheCar) {
    // Fixed before the first wait, because another request may change the flags while this one is
    // loading. A callback makes the flags irrelevant.
    const PackReceiver receiver = showTheCar ? PackReceiver::Level : ReceiverFromFlags();
    const int index = PackIndex(carName);
    auto h = StartRoutine(LoadBundleFromPersistentDataPath(index, carName, showTheCar, receiver));
    co_await h;
    // Whatever the outcome, the request is over: its origin flag no longer routes later ones.
    if (!showTheCar) {
        if (receiver == PackReceiver::LevelEnd) VGC::isCacheingFromLevelEnd = false;
        if (receiver == PackReceiver::Revive) VGC::isCacheingFromRevivePopup = false;
    }
    co_await km::NextFrame{};
}

void LevelPackManager::OpenDependencies(const std::string& carName) {
    if (!m_AssetBundleManifest) return;
    for (const auto& dep : m_AssetBundleManifest->GetAllDependencies(carName)) {
        // Shared packs stay in memory once opened, so cars with a common dependency read it once.
        // One that failed is not recorded and is tried again for the next car.
        if (dependencies_.contains(dep)) continue;
        const fs::path p = Local_Bundle_URL() / dep;   // names were checked with the manifest
        std::string bytes;
        if (!km::ReadFile(p, bytes)) {
            km::Log::Error("packs: shared pack '" + dep + "' of " + carName + " is missing");
            continue;
        }
        auto model = km::ParseGltf(bytes, {}, dep, PackLimits());
        if (!model) {
            km::Log::Error("packs: shared pack '" + dep + "' of " + carName + " cannot be read");
            continue;
        }
        dependencies_[dep] = std::make_shared<const km::Model>(std::move(*model));
    }
}

// Loads a car that is recorded as present and passes it on. If the file is missing or fails its
// check, the pack is downloaded again in the same routine and then delivered. The name, callback
// and receiver are taken by value because the routine runs over several frames, after its caller
// has returned.
km::Routine LevelPackManager::LoadBundleFromPersistentDataPath(int packIndex, std::string carName,
                                                               std::function<void(const PackRequest&)> showTheCar,
                                                               PackReceiver receiver) {
    if (!m_AssetBundleManifest || packIndex < 0 || packIndex >= static_cast<int>(packNames.size())) co_return;
    const int state = GetPackStatus(packIndex);
    // A car without such a record ends here: a first download is started by
    // DownloadLoadBundleFromCacheInv, not by a load.
    if (state != IS_DOWNLOADED && state != IS_LOADED_IN_MEMORY) co_return;
    std::error_code ec;
    if (fs::is_regular_file(PackPath(carName), ec)) {
        OpenDependencies(carName);
        co_await km::EndOfFrame{};
        PackRequest request = ReadModel(packIndex);
        co_await km::NextFrame{};
        if (request) {
            HandOver(receiver, showTheCar, request);
            co_return;
        }
        // A file that no longer matches its manifest entry is fetched again below.
    }
    // Also reached when the file is gone and ReadModel did not run, so the status is reset here
    // for both cases.
    SetPackStatus(packIndex, NOT_DOWNLOADED);
    if (GaragePackView* g = PackLinks::OpenGarage()) g->RedownloadStarted();
    auto out = std::make_shared<PackRequest>();
    auto fetch = StartRoutine(FetchAndRead(packIndex, out));
    co_await fetch;
    PackRequest request = *out;
    if (!request) co_return;
    // A callback request carries the Level receiver, so it passes this test and reaches the
    // callback below.
    if (receiver == PackReceiver::Garage) {
        if (GaragePackView* g = PackLinks::OpenGarage()) g->InstantiateAssetBundleCarDependency(request);
        co_return;
    }
    if (showTheCar) {
        showTheCar(request);
        co_return;
    }
    // This routine opens the shared packs itself, since that step was skipped if the file was
    // missing.
    auto h = StartRoutine(LoadDependencyForInGame(request));
    co_await h;
}

void LevelPackManager::HandOver(PackReceiver receiver, const std::function<void(const PackRequest&)>& showTheCar,
                                const PackRequest& request) {
    // A callback takes precedence over the receiver, and no screen is looked up for it.
    if (showTheCar) {
        showTheCar(request);
        return;
    }
    // The target screen may have closed during the load, or may decline the car; the request is
    // then only logged and remains in loaded_.
    bool taken = false;
    switch (receiver) {
        case PackReceiver::LevelEnd: taken = PackLinks::levelEnd && PackLinks::levelEnd->ShowTheCar(request); break;
        case PackReceiver::Garage:
            if (GaragePackView* g = PackLinks::OpenGarage()) {
                g->InstantiateAssetBundleCar(request);
                taken = true;
            }
            break;
        case PackReceiver::Revive: taken = PackLinks::revive && PackLinks::revive->ShowTheCar(request); break;
        case PackReceiver::Level:
            if (LevelPackCar* car = PackLinks::level.get()) {
                car->Instantiate(request);
                taken = true;
            }
            break;
    }
    if (!taken) km::Log::Info("packs: car '" + request->assetName + "' loaded with nobody to show it");
}

void LevelPackManager::InstantiateAssetBundleCarDependencyLevelPack(const PackRequest& request) {
    const int index = PackIndex(request->assetName);
    // The index can be -1 if the car has left the pack list, and there is then no status to write.
    if (index >= 0) SetPackStatus(index, IS_LOADED_IN_MEMORY);
    StartRoutine(LoadDependencyForGarage(request));
}

km::Routine LevelPackManager::LoadDependencyForGarage(PackRequest request) {
    OpenDependencies(request->assetName);
    co_await km::NextFrame{};
    if (isFirstCar) {
        isFirstCar = false;   // the background fetch of the first car shows nothing
        co_return;
    }
    // The player may have moved on to another car while this one was loading, so it is shown only
    // if the garage still displays the same name.
    if (GaragePackView* g = PackLinks::OpenGarage(); g && g->ShownCarName() == request->assetName)
        g->InstantiateAssetBundleCar(request);
}

km::Routine LevelPackManager::LoadDependencyForInGame(PackRequest request) {
    OpenDependencies(request->assetName);
    co_await km::NextFrame{};
    // The level may have ended in the meantime, so the link is read after the wait and not before
    // it.
    if (LevelPackCar* car = PackLinks::level.get()) car->Instantiate(request);
    else km::Log::Info("packs: car '" + request->assetName + "' loaded with no level to drive it");
}
