/*
 * Refreshes promotion pictures and clips from two remote documents and keeps them on disk with
 * their links in the preferences. Both components follow one path: a coroutine waits for the
 * services, parses its document, passes over entries whose stored address and file still match,
 * and fetches, checks and writes the rest. The file is written before its address is stored, so a
 * run cut short between the two downloads that entry again. Failures are gathered in Misses and
 * leave earlier files in place. The also-play run starts once from Start, while the in-game run is
 * asked for again at each scene load.
 */
#include "services/promotions.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/singleton.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/url_opener.hpp"
#include "engine/ui/graphic.hpp"
#include "services/analytics_helper.hpp"
#include "services/remote_config_helper.hpp"
#include "state/save_migrations.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(DynamicAlsoPlay) {
    t.Field("alsoPlayOfflineImages_Android", &DynamicAlsoPlay::alsoPlayOfflineImages_Android);
    t.Field("alsoPlayOfflineClickURLs_Android", &DynamicAlsoPlay::alsoPlayOfflineClickURLs_Android);
}
KM_COMPONENT(VrelZindlecaching) {
    t.Field("zindleImage", &VrelZindlecaching::zindleImage);
    t.Method("CheckForZindle", &VrelZindlecaching::CheckForZindle);
    t.Method("showZindle", &VrelZindlecaching::showZindle);
}

using VGC = VrelGameConstants;

namespace promo_media {

// Whatever format arrives, the cache holds PNG. Pixels are forced to four channels, so a row is w
// * 4 bytes: a picture 100 wide has a stride of 400.
std::optional<std::string> ToPng(const std::string& bytes) {
    if (!DecodesAsImage(bytes)) return std::nullopt;
    int w = 0, h = 0, comp = 0;
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &comp, 4);
    if (!px) return std::nullopt;
    std::string out;
    // The writer may hand over its output in pieces, so the sink appends to `out` rather than
    // assigning.
    auto sink = [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size)); };
    int ok = stbi_write_png_to_func(sink, &out, w, h, 4, px, w * 4);
    stbi_image_free(px);
    if (!ok || out.empty()) return std::nullopt;
    return out;
}

bool DecodesAsImage(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > kMaxImageBytes) return false;
    int w = 0, h = 0, comp = 0;
    // Reads just the header, so an oversized picture is turned down before its pixels are
    // allocated. At the limit of 4096 by 4096 the full decode below takes 4096 * 4096 * 4 bytes,
    // which is 64 MiB.
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &comp))
        return false;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    // A good header can sit on truncated data, so the pixels are decoded once as a test and
    // released.
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &comp, 4);
    if (!px) return false;
    stbi_image_free(px);
    return true;
}

bool LooksLikeVideo(const std::string& bytes) {
    // The first four bytes of an MP4 box are its size and the next four its type, hence offset 4.
    // The length test comes first because compare throws when the offset lies past the end.
    return bytes.size() >= 16 && bytes.size() <= kMaxVideoBytes && bytes.compare(4, 4, "ftyp") == 0;
}

bool CachedFileValid(const std::string& path, bool video) {
    std::string bytes;
    if (!km::ReadFile(path, bytes)) return false;
    return video ? LooksLikeVideo(bytes) : DecodesAsImage(bytes);
}

}  // namespace promo_media

namespace {

// A media request: the address checked against the URL policy first, the body size-limited.
// The handle is empty when the address was refused; `why` then says why.
km::HttpRequestHandle FetchMedia(const std::string& url, size_t maxBytes, std::string& why) {
    if (url.empty() || !km::Http::IsUrlAllowed(url, &why)) {
        // An empty address skips the policy check, which leaves `why` unset, so the reason is
        // supplied here.
        why = "address refused: " + (url.empty() ? std::string("empty") : why);
        return {};
    }
    km::HttpRequest req;
    req.url = url;
    req.maxBytes = maxBytes;
    req.connectTimeout = std::chrono::milliseconds(5000);
    req.totalTimeout = std::chrono::milliseconds(30000);
    return km::Http::Send(std::move(req));
}

// The entries a run could not take, reported as one line at its end.
struct Misses {
    int count = 0;
    std::string first;
    void Add(const std::string& why) {
        // Only the first reason is kept: three failed entries give one line with the count 3 and
        // the reason of the first.
        if (count++ == 0) first = why;
    }
    void Report(const char* what) const {
        if (count > 0)
            km::Log::Warning(std::string("promotions: ") + std::to_string(count) + " " + what +
                             " not taken, the cached or built-in ones stay (" + first + ")");
    }
};

// A link is kept only when the URL opener would open it; otherwise the built-in link serves.
std::string CheckedLink(const nlohmann::json& entry, const char* what) {
    std::string link = entry.value("click_url", std::string());
    if (link.empty() || km::UrlOpener::IsAllowed(link)) return link;
    km::Log::Warning(std::string(what) + ": a link outside the allowed hosts is dropped");
    return "";
}

std::string Text(const nlohmann::json& entry, const char* member) {
    auto it = entry.find(member);
    // The type is tested before reading, so a number or null in the document gives an empty string
    // instead of an exception.
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Malformed text comes back as a discarded value, which is neither an object nor null. Callers can
// therefore test is_object() without catching anything, and still tell bad text from no text.
nlohmann::json Document(const char* key) {
    std::string text = RemoteConfigHelper::instance ? RemoteConfigHelper::instance->FetchStringValue(key) : std::string();
    // No value yet (the defaults are not in place) reads as null, which is not worth a line.
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

bool Write(const std::string& path, const std::string& bytes, const char* what) {
    if (km::WriteFileAtomic(path, bytes)) return true;
    km::Log::Warning(std::string(what) + ": cannot write a cached file");
    return false;
}

}  // namespace

// ---- also-play tiles -----------------------------------------------------------------------

std::string DynamicAlsoPlay::TileFile(int slot) {
    return (km::Paths::persistentData() / ("alsoPlayImg_" + std::to_string(slot) + ".alsoplay")).string();
}

void DynamicAlsoPlay::Awake() {
    // A later copy goes at once; the version copies are guarded by their preferences anyway.
    owner_ = km::ClaimSingleton(this, alsoPlay);
    if (owner_) VersionCopies();
}

void DynamicAlsoPlay::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the copy that is in use.
    if (owner_ && alsoPlay.get() == this) alsoPlay = nullptr;
}

// Copies the built-in pictures over the cached tiles once for each listed version. A version
// outside the list changes nothing.
void DynamicAlsoPlay::VersionCopies() {
    const std::string& v = SaveMigrations::applicationVersion;
    static const char* versions[] = {"2.6", "2.7", "2.8", "3.1"};
    auto it = std::find(std::begin(versions), std::end(versions), v);
    if (it == std::end(versions)) return;
    // Takes the characters on either side of the dot, so "3.1" gives
    // "UPDATE_PROCESSED_3_1_ALSO_PLAY". This fits the listed versions because each has a single
    // digit on both sides; an entry like "3.10" would share the key of "3.1".
    std::string key = "UPDATE_PROCESSED_" + std::string(1, v[0]) + "_" + std::string(1, v[2]) + "_ALSO_PLAY";
    if (km::Prefs::HasKey(key)) return;
    for (size_t k = 1; k <= alsoPlayOfflineImages_Android.size(); ++k) {
        km::Log::Info("Also PLay processed" + std::to_string(k));
        std::string bytes;
        auto path = km::Paths::Asset(alsoPlayOfflineImages_Android[k - 1]);
        // An asset that is not found, not readable or not a picture gives no PNG, and the tile
        // already on disk stays.
        if (auto png = !path.empty() && km::ReadFile(path, bytes) ? promo_media::ToPng(bytes) : std::nullopt)
            Write(TileFile(int(k)), *png, "also play");
        // Version 3.1 also replaces the stored links. The two lists can differ in length, so the
        // link list has its own bound; slot 2 takes element 1.
        if (v == "3.1" && k <= alsoPlayOfflineClickURLs_Android.size())
            km::Prefs::SetString("also_play_click_url_" + std::to_string(k), alsoPlayOfflineClickURLs_Android[k - 1]);
    }
    km::Prefs::SetInt(key, 1);
}

void DynamicAlsoPlay::Start() {
    // A duplicate leaves here without setting `finished`; the flag has meaning on the owner.
    // Offline there is no run to wait for, so the owner sets it at once.
    if (!owner_) return;
    if (VGC::IsInternetAvailable()) StartRoutine(FetchPromoData_alsoplay());
    else finished = true;
}

km::Routine DynamicAlsoPlay::FetchPromoData_alsoplay() {
    km::WaitUntil ready{[] { return AnalyticsHelper::servicesReady(); }};
    co_await ready;
    // This launch's remote values: remote configuration starts once the services are ready, and its
    // fetch always ends (the network's time-outs bound it), fetched or not.
    km::WaitUntil answered{[] { return RemoteConfigHelper::fetchAnswered; }};
    co_await answered;
    nlohmann::json doc = Document("more_games");
    if (!doc.is_object() || doc.empty()) {
        km::Log::Info("promotions: no also-play tiles in the remote values; the cached tiles stay");
        finished = true;
        co_return;
    }
    static const char* members[] = {"one", "two", "three", "four", "five", "six"};
    Misses misses;
    for (int n = 1; n <= 6; ++n) {
        auto it = doc.find(members[n - 1]);
        if (it == doc.end() || !it->is_object()) continue;
        const nlohmann::json slot = *it;
        const std::string slotKey = std::to_string(n);
        std::string imageUrl = Text(slot, "image_url");
        // Both tests are needed: the address shows that the document has not changed, and the file
        // check catches a tile that was deleted or damaged since. A slot without an address
        // matches an unset preference, "" against "", so a picture already on disk stays and no
        // miss is counted.
        if (km::Prefs::GetString("also_play_image_url_" + slotKey, "") == imageUrl &&
            promo_media::CachedFileValid(TileFile(n), false))
            continue;
        VGC::SaveCampaignID(n, slot, true);
        std::string why;
        auto request = FetchMedia(imageUrl, promo_media::kMaxImageBytes, why);
        if (!request.valid()) {
            misses.Add(why);
            continue;
        }
        km::WaitUntil done{[request] { return request.isDone(); }};
        co_await done;
        const km::HttpResponse& r = request.result();
        auto png = r.ok() ? promo_media::ToPng(r.body) : std::nullopt;
        if (!png) {
            misses.Add(r.ok() ? std::string("not a picture") : std::string(km::ToString(r.error)));
            continue;
        }
        savedAlsoPlays.clear();
        savedAlsoPlays[n - 1] = *png;
        // A failed write skips the preferences, so the old address stays stored, still differs
        // from the new one, and the next run tries this slot again.
        if (!Write(TileFile(n), *png, "also play")) continue;
        km::Prefs::SetString("also_play_image_url_" + slotKey, imageUrl);
        km::Prefs::SetString("also_play_click_url_" + slotKey, CheckedLink(slot, "also play"));
    }
    misses.Report("also-play tiles");
    finished = true;
}

// ---- in-game promotion ---------------------------------------------------------------------

std::string VrelZindlecaching::EntryFile(int index, bool video) {
    // The picture and the clip of one index have different endings, so both can be on disk and
    // neither overwrites the other.
    return (km::Paths::persistentData() / ("zindleImg_" + std::to_string(index) + (video ? ".zindle.mp4" : ".zindle")))
        .string();
}

std::string VrelZindlecaching::ClipToPlay(int index) {
    std::string cached = EntryFile(index, true);
    if (zindleLoaded && promo_media::CachedFileValid(cached, true)) return cached;
    auto bundled = [](int i) { return (km::Paths::streamingAssets() / ("zindleImg_" + std::to_string(i) + ".zindle.mp4")).string(); };
    // With no usable cached clip for index 3 and no bundled "zindleImg_3.zindle.mp4", the result
    // is the path of "zindleImg_0.zindle.mp4". That last path is returned without an existence
    // test.
    return std::filesystem::exists(bundled(index)) ? bundled(index) : bundled(0);
}

void VrelZindlecaching::Awake() { owner_ = km::ClaimSingleton(this, zindle); }

void VrelZindlecaching::Start() {
    if (!owner_) return;
    km::Ref<VrelZindlecaching> self = this;
    // The handler holds a Ref and tests it before use, since the scene event may outlive this
    // component. Duplicates have returned above, so just the owner subscribes.
    loadedToken_ = km::SceneManager::sceneLoaded.Add([self](km::Scene*, km::LoadMode) {
        if (self) self->CheckForZindle();
    });
    CheckForZindle();
}

void VrelZindlecaching::OnDisable() {
    // A token of 0 means no subscription, which is the case for a duplicate; setting it back to 0
    // keeps a second OnDisable from removing it twice.
    if (loadedToken_) km::SceneManager::sceneLoaded.Remove(loadedToken_);
    loadedToken_ = 0;
}

void VrelZindlecaching::OnDestroy() {
    if (owner_ && zindle.get() == this) zindle = nullptr;
}

void VrelZindlecaching::CheckForZindle() {
    // Requests made during a run collapse into one flag: three scene loads while a download is
    // under way lead to one more pass, not three. It also keeps two coroutines from writing the
    // same files.
    if (running_) {
        rerun_ = true;
        return;
    }
    running_ = true;
    StartRoutine(FatchDynamiczindle());
}

km::Routine VrelZindlecaching::FatchDynamiczindle() {
    km::WaitUntil ready{[] { return AnalyticsHelper::servicesReady(); }};
    co_await ready;
    do {
        // Cleared before the document is read, so a request that arrives at a later co_await asks
        // for a fresh pass, while one made during the wait for the services is served by this
        // pass.
        rerun_ = false;
        nlohmann::json doc = Document("ingame_multi_promo");
        if (!doc.is_object()) {
            if (!doc.is_null()) km::Log::Info("promotions: the in-game promotion document is not an object");
            // In a do-while loop `continue` jumps to the condition, so a waiting request is still
            // served and running_ is still cleared after the loop.
            continue;
        }
        // Keys count from 1 and indexes from 0: three members are looked up as "1", "2" and "3"
        // and use files 0, 1 and 2. The keys must run without gaps, because a document with just
        // "1" and "3" has size 2 and "3" is not looked up.
        const int count = static_cast<int>(doc.size());
        Misses misses;
        for (int i = 0; i < count; ++i) {
            auto it = doc.find(std::to_string(i + 1));
            if (it == doc.end() || !it->is_object()) {
                zindleLoaded = true;
                continue;
            }
            const nlohmann::json entry = *it;
            std::string url = Text(entry, "image_url");
            std::string lower = url;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            // The test uses a lower-case copy and searches the whole address, so "clip.MP4?v=2"
            // counts as a video; the request itself uses the address unchanged.
            const bool video = lower.find(".mp4") != std::string::npos;
            const std::string index = std::to_string(i);
            if (km::Prefs::GetString("zindle_image_url" + index, "") == url &&
                promo_media::CachedFileValid(EntryFile(i, video), video)) {
                zindleLoaded = true;
                continue;
            }
            std::string why;
            // The size limit follows the kind chosen from the address: 24 MiB for a clip, 4 MiB
            // for a picture.
            auto request = FetchMedia(url, video ? promo_media::kMaxVideoBytes : promo_media::kMaxImageBytes, why);
            if (!request.valid()) {
                misses.Add(why);
                continue;
            }
            km::WaitUntil done{[request] { return request.isDone(); }};
            co_await done;
            const km::HttpResponse& r = request.result();
            std::optional<std::string> bytes;
            // A clip is stored as received after a look at its first box, whereas a picture is
            // decoded and written anew as PNG.
            if (r.ok()) bytes = video ? (promo_media::LooksLikeVideo(r.body) ? std::optional(r.body) : std::nullopt)
                                      : promo_media::ToPng(r.body);
            if (!bytes) {
                misses.Add(r.ok() ? std::string("not a playable file") : std::string(km::ToString(r.error)));
                co_await km::NextFrame{};
                continue;
            }
            // The preferences below are reached only once the file is in place, so a stored
            // address does not point at an entry that could not be written.
            if (!Write(EntryFile(i, video), *bytes, "in-game promotion")) continue;
            savedZindles[i] = *bytes;
            zindleLoaded = true;
            km::Prefs::SetInt("zindleCount", count);
            km::Prefs::SetString("zindle_image_url" + index, url);
            km::Prefs::SetString("zindle_click_url" + index, CheckedLink(entry, "in-game promotion"));
            VGC::SaveCampaignID(i + 1, entry, false);
        }
        misses.Report("in-game promotions");
    } while (rerun_);
    running_ = false;
}

void VrelZindlecaching::showZindle() {
    if (!zindleLoaded) return;
    int c = km::Prefs::GetInt("currentzindlecount", 0);
    // The stored counter is the next entry to show and may be one past the end. With zindleCount 3
    // the calls use 0, 1 and 2, store 3, and then wrap to 0 because 3 > 2. With no count stored
    // the limit is -1 and the entry is 0.
    if (c > km::Prefs::GetInt("zindleCount", 0) - 1) c = 0;
    std::string path = EntryFile(c, false);
    // Looks at the still picture alone. For an entry cached as a clip the image keeps what it
    // shows, and the counter still moves on.
    if (zindleImage && promo_media::CachedFileValid(path, false)) zindleImage->SetSprite(path);
    km::Prefs::SetInt("currentzindlecount", c + 1);
}
