/*
 * Fetches six reward documents, picks a usable text for each chapter and writes the accepted ones
 * to the preference store, from which wins are paid. Start leads to LoadDynamicLevelData, which
 * runs either the online routine or the offline load; both fill the texts and call populateValues,
 * which parses them and passes accepted documents to LoadTargets. A chapter is known by its index
 * in Chapters(), and the texts, parsed documents and built-in versions share that index.
 * CoinsForWin reads the stored arrays instead of the parsed documents, so it needs no component
 * and can pay from values an earlier run saved.
 */
#include "content/load_dynamic_data.hpp"

#include <algorithm>
#include <cmath>

#include <memory>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/singleton.hpp"
#include "engine/net/http.hpp"
#include "engine/prefs/prefs.hpp"
#include "state/prefs_codec.hpp"
#include "state/vrel_game_constants.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(LoadDynamicData) {
    t.Field("connectTimeoutMs", &LoadDynamicData::connectTimeoutMs);
    t.Field("totalTimeoutMs", &LoadDynamicData::totalTimeoutMs);
    t.Field("maxDocumentBytes", &LoadDynamicData::maxDocumentBytes);
    t.Method("LoadDynamicLevelData", &LoadDynamicData::LoadDynamicLevelData);
}

// The position in this table is the chapter number used by TextOf, parsed, builtInVersions_ and
// the LoadTargets wrappers in the header, so a moved or inserted row must be matched in each of
// them. The stem is part of the saved keys: changing it leaves a player's stored arrays behind
// under the old name.
const std::array<LoadDynamicData::ChapterInfo, 6>& LoadDynamicData::Chapters() {
    static const std::array<ChapterInfo, 6> chapters{{
        {"License", 240, &VGC::LicenseTestDynamicLevelDataURL, "LicenseQuest_LevelData_VALQ", &VGC::dynamicVersionLicenseTest, "license_test"},
        {"ParkingGarage", 80, &VGC::ParkingGarageDynamicLevelDataURL, "ParkingGarage_LevelData_VALQ", &VGC::dynamicVersionParkingGarage, "parking_garage"},
        {"CarControl", 80, &VGC::CarControlDynamicLevelDataURL, "CarControl_LevelData_VALQ", &VGC::dynamicVersionCarControl, "car_control"},
        {"RoadSigns", 20, &VGC::RoadSignsDynamicLevelDataURL, "RoadSigns_LevelData_VALQ", &VGC::DynamicVersionRoadSigns, "road_signs"},
        {"Night", 31, &VGC::NightDynamicLevelDataURL, "Night_LevelData_VALQ", &VGC::DynamicVersionNight, "night"},
        {"Weather", 50, &VGC::WeatherDynamicLevelDataURL, "Weather_LevelData_VALQ", &VGC::DynamicVersionWeather, "weather"},
    }};
    return chapters;
}

const LoadDynamicData::ChapterInfo* LoadDynamicData::ChapterOf(std::string_view gameMode) {
    for (auto& c : Chapters())
        if (gameMode == c.gameMode) return &c;
    // CoinsForWin turns this null into a payout of 0.
    return nullptr;
}

std::string LoadDynamicData::BuiltInPath(const ChapterInfo& c) { return std::string("data/LevelRewards/") + c.builtInCopy + ".json"; }

std::string& LoadDynamicData::TextOf(int chapter) {
    // Same order as the rows of Chapters(). The index is not checked, so callers must pass 0 to 5.
    std::string* texts[] = {&licenseTestJsonString, &parkingGarageJsonString, &carControlJsonString,
                            &roadSignsJsonString,   &nightJsonString,         &weatherJsonString};
    return *texts[chapter];
}

void LoadDynamicData::Awake() { km::ClaimSingleton(this, dynamicData); }

void LoadDynamicData::Start() {
    // A second copy of the component does not hold the shared reference and so starts no load.
    if (dynamicData.get() == this) LoadDynamicLevelData();
}

void LoadDynamicData::OnDestroy() {
    // A duplicate that is destroyed must not clear a reference held by another component.
    if (dynamicData.get() == this) dynamicData.reset();
}

void LoadDynamicData::LoadDynamicLevelData() {
    // The online routine sets this flag at its end and the offline load does not, so a call after
    // an offline load tries again.
    if (VGC::isLevelDynamicDataLoaded) return;
    if (VGC::IsInternetAvailable()) StartRoutine(LoadValuesOnline());
    else LoadValuesOffline();
}

namespace {
std::string BuiltInText(const LoadDynamicData::ChapterInfo& c) {
    std::string text;
    km::Resources::LoadText(LoadDynamicData::BuiltInPath(c), text);
    return text;
}
}  // namespace

km::Routine LoadDynamicData::LoadValuesOnline() {
    const auto& chapters = Chapters();
    // A handle left as constructed marks a chapter for which nothing was sent; the second loop
    // then goes straight to its built-in copy.
    std::array<km::HttpRequestHandle, 6> requests;
    std::vector<std::string> failed;
    int unset = 0;
    // All six at once; then taken in chapter order.
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::string url = chapters[i].location->get();
        std::string why;
        // Without a level-data host the address is only its path: nothing to fetch, nothing failed.
        if (url.empty() || url.front() == '/') {
            ++unset;
            continue;
        }
        if (!km::Http::IsUrlAllowed(url, &why)) {
            failed.push_back(std::string(chapters[i].gameMode) + " (address refused: " + why + ")");
            continue;
        }
        km::HttpRequest r;
        r.url = std::move(url);
        r.connectTimeout = std::chrono::milliseconds(connectTimeoutMs);
        r.totalTimeout = std::chrono::milliseconds(totalTimeoutMs);
        r.maxBytes = maxDocumentBytes;
        // Waiting is left to the next loop so that the downloads overlap: the total wait is near
        // that of the slowest one, not the sum.
        requests[i] = km::Http::Send(std::move(r));
    }
    for (size_t i = 0; i < chapters.size(); ++i) {
        auto& h = requests[i];
        if (h.valid()) {
            // A named awaiter: a temporary holding a lambda inside co_await trips the compiler.
            km::WaitUntil done{[h] { return h.isDone(); }};
            co_await done;
        }
        if (h.valid() && h.result().ok()) {
            TextOf(static_cast<int>(i)) = h.result().body;
        } else {
            // A chapter without a request was already counted as unset or listed as refused above,
            // so just the requests that were sent are added here.
            if (h.valid()) failed.push_back(std::string(chapters[i].gameMode) + " (" + km::ToString(h.result().error) + ")");
            TextOf(static_cast<int>(i)) = BuiltInText(chapters[i]);
        }
    }
    if (unset > 0)
        km::Log::Info("level rewards: no level-data host is set; built-in documents used for " + std::to_string(unset) +
                      " chapter(s)");
    if (!failed.empty()) {
        std::string list;
        for (auto& f : failed) list += (list.empty() ? "" : ", ") + f;
        km::Log::Warning("level rewards: downloads failed, built-in copies used for " + list);
    }
    populateValues();
    // Set after the values have been applied, and also when some chapters fell back to their
    // built-in copy.
    VGC::isLevelDynamicDataLoaded = true;
}

void LoadDynamicData::LoadValuesOffline() {
    const auto& chapters = Chapters();
    for (size_t i = 0; i < chapters.size(); ++i) TextOf(static_cast<int>(i)) = BuiltInText(chapters[i]);
    populateValues();
}

float LoadDynamicData::StoredVersion(int chapter) const {
    const auto& c = Chapters()[chapter];
    // A stored version no real document reaches (infinity, or a jump an earlier build let
    // through) would block every later update for good: it counts as none.
    float stored = c.version->get();
    // With a built-in version of 3 the limit is 103: a stored 103 still counts, 104 reads as 0.
    // The built-in version must be filled in first, as populateValues does.
    if (!std::isfinite(stored) || std::abs(stored) > builtInVersions_[chapter] + kMaxVersionJump) return 0;
    return stored;
}

void LoadDynamicData::populateValues() {
    const auto& chapters = Chapters();
    std::string rejected;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const auto& c = chapters[i];
        const std::string& text = TextOf(static_cast<int>(i));
        const std::string builtIn = BuiltInText(c);
        std::string why;
        std::optional<LevelRewardDocument> shipped = LevelRewardDocument::Parse(builtIn, c.levelCount, &why);
        // Has to come before the ceiling below, because StoredVersion measures against this value.
        // A negative version or an unreadable built-in document gives 0.
        builtInVersions_[i] = shipped ? std::max(shipped->version, 0.f) : 0.f;
        // Equal texts reuse the shipped result, so the same document is not parsed twice.
        auto doc = text == builtIn ? shipped : LevelRewardDocument::Parse(text, c.levelCount, &why);
        // Versions step by small amounts; one far past both the stored and the shipped version is
        // a broken or hostile document, and accepting it would lock out every real update.
        const float ceiling = std::max(StoredVersion(static_cast<int>(i)), builtInVersions_[i]) + kMaxVersionJump;
        // A stored version of 5 and a shipped one of 3 give a ceiling of 105: a document with 105
        // passes, one with 106 is dropped and the shipped one takes its place.
        if (doc && doc->version > ceiling) {
            why = "\"Version\" " + std::to_string(doc->version) + " jumps past " + std::to_string(ceiling);
            doc.reset();
        }
        if (!doc) {
            // A downloaded document is checked whole; a bad one gives way to the built-in copy.
            rejected += (rejected.empty() ? "" : ", ") + std::string(c.gameMode) + " (" + why + ")";
            // If the rejected text was the built-in one there is nothing left to fall back to: doc
            // stays empty and the chapter keeps the arrays already stored.
            if (builtIn != text) doc = shipped;
        }
        parsed[i] = doc;
        if (doc) LoadTargets(static_cast<int>(i));
    }
    if (!rejected.empty()) km::Log::Error("level rewards: documents rejected, built-in copies used for " + rejected);
}

void LoadDynamicData::LoadTargets(int chapter) {
    const auto& c = Chapters()[chapter];
    const auto& doc = parsed[chapter];
    if (!doc) return;
    // Equal versions apply again, so a document never loses to an older copy of itself.
    if (doc->version < StoredVersion(chapter)) return;
    // Version and arrays go into one commit of the store: together or not at all.
    PrefsPassThrough::setFloat(c.version->key, doc->version);
    // Night, for instance, is stored under Night_LevelData_VALQ_star_1 to _star_3 and
    // Night_LevelData_VALQ_bonus. CoinsForWin builds the same names, so both places must change
    // together.
    const std::string stem = c.stem;
    PrefsCodec::SetIntArray(stem + "_star_1", doc->star1);
    PrefsCodec::SetIntArray(stem + "_star_2", doc->star2);
    PrefsCodec::SetIntArray(stem + "_star_3", doc->star3);
    PrefsCodec::SetFloatArray(stem + "_bonus", doc->bonus);
    km::Prefs::Save();
}

int32_t LoadDynamicData::CoinsForWin(std::string_view gameMode, int level, int stars) {
    const ChapterInfo* c = ChapterOf(gameMode);
    if (!c || stars < 1 || stars > 3 || level < 1) return 0;
    auto coins = PrefsCodec::GetIntArray(std::string(c->stem) + "_star_" + std::to_string(stars));
    auto bonus = PrefsCodec::GetFloatArray(std::string(c->stem) + "_bonus");
    // Levels count from 1 and elements from 0: with Night's 31 levels stored, level 31 reads
    // element 30 and level 32 pays 0.
    if (static_cast<size_t>(level) > coins.size() || static_cast<size_t>(level) > bonus.size()) return 0;
    return LevelRewardDocument::CoinsForWin(coins[level - 1], bonus[level - 1]);
}
