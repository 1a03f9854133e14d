#pragma once
// Which two scenes make up a level: the level scene table (the License chapter, whose levels
// merged three older chapters and keep those chapters' level scene names), the weather table
// (city and day or night of each Weather level), and their owner kept across scene loads.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

// A reference to a scene by name.
struct SceneField {
    std::string sceneName;
    operator const std::string&() const { return sceneName; }
};

enum class LevelDataChapterName : int32_t { LicenseQuest = 0, Night = 1 };

struct LevelDataLevelInfo {
    std::string name;      // editor label, "Level 007"
    int32_t levelNumber = 0;
    SceneField scene1;     // base scene, loaded single
    SceneField scene2;     // level scene, added on top

    static std::string LabelFor(int32_t levelNumber);
};

struct ChapterLevelInfo {
    LevelDataChapterName chapter = LevelDataChapterName::LicenseQuest;
    std::vector<LevelDataLevelInfo> levels;
};

class VrelLevelData {
public:
    std::vector<ChapterLevelInfo> chapters;

    // Reads the table asset; false with a reason when it is malformed. Labels are rewritten
    // from the level numbers, as the editor does when it saves.
    static bool FromJson(const nlohmann::json& doc, VrelLevelData& out, std::string* error);
    const ChapterLevelInfo* Chapter(LevelDataChapterName chapter) const;
    const LevelDataLevelInfo* Level(LevelDataChapterName chapter, int levelNum) const;
};

// Per Weather level (index = level number - 1): the city of its base scene and day (1) or night.
class LevelData {
public:
    std::vector<int32_t> weatherCity;
    std::vector<int32_t> weatherDayNight;
    static constexpr const char* kResourcePath = "data/LevelData.json";

    static std::optional<LevelData> Load();   // logged when missing or malformed
    bool Has(int levelNumber) const;
    bool IsDay(int levelNumber) const { return weatherDayNight.at(levelNumber - 1) == 1; }
};

class VrelLevelDataHelper : public km::Component {
public:
    static inline km::Ref<VrelLevelDataHelper> Instance;
    std::shared_ptr<const VrelLevelData> levelData;
    std::string levelDataPath = "data/VrelLevelData.json";   // scene setting

    void Awake() override;
    void OnDestroy() override;

    // (base scene, level scene) of a level; none for a level the table lacks.
    std::optional<std::pair<std::string, std::string>> GetScenesFor(LevelDataChapterName chapter, int levelNum) const;
    // The merged License level that uses older chapter level comparisonString + "_" + i (lower case); 0 when none.
    int GetNewLevelNumber(std::string_view comparisonString, int i) const;
    // The stars the older chapter's record holds for the level merged License level i came from.
    int GetOldStars(int i) const;
};
