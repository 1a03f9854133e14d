/*
 * Reads two JSON tables, one giving the base and level scene of each level of a chapter, the other
 * the city and day flag of each Weather level, and answers lookups on them. The helper reads the
 * scene table in Awake and keeps it; its queries find the chapter first, then the level by number.
 * The weather table is not kept: each Load reads the file again. The last two queries link merged
 * levels to older ones purely through the level scene's name, compared in lower case.
 */
#include "content/level_data.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "content/content_json.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/singleton.hpp"
#include "state/score_manager.hpp"

using nlohmann::json;
namespace cj = content_json;
using content_json::Fail;

KM_COMPONENT(VrelLevelDataHelper) {
    t.Field("levelDataPath", &VrelLevelDataHelper::levelDataPath);
}

namespace {


std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string LevelDataLevelInfo::LabelFor(int32_t levelNumber) {
    char buf[32];
    // Pads to three digits without cutting longer numbers: 7 gives "Level 007", 1234 gives "Level
    // 1234". Any int fits the buffer.
    std::snprintf(buf, sizeof buf, "Level %03d", levelNumber);
    return buf;
}

// Replaces what `out` held and stops at the first problem. A chapter is appended only once all its
// levels are read, so after a failure `out` holds the complete chapters before it.
bool VrelLevelData::FromJson(const json& doc, VrelLevelData& out, std::string* error) {
    out.chapters.clear();
    const json* chapters = nullptr;
    if (cj::Array(doc, "chapters", chapters) != cj::Got::Ok) return Fail(error, "no \"chapters\" array");
    for (auto& c : *chapters) {
        ChapterLevelInfo info;
        std::string name;
        if (cj::String(c, "chapter", name) != cj::Got::Ok) return Fail(error, "a chapter has no name");
        if (name == "LicenseQuest") info.chapter = LevelDataChapterName::LicenseQuest;
        else if (name == "Night") info.chapter = LevelDataChapterName::Night;
        else return Fail(error, "unknown chapter " + name);
        // The current chapter is not in `out` yet, so a match can only be an earlier entry.
        // Chapter() returns the first match and would never reach a second one.
        if (out.Chapter(info.chapter)) return Fail(error, "chapter " + name + " appears twice");
        const json* levels = nullptr;
        if (cj::Array(c, "levels", levels) != cj::Got::Ok) return Fail(error, "chapter " + name + " has no levels");
        for (auto& l : *levels) {
            LevelDataLevelInfo level;
            if (cj::Int(l, "levelNumber", level.levelNumber) != cj::Got::Ok ||
                cj::String(l, "scene1", level.scene1.sceneName) != cj::Got::Ok ||
                cj::String(l, "scene2", level.scene2.sceneName) != cj::Got::Ok)
                return Fail(error, "a level of " + name + " lacks its number or scenes");
            level.name = LevelDataLevelInfo::LabelFor(level.levelNumber);
            info.levels.push_back(std::move(level));
        }
        out.chapters.push_back(std::move(info));
    }
    return true;
}

// The pointer leads into `chapters` and is valid only until that vector changes.
const ChapterLevelInfo* VrelLevelData::Chapter(LevelDataChapterName chapter) const {
    for (auto& c : chapters)
        if (c.chapter == chapter) return &c;
    return nullptr;
}

const LevelDataLevelInfo* VrelLevelData::Level(LevelDataChapterName chapter, int levelNum) const {
    const ChapterLevelInfo* c = Chapter(chapter);
    if (!c) return nullptr;
    // Matches the stored number, not the position, so rows may stand in any order and leave gaps.
    for (auto& l : c->levels)
        if (l.levelNumber == levelNum) return &l;
    return nullptr;
}

// All or nothing: one bad array or value gives no table at all, so a caller never gets half-filled
// lists.
std::optional<LevelData> LevelData::Load() {
    json doc;
    if (!km::Resources::LoadJson(kResourcePath, doc)) return std::nullopt;
    LevelData d;
    for (auto [key, target] : {std::pair{"weatherCity", &d.weatherCity}, std::pair{"weatherDayNight", &d.weatherDayNight}}) {
        // A document that is not an object takes the same path as one without the key.
        auto it = doc.is_object() ? doc.find(key) : doc.end();
        if (it == doc.end() || !it->is_array()) {
            km::Log::Error(std::string("weather table: no \"") + key + "\" array");
            return std::nullopt;
        }
        for (auto& v : *it) {
            // A number written as 1.0 counts as a float here and is rejected.
            if (!v.is_number_integer()) {
                km::Log::Error(std::string("weather table: \"") + key + "\" holds a value that is not a whole number");
                return std::nullopt;
            }
            target->push_back(v.get<int32_t>());
        }
    }
    return d;
}

bool LevelData::Has(int levelNumber) const {
    // The shorter list sets the limit: with 50 cities and 48 day flags, level 49 is absent. Level
    // 0 needs the first test, as it would pass the second and then index -1.
    return levelNumber >= 1 && static_cast<size_t>(levelNumber) <= std::min(weatherCity.size(), weatherDayNight.size());
}

// --- the helper ----------------------------------------------------------------------------------

void VrelLevelDataHelper::Awake() {
    // The table's owner. A copy that comes with a later load of the first scene removes itself (its
    // object goes with the other managers' copies), so the first keeps the reference.
    if (!km::ClaimSingleton(this, Instance)) return;
    json doc;
    auto table = std::make_shared<VrelLevelData>();
    std::string why;
    // `why` stays empty when the document could not be loaded, so only a parsing problem adds its
    // reason to the message.
    if (!km::Resources::LoadJson(levelDataPath, doc) || !VrelLevelData::FromJson(doc, *table, &why))
        km::Log::Error("level scene table " + levelDataPath + " is not usable" + (why.empty() ? "" : ": " + why));
    // Set after a failure too; lookups then find just the chapters read before the problem, or
    // none.
    levelData = std::move(table);
}

void VrelLevelDataHelper::OnDestroy() {
    // A removed copy is destroyed as well, and must not clear the reference to the instance in
    // use.
    if (Instance.get() == this) Instance.reset();
}

std::optional<std::pair<std::string, std::string>> VrelLevelDataHelper::GetScenesFor(LevelDataChapterName chapter,
                                                                                     int levelNum) const {
    const LevelDataLevelInfo* l = levelData ? levelData->Level(chapter, levelNum) : nullptr;
    if (!l) return std::nullopt;
    // The names are copied, so the result does not depend on the table's lifetime.
    return std::pair{l->scene1.sceneName, l->scene2.sceneName};
}

int VrelLevelDataHelper::GetNewLevelNumber(std::string_view comparisonString, int i) const {
    km::Log::Info("UPD_SCEN: Comparison " + std::string(comparisonString) + " " + std::to_string(i));
    int result = 0;
    // Whole names are compared: "ParkingGarage" with 12 looks for "parkinggarage_12", which does
    // not match "parkinggarage_120".
    const std::string target = Lower(comparisonString) + "_" + std::to_string(i);
    if (const ChapterLevelInfo* c = levelData ? levelData->Chapter(LevelDataChapterName::LicenseQuest) : nullptr)
        for (auto& l : c->levels)
            if (Lower(l.scene2.sceneName) == target) {
                // The first match in table order wins.
                result = l.levelNumber;
                break;
            }
    km::Log::Info("UPD_SCEN: Comparison " + std::string(comparisonString) + " " + std::to_string(i) + " New Level" +
                  std::to_string(result));
    return result;
}

int VrelLevelDataHelper::GetOldStars(int i) const {
    const LevelDataLevelInfo* l = levelData ? levelData->Level(LevelDataChapterName::LicenseQuest, i) : nullptr;
    if (!l) return 0;
    const std::string name = Lower(l->scene2.sceneName);
    // "License" stands when neither name below is found. Both tests run, so the later one would
    // win if a name held both.
    std::string older = "License";
    if (name.find("parkinggarage") != std::string::npos) older = "ParkingGarage";
    if (name.find("carcontrol") != std::string::npos) older = "CarControl";
    // The older level number is the second non-empty piece between underscores.
    std::vector<std::string> pieces;
    size_t start = 0;
    // After a trailing underscore `start` equals the size; substr allows that and gives an empty
    // piece, which is dropped.
    while (start <= name.size()) {
        size_t us = name.find('_', start);
        std::string piece = name.substr(start, us == std::string::npos ? std::string::npos : us - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (us == std::string::npos) break;
        start = us + 1;
    }
    int n = 0;
    auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };   // a plain char may be negative
    // The size test must come first, as it guards pieces[1]. Pieces are never empty, so 1 to 9
    // digits reach stoi, at most 999999999, which fits an int and cannot throw.
    if (pieces.size() < 2 || !std::all_of(pieces[1].begin(), pieces[1].end(), isDigit) || pieces[1].size() > 9) {
        km::Log::Warning("level scene " + l->scene2.sceneName + " names no older level number");
        return 0;
    }
    n = std::stoi(pieces[1]);
    // For "ParkingGarage_12" this asks for the stars of level 12 of "ParkingGarage".
    int stars = ScoreManager::GetStarsFor(n, older);
    km::Log::Info("UPD_SCEN: Old Stars Level " + older + " - " + std::to_string(n) + " - " + std::to_string(stars));
    return stars;
}
