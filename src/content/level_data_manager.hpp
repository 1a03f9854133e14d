#pragma once
// The level loader: a chapter level is its base scene loaded single with its level scene (and,
// for some chapters, more scenes) added on top, behind the "Loading" overlay; free drive is the
// city scene set. Kept across scene loads; the routines run on it, so they outlive the scenes
// they replace.
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

class VrelLevelDataHelper;
class LevelData;

// The scenes one chapter level is made of.
struct LevelComposition {
    std::vector<std::string> scenes;   // the first is loaded single, the rest added
    std::optional<bool> night;         // Weather levels set the loader's night flag
    bool setsCurrentLevel = false;     // License levels record the level number
};

class LevelDataManager : public km::Component {
public:
    static inline km::Ref<LevelDataManager> instance;
    static inline bool isNight = false;
    static inline bool isRainOn = true;   // nothing changes it; the car reads it when it starts
    std::vector<int> levelsToRedirectToChapterSelect;

    // Where a refused load sends the player instead of leaving the overlay up.
    std::string homeScene = "ChapterSelect";
    static constexpr const char* kLoadingScene = "Loading";

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void RestartLevel(int levelNum);
    void LoadNextLevel(int levelNum);
    void RestartFreeDrive();
    km::Routine StartSceneCo(int levelno);
    km::Routine StartFD();
    void StartNextLevel(int level);
    km::Routine StartLevelDelayed(int level, std::string scenarios);
    void ChooseLicenseTestCityScene(int lvlNum);
    void ChooseOstrelCityScene(int lvlNum, std::string condition);

    bool isLoading() const { return *loading_; }

    // The composition rules of every chapter. None for a chapter that is not one of the six, or
    // a level the chapter does not have; `why` then says which.
    // How many levels a chapter's scene tables compose (levels 1 to N); 0 for a mode without levels.
    // A chapter's levels end there even where its reward document lists more (Night's has 31).
    static int LevelCount(std::string_view gameMode);
    static std::optional<LevelComposition> Compose(std::string_view gameMode, int n, const VrelLevelDataHelper* table,
                                                   const LevelData* weather, std::string* why);
    static std::string CarControlBase(int n);
    static std::optional<std::string> NightBase(int n);

private:
    bool Begin(const char* what);      // refuses a second load while one runs
    void AddLoadingOverlay();
    km::Routine Guarded(km::Routine body);
    std::shared_ptr<bool> loading_ = std::make_shared<bool>(false);
};
