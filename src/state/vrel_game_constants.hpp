/*
 * Declares the settings so that the rules sit beside the key: a setting can name functions that
 * shape a read or a write, run after a write, stand in for an absent value or override the stored
 * one. Those functions are declared ahead of the class and defined in the source file, where they
 * can use the finished class. Saved settings and plain static variables stand side by side, and
 * the plain ones start afresh with each run. Key texts identify stored data, so a changed key
 * loses sight of the old value even when the member name stays the same.
 */
#pragma once
// The global game state: every saved setting, counter, right and progress flag as one typed
// declaration (key, type, default, flush), the in-memory flags that screens hand to each other
// across scene loads, the fixed key prefixes and constant tables, and the small shared helpers.
// Everything is static and lives for the whole run; only the settings reach the store.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/event.hpp"
#include "state/date_time.hpp"
#include "state/price_options.hpp"
#include "state/setting.hpp"
#include "state/vehicle_category.hpp"

// A forward declaration is enough, since the class holds just a pointer to it.
class _DynamicCarProperties;   // the car catalogue's record of one car

// Shaping functions used by the declarations below (defined with the game state).
namespace vgc_hooks {
// The gate of the six chapter settings. It reads the right at the moment of the call, so a newly
// gained right takes effect without rewriting the chapters.
bool AllChaptersHeld();
// Read hook of GameMode: "" and "  " become "License", while any other text passes through
// unchanged, even if it names no known chapter.
std::string BlankIsLicense(std::string stored);
// Read hook of sfx: a stored 0 reads 0.0001, 9 reads 6, and an infinite value or NaN reads 6.
float ClampSfx(float stored);
// Write hook of CoinsEarned: -50 is stored as 0, and 50 is stored as it is.
int NotNegative(int value);
// Write hook of UnlockOnRetryCount. Writing back a value that was just read raises it by one, so 3
// becomes 4.
int PlusOne(int value);
void LogCurrentCarCategory(const std::string& value);
// A read hook has to return the value. This one logs the stored text and hands it on unchanged.
std::string LogUpsellRead(std::string stored);
void LogUpsellWrite(const std::string& value);
// Supplies CurrentlyChosenCharacter while no choice is stored, so the answer follows the current
// chapter.
std::string InstructorForChapter();
// One function for each chapter with numbered levels, because a hook is given the written value
// and not the key it belongs to.
void UnlockParkingGarageLevelOne(const int& v);
void UnlockCarControlLevelOne(const int& v);
void UnlockRoadSignsLevelOne(const int& v);
void UnlockNightLevelOne(const int& v);
void UnlockWeatherLevelOne(const int& v);
// Hook of AllChaptersRight. It stores 1 in the chapter settings, so the unlocks remain after the
// right itself is gone.
void UnlockEveryChapter(const bool& v);
// The address functions join the configured host to a fixed path. The paths start with a slash, so
// the host is expected without one at its end.
std::string LicenseTestLevelDataUrl();
std::string ParkingGarageLevelDataUrl();
std::string CarControlLevelDataUrl();
std::string RoadSignsLevelDataUrl();
std::string NightLevelDataUrl();
std::string WeatherLevelDataUrl();
}  // namespace vgc_hooks

class VrelGameConstants {
public:
    // The class is a namespace in effect: its state is static, and creating an object would have
    // no meaning.
    VrelGameConstants() = delete;

    // ---- enumerations ---------------------------------------------------------------------
    enum class GameStates {
        // The state for "none" is 15, not 0. A zero-initialised GameStates therefore means INTRO,
        // which is why gameState is given its start value explicitly.
        INTRO = 0, CHAPTER_SELECT = 1, LEVEL_SELECT_LICENSE_TEST = 2, LEVEL_SELECT_PARKING_GARAGE = 3,
        LEVEL_SELECT_CAR_CONTROL = 4, LEVEL_SELECT_ROAD_SIGNS = 5, LEVEL_SELECT_NIGHT = 6,
        LEVEL_SELECT_FREE_DRIVE = 7, LEVEL_SELECT_WEATHER = 8, STORE = 9, GARAGE = 10, GAME_PLAY = 11,
        GAME_PAUSE = 12, GAME_WIN = 13, GAME_LOSE = 14, GAME_STATE_NONE = 15,
    };
    // Where an offer has an interest state, it directly follows the shown state: 1 and 2, 3 and 4,
    // 6 and 7. DriveButtonShown, 5, stands alone.
    enum class GameOverCarUpsellStatusEnum {
        None = 0, TestDriveShown = 1, TestDriveShownIntrest = 2, VideoAdShown = 3, VideoAdShownIntrest = 4,
        DriveButtonShown = 5, TestDriveNowButtonShown = 6, TestDriveNowButtonShownIntrest = 7,
    };
    // Saved through CurrentTurnControl, so changing these members also touches choices that are
    // already stored.
    enum class ControlTurnUsing { SteeringWheel = 0, Arrow = 1 };
    // The state of the single preview record; a fresh run starts at None.
    enum class LevelPreviewState { None = 0, Preview = 1, UnlockByVideos = 2, PreviewDone = 3 };
    enum class PreviewStartScreen { ChapterSelect = 0, LevelEnd = 1 };
    // The values index the name table that builds the saved keys of the badge counts. A new or
    // moved member needs the same change in that table, or counts land under another badge's key.
    enum class GarageBlipType { None = 0, ColorFinish = 1, Neon = 2, PoliceDecal = 3, Max = 4 };
    // Garage, LevelEnd and Revive have counterparts among the isCacheingFrom flags further down.
    // These are separate variables, so code that changes one has to set the other itself.
    enum class CacheingType { None = 0, Garage = 1, LevelEnd = 2, Revive = 3, Max = 4 };
    enum class SourceForScreenButtonTap {
        chapter_select_screen = 0, level_select_screen = 1, pause_screen = 2, ingame_screen = 3,
        interim_screen = 4, end_screen = 5, setting_screen = 6, garage_screen = 7, store_screen = 8,
    };

    // ---- key prefixes and fixed keys ------------------------------------------------------
    static constexpr std::string_view KEY_ISLEVELUNLOCKED = "islevelunlocked_";
    // This prefix and others ending in an underscore can be completed by LevelKey, which adds
    // chapter, "_1_" and level: "levelstars_Night_1_7".
    static constexpr std::string_view KEY_LEVELSTARS = "levelstars_";
    static constexpr std::string_view KEY_LEVELSCORE = "levelscore_";
    static constexpr std::string_view KEY_COINBALANCE = "coinbalance";
    // Also the prefix of CarIsUnlocked, so the setting and the helper functions agree on one key
    // for a car.
    static constexpr std::string_view KEY_ISCARUNLOCKED = "CarIsUnlock_";
    // Stands in the middle of a key, between the car name and the finish, which is why it has an
    // underscore on both sides.
    static constexpr std::string_view KEY_ISCOLORUNLOCKED = "_colorUnlocked_";
    static constexpr std::string_view KEY_NOADSWATCHED = "_UnlockRVsWatched";
    static constexpr std::string_view KEY_DOUBLECOINVIDEOCOUNT = "doublecoinvideocount_";
    static constexpr std::string_view KEY_CREDITBALANCE = "CreditBalance";
    static constexpr std::string_view KEY_VIDEOLEVELWISEADCOUNT = "KEY_VIDEOLEVELWISEADCOUNT";

    // ---- rights (declared first: the chapter settings read AllChaptersRight) --------------
    static inline const Setting<bool> NoAdsRight{.key = "NoAdsRight"};
    // Has no hook, unlike AllChaptersRight, so a write changes this one value and nothing else.
    static inline const Setting<bool> NoDamageRight{.key = "NoDamageRight"};
    static inline const Setting<bool> AllCarsRight{.key = "AllCarsRight"};
    // Writing true also unlocks every chapter (each with its level-1 record).
    static inline const Setting<bool> AllChaptersRight{.key = "AllChaptersRight", .after = vgc_hooks::UnlockEveryChapter};

    // ---- chapters, levels and progress ----------------------------------------------------
    // A stored value that is empty or only white space reads "License".
    static inline const Setting<std::string> GameMode{.key = "GameMode", .def = "License", .read = vgc_hooks::BlankIsLicense};
    // Carries no default and no read hook. A blank value is therefore not turned into "License"
    // here, as it is for GameMode.
    static inline const Setting<std::string> ChapterSelectedGameMode{.key = "ChapterSelectedGameMode"};
    // 1 = unlocked. Read 1 while AllChaptersRight is held; writing 1 also unlocks level 1.
    static inline const Setting<int> IsParkingGarageUnlocked{.key = "IsParkingGarageUnlocked", .after = vgc_hooks::UnlockParkingGarageLevelOne, .gate = vgc_hooks::AllChaptersHeld, .gated = 1};
    // Two routes lead to an unlocked chapter: the gate answers 1 while the right is held, and a
    // stored 1 remains without it. The hook runs on a write, so a chapter that is open through the
    // gate alone gets no level record from being read.
    static inline const Setting<int> IsCarControlUnlocked{.key = "IsCarControlUnlocked", .after = vgc_hooks::UnlockCarControlLevelOne, .gate = vgc_hooks::AllChaptersHeld, .gated = 1};
    static inline const Setting<int> IsRoadSignsUnlocked{.key = "IsRoadSignsUnlocked", .after = vgc_hooks::UnlockRoadSignsLevelOne, .gate = vgc_hooks::AllChaptersHeld, .gated = 1};
    static inline const Setting<int> IsNightUnlocked{.key = "IsNightUnlocked", .after = vgc_hooks::UnlockNightLevelOne, .gate = vgc_hooks::AllChaptersHeld, .gated = 1};
    static inline const Setting<int> IsWeatherUnlocked{.key = "IsWeatherUnlocked", .after = vgc_hooks::UnlockWeatherLevelOne, .gate = vgc_hooks::AllChaptersHeld, .gated = 1};
    // There is no hook after the write, because free drive is not one of the chapters with
    // numbered levels.
    static inline const Setting<int> IsFreeDriveUnlocked{.key = "IsFreeDriveUnlocked", .gate = vgc_hooks::AllChaptersHeld, .gated = 1};
    // Written by the older unlock pop-up buttons of the level-end screen.
    static inline const Setting<bool> IsChallengesUnlocked{.key = "IsChallengesUnlocked"};
    // Starts at 1, so the first level is reported before anything is saved. LastUnlockedLevel
    // picks among these six by the current game mode.
    static inline const Setting<int> LastUnlockedLevelLicense{.key = "LastUnlockedLevelLicense", .def = 1};
    static inline const Setting<int> LastUnlockedLevelParkingGarage{.key = "LastUnlockedLevelParkingGarage", .def = 1};
    static inline const Setting<int> LastUnlockedLevelCarControl{.key = "LastUnlockedLevelCarControl", .def = 1};
    static inline const Setting<int> LastUnlockedLevelRoadSigns{.key = "LastUnlockedLevelRoadSigns", .def = 1};
    static inline const Setting<int> LastUnlockedLevelNight{.key = "LastUnlockedLevelNight", .def = 1};
    static inline const Setting<int> LastUnlockedLevelWeather{.key = "LastUnlockedLevelWeather", .def = 1};
    // Older star rule: the level of the preceding chapter whose stars open the chapter.
    static inline const ReadOnlySetting<int> UnlockParkingGarageLevel{{.key = "UnlockParkingGarageLevel", .def = 40}};
    // The outer braces build the read-only wrapper and the inner ones describe the setting inside
    // it, so the default 20 stands unless a stored value exists.
    static inline const ReadOnlySetting<int> UnlockCarControlLevel{{.key = "UnlockCarControlLevel", .def = 20}};
    static inline const ReadOnlySetting<int> UnlockRoadSignsLevel{{.key = "UnlockRoadSignsLevel", .def = 45}};
    static inline const ReadOnlySetting<int> UnlockNightLevel{{.key = "UnlockNightLevel", .def = 30}};
    // One flag for each chapter, so that showing the popup of one chapter leaves the others
    // pending. Writing a flag does not unlock the chapter.
    static inline const Setting<bool> ParkingGarageUnlockPopupShown{.key = "ParkingGarageUnlockPopupShown"};
    static inline const Setting<bool> CarControlUnlockPopupShown{.key = "CarControlUnlockPopupShown"};
    static inline const Setting<bool> RoadSignsUnlockPopupShown{.key = "RoadSignsUnlockPopupShown"};
    static inline const Setting<bool> NightUnlockPopupShown{.key = "NightUnlockPopupShown"};
    static inline const Setting<bool> WeatherUnlockPopupShown{.key = "WeatherUnlockPopupShown"};
    static inline const Setting<bool> IsPlayingFreeDriveDay{.key = "IsPlayingFreeDriveDay", .def = true};
    // No hook enforces the range, so whoever writes the number has to keep it within 1 to 4.
    static inline const Setting<int> FreeDriveDaySpawnNum{.key = "FreeDriveDaySpawnNum", .def = 1};     // 1..4
    static inline const Setting<int> FreeDriveNightSpawnNum{.key = "FreeDriveNightSpawnNum", .def = 1}; // 1..4
    static inline const Setting<int> firstThreeLevelStarCounter{.key = "firstThreeLevelStarCounter"};
    static inline const Setting<int> totalStarCount{.key = "totalStarCount"};
    static inline const Setting<int> totalXPCount{.key = "totalXPCount"};
    // The key begins with a small letter, unlike the member. The key text is what finds the saved
    // value.
    static inline const Setting<int> CurrentXPValue{.key = "currentXPValue", .def = 1};
    static inline const Setting<float> previousXP{.key = "previousXP"};
    static inline const Setting<float> previousXPFloat{.key = "previousXPFloat"};   // 0..1
    static inline const Setting<int> previousXPInterimInt{.key = "previousXPInterimInt"};

    // Returned as text for display and joining. FreeDrive has no entry of its own and gets the
    // License number.
    static std::string LastUnlockedLevel();
    // A readable name for the current mode; an unlisted mode reads "License".
    static std::string ChapterName();
    static std::string GAGameMode();
    // Combines the chapter name with the last unlocked level, while FormattedCurrentLevel uses
    // currentLevelNum. After replaying level 3 with level 12 unlocked, they end in ":12" and ":3".
    static std::string FormattedLastUnlockedLevel();
    static std::string FormattedCurrentLevel();
    static bool ShouldApplyNearCamera();

    // The one chapter preview that may be running (in memory only).
    struct LevelPreviewRecord {
        // A state of None means that the remaining fields describe no running preview.
        LevelPreviewState state = LevelPreviewState::None;
        int LevelToPreview = 0;
        std::string ChapterToPreview;
        PreviewStartScreen PreviewStartedFromScreen = PreviewStartScreen::ChapterSelect;
        std::string ChapterPlayedBeforePreview;
        int LevelPlayedBeforePreview = 0;
    };
    // Defined in the source file and not inline, because the record's default member values count
    // as complete only after the enclosing class is closed.
    static LevelPreviewRecord LevelPreviewInfo;

    // ---- cars and garage ------------------------------------------------------------------
    static inline const Setting<std::string> CurrentCar{.key = "CurrentCar", .def = "Mini_Cooper"};
    // The index and the name of the current car are separate settings with no hook between them,
    // so code that changes the car must write both.
    static inline const Setting<int> CurrentCarIndex{.key = "CurrentCarIndex"};
    static inline const Setting<int> Last_Current_Index{.key = "Last_Current_Index"};
    // Holds the member name as text, not the number, so the stored value does not depend on the
    // order of VehicleCategory. Each write is logged.
    static inline const Setting<std::string> CurrentCarCategory{.key = "CurrentCarCategory", .def = "POPULAR", .after = vgc_hooks::LogCurrentCarCategory};
    // Converts the stored text on each call, so it reflects the latest write.
    static VehicleCategory CurrentCarCategoryEnum();
    // The default is a list of 37 flags, all false. The parentheses matter: braces would be read
    // as a list of elements and not as a length and a value.
    static inline const Setting<std::vector<bool>> isCarUnlockPopUpShown{.key = "isCarUnlockPopUpShown", .def = std::vector<bool>(37, false)};
    static inline const Setting<bool> CarUnlockBlip{.key = "CarUnlockBlip"};
    static inline const Setting<int> CarUnlockPopUpNumber{.key = "CarUnlockPopUpNumber"};
    static inline const ReadOnlySetting<int> AssetBundleDownloadCarCount{{.key = "AssetBundleDownloadCarCount", .def = 5}};
    static inline const Setting<int> DownloadingTextCount{.key = "DownloadingTextCount"};
    // Customisation bookkeeping per car (the name of the car the customisation screen works on).
    static inline const KeyedSetting<int> TotalColorsUnlcoked{.suffix = "TotalColorsUnlcoked", .save = Save::NoFlush};
    // A suffix follows the car name, so the count of Mini_Cooper is kept under
    // "Mini_CooperNeonCount". The member name and the suffix differ for this and the next three.
    static inline const KeyedSetting<int> TotalNeonsUnlcoked{.suffix = "NeonCount", .save = Save::NoFlush};
    static inline const KeyedSetting<int> TotalDecalsUnlcoked{.suffix = "DecalCount", .save = Save::NoFlush};
    static inline const KeyedSetting<int> TotalRimUnlcoked{.suffix = "RimsCount", .save = Save::NoFlush};
    static inline const KeyedSetting<int> TotalSpoilersUnlcoked{.suffix = "SpoilerCount", .save = Save::NoFlush};
    // These use a prefix instead, giving keys such as "isColor_Mini_Cooper". They are flags beside
    // the counts above and do not change with them.
    static inline const KeyedSetting<bool> isColor{.prefix = "isColor_", .save = Save::NoFlush};
    static inline const KeyedSetting<bool> isNeon{.prefix = "isNeon_", .save = Save::NoFlush};
    static inline const KeyedSetting<bool> isDecal{.prefix = "isDecal_", .save = Save::NoFlush};
    static inline const KeyedSetting<bool> isRim{.prefix = "isRim_", .save = Save::NoFlush};
    static inline const KeyedSetting<bool> isSpoiler{.prefix = "isSpoiler_", .save = Save::NoFlush};
    // Per-car owned flag, "CarIsUnlock_" + car name.
    static inline const KeyedSetting<bool> CarIsUnlocked{.prefix = std::string(KEY_ISCARUNLOCKED)};

    // Takes the same car name that UnlockCar was given, since the name is part of the key.
    // AllCarsRight is not consulted here, so a caller that honours it must test it as well.
    static bool IsCarUnlocked(std::string_view carName);
    // Stores ownership and, when the remote configuration asks for it, the first four colour
    // flags. It does not choose the car or charge for it.
    static void UnlockCar(std::string_view carName);
    static void UnlockCarColors(std::string_view carName);
    // Covers everything UnlockCarColors does and adds decals, rims, spoilers and neons, so calling
    // both is unnecessary.
    static void UnlockAllCarCustomisationOption(std::string_view carName);
    // Returns a category name for display without changing the stored category. A missing
    // catalogue gives the stored name back.
    static std::string GetCarCategoryForGarage();

    // ---- economy --------------------------------------------------------------------------
    // The earned-coins counter of the wallet; a negative value is stored as 0.
    static inline const Setting<int> CoinsEarned{.key = "CoinsEarned", .write = vgc_hooks::NotNegative};
    static inline const ReadOnlySetting<int> DefaultCoinBalance_5_0{{.key = "DefaultCoinBalance_5_0", .def = 5000}};
    static inline const Setting<int> Free_Coins_Store_Video_Count{.key = "Free_Coins_Store_Video_Count"};
    // More than a question: it takes the amount off the earned-coins counter. Call it once for a
    // purchase, as a second call would subtract again and could answer differently.
    static std::string IsCoinsBought(int amount);
    // For a price that is not in coins the result is empty and the counter stays untouched.
    static std::string IsCurrencyBought(int amount, PriceOptions priceOption);

    // ---- player settings ------------------------------------------------------------------
    static inline const Setting<int> CurrentControl{.key = "CurrentControl"};   // 0 wheel, 1 arrows, 2 tilt
    // A setting without a flush leaves the moment of writing to disk to a later save, so a caller
    // that needs the value kept at once must save itself.
    static inline const Setting<ControlTurnUsing> CurrentTurnControl{.key = "CurrentTurnControl", .save = Save::NoFlush};
    static inline const Setting<bool> IsManualDriveOn{.key = "IsManualDriveOn", .save = Save::NoFlush};
    // A second name for the same object, not a second setting, so a write through either name is
    // seen through both.
    static inline const Setting<bool>& IsManualTransmission = IsManualDriveOn;
    // Returns the new state, so a button can show it without reading the setting again.
    static bool ToggleManualDrive();
    static inline const Setting<bool> ControlsFlipped{.key = "ControlsFlipped"};
    static inline const Setting<bool> ABSOn{.key = "ABSOn", .def = true};
    static inline const Setting<float> maxSteerMultiplier{.key = "maxSteerMultiplier", .def = 1.2f, .save = Save::NoFlush};
    static inline const Setting<float> music{.key = "music", .def = 4.f};   // slider 0..6
    // Slider 0..6; reads are clamped to 0.0001..6 so the mixer level never reaches minus infinity.
    static inline const Setting<float> sfx{.key = "sfx", .def = 6.f, .read = vgc_hooks::ClampSfx};
    // The chosen language and the previous one are independent settings. Code that changes the
    // language has to store the old value before overwriting it.
    static inline const Setting<std::string> UserSelectedLanguageCustom{.key = "UserSelectedLanguageCustom", .save = Save::NoFlush};
    static inline const Setting<std::string> UserSelectedOldLanguage{.key = "UserSelectedOldLanguage", .save = Save::NoFlush};
    // While unset, the instructor of the current chapter.
    static inline const Setting<std::string> CurrentlyChosenCharacter{.key = "CurrentlyChosenCharacter", .fallback = vgc_hooks::InstructorForChapter};
    static inline const Setting<bool> IsAchievementsEnabled{.key = "IsAchievementsEnabled"};
    static inline const Setting<bool> VrelGDPRPopupShown{.key = "VrelGDPRPopupShown"};

    // ---- counters and analytics bookkeeping -----------------------------------------------
    static inline const Setting<int> SessionCounter{.key = "SessionCounter"};
    // GetGameplays reports this count in groups of ten, so the exact number has to be read here.
    static inline const Setting<int> GamePlayCounter{.key = "GamePlayCounter"};
    static std::string GetGameplays();
    static inline const Setting<int> NoOFAdsWatched{.key = "NoOFAdsWatched"};
    static inline const Setting<int> RewardedVideoCount{.key = "RewardedVideoCount", .save = Save::NoFlush};
    static inline const Setting<int> LostLevelCount{.key = "LostLevelCount"};
    static inline const Setting<bool> SkipButtonEnabled{.key = "SkipButtonEnabled"};
    static inline const Setting<std::string> lastPlayedLevel{.key = "lastPlayedLevel"};
    // Level and mode are kept as text with defaults "0" and "None", so a first comparison with a
    // real level and chapter finds a difference.
    static inline const Setting<std::string> VideoLevelwiseLastLevel{.key = "KEY_VIDEOLEVELWISELASTLEVEL", .def = "0"};
    static inline const Setting<std::string> VideoLevelwiseLastMode{.key = "KEY_VIDEOLEVELWISELASTMODE", .def = "None"};
    static inline const Setting<float> GAAppVersion{.key = "GAAppVersion", .def = 2.5f};
    static inline const Setting<int> TimesUpdatePopupShown{.key = "TimesUpdatePopupShown"};
    // Campaign of a cross-promotion entry: its "campaign" member (no flush).
    static void SaveCampaignID(int slot, const nlohmann::json& promo, bool isAlsoPlay);
    // Use the same slot and flag as in the save. The flag selects the key family, so slot 1 with
    // the other flag is another record.
    static std::string GetCampaignID(int slot, bool isAlsoPlay);

    // ---- prompts, tutorials and badges ----------------------------------------------------
    static inline const Setting<int> RateUs_3_StarCountDay_1{.key = "RateUs_3_StarCountDay_1"};
    // Days 1, 2 and 3 have their own counter and their own shown flag, and no hook ties a counter
    // to its flag.
    static inline const Setting<int> RateUs_3_StarCountDay_2{.key = "RateUs_3_StarCountDay_2"};
    static inline const Setting<int> RateUs_3_StarCountDay_3{.key = "RateUs_3_StarCountDay_3"};
    static inline const Setting<bool> RateUs_3_StarPopupShownDay_1{.key = "RateUs_3_StarPopupShownDay_1"};
    static inline const Setting<bool> RateUs_3_StarPopupShownDay_2{.key = "RateUs_3_StarPopupShownDay_2"};
    static inline const Setting<bool> RateUs_3_StarPopupShownDay_3{.key = "RateUs_3_StarPopupShownDay_3"};
    static inline const Setting<int> RateUsPopupCount{.key = "RateUsPopupCount"};
    static inline const Setting<bool> RateUsDone{.key = "RateUsDone"};
    static inline const Setting<bool> TempAdsDisabled{.key = "TempAdsDisabled"};
    static inline const Setting<int> FTUE_5_0_Counter{.key = "FTUE_5_0_Counter"};
    // The saved key is spelled "FTUE_5_0_Garge", and that spelling is what finds the stored flag;
    // another one would read as unset.
    static inline const Setting<bool> FTUE_5_0_Garage{.key = "FTUE_5_0_Garge", .save = Save::NoFlush};
    static inline const Setting<int> Garage_FTUE_State{.key = "Garage_FTUE_State", .save = Save::NoFlush};
    // Counts are kept per badge type under keys such as "blipNeon".
    static int GarageBlipCountFor(GarageBlipType type);
    static void SetGarageBlipCountFor(GarageBlipType type, int value);
    // True for counts 0, 1 and 2, false from 3 on. It does not count the showing itself; the
    // caller raises the number through SetGarageBlipCountFor.
    static bool GarageBlipForShow(GarageBlipType type);
    // Position in the test-drive offer list (no flush).
    static inline const Setting<int> TestDriveCounter{.key = "Upsells_1_Counter", .save = Save::NoFlush};
    static int GetTestDriveCounter() { return TestDriveCounter.get(); }
    static void SetTestDriveCounter(int v) { TestDriveCounter.set(v); }
    // A read followed by a write, with no wrap at the end of the offer list. Code that indexes the
    // list must compare the counter with its length.
    static void TestDriveCounterIncrement() { TestDriveCounter.set(TestDriveCounter.get() + 1); }
    // The offer list as a JSON array; an empty array when the stored text is not one.
    static nlohmann::json TestDriveUpsellList();

    // ---- tuning written from remote configuration -----------------------------------------
    static inline const Setting<int> InterstitialTimer{.key = "InterstitialTimer", .def = 60};             // s
    static inline const Setting<int> StoreRewardedVideoTimer{.key = "StoreRewardedVideoTimer", .def = 300}; // s
    // The key is "RewardVideo_Coins", without the "Store" of the member name.
    static inline const Setting<int> RewardVideo_Store_Coins{.key = "RewardVideo_Coins", .def = 350};
    // The amount ApplyDefaultCoinBalance compares with and grants. A direct write here skips its
    // rule that the amount does not fall.
    static inline const Setting<int> DefaultCoinBalance{.key = "DefaultCoinBalance"};
    static inline const Setting<int> EngineStartReward{.key = "EngineStartReward", .def = 1};
    static inline const Setting<int> RoadSignsCoinsReward{.key = "RoadSignsCoinsReward", .def = 1};
    // By default each penalty in this group is 2 and its matching reward 1, so a mistake is set at
    // twice the value of a correct action.
    static inline const Setting<int> RoadSignsCoinsPenalty{.key = "RoadSignsCoinsPenalty", .def = 2};
    static inline const Setting<int> BlinkersCoinsReward{.key = "BlinkersCoinsReward", .def = 1};
    static inline const Setting<int> BlinkersCoinsPenalty{.key = "BlinkersCoinsPenalty", .def = 2};
    static inline const Setting<int> PutSeatBeltCoinsReward{.key = "PutSeatBeltCoinsReward", .def = 1};
    static inline const Setting<int> PutSeatBeltCoinsPenalty{.key = "PutSeatBeltCoinsPenalty", .def = 2};
    static inline const Setting<int> TrafficSignalsCoinsReward{.key = "TrafficSignalsCoinsReward", .def = 1};
    static inline const Setting<int> TrafficSignalsCoinsPenalty{.key = "TrafficSignalsCoinsPenalty", .def = 2};
    static inline const Setting<int> LicenseTestCredits{.key = "LicenseTestCredits", .def = 1};
    // Coin prices and XP thresholds are separate settings for the same chapters. Declaration order
    // is not price order: Weather comes after Night here but costs 25000 against 40000.
    static inline const Setting<int> UnlockParkingGarageReqCoins{.key = "UnlockParkingGarageReqCoins", .def = 20000};
    static inline const Setting<int> UnlockCarControlReqCoins{.key = "UnlockCarControlReqCoins", .def = 20000};
    static inline const Setting<int> UnlockRoadSignsReqCoins{.key = "UnlockRoadSignsReqCoins", .def = 35000};
    static inline const Setting<int> UnlockNightReqCoins{.key = "UnlockNightReqCoins", .def = 40000};
    static inline const Setting<int> UnlockWeatherReqCoins{.key = "UnlockWeatherReqCoins", .def = 25000};
    static inline const Setting<int> UnlockFreeDriveReqCoins{.key = "UnlockFreeDriveReqCoins", .def = 50000};
    // These defaults rise in steps from 12 to 50, with Weather at 34 ahead of Night at 42.
    static inline const Setting<int> UnlockParkingGarageXP{.key = "UnlockParkingGarageXP", .def = 12};
    static inline const Setting<int> UnlockCarControlXP{.key = "UnlockCarControlXP", .def = 20};
    static inline const Setting<int> UnlockRoadSignsXP{.key = "UnlockRoadSignsXP", .def = 28};
    static inline const Setting<int> UnlockWeatherXP{.key = "UnlockWeatherXP", .def = 34};
    static inline const Setting<int> UnlockNightXP{.key = "UnlockNightXP", .def = 42};
    static inline const Setting<int> UnlockFreeDriveXP{.key = "UnlockFreeDriveXP", .def = 50};
    // A whole number used as a switch, so compare it with 1 and do not expect a bool.
    static inline const Setting<int> IsInGameBannerOn{.key = "IsInGameBannerOn", .def = 1};
    static inline const Setting<int> IsNightModeBannerOn{.key = "IsNightModeBannerOn", .def = 1};
    // Three separate amounts, 200, 300 and 400 by default. A number from reviveCounter has to be
    // mapped to one of them, as there is no array to index.
    static inline const Setting<int> Revive_Coins_1{.key = "Revive_Coins_1", .def = 200};
    static inline const Setting<int> Revive_Coins_2{.key = "Revive_Coins_2", .def = 300};
    static inline const Setting<int> Revive_Coins_3{.key = "Revive_Coins_3", .def = 400};
    static inline const Setting<int> Grace_plays{.key = "Grace_plays", .def = 1000};
    static inline const Setting<std::string> Grace_plays_message{.key = "Grace_plays_message"};   // no reader
    static inline const Setting<float> LatestAppVersion{.key = "LatestAppVersion", .def = 5.5f};
    // The write stores the given value plus 1: a remote 2 reads back as 3.
    static inline const Setting<int> UnlockOnRetryCount{.key = "UnlockOnRetryCount", .def = 1, .write = vgc_hooks::PlusOne};
    static inline const Setting<float> XPBonusMultiplier{.key = "XPBonusMultiplier", .def = 1.25f};
    // A fraction is possible because the type is float: 0.5 means thirty minutes.
    static inline const Setting<float> RewardInterval{.key = "RewardInterval", .def = 2.f};   // hours
    static inline const Setting<int> PauseAdsTimerInterimScreen{.key = "PauseAdsTimerInterimScreen", .def = 120}; // s
    static inline const Setting<int> PauseAdsTimerEndScreen{.key = "PauseAdsTimerEndScreen", .def = 120};         // s
    static inline const Setting<int> PauseAdsRewardCoins{.key = "PauseAdsRewardCoins", .def = 200};
    static inline const Setting<int> PauseAdsPopupPos{.key = "PauseAdsPopupPos"};   // no reader
    // From here to the offer text, the settings are written without a flush, so a group of remote
    // values can be stored before one save.
    static inline const Setting<int> InterimCoinFlipTimer{.key = "InterimCoinFlipTimer", .def = 6, .save = Save::NoFlush}; // s
    static inline const Setting<int> InterimScreenCarPriceRange{.key = "InterimScreenCarPriceRange", .def = 500, .save = Save::NoFlush};
    // Uses a key with underscores. The read-only testDriveLevelsCount has a key of its own, so a
    // remote value written here does not reach it.
    static inline const Setting<int> TestDriveLevelsCount{.key = "test_drive_levels_count", .def = 1, .save = Save::NoFlush};
    static inline const Setting<int> TestDriveShowInGarage{.key = "test_drive_show_in_garage", .def = 1, .save = Save::NoFlush};
    // Holds raw JSON text, which is logged whole on each read and write. TestDriveUpsellList is
    // the reader that copes with malformed content.
    static inline const Setting<std::string> TestDriveUpsells_1_JSON{.key = "TestDriveUpsells_1", .save = Save::NoFlush, .read = vgc_hooks::LogUpsellRead, .after = vgc_hooks::LogUpsellWrite};
    // Full addresses of the level reward documents; the defaults are the level-data host of
    // the service settings followed by the built-in paths.
    static inline const Setting<std::string> LicenseTestDynamicLevelDataURL{.key = "LicenseTestDynamicLevelDataURL", .fallback = vgc_hooks::LicenseTestLevelDataUrl};
    // The fallback is a function and not a fixed default, so the host is looked up when an address
    // is requested and not while static variables are being set up.
    static inline const Setting<std::string> ParkingGarageDynamicLevelDataURL{.key = "ParkingGarageDynamicLevelDataURL", .fallback = vgc_hooks::ParkingGarageLevelDataUrl};
    static inline const Setting<std::string> CarControlDynamicLevelDataURL{.key = "CarControlDynamicLevelDataURL", .fallback = vgc_hooks::CarControlLevelDataUrl};
    static inline const Setting<std::string> RoadSignsDynamicLevelDataURL{.key = "RoadSignsDynamicLevelDataURL", .fallback = vgc_hooks::RoadSignsLevelDataUrl};
    static inline const Setting<std::string> NightDynamicLevelDataURL{.key = "NightDynamicLevelDataURL", .fallback = vgc_hooks::NightLevelDataUrl};
    static inline const Setting<std::string> WeatherDynamicLevelDataURL{.key = "WeatherDynamicLevelDataURL", .fallback = vgc_hooks::WeatherLevelDataUrl};
    // Read-only twins of the remote-configured test-drive values (their keys are never written).
    static inline const ReadOnlySetting<int> testDriveLevelsCount{{.key = "testDriveLevelsCount", .def = 1}};
    static inline const ReadOnlySetting<int> testDriveShowInGarage{{.key = "testDriveShowInGarage", .def = 1}};
    // Versions of downloaded documents.
    static inline const Setting<float> dynamicVersionLicenseTest{.key = "dynamicVersionLicenseTest"};
    // Each document has its own version number, so one chapter can be refreshed without marking
    // the others as current.
    static inline const Setting<float> dynamicVersionParkingGarage{.key = "dynamicVersionParkingGarage"};
    static inline const Setting<float> dynamicVersionCarControl{.key = "dynamicVersionCarControl"};
    // This key and the next two start with a capital D, unlike the three before them. Code that
    // composes such keys from a chapter name has to follow both spellings.
    static inline const Setting<float> DynamicVersionRoadSigns{.key = "DynamicVersionRoadSigns"};
    static inline const Setting<float> DynamicVersionNight{.key = "DynamicVersionNight"};
    static inline const Setting<float> DynamicVersionWeather{.key = "DynamicVersionWeather"};
    static inline const Setting<float> dynamicVersionDynamicCars{.key = "dynamicVersionDynamicCars"};
    static inline const Setting<float> dynamicCarCustomisationPriceDataVersion{.key = "dynamicCarCustomisationPriceDataVersion"};
    // Store panel names in display order; see SavedStoreOrderOrBuiltIn.
    static inline const Setting<std::vector<std::string>> SavedStoreOrder{.key = "SavedStoreOrder"};
    // Must not be empty: SavedStoreOrderOrBuiltIn takes an empty saved list as "nothing saved" and
    // would store it again on each call.
    static inline const std::vector<std::string> BuiltInStoreOrder{"freeCoin"};
    // The saved order; when none is saved, the built-in order is stored (and flushed) first.
    static std::vector<std::string> SavedStoreOrderOrBuiltIn();

    // Starting coins from remote configuration: DefaultCoinBalance only ever rises, and its
    // amount is added once per install to the balance and the earned-coins counter (directly,
    // without the balance events).
    static void ApplyDefaultCoinBalance(int remoteValue);
    // Zero means the starting coins are still to be given, and any other value blocks the grant.
    // Clearing it makes the next ApplyDefaultCoinBalance grant again.
    static inline const Setting<int> DefaultCoinsGiven{.key = "DefaultCoinsGiven"};

    // ---- in-memory screen and navigation state --------------------------------------------
    static inline GameStates gameState = GameStates::GAME_STATE_NONE;
    static inline int LAYER = 10;   // next overlay canvas sorting order
    static inline bool SettingsOpen = false;
    static inline bool isStoreLoaded = false;
    static inline bool DailyRewardOpen = false;
    // Records which screen led to the garage. These flags outlive scene loads and do not exclude
    // one another, so a flag left set still reads true on the next visit unless it is reset.
    static inline bool GarageFromLevelSelect = false;
    static inline bool GarageFromLevelEnd = false;
    static inline bool GarageFromInterimScreen = false;
    static inline bool GarageFromPauseScreen = false;
    static inline bool comingFromCarUnlockPopUp = false;
    static inline bool MoreGamesClicked = false;
    static inline bool HasBeenAskedToLogin = false;
    static inline bool V4_2_FTUE = false;
    static inline bool V5_0_FTUE = false;
    static inline bool isIntroXPAnimPlayed = false;
    // Free text with a starting value, not an enum, so comparisons must match its exact spelling.
    static inline std::string rewardsystemClickedFrom = "Interim Screen";
    static inline GameOverCarUpsellStatusEnum eGameOverCarUpsellStatus = GameOverCarUpsellStatusEnum::None;
    static inline int TestDriveCarsShown = 0;
    static inline int _tdButtonCounter = 0;
    static inline int _tdHeaderCounter = 0;
    // Picks the free-drive instructor by its remainder after division by 4. It is not saved, so
    // the rotation begins again with "Amelia" in a new run.
    static inline int OpenWorldInstructorCounter = 0;
    static inline bool gracePlayPopupShown = false;
    static inline bool updatePopupShown = false;
    static inline bool levelFromWhere = false;
    static inline bool isRewardAvailable = false;
    static inline bool isRewardedScreenOpen = false;
    static inline bool ShowingDailyRewardsFromFreeGift = false;

    // Why a rewarded video is being watched is the run's session (state/game_session.hpp).

    // ---- the level that just ended ---------------------------------------------------------
    static inline int currentLevelNum = 1;
    static inline int startLevelNo = 0;
    // "Day" is the one value tested; everything else is named as night. It is separate from the
    // saved IsPlayingFreeDriveDay, and neither updates the other.
    static inline std::string freeDriveMode = "Day";
    static inline bool IsLevelWon = false;
    static inline int currentStarCount = 0;
    static inline float XPEarned = 0;
    // Kept apart from bonusCoinsEarned so that the two can be shown singly; TotalCoinsEarned adds
    // them. Neither is the saved wallet counter CoinsEarned.
    static inline int rewardedCoinsEarned = 0;
    static inline int bonusCoinsEarned = 0;
    // The revive values are plain variables without a reset of their own, so code that starts a
    // level has to clear them.
    static inline int reviveCounter = 0;
    static inline int reviveVideosWatchedInLevel = 0;
    static inline int reviveCoinsSpentInLevel = 0;
    static inline bool gameOverByPedestrian = false;
    // GetLevelDuration subtracts this from levelEndTime, so both must be set for the same level
    // first. An end time left from an earlier level would give a negative duration.
    static inline DateTime levelStartTime{};
    static inline DateTime levelEndTime{};
    static inline int winCounterforAchiv = 0;
    static inline bool IsDrivableCar = false;
    static inline bool isFreeDrivePreviewWithoutVideo = false;
    static inline int BGMusicCount = 0;
    // Index 3 selects 1.1. Valid indices are 0 to 11, and std::array does not check them with
    // plain brackets.
    static inline int tiltSensitivity = 3;   // index into sensitivity
    static int64_t GetLevelDuration();       // whole seconds
    static int TotalCoinsEarned() { return rewardedCoinsEarned + bonusCoinsEarned; }

    // ---- content and download flags ------------------------------------------------------
    static inline bool isLevelDynamicDataLoaded = false;
    // Starts false in each run, even when remote values from an earlier run are already in the
    // settings.
    static inline bool isRemoteConfigDataReady = false;
    static inline bool isCarsDynamicDataLoaded = false;
    static inline bool isCarCustomisationDynamicDataLoaded = false;
    // Empty until something assigns it, and not saved, unlike the level document addresses above.
    static inline std::string CarsDynamicDataURL;
    static inline std::string CarsCustomisationPricingDynamicData;
    static inline bool isAssetBundleCars = false;
    static inline bool stopAutoDownload = false;
    static inline bool isCacheingFromGarage = false;
    static inline bool isCacheingFromLevelEnd = false;
    static inline bool isCacheingFromRevivePopup = false;
    static inline CacheingType cacheingType = CacheingType::None;
    // Null until a car is set. The owner may replace its records, so do not keep using the pointer
    // after the catalogue changes.
    static inline _DynamicCarProperties* _car = nullptr;   // not owned; the customisation screen's car
    static inline std::vector<std::string> optionsList;

    // ---- device and run values -------------------------------------------------------------
    static inline int QLevel = 0;
    static inline bool isPhoneX = false;
    static inline bool enableLogger = false;
    static inline bool isPNSURLOpened = false;
    static inline bool isInterstitialLoaded = false;
    static inline bool isInterstitialRequested = false;
    static inline int sdkVersionCurrent = 0;
    // Carries no value, so a listener has to read the balance itself.
    static inline km::Event<> coinBalanceUpdateEvent;

    // ---- constant tables -----------------------------------------------------------------
    static constexpr std::array<float, 12> sensitivity{0.6f, 0.8f, 1.0f, 1.1f, 1.2f, 1.3f, 1.1f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
    static constexpr float XPMultiplier = 0.1f;
    // The reward tables are not const and can be changed during a run; such changes are not saved.
    // Five entries allow indices 0 to 4.
    static inline std::array<int, 5> Rewards{100, 200, 300, 400, 500};
    static inline std::array<int, 5> DoubleCoinsIncrement{10, 20, 25, 30, 50};
    // Ascending day numbers, so a search for the latest passed mark can stop at the first larger
    // entry: day 20 lies between 14 and 28.
    static constexpr std::array<int, 6> ReturnDays{1, 7, 14, 28, 45, 60};
    static inline int freeDrivePreviewTime = 120;   // s
    static inline int zindleLevel = 11;
    // Multiplies the size of the spacing in SetLineSpaceIfItIsArabic: 1 gives a positive result,
    // and -1 a negative one.
    static inline int LineSpaceMultiplierForTranslationArabic = 1;

    // Service identifiers (from the game's service settings file; never logged).
    static std::string appKey();
    static std::string game_Id();
    // The configured store prefix followed directly by the app identifier, so the prefix has to
    // bring its own separator.
    static std::string RateUsLink();
    // Each achievement function asks the service settings for an identifier by its own name, so
    // the name in the settings must match the function's spelling.
    static std::string ACH_Confident_Newbie();
    static std::string ACH_Quick_Learner();
    static std::string ACH_Skilled_Novice();
    static std::string ACH_Safety_Expert();
    static std::string ACH_8_track_Pro();
    static std::string ACH_Zigzag_Master();
    static std::string ACH_Track_Champion();
    static std::string ACH_License_Holder();
    static std::string ACH_Machine_Maestro();
    static std::string ACH_Automobile_Specialist();
    static std::string ACH_Car_Magnate();
    static std::string ACH_Road_Signs_Grad();
    static std::string ACH_License_Test_Ace();
    static std::string ACH_Test_Topper();

    // ---- shared operations ---------------------------------------------------------------
    static bool IsInternetAvailable();
    static void ShowNoInternetPopup();
    // Uses the device's native alert if one is linked, else writes the text to the log, so the
    // player may see nothing.
    static void ShowNoVideoPopup();
    // Expects the localised text to contain "{0}" where the number belongs; a text without it is
    // returned without a count.
    static std::string GetTheLocaliseTextOfRemainingVideoAds(float count, bool fullCapital);
    // Groups digits in threes with commas whatever the language: 999 stays "999" and 1000 becomes
    // "1,000".
    static std::string ConvertNumber(long long n);
    static std::string ConvertNumberFormat(long long n) { return ConvertNumber(n); }
    // Any text element with a `lineSpacing` member; nothing when it is absent.
    template <class Text>
    static void SetLineSpaceIfItIsArabic(Text* text) {
        if (!text) return;
        // Taking the absolute value first makes repeated calls harmless. With a multiplier of -1,
        // a spacing of 1.2 becomes -1.2 and stays there on the next call instead of flipping back.
        float s = text->lineSpacing < 0 ? -text->lineSpacing : text->lineSpacing;
        text->lineSpacing = s * float(LineSpaceMultiplierForTranslationArabic);
    }
    // The date at the moment of the call, in the short form DateTime provides.
    static std::string GetCurrentDate();

    // Diagnostics: DebugLog discards its text; the other two reach the engine log.
    static void DebugLog(std::string_view) {}
    // Reaches the engine log regardless of enableLogger, which is not tested here.
    static void DebugLogWarning(std::string_view text);
    static void DebugLogError(std::string_view text);

    // Key of a level record: prefix + chapter + "_1_" + level.
    static std::string LevelKey(std::string_view prefix, std::string_view chapter, int level);
};
