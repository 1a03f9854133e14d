#pragma once
// Promotions from the content server, cached in the data folder for the screens that show them:
// the home screen's six also-play tiles (`DynamicAlsoPlay`, document "more_games") and the level
// end's in-game promotion (`VrelZindlecaching`, document "ingame_multi_promo"). Media are fetched
// over https (or loopback), size-limited, decoded and checked before they are written; an entry
// counts as cached only when its file is there and decodes. File names are made of slot numbers
// only, never of names from the documents. Links are stored only when the URL opener would open
// them. Nothing runs before the analytics service is ready; the runs wait for its event rather
// than polling.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Image;
class Scene;
enum class LoadMode;
}  // namespace km

namespace promo_media {
// Largest media the caches take (bytes), and the largest picture (pixels a side).
inline constexpr size_t kMaxImageBytes = 4u << 20;
inline constexpr size_t kMaxVideoBytes = 24u << 20;
inline constexpr int kMaxImageSide = 4096;
// The picture re-encoded as PNG, or nothing when the bytes are no picture or too large.
std::optional<std::string> ToPng(const std::string& bytes);
bool DecodesAsImage(const std::string& bytes);
// An MP4 (ISO media) file: its first box is "ftyp".
bool LooksLikeVideo(const std::string& bytes);
// Whether a cached file is there and reads back as what it claims to be.
bool CachedFileValid(const std::string& path, bool video);
}  // namespace promo_media

class DynamicAlsoPlay : public km::Component {
public:
    static inline km::Ref<DynamicAlsoPlay> alsoPlay;
    // Built-in tiles (assets-relative pictures) and their links; entry k-1 is slot k.
    std::vector<std::string> alsoPlayOfflineImages_Android;
    std::vector<std::string> alsoPlayOfflineClickURLs_Android;
    std::map<int, std::string> savedAlsoPlays;
    bool finished = false;   // the launch's run has ended

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    km::Routine FetchPromoData_alsoplay();

    static std::string TileFile(int slot);   // data folder + "/alsoPlayImg_<slot>.alsoplay"

private:
    void VersionCopies();
    bool owner_ = false;
};

class VrelZindlecaching : public km::Component {
public:
    static inline km::Ref<VrelZindlecaching> zindle;
    static inline bool zindleLoaded = false;
    km::Ref<km::Image> zindleImage;
    std::map<int, std::string> savedZindles;

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    km::Routine FatchDynamiczindle();
    // Another run: at once when none is under way, else once the running one ends.
    void CheckForZindle();
    void showZindle();
    bool running() const { return running_; }

    static std::string EntryFile(int index, bool video);   // ".../zindleImg_<i>.zindle[.mp4]"
    // The clip the level end plays for entry `index`: the cached video once the cache confirmed
    // one this run and the file is a video, else the game's own clip of that place beside its
    // assets (the first one when it has none there).
    static std::string ClipToPlay(int index);

private:
    bool owner_ = false;
    bool running_ = false;
    bool rerun_ = false;
    int loadedToken_ = 0;
};
