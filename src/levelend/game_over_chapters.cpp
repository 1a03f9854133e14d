// The level-end screen's chapter offers: the unlock by level count with its pop-up, the chapter
// panel (a preview of the next locked chapter, free the first time, then for a video; after a
// preview the unlock for coins or videos and the drive button) and opening a chapter.
#include <cctype>

#include "levelend/game_over.hpp"
#include "levelend/level_end_links.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "services/analytics_helper.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_extensions.hpp"
#include "store/not_enough_coins_popup.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;
using PS = VGC::LevelPreviewState;
using levelflow::SetText;
using levelflow::Show;

namespace {
// Works on its own copy, so the caller's string stays as it was. The result builds the remote and
// prefs keys: "CarControl" becomes "carcontrol" and gives "rvs_to_unlock_carcontrol". Changing
// this folding would detach the watched-video counts already stored under those keys.
std::string Lower(std::string s) {
    // The cast to unsigned char matters: passing a negative char value to std::tolower is
    // undefined, and bytes above 127 can be negative where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Counterpart of Lower for text shown on screen. It also converts one byte at a time and never
// changes the string's length.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string CurrentWord() { return AnalyticsHelper::ToChapternameString(VGC::ChapterName()); }
std::string PlayedLevel() { return VGC::lastPlayedLevel.get(); }

// The chapter each chapter's level count opens, with its remote key and analytics word.
struct CountUnlock { const char* from; const char* to; const char* key; int builtIn; const char* word; };
// CheckForChapterUnlock stops at the first row whose from matches the current mode, so a second
// row with the same from would never be reached. RoadSigns can be opened from two chapters, and
// both rows share one key so the threshold stays the same. FreeDrive has no row and therefore
// opens nothing by level count.
constexpr CountUnlock kCountUnlocks[] = {
    {"License", "Weather", "lvls_to_unlock_weather", 45, "friends_n_weather"},
    {"ParkingGarage", "CarControl", "lvls_to_unlock_carcontrol", 45, "car_control"},
    {"CarControl", "RoadSigns", "lvls_to_unlock_roadsigns", 25, "road_signs"},
    {"Weather", "RoadSigns", "lvls_to_unlock_roadsigns", 25, "road_signs"},
    {"RoadSigns", "Night", "lvls_to_unlock_night", 15, "night_drive"},
    {"Night", "FreeDrive", "lvls_to_unlock_freedrive", 15, "open_world"}};

// The coin unlock has no CountUnlock row at hand, so it takes its analytics word from here. The
// words must stay equal to those in kCountUnlocks, or one chapter would be reported under two
// names. An unlisted chapter gives an empty word.
std::string UnlockWord(std::string_view chapter) {
    if (chapter == "ParkingGarage") return "parking_garage";
    if (chapter == "CarControl") return "car_control";
    if (chapter == "RoadSigns") return "road_signs";
    if (chapter == "FreeDrive") return "open_world";
    if (chapter == "Night") return "night_drive";
    if (chapter == "Weather") return "friends_n_weather";
    return "";
}

// If the image reference is empty or the table lacks the chapter, nothing is set and the previous
// sprite stays in place.
void SetPicture(const km::Ref<km::Image>& image, const std::map<std::string, std::string>& table, const std::string& chapter) {
    auto it = table.find(chapter);
    if (auto* img = image.get(); img && it != table.end()) img->SetSprite(it->second);
}
}  // namespace

// Videos still to watch: the required number minus the count stored under "rvs_watched_for_" plus
// the lowercase chapter. For Night with a requirement of 35 and 5 watched, the result is 30. It is
// not clamped, so it can fall below zero once more videos were watched than needed; callers must
// test for zero or less rather than for equality.
int GameOver::RemainingChapterVideos(const std::string& chapter) {
    static const std::map<std::string, int> builtIn = {{"ParkingGarage", 20}, {"CarControl", 20}, {"RoadSigns", 30},
                                                       {"Weather", 20},       {"Night", 35},      {"FreeDrive", 45}};
    const std::string lower = Lower(chapter);
    // The table is searched with the chapter's original spelling, while the remote and prefs keys
    // use the lowercase one. A chapter missing from the table gets a built-in requirement of 0.
    const auto it = builtIn.find(chapter);
    return levelend::RemoteInt("rvs_to_unlock_" + lower, it != builtIn.end() ? it->second : 0) -
           km::Prefs::GetInt("rvs_watched_for_" + lower, 0);
}

// Returns true only when this call has opened a chapter and shown its pop-up. After a row matches
// the mode, the loop always ends in a return, so one call opens at most one chapter.
bool GameOver::CheckForChapterUnlock() {
    const std::string key = std::string(VGC::KEY_ISLEVELUNLOCKED) + GetCurrentGameMode() + std::to_string(levelflow::NextLevelNumber());
    // Goes on when either the next level is already marked as unlocked in the prefs or the level
    // was just won; both must fail to stop here.
    if (km::Prefs::GetInt(key, 0) == 0 && !VGC::IsLevelWon) return false;
    // With the right to all chapters there is nothing left to open by level count.
    if (VGC::AllChaptersRight.get()) return false;
    const std::string mode = VGC::GameMode.get();
    for (const CountUnlock& row : kCountUnlocks) {
        if (mode != row.from) continue;
        const Setting<int>* flag = levelflow::ChapterUnlockedFlag(row.to);
        // The level must equal the threshold exactly. If lvls_to_unlock_weather yields 45,
        // finishing License level 45 opens Weather, while levels 44 and 46 do not. The test for a
        // flag of 1 keeps a replay of that level from unlocking and logging again.
        if (!flag || flag->get() == 1 || VGC::currentLevelNum != levelend::RemoteInt(row.key, row.builtIn)) return false;
        *flag = 1;
        AnalyticsHelper::LogUnlockChapterEvent(row.word, 0, "levels", "levelend");
        ShowChapterUnlockedPopup(row.to);
        // Here content_name and level describe what was just played, while item_name is the
        // chapter that was opened.
        AnalyticsHelper::LogEvent("unlock_item", {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levels", "item_type",
                                                  "chapter", "type", "level", "item_name", row.word, "count_level", VGC::currentLevelNum});
        return true;
    }
    return false;
}

std::string GameOver::GetLocalisedChapterName(const std::string& chapter) {
    static const std::map<std::string, std::string> keys = {
        {"ParkingGarage", "Chapter.ParkingCars.Button"}, {"CarControl", "Chapter.CarControl.Button"},
        {"RoadSigns", "Chapter.RoadSigns.Button"},       {"FreeDrive", "Chapter.OpenWorld.Button"},
        {"Night", "Chapter.NightDrive.Button"},          {"Weather", "Chapter.FriendsNWeather.Button"}};
    auto it = keys.find(chapter);
    // A chapter without an entry, such as License, falls back to the parking label instead of
    // giving an empty name.
    return StateLinks::Localise(it != keys.end() ? it->second : "Chapter.ParkingCars.Button");
}

// Keeps the chapter in unlockedChapter, because the pop-up's two handlers, UnlockedChapterLater
// and UnlockedChapterDriveNow, take no argument and read it from there.
void GameOver::ShowChapterUnlockedPopup(const std::string& chapter) {
    AnalyticsHelper::LogEvent("unlock_chapter_congratulation_popup", {"chapter_name", AnalyticsHelper::ToChapternameString(chapter), "level",
                                                                       PlayedLevel(), "source", "levelend", "type", "shown"});
    unlockedChapter = chapter;
    SetPicture(UnLockedChapterImage, chapterSprites, chapter);
    const std::string name = GetLocalisedChapterName(chapter);
    SetText(UnLockedChapterName, Upper(name));
    // Upper runs after Format, so both the translated sentence and the inserted name end up in
    // capitals.
    SetText(chapterUnlockedInfoText, Upper(km::Localization::Format(StateLinks::Localise("ChapterUnLockedPopUp.Title.Text"), {name})));
    levelflow::ShowPopup(popupChapterUnlocked);
}

void GameOver::UnlockedChapterLater() {
    AnalyticsHelper::LogEvent("unlock_chapter_congratulation_popup", {"chapter_name", AnalyticsHelper::ToChapternameString(unlockedChapter),
                                                                       "type", "later", "level", PlayedLevel(), "source", "levelend"});
    // Only closes the pop-up. The chapter's flag was already set before the pop-up opened, so
    // choosing later does not lose the unlock.
    Show(popupChapterUnlocked, false);
    Refocus();
}

void GameOver::UnlockedChapterDriveNow() {
    AnalyticsHelper::LogEvent("unlock_chapter_congratulation_popup", {"chapter_name", AnalyticsHelper::ToChapternameString(unlockedChapter),
                                                                       "level", PlayedLevel(), "source", "levelend", "type", "drive_now"});
    OpenChapter(unlockedChapter);
    AnalyticsHelper::START_LEVEL_SOURCE = "drive_now_level";
    // Must come after OpenChapter, which receives unlockedChapter by reference; clearing it
    // earlier would hand over an empty mode.
    unlockedChapter.clear();
}

// Sets the globals for the chosen chapter and then loads the ChapterSelect scene. Callers that
// need the previous GameMode must read it beforehand, as StartPreview does.
void GameOver::OpenChapter(const std::string& mode) {
    VGC::GameMode = mode;
    if (mode.empty()) return;
    // Maps a mode to the chapter group it is selected under. ParkingGarage and CarControl both
    // belong to RoadSigns: opening CarControl leaves GameMode at "CarControl" but sets
    // ChapterSelectedGameMode to "RoadSigns".
    static const std::map<std::string, std::string> selected = {{"License", "License"},     {"ParkingGarage", "RoadSigns"},
                                                                {"CarControl", "RoadSigns"}, {"RoadSigns", "RoadSigns"},
                                                                {"Night", "Night"},          {"FreeDrive", "FreeDrive"},
                                                                {"Weather", "Weather"}};
    auto it = selected.find(mode);
    if (it == selected.end()) return;
    VGC::ChapterSelectedGameMode = it->second;
    // The level list follows the mode itself, not the group, so chapters sharing a group can still
    // lead to different lists. It is set before LoadScene so that it is in place when the scene
    // starts.
    VGC::gameState = levelflow::LevelListOf(mode);
    km::SceneManager::LoadScene("ChapterSelect");
}

// Gives the entry after the current mode in chaptersOrder, or an empty string when there is none.
// FreeDrive has no successor wherever it stands in the list.
std::string GameOver::GetNextChapter() const {
    const std::string mode = VGC::GameMode.get();
    if (mode == "FreeDrive") return "";
    // Starting at -1 means that a mode absent from the list yields the first entry, since at + 1
    // is then 0.
    int at = -1;
    for (size_t i = 0; i < chaptersOrder.size(); ++i)
        if (chaptersOrder[i] == mode) at = static_cast<int>(i);
    // The size is cast to int because at can be -1. With five entries and the mode at index 4, 5 <
    // 5 fails and the result is empty.
    return at + 1 < static_cast<int>(chaptersOrder.size()) ? chaptersOrder[at + 1] : "";
}

// Checks one unlock flag for each of the four modes listed; any other mode counts as having its
// next chapter open.
bool GameOver::NextChapterIsUnlocked() {
    const std::string mode = VGC::GameMode.get();
    if (mode == "License") return VGC::IsRoadSignsUnlocked.get() == 1;
    if (mode == "RoadSigns") return VGC::IsWeatherUnlocked.get() == 1;
    if (mode == "Weather") return VGC::IsNightUnlocked.get() == 1;
    if (mode == "Night") return VGC::IsFreeDriveUnlocked.get() == 1;
    return true;
}

// Looks the price up by the current GameMode. After a preview that is the previewed chapter,
// because StartPreview opened it through OpenChapter. A mode without a price gives an empty label.
std::string GameOver::GetCoinsToUnlock() {
    const Setting<int>* price = levelflow::ChapterPrice(VGC::GameMode.get());
    return price ? std::to_string(price->get()) : "";
}

// Fills the right-side panel according to the preview state. None offers a preview of the next
// chapter, Preview offers the unlock for coins, and other states leave the three action buttons
// hidden.
void GameOver::CHP_ShowRightSideChapterPreviewUpsell() {
    auto& preview = VGC::LevelPreviewInfo;
    // A new chapter is picked only when no preview is in progress. After a preview GameMode has
    // moved to the previewed chapter, so choosing again would offer the one after it instead.
    if (preview.state == PS::None) preview.ChapterToPreview = GetNextChapter();
    const std::string chapter = preview.ChapterToPreview;
    // Leaves before any widget is touched, so the panel keeps its earlier state when the chapter
    // is already open.
    if (VrelExtensions::IsChapterNameUnlocked(chapter)) return;
    // The key's presence is what counts, not its value. The result is kept in a member because
    // PreviewTap later reports the same button or video variant that was shown here.
    hasTriedAChapter = km::Prefs::HasKey("TRIED_A_CHAPTER");
    // The video marks appear only when the free first try is used up and the remote switch is 1,
    // so a first preview carries no mark.
    const bool videoMarks = hasTriedAChapter && levelend::RemoteInt("chapter_preview_ads", 1) == 1;
    Show(chpTryVideoIcon, videoMarks);
    Show(chpTryVideoIcon2, videoMarks);
    SetPicture(chp_ChapterImage, chp_sprites, chapter);
    SetText(chp_ChapterName, Upper(StateLinks::Localise("Chapter.Preview.Chapter." + chapter)));
    const int remaining = RemainingChapterVideos(chapter);
    SetText(chp_Videos, Upper(km::Localization::Format(StateLinks::Localise("Cars.WatchVideos"), {remaining})));
    Show(rightCarUpsellPanel, false);
    Show(chp_tryChapterPopup, true);
    Show(tryChapterFreeDrive, chapter == "FreeDrive");
    Show(tryChapterNormal, chapter != "FreeDrive");
    // All three buttons are hidden first, so the branches below need to turn on only what fits the
    // state and nothing lingers from an earlier showing.
    Show(btnTryChapter, false);
    Show(btnUnlockChapterCoins, false);
    Show(btnUnlockChapterVideos, false);
    if (preview.state == PS::Preview) {
        Show(btnUnlockChapterCoins, true);
        const std::string price = GetCoinsToUnlock();
        SetText(lblChapterCoins, price);
        // Moving on to PreviewDone makes the coin offer and its shown event happen once per
        // preview; another call no longer enters this branch.
        preview.state = PS::PreviewDone;
        AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"action", "shown", "content_name", CurrentWord(), "level", PlayedLevel(),
                                                                  "item_type", "chapter", "item_name", chapter, "type",
                                                                  AnalyticsHelper::ToChapternameString(chapter), "count_coins", price,
                                                                  "count_videos", remaining});
    } else if (preview.state == PS::None) {
        Show(btnTryChapter, true);
        AnalyticsArgs a = {"action", "shown", "content_name", CurrentWord(), "level", PlayedLevel(), "item_type", "preview", "item_name",
                           chapter, "type", std::string("preview_levelend_") + (hasTriedAChapter ? "video" : "button")};
        // The number of videos is added only for the video variant; the free variant is logged
        // without that pair.
        if (hasTriedAChapter) a.insert(a.end(), {"videos", remaining});
        AnalyticsHelper::LogEvent("display_levelend_rightpanel", a);
    }
}

void GameOver::PreviewTap() {
    const std::string chapter = VGC::LevelPreviewInfo.ChapterToPreview;
    AnalyticsHelper::LogEvent("select_chapter", {"chapter_name", chapter, "source", "previewend"});
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"action", "tap", "content_name", CurrentWord(), "level", PlayedLevel(),
                                                              "item_name", chapter, "item_type", "preview", "type",
                                                              std::string("preview_levelend_") + (hasTriedAChapter ? "video" : "button")});
}

// Handles the try button. The first try is free and sets TRIED_A_CHAPTER; later tries need a
// rewarded video unless chapter_preview_ads is 0. From Night the chapter on offer is treated as
// free drive, which opens an option screen instead of starting a level directly.
void GameOver::CHP_TryChapter() {
    const bool freeDrive = VGC::GameMode.get() == "Night";
    if (!freeDrive) PreviewTap();
    if (km::Prefs::HasKey("TRIED_A_CHAPTER") && levelend::RemoteInt("chapter_preview_ads", 1) != 0) {
        Show(chpTryVideoIcon, true);
        Show(chpTryVideoIcon2, true);
        // Without a ready video nothing starts and no count changes, so the player can simply tap
        // again.
        if (!UpsellManager::VideoReadyOrExplain()) return;
        // The video ends after this method has returned, so the callback holds a reference and
        // tests it before calling back into the screen.
        km::Ref<GameOver> self(this);
        if (freeDrive)
            VrelAdHelper::ShowRewardedVideo([self](bool ok) { if (self) self->OnPreviewRVCallbackFreeMode(ok); }, "preview_chapter_video_levelend", this);
        else
            VrelAdHelper::ShowRewardedVideo([self](bool ok) { if (self) self->OnPreviewRVCallback(ok); }, "preview_chapter_video_levelend", this);
        return;
    }
    Show(chpTryVideoIcon, false);
    Show(chpTryVideoIcon2, false);
    // Written only on the free path and after the HasKey test above. Setting it before that test
    // would send even the first try to the video branch.
    km::Prefs::SetInt("TRIED_A_CHAPTER", 1);
    if (freeDrive) {
        TryChapterFreeMode();
        return;
    }
    const std::string chapter = VGC::LevelPreviewInfo.ChapterToPreview;
    AnalyticsHelper::LogEvent("unlock_item", {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levelend", "item_type",
                                              "chapter_preview", "type", "preview_chapter_levelend_button", "item_name",
                                              AnalyticsHelper::ToChapternameString(chapter)});
    PreviewLevel();
}

// The free-drive option screen opened without a video.
void GameOver::TryChapterFreeMode() {
    levelflow::ShowPopup(tryFreeModeOptionScreen);
    // Marks that the option screen was reached without a video; PreviewLevelFreeMode clears the
    // mark once a level is chosen.
    VGC::isFreeDrivePreviewWithoutVideo = true;
    const std::string chapter = VGC::LevelPreviewInfo.ChapterToPreview;
    AnalyticsHelper::LogEvent("unlock_item", {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levelend", "item_type",
                                              "chapter_preview", "action", "video", "type", "preview_chapter_button_levelend", "item_name",
                                              AnalyticsHelper::ToChapternameString(chapter), "count_video", 1});
}

// The preview record of level `level` of the chapter on offer, started from this screen; the home
// screen starts the level itself.
void GameOver::StartPreview(int level) {
    auto& preview = VGC::LevelPreviewInfo;
    const std::string c = preview.ChapterToPreview;
    // This key has no underscore before "level_previewed", unlike the "_levels_previewed_count"
    // key. PreviewLevel reads it back with the same spelling, so both places must change together.
    km::Prefs::SetInt(c + "level_previewed", level);
    preview.state = PS::Preview;
    preview.LevelToPreview = level;
    preview.PreviewStartedFromScreen = VGC::PreviewStartScreen::LevelEnd;
    // The chapter and level to come back to are recorded before OpenChapter, which overwrites
    // GameMode with the previewed chapter.
    preview.ChapterPlayedBeforePreview = VGC::GameMode.get();
    preview.LevelPlayedBeforePreview = levelflow::NextLevelNumber();
    OpenChapter(c);
}

// Each preview moves on one level and wraps at the remote limit, while a separate counter keeps
// the total number of previews.
void GameOver::PreviewLevel() {
    AnalyticsHelper::START_LEVEL_TYPE = "preview_chapter_levelend_button";
    auto& preview = VGC::LevelPreviewInfo;
    const std::string c = preview.ChapterToPreview;
    const int last = km::Prefs::GetInt(c + "level_previewed", 0);
    const int n = levelend::RemoteInt("preview_levels_" + Lower(c), 4);
    km::Prefs::SetInt(c + "_levels_previewed_count", km::Prefs::GetInt(c + "_levels_previewed_count", 0) + 1);
    // With a limit of 4, a stored 0 gives level 1 and a stored 3 gives level 4; a stored 4 would
    // give 5, which exceeds the limit, so the round starts again at 1. A limit lowered below the
    // stored level also leads back to 1.
    const int level = last + 1 <= n ? last + 1 : 1;
    StartPreview(level);
}

// Runs after the rewarded video. A result of false changes nothing: no preview, no count and no
// event.
void GameOver::OnPreviewRVCallback(bool ok) {
    if (!ok) return;
    PreviewLevel();
    // Must follow PreviewLevel, which sets the button type itself; in the opposite order a video
    // preview would be reported as a button one.
    AnalyticsHelper::START_LEVEL_TYPE = "preview_chapter_levelend_video";
    const std::string c = VGC::LevelPreviewInfo.ChapterToPreview;
    const std::string key = "rvs_watched_for_" + Lower(c);
    // A video watched for a preview also counts toward the chapter's unlock, since
    // RemainingChapterVideos subtracts this same key. With 20 required and 2 stored, the new count
    // is 3 and 17 remain.
    km::Prefs::SetInt(key, km::Prefs::GetInt(key, 0) + 1);
    const std::string word = AnalyticsHelper::ToChapternameString(c);
    const AnalyticsArgs preview = {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levelend", "action", "video",
                                   "item_type", "chapter_preview", "type", "preview_chapter_video_levelend", "item_name", word,
                                   "count_video", 1};
    AnalyticsHelper::LogEvent("unlock_item_attempt", preview);
    // The second attempt event concerns the chapter rather than the preview. Its count is read
    // after the increment, so it includes the video just watched.
    AnalyticsHelper::LogEvent("unlock_item_attempt", {"content_name", CurrentWord(), "level", PlayedLevel(), "action", "video", "source",
                                                      "levelend", "item_type", "chapter", "type",
                                                      "chapter_video_" + VrelExtensions::GetShortChapterNameForFA(c) + "_home",
                                                      "item_name", word, "count", km::Prefs::GetInt(key, 0)});
    AnalyticsHelper::LogEvent("unlock_item", preview);
}

// Counts the video as OnPreviewRVCallback does but starts no level; it opens the option screen,
// and the level is given later to PreviewLevelFreeMode.
void GameOver::OnPreviewRVCallbackFreeMode(bool ok) {
    if (!ok) return;
    levelflow::ShowPopup(tryFreeModeOptionScreen);
    const std::string c = VGC::LevelPreviewInfo.ChapterToPreview;
    const std::string key = "rvs_watched_for_" + Lower(c);
    km::Prefs::SetInt(key, km::Prefs::GetInt(key, 0) + 1);
    const AnalyticsArgs a = {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levelend", "item_type", "chapter_preview",
                             "action", "video", "type", "preview_chapter_video_levelend", "item_name",
                             AnalyticsHelper::ToChapternameString(c), "count_video", 1};
    AnalyticsHelper::LogEvent("unlock_item_attempt", a);
    AnalyticsHelper::LogEvent("unlock_item", a);
}

// Here the caller chooses the level, so the stored last level is not consulted and there is no
// wrap. The total preview count still goes up as in PreviewLevel.
void GameOver::PreviewLevelFreeMode(int level) {
    AnalyticsHelper::START_LEVEL_TYPE = "preview_chapter_levelend_button";
    auto& preview = VGC::LevelPreviewInfo;
    const std::string c = preview.ChapterToPreview;
    km::Prefs::SetInt(c + "_levels_previewed_count", km::Prefs::GetInt(c + "_levels_previewed_count", 0) + 1);
    // Written before StartPreview, which requests the scene change, so the mark is already stored
    // when the next scene loads.
    km::Prefs::SetInt("isFreeModeSampleFromNightMode", 1);
    VGC::isFreeDrivePreviewWithoutVideo = false;
    StartPreview(level);
}

// Buys the previewed chapter with coins. A chapter lacking either a price or a flag skips the
// purchase, yet the tap event at the end is logged for every outcome.
void GameOver::CHP_UnlockChapterCoins() {
    const std::string chapter = VGC::LevelPreviewInfo.ChapterToPreview;
    const Setting<int>* price = levelflow::ChapterPrice(chapter);
    const Setting<int>* flag = levelflow::ChapterUnlockedFlag(chapter);
    if (price && flag) {
        // One checked spend: the wallet debits only a balance that covers the price.
        if (!ScoreManager::SpendCoins(price->get())) {
            // On a failed spend the flag stays untouched and the pop-up takes over; OnNECDone
            // receives its result, provided the reference still holds.
            km::Ref<GameOver> self(this);
            NotEnoughCoinsPopup::Ensure().ShowNotEnoughCoins(true, chapter, [self](bool unlocked) { if (self) self->OnNECDone(unlocked); });
            AnalyticsHelper::LogEvent("not_enough_coins_popup", {"action", "shown", "type", "chapter", "content_name", CurrentWord(), "level",
                                                                 PlayedLevel(), "chapter", AnalyticsHelper::ToChapternameString(chapter),
                                                                 "source", "levelend"});
        } else {
            *flag = 1;
            // Reached only after the spend has succeeded, so the flag, this event and the drive
            // button always go with a paid price.
            AnalyticsHelper::LogUnlockChapterEvent(UnlockWord(chapter), price->get(), "coins", "levelend");
            ShowChapterUnlockedButton(price->get());
        }
    }
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"action", "tap", "chapter_name", CurrentWord(), "current_level_played",
                                                              PlayedLevel(), "preview", chapter, "coins", GetCoinsToUnlock()});
}

// The argument decides only whether the event is logged. Whether the chapter opens depends on the
// remaining video count.
void GameOver::OnNECDone(bool unlocked) {
    const std::string chapter = VGC::LevelPreviewInfo.ChapterToPreview;
    // Adding the watched count back to the remainder gives the full requirement: with 20 needed
    // and 20 watched, 0 + 20 reports 20 videos.
    if (unlocked)
        AnalyticsHelper::LogEvent("unlock_item", {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levelend", "item_type",
                                                  "chapter", "action", "video", "type",
                                                  "chapter_video_" + VrelExtensions::GetShortChapterNameForFA(chapter) + "_no_coins",
                                                  "item_name", chapter, "count_video",
                                                  RemainingChapterVideos(chapter) + km::Prefs::GetInt("rvs_watched_for_" + Lower(chapter), 0)});
    const int remaining = RemainingChapterVideos(chapter);
    SetText(chp_Videos, Upper(km::Localization::Format(StateLinks::Localise("Cars.WatchVideos"), {remaining})));
    // Zero or less means enough videos were watched, including any surplus. With some still
    // missing, only the refreshed label remains and the chapter stays locked.
    if (remaining > 0) return;
    if (const Setting<int>* flag = levelflow::ChapterUnlockedFlag(chapter)) *flag = 1;
    ShowChapterUnlockedButton(-1);
}

// A video unlock books no coin spend: its count is -1 and its currency the videos.
void GameOver::ShowChapterUnlockedButton(int coins) {
    const std::string chapter = VGC::LevelPreviewInfo.ChapterToPreview;
    // A price of 0 still counts as a coin unlock, because only a negative value marks the video
    // route.
    const bool byCoins = coins >= 0;
    AnalyticsHelper::LogEvent("unlock_item", {"content_name", CurrentWord(), "level", PlayedLevel(), "source", "levelend", "item_type",
                                              "chapter", "type", byCoins ? "chapter_coins" : "chapter_videos", "item_name",
                                              AnalyticsHelper::ToChapternameString(chapter), "count_coins", coins, "currency_type",
                                              byCoins ? "coins" : "videos", "spent_type",
                                              byCoins ? ScoreManager::IsCoinsBought(coins) : std::string("videos")});
    // Both purchase buttons give way to the drive button, so the chapter cannot be bought again
    // from this panel.
    Show(btnUnlockChapterCoins, false);
    Show(btnUnlockChapterVideos, false);
    Show(btnDriveUnlockedChapter, true);
}

void GameOver::CHP_DriveNowChapter() {
    // Ends the preview cycle, so the next time the panel opens it picks a chapter from
    // GetNextChapter again. ChapterToPreview is left alone because the next line still needs it.
    VGC::LevelPreviewInfo.state = PS::None;
    OpenChapter(VGC::LevelPreviewInfo.ChapterToPreview);
}

void GameOver::CHP_UnlockChapterVideos() {
    auto& preview = VGC::LevelPreviewInfo;
    // Set before the chapter selection opens, so the state already says the player came to unlock
    // by videos; the chapter itself stays in ChapterToPreview.
    preview.state = PS::UnlockByVideos;
    AnalyticsHelper::LogEvent("display_levelend_rightpanel", {"action", "tap", "chapter_name", CurrentWord(), "current_level_played",
                                                              PlayedLevel(), "preview", preview.ChapterToPreview, "videos",
                                                              RemainingChapterVideos(preview.ChapterToPreview)});
    OpenChapterSelect();
}
