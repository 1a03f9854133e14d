#pragma once
// Components beside the pack manager: the one-time clean-up of the pack files older versions
// kept, the downloader of the older content scheme (through the same checked transport as the
// packs), and the developer's key that clears every pack state.
#include <map>
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/net/http.hpp"

namespace km { struct Model; }

class DeleteOldCars : public km::Component {
public:
    static inline km::Ref<DeleteOldCars> _inst;
    void Awake() override;
    void Start() override;
    km::Routine DeleteCars();
    void DeleteCarsAssetBundle();
};

class AssetBundleManagerNew : public km::Component {
public:
    struct AssetBundleRef {
        std::shared_ptr<const km::Model> assetBundle;
        int version = 0;
        std::string url;
    };
    static inline km::Ref<AssetBundleManagerNew> instance;
    static std::string snowUrl();
    static std::string rainUrl();
    static std::string carsUrl();
    static inline std::map<std::string, AssetBundleRef> dictAssetBundleRefs;
    static bool isCarPackDownloaded();
    static void SetCarPackDownloaded(bool on);

    int downloadPercentage = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void DownloadAssets(const std::string& url, int ver);
    void DownloadCarAssets(const std::string& url, int ver);
    static std::shared_ptr<const km::Model> getAssetBundle(const std::string& url, int version);
    static void Unload(const std::string& url, int version, bool allObjects);
    void StopDownload();

private:
    km::HttpRequestHandle download_;
    km::Routine downloadAssetBundle(std::string url, int version, bool cars);
};

// Developer key: releasing A clears every pack state. Acts only with --developer.
class Invoker : public km::Component {
public:
    void Update() override;
};
