/*
 * Implements the hooks that shape the settings and the helpers that combine several of them into
 * names, keys, prices and popups. A hook runs when its setting is read or written, so one write
 * can cascade: holding the all-chapters right writes the chapter settings, and those write level
 * records. Many helpers branch on the current game mode and share a License fallback for modes
 * they do not list. Car unlocks go straight to the preference store under composed keys and are
 * followed by one save. Popups and the car catalogue are reached through links that may be null.
 */
#include "state/vrel_game_constants.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/net/http.hpp"
#include "state/score_manager.hpp"
#include "state/services_config.hpp"
#include "state/state_links.hpp"

using VGC = VrelGameConstants;

namespace {
// The chapters with numbered levels, as GameMode spells them.
constexpr std::array<std::string_view, 6> kLevelChapters{"License", "ParkingGarage", "CarControl",
                                                         "RoadSigns", "Night", "Weather"};

// True for an empty text as well, because all_of over no characters holds. The unsigned char
// parameter keeps isspace defined for bytes above 127.
bool IsBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Acts on the value 1 alone, so writing 0 to a chapter does not take back its level record. For
// Night it writes "islevelunlocked_Night_1_1".
void UnlockLevelOne(std::string_view chapter, int value) {
    if (value == 1) PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, chapter, 1), 1);
}

std::string LevelDataUrl(std::string_view path) { return ServicesConfig::Get().levelDataHost + std::string(path); }

// "Chapter {0}:{1}"
std::string ChapterFormat(const std::string& a, const std::string& b) { return "Chapter " + a + ":" + b; }
}  // namespace

namespace vgc_hooks {
bool AllChaptersHeld() { return VGC::AllChaptersRight.get(); }
std::string BlankIsLicense(std::string stored) { return IsBlank(stored) ? std::string("License") : stored; }
// A stored value that is not a number at all (NaN slips through a clamp) reads as the default.
float ClampSfx(float stored) { return std::isfinite(stored) ? std::clamp(stored, 0.0001f, 6.f) : 6.f; }
int NotNegative(int value) { return std::max(value, 0); }
int PlusOne(int value) { return value + 1; }
void LogCurrentCarCategory(const std::string& value) { km::Log::Info("Set CurrentCarCategory called: " + value); }
std::string LogUpsellRead(std::string stored) {
    km::Log::Info("TDUSG:" + stored);
    return stored;
}
void LogUpsellWrite(const std::string& value) { km::Log::Info("TDUS:" + value); }

// Modes with numbered levels have a fixed instructor. Any other mode, such as FreeDrive, takes one
// from the rotation.
std::string InstructorForChapter() {
    std::string mode = VGC::GameMode.get();
    if (mode == "License" || mode == "Weather") return "Amelia";
    if (mode == "ParkingGarage") return "Jason";
    if (mode == "CarControl" || mode == "Night") return "Emma";
    if (mode == "RoadSigns") return "Daniel";
    static constexpr std::array<const char*, 4> kRotation{"Amelia", "Jason", "Emma", "Daniel"};
    int i = VGC::OpenWorldInstructorCounter % 4;
    // The remainder of a negative counter is negative in C++, so 4 is added: a counter of -1 gives
    // index 3, "Daniel", and 6 gives index 2, "Emma".
    return kRotation[size_t(i < 0 ? i + 4 : i)];
}

void UnlockParkingGarageLevelOne(const int& v) { UnlockLevelOne("ParkingGarage", v); }
void UnlockCarControlLevelOne(const int& v) { UnlockLevelOne("CarControl", v); }
void UnlockRoadSignsLevelOne(const int& v) { UnlockLevelOne("RoadSigns", v); }
void UnlockNightLevelOne(const int& v) { UnlockLevelOne("Night", v); }
void UnlockWeatherLevelOne(const int& v) { UnlockLevelOne("Weather", v); }

// Writing false returns at once, so chapters stored as unlocked stay unlocked when the right is
// withdrawn.
void UnlockEveryChapter(const bool& v) {
    if (!v) return;
    // Free drive has no level-one hook. The other five assignments also write their level-one
    // records through their own hooks.
    VGC::IsFreeDriveUnlocked = 1;
    VGC::IsNightUnlocked = 1;
    VGC::IsWeatherUnlocked = 1;
    VGC::IsCarControlUnlocked = 1;
    VGC::IsParkingGarageUnlocked = 1;
    VGC::IsRoadSignsUnlocked = 1;
}

std::string LicenseTestLevelDataUrl() { return LevelDataUrl("/dynamic_values/valq/android/3_4/LicenseQuest_LevelData_android_VALQ_v2.json"); }
std::string ParkingGarageLevelDataUrl() { return LevelDataUrl("/dynamic_values/valq/android/3_0/ParkingGarage_LevelData_VALQ_v2.json"); }
std::string CarControlLevelDataUrl() { return LevelDataUrl("/dynamic_values/valq/android/3_0/CarControl_LevelData_VALQ_v2.json"); }
std::string RoadSignsLevelDataUrl() { return LevelDataUrl("/dynamic_values/valq/android/3_4/RoadSigns_LevelData_android_VALQ_v1.json"); }
std::string NightLevelDataUrl() { return LevelDataUrl("/dynamic_values/valq/android/3_4/Night_LevelData_android_VALQ.json"); }
std::string WeatherLevelDataUrl() { return LevelDataUrl("/dynamic_values/valq/android/3_4/Weather_LevelData_android_VALQ_v1.json"); }
}  // namespace vgc_hooks

VGC::LevelPreviewRecord VGC::LevelPreviewInfo;

// Joins the parts without checking them: "levelstars_", "Night" and 7 give "levelstars_Night_1_7".
// Writers and readers must both build keys here to meet at the same record.
std::string VGC::LevelKey(std::string_view prefix, std::string_view chapter, int level) {
    return std::string(prefix) + std::string(chapter) + "_1_" + std::to_string(level);
}

// ---- chapters -------------------------------------------------------------------------------

std::string VGC::LastUnlockedLevel() {
    std::string mode = GameMode.get();
    // The License setting is the starting choice, so FreeDrive and unlisted modes report the
    // License level.
    const Setting<int>* s = &LastUnlockedLevelLicense;
    if (mode == "ParkingGarage") s = &LastUnlockedLevelParkingGarage;
    else if (mode == "CarControl") s = &LastUnlockedLevelCarControl;
    else if (mode == "RoadSigns") s = &LastUnlockedLevelRoadSigns;
    else if (mode == "Night") s = &LastUnlockedLevelNight;
    else if (mode == "Weather") s = &LastUnlockedLevelWeather;
    return std::to_string(s->get());
}

// Writes a log line on each call. In FreeDrive, any freeDriveMode other than "Day" counts as
// night.
std::string VGC::ChapterName() {
    std::string mode = GameMode.get();
    km::Log::Info("GM: " + mode);
    if (mode == "ParkingGarage") return "Parking Garage";
    if (mode == "CarControl") return "Car Control";
    if (mode == "RoadSigns") return "Road Signs";
    if (mode == "Night") return "Night";
    if (mode == "Weather") return "Weather";
    if (mode == "FreeDrive") return freeDriveMode == "Day" ? "Free Drive Day" : "Free Drive Night";
    return "License";
}

// A separate name table from ChapterName: License becomes "License Quest" here, while an unlisted
// mode becomes "License Test".
std::string VGC::GAGameMode() {
    std::string mode = GameMode.get();
    if (mode == "License") return "License Quest";
    if (mode == "ParkingGarage") return "Parking Garage";
    if (mode == "CarControl") return "Car Control";
    if (mode == "RoadSigns") return "Road Signs";
    if (mode == "Night") return "Night Drive";
    if (mode == "Weather") return "Weather";
    if (mode == "FreeDrive") return "Open Drive";
    return "License Test";
}

std::string VGC::FormattedLastUnlockedLevel() {
    std::string name = ChapterName();
    // Free drive has no level number, so its mode fills that place: "Chapter Free Drive Day:Day",
    // against "Chapter Night:7" for a numbered chapter.
    return ChapterFormat(name, GameMode.get() == "FreeDrive" ? freeDriveMode : LastUnlockedLevel());
}

std::string VGC::FormattedCurrentLevel() {
    std::string name = ChapterName();
    return ChapterFormat(name, GameMode.get() == "FreeDrive" ? freeDriveMode : std::to_string(currentLevelNum));
}

bool VGC::ShouldApplyNearCamera() {
    std::string mode = GameMode.get();
    return mode == "RoadSigns" || mode == "Weather" || mode == "FreeDrive";
}

// ---- cars -----------------------------------------------------------------------------------

VehicleCategory VGC::CurrentCarCategoryEnum() {
    return EnumHelper::ToEnum(std::string_view(CurrentCarCategory.get()), VehicleCategory::POPULAR);
}

// Borrows only the key from the setting and reads the store directly, matching the way UnlockCar
// writes it.
bool VGC::IsCarUnlocked(std::string_view carName) { return PrefsPassThrough::getBool(CarIsUnlocked.For(carName).key); }

void VGC::UnlockCar(std::string_view carName) {
    PrefsPassThrough::setBool(CarIsUnlocked.For(carName).key, true);
    // The colour flags depend on a remote value of exactly 1. For Mini_Cooper they run from
    // "color_0_unlocked_Mini_Cooper" to "color_3_unlocked_Mini_Cooper", a different key form from
    // the finish colours below.
    if (StateLinks::RemoteInt("unlock_colors_with_car") == 1)
        for (int k = 0; k < 4; ++k)
            PrefsPassThrough::setBool("color_" + std::to_string(k) + "_unlocked_" + std::string(carName), true);
    km::Prefs::Save();
}

namespace {
constexpr std::array<std::string_view, 4> kPaintFinishes{"GLOSSY", "METALLIC", "CHROME", "MATTE"};

// Sets one flag for each of the four finishes, such as "Mini_Cooper_colorUnlocked_GLOSSY0". There
// is no separator between finish and index.
void UnlockColoursOfIndex(std::string_view car, int i) {
    for (auto finish : kPaintFinishes)
        PrefsPassThrough::setBool(std::string(car) + std::string(VGC::KEY_ISCOLORUNLOCKED) + std::string(finish) +
                                      std::to_string(i),
                                  true);
}
// Builds keys such as "Mini_Cooper_RIMS_2". The caller saves afterwards.
void UnlockOption(std::string_view car, std::string_view option, int i) {
    PrefsPassThrough::setBool(std::string(car) + "_" + std::string(option) + "_" + std::to_string(i), true);
}
}  // namespace

void VGC::UnlockCarColors(std::string_view carName) {
    // Five indices times four finishes give 20 flags, saved together once.
    for (int i = 0; i <= 4; ++i) UnlockColoursOfIndex(carName, i);
    km::Prefs::Save();
}

void VGC::UnlockAllCarCustomisationOption(std::string_view carName) {
    for (int i = 0; i <= 4; ++i) {
        UnlockColoursOfIndex(carName, i);
        // Decals, rims and spoilers have indices 0 to 3, while colours and neons go up to 4. One
        // car therefore gets 20 + 12 + 5 = 37 flags.
        if (i <= 3) {
            UnlockOption(carName, "DECALS", i);
            UnlockOption(carName, "RIMS", i);
            UnlockOption(carName, "SPOILERS", i);
        }
        UnlockOption(carName, "NEONS", i);
    }
    km::Prefs::Save();
}

std::string VGC::GetCarCategoryForGarage() {
    // Without the catalogue there is no category list to consult: the stored category stands.
    CarCategories* catalogue = StateLinks::catalogue.get();
    if (!catalogue) return CurrentCarCategory.get();
    bool tutorialPending = StateLinks::garage && StateLinks::garage->MyCarTutorialPending();
    // This test comes before the car is looked up, so a pending tutorial wins over the car's own
    // category.
    if (tutorialPending || CurrentCarCategoryEnum() == VehicleCategory::MYCARS) return "MYCARS";
    std::string car = CurrentCar.get();
    // Popular is asked first, so a car listed there and in another category is shown under
    // POPULAR.
    if (catalogue->PopularCategoryHasCar(car)) return "POPULAR";
    return catalogue->CategoryOfCar(car);
}

// ---- economy --------------------------------------------------------------------------------

std::string VGC::IsCoinsBought(int amount) {
    if (amount <= 0) return "BOUGHT";
    int earned = CoinsEarned.get();
    // Any earned coins make the whole payment count as "EARNED", even when they cover part of it:
    // with 300 earned and a price of 500 the counter drops to 0 and the answer is "EARNED".
    if (earned > 0) {
        CoinsEarned = std::max(earned - amount, 0);
        return "EARNED";
    }
    return "BOUGHT";
}

std::string VGC::IsCurrencyBought(int amount, PriceOptions priceOption) {
    return priceOption == PriceOptions::COINS ? IsCoinsBought(amount) : std::string();
}

void VGC::ApplyDefaultCoinBalance(int remoteValue) {
    // Raising the amount is separate from granting it. A first call with 5000 grants 5000; a later
    // 8000 raises the setting but grants nothing, and a later 3000 changes nothing.
    if (remoteValue > DefaultCoinBalance.get()) DefaultCoinBalance = remoteValue;
    if (DefaultCoinsGiven.get() != 0) return;
    // The marker is written before the grant, so a run that stops between the two cannot grant
    // twice.
    DefaultCoinsGiven = 1;
    int grant = DefaultCoinBalance.get();
    ScoreManager::GrantCoinsQuietly(grant);
}

// ---- player settings, counters --------------------------------------------------------------

bool VGC::ToggleManualDrive() {
    bool v = !IsManualDriveOn.get();
    IsManualDriveOn = v;
    return v;
}

std::string VGC::GetGameplays() {
    // Groups the count in tens, named by their upper end: 0 to 10 give "10", 11 gives (11 + 9) /
    // 10 * 10 = 20, 60 gives "60", and 61 gives "61+".
    int g = GamePlayCounter.get();
    if (g <= 10) return "10";
    if (g > 60) return "61+";
    return std::to_string((g + 9) / 10 * 10);
}

namespace {
// Slot 2 is stored as "also_play_2" or "zindle_2", so the two kinds of promotion do not share a
// slot.
Setting<std::string> CampaignSetting(int slot, bool isAlsoPlay) {
    return {.key = (isAlsoPlay ? "also_play_" : "zindle_") + std::to_string(slot), .save = Save::NoFlush};
}
}  // namespace

// A promotion that is not an object, or has no campaign, stores an empty text over the earlier
// one. A campaign that is not a string is kept as its JSON text, so the number 17 becomes "17".
void VGC::SaveCampaignID(int slot, const nlohmann::json& promo, bool isAlsoPlay) {
    std::string campaign;
    if (promo.is_object())
        if (auto it = promo.find("campaign"); it != promo.end())
            campaign = it->is_string() ? it->get<std::string>() : it->dump();
    CampaignSetting(slot, isAlsoPlay).set(campaign);
}

std::string VGC::GetCampaignID(int slot, bool isAlsoPlay) { return CampaignSetting(slot, isAlsoPlay).get(); }

namespace {
Setting<int> BlipSetting(VGC::GarageBlipType type) {
    static constexpr std::array<const char*, 5> kNames{"None", "ColorFinish", "Neon", "PoliceDecal", "Max"};
    // The clamp keeps a value cast from an outside integer within the name table: 9 would use
    // "blipMax".
    int i = std::clamp(static_cast<int>(type), 0, 4);
    return {.key = std::string("blip") + kNames[size_t(i)]};
}
}  // namespace

int VGC::GarageBlipCountFor(GarageBlipType type) { return BlipSetting(type).get(); }
void VGC::SetGarageBlipCountFor(GarageBlipType type, int value) { BlipSetting(type).set(value); }
bool VGC::GarageBlipForShow(GarageBlipType type) { return GarageBlipCountFor(type) < 3; }

nlohmann::json VGC::TestDriveUpsellList() {
    // The third argument turns exceptions off, so malformed text gives a discarded value that
    // fails the array test.
    auto j = nlohmann::json::parse(TestDriveUpsells_1_JSON.get(), nullptr, false);
    return j.is_array() ? j : nlohmann::json::array();
}

std::vector<std::string> VGC::SavedStoreOrderOrBuiltIn() {
    auto order = SavedStoreOrder.get();
    if (!order.empty()) return order;
    SavedStoreOrder = BuiltInStoreOrder;
    return BuiltInStoreOrder;
}

// ---- level values ---------------------------------------------------------------------------

int64_t VGC::GetLevelDuration() {
    // Integer division drops the fraction, so 59.9 seconds count as 59.
    return (levelEndTime.ticks - levelStartTime.ticks) / DateTime::kTicksPerSecond;
}

std::string VGC::GetCurrentDate() { return DateTime::Now().ShortDate(); }

// ---- service identifiers --------------------------------------------------------------------

std::string VGC::appKey() { return ServicesConfig::Get().adsAppKey; }
std::string VGC::game_Id() { return ServicesConfig::Get().gameId; }
std::string VGC::RateUsLink() {
    const auto& c = ServicesConfig::Get();
    return c.storeLinkPrefix + c.storeAppId;
}
std::string VGC::ACH_Confident_Newbie() { return ServicesConfig::Get().Achievement("ACH_Confident_Newbie"); }
std::string VGC::ACH_Quick_Learner() { return ServicesConfig::Get().Achievement("ACH_Quick_Learner"); }
std::string VGC::ACH_Skilled_Novice() { return ServicesConfig::Get().Achievement("ACH_Skilled_Novice"); }
std::string VGC::ACH_Safety_Expert() { return ServicesConfig::Get().Achievement("ACH_Safety_Expert"); }
std::string VGC::ACH_8_track_Pro() { return ServicesConfig::Get().Achievement("ACH_8_track_Pro"); }
std::string VGC::ACH_Zigzag_Master() { return ServicesConfig::Get().Achievement("ACH_Zigzag_Master"); }
std::string VGC::ACH_Track_Champion() { return ServicesConfig::Get().Achievement("ACH_Track_Champion"); }
std::string VGC::ACH_License_Holder() { return ServicesConfig::Get().Achievement("ACH_License_Holder"); }
std::string VGC::ACH_Machine_Maestro() { return ServicesConfig::Get().Achievement("ACH_Machine_Maestro"); }
std::string VGC::ACH_Automobile_Specialist() { return ServicesConfig::Get().Achievement("ACH_Automobile_Specialist"); }
std::string VGC::ACH_Car_Magnate() { return ServicesConfig::Get().Achievement("ACH_Car_Magnate"); }
std::string VGC::ACH_Road_Signs_Grad() { return ServicesConfig::Get().Achievement("ACH_Road_Signs_Grad"); }
std::string VGC::ACH_License_Test_Ace() { return ServicesConfig::Get().Achievement("ACH_License_Test_Ace"); }
std::string VGC::ACH_Test_Topper() { return ServicesConfig::Get().Achievement("ACH_Test_Topper"); }

// ---- shared operations ----------------------------------------------------------------------

bool VGC::IsInternetAvailable() { return km::Http::InternetReachability() != km::Reachability::NotReachable; }

void VGC::ShowNoInternetPopup() {
    // Without a dialog the call does nothing, unlike the video popup, which falls back to a log
    // line.
    if (MessageDialog* d = StateLinks::dialog.get())
        d->ShowNoInternetNetworkPanel(StateLinks::Localise("NoInternetPopUp2.Message.Text"));
}

void VGC::ShowNoVideoPopup() {
    std::string title = StateLinks::Localise("NoVideoAvailablePopUp.Title.Text");
    std::string message = StateLinks::Localise("NoVideoAvailablePopUp.Message.Text");
    std::string button = StateLinks::Localise("Description.L.Ok.Button");
    if (DeviceFacilities* device = StateLinks::device.get()) device->NativeAlert(title, message, button);
    else km::Log::Warning("No video available: " + title + " / " + message);
}

std::string VGC::GetTheLocaliseTextOfRemainingVideoAds(float count, bool) {
    // Exactly 1 picks the singular text; 0 and 1.5 take the plural.
    std::string format = StateLinks::Localise(count == 1.f ? "Cars.WatchVideo" : "Cars.WatchVideos");
    // The count is shown as a whole number when it is one, else with its fraction.
    char num[32];
    if (count == std::floor(count)) std::snprintf(num, sizeof num, "%.0f", double(count));
    else std::snprintf(num, sizeof num, "%g", double(count));
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 3, "{0}") == 0) {
            out += num;
            // Together with the loop's own step this skips the three characters of the
            // placeholder. The inserted number is not scanned again.
            i += 2;
        } else {
            out += format[i];
        }
    }
    // Works byte by byte; the unsigned char cast is needed because toupper is undefined for
    // negative values other than EOF.
    for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string VGC::ConvertNumber(long long n) {
    // Negating after the cast to unsigned also handles the smallest long long, whose positive
    // value does not fit the signed type.
    std::string digits = std::to_string(n < 0 ? -(unsigned long long)n : (unsigned long long)n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Digits are collected from the right, and the test on count prevents a comma before the
        // first one. For -1234567 the text grows to "765,432,1", gains the minus sign and is
        // reversed to "-1,234,567".
        if (count && count % 3 == 0) out += ',';
        out += *it;
        ++count;
    }
    if (n < 0) out += '-';
    std::reverse(out.begin(), out.end());
    return out;
}

void VGC::DebugLogWarning(std::string_view text) { km::Log::Warning(text); }
void VGC::DebugLogError(std::string_view text) { km::Log::Error(text); }
