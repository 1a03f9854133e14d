#pragma once
// The level reward documents: one per chapter, downloaded when online (each failed download
// falls back to its built-in copy alone), accepted by version, and stored as four arrays per
// chapter that the level controller pays a win from.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "content/level_reward_document.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "state/setting.hpp"

class LoadDynamicData : public km::Component {
public:
    static inline km::Ref<LoadDynamicData> dynamicData;

    struct ChapterInfo {
        const char* gameMode;                  // "License", ...
        int levelCount;
        const Setting<std::string>* location;  // full address, written from remote configuration
        const char* builtInCopy;               // resource name of the shipped document
        const Setting<float>* version;
        const char* stem;                      // prefix of the four stored arrays
    };
    // The six chapters, in the order they are always processed.
    static const std::array<ChapterInfo, 6>& Chapters();
    static const ChapterInfo* ChapterOf(std::string_view gameMode);
    static std::string BuiltInPath(const ChapterInfo& c);

    // Document texts of the last load, in chapter order.
    std::string licenseTestJsonString, parkingGarageJsonString, carControlJsonString, roadSignsJsonString,
        nightJsonString, weatherJsonString;
    std::array<std::optional<LevelRewardDocument>, 6> parsed;   // the last load's documents

    // Download limits (the platform client's own would otherwise apply); scene settings.
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 30000;
    int maxDocumentBytes = 1 << 20;
    // The most a document's version may lie above both the stored and the built-in version.
    static constexpr float kMaxVersionJump = 100;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Starts a load unless an online load has finished since the home screen last cleared the flag.
    void LoadDynamicLevelData();
    km::Routine LoadValuesOnline();
    void LoadValuesOffline();
    void populateValues();
    void LoadTargetsLicenseTest() { LoadTargets(0); }
    void LoadTargetsParkingGarage() { LoadTargets(1); }
    void LoadTargetsCarControl() { LoadTargets(2); }
    void LoadTargetsRoadSigns() { LoadTargets(3); }
    void LoadTargetsNight() { LoadTargets(4); }
    void LoadTargetsWeather() { LoadTargets(5); }

    // Coins for winning level `level` of a chapter with `stars` (1 to 3), from the stored arrays.
    // 0 for a level or star count the arrays do not hold.
    static int32_t CoinsForWin(std::string_view gameMode, int level, int stars);

private:
    std::string& TextOf(int chapter);
    // The chapter's stored version, or 0 when it lies beyond any version a real document reaches.
    float StoredVersion(int chapter) const;
    std::array<float, 6> builtInVersions_{};
    void LoadTargets(int chapter);
    int runningLoads_ = 0;
};
