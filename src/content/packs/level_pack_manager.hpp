#pragma once
// The car-pack manager: the list of pack cars, the manifest, the saved state of every pack car
// ("<car>_status"), the download of one pack (shared by every request for it), loading a car's
// model out of its verified pack and handing it to the screen that asked. One kept component.
//
// A pack is data only: a binary glTF model of the car, fetched over https (or loopback http),
// limited to the size its manifest entry gives, written to a temporary file, checked against the
// entry's size and SHA-256 and only then renamed into the packs folder under the car's name.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/packs/pack_links.hpp"
#include "content/packs/pack_manifest.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/http.hpp"
#include "state/setting.hpp"

class LevelPackManager : public km::Component {
public:
    static constexpr int NOT_DOWNLOADED = 0;
    static constexpr int IS_DOWNLOADING = 1;   // never written
    static constexpr int IS_DOWNLOADED = 2;
    static constexpr int IS_LOADED_IN_MEMORY = 3;
    enum ResponseCode { SUCCESS = 0, FAIL_CDN = 1, FAIL_OTHER = 2, ALREADY_DONE = 3 };

    // The base location of the manifest and the packs ("asset_bundle_url" of remote configuration,
    // e.g. "https://<content server>/content/valq/asset_bundle/android/5_5/live1/Android/"). Empty
    // until remote configuration names one: the saved manifest and packs serve.
    static inline const Setting<std::string> AB_DYN_URL{.key = "AB_DYN_URL"};
    static std::string Level_Pack_URL() { return AB_DYN_URL.get(); }
    static void SetLevel_Pack_URL(const std::string& url) { AB_DYN_URL = url; }
    // The read-only folder of the shared packs that car packs depend on.
    static std::filesystem::path Local_Bundle_URL();
    static constexpr const char* kPlatformName = "Android";
    // Downloads have their own folder, so no name from a document ever lands beside the store.
    static std::filesystem::path PacksFolder();    // data folder / "packs"
    static std::filesystem::path ManifestPath();   // packs folder / "Android.bytes"
    static std::filesystem::path PackPath(const std::string& carName);   // packs folder / car name
    // Where builds before the packs folder kept a car's pack: the data folder itself.
    static std::filesystem::path OldPackPath(const std::string& carName);

    // Transfer limits of one pack download (tests shorten them).
    static inline std::chrono::milliseconds connectTimeout{10000};
    static inline std::chrono::milliseconds totalTimeout{120000};

    static inline km::Ref<LevelPackManager> instance;
    static LevelPackManager& Instance();   // makes the kept manager when none exists
    static inline std::optional<packs::PackManifest> m_AssetBundleManifest;

    std::vector<std::string> packNames;   // pack cars in catalogue order
    bool isFirstCar = false;
    bool isCarManifestLoaded = false;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    int PackIndex(std::string_view carName) const;
    int GetPackStatus(int packIndex) const;
    int GetPackStatus(std::string_view carName) const { return GetPackStatus(PackIndex(carName)); }
    void SetPackStatus(int packIndex, int status);
    void DeletePackStatus(int packIndex);

    // Rebuilds the pack list from the catalogue's cars (also offline, from the saved states).
    void BuildPackList();
    // The catalogue's online set-up: the pack list, then the first pack car 2 s later.
    void Initialize();
    void LoadManifest();
    void DownloadLoadBundleFromCacheInv(const std::string& carName);
    void ClearCache();
    void CancelDownload();
    void CancelDownload(int packIndex);
    void DisposeDownload(int index);
    km::Routine DelayDispose(int packIndex);
    void SetStatusofCancelledCars(const std::string& carName);
    void UnloadAllAB_bundle();
    void UnloadAB_bundle();
    float PackProgress(const std::string& carName) const;
    // Bytes received so far by the running downloads together.
    std::int64_t BytesReceived() const;
    float DloadProgress(const std::string& carName) const;
    void Response(int responseCode, int packIndex) const;
    bool Downloading(int packIndex) const;
    bool AnyDownloading() const { return !fetches_.empty(); }

    // Loads the car and hands it over: to showTheCar when given, else to the screen the origin
    // flags name at the moment of the call. Run it as a routine of the caller.
    km::Routine LoadBundle(std::string carName, std::function<void(const PackRequest&)> showTheCar = {});
    km::Routine LoadDependencyForGarage(PackRequest request);
    km::Routine LoadDependencyForInGame(PackRequest request);
    void InstantiateAssetBundleCarDependencyLevelPack(const PackRequest& request);
    static PackReceiver ReceiverFromFlags();
    // A pack car whose verified pack is on the device (downloaded or loaded, its file present).
    static bool OnDevice(const std::string& carName);
    // Sets the origin flags so a request without a callback goes to `receiver`.
    static void SetOrigin(PackReceiver receiver);
    // Asks for a pack car's model for a screen, as a routine of `owner`: the origin set, then
    // LoadBundle. Nothing is asked (an empty handle) when the car's pack is not on the device.
    static km::RoutineHandle RequestCar(km::Component& owner, const std::string& carName, PackReceiver receiver);

private:
    // Removes what killed downloads left in the incoming folders; run before any download starts.
    void ClearStaleDownloads();
    struct Fetch {
        km::HttpRequestHandle handle;
        bool done = false;
        bool ok = false;
    };
    std::map<int, std::shared_ptr<Fetch>> fetches_;
    std::map<int, PackRequest> loaded_;   // the last model request per pack
    std::map<std::string, std::shared_ptr<const km::Model>> dependencies_;   // opened once per run
    km::HttpRequestHandle manifestFetch_;

    std::shared_ptr<Fetch> StartFetch(int packIndex);
    void FinishFetch(int packIndex, const std::shared_ptr<Fetch>& f, const km::HttpResponse& r);
    void UseManifest(const std::string& text, bool fromNetwork);
    km::Routine FirstCar();
    km::Routine DownloadBundleFromPersistentDataPath(int packIndex);
    km::Routine LoadBundleFromPersistentDataPath(int packIndex, std::string carName,
                                                 std::function<void(const PackRequest&)> showTheCar, PackReceiver receiver);
    PackRequest ReadModel(int packIndex);
    km::Routine FetchAndRead(int packIndex, std::shared_ptr<PackRequest> out);
    void OpenDependencies(const std::string& carName);
    void HandOver(PackReceiver receiver, const std::function<void(const PackRequest&)>& showTheCar, const PackRequest& request);
    void Fail(int packIndex, const std::string& reason);
};
