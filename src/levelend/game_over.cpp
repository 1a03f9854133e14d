#include "levelend/game_over.hpp"

#include <algorithm>

#include "content/level_data_manager.hpp"
#include "content/load_dynamic_data.hpp"
#include "level/game_manager.hpp"
#include "levelend/level_flow.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"
#include "state/score_manager.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/store_links.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;
using GS = VGC::GameStates;

KM_COMPONENT(GameOver) {
    t.Field("_winPanel", &GameOver::_winPanel);
    t.Field("_losePanel", &GameOver::_losePanel);
    t.Field("nextButton", &GameOver::nextButton);
    t.Field("retryButtonSmall", &GameOver::retryButtonSmall);
    t.Field("retryButtonBig", &GameOver::retryButtonBig);
    t.Field("normalLoseTexts", &GameOver::normalLoseTexts);
    t.Field("openWorldLoseTexts", &GameOver::openWorldLoseTexts);
    t.Field("LevelStatusText", &GameOver::LevelStatusText);
    t.Field("LevelLoseTryAgain", &GameOver::LevelLoseTryAgain);
    t.Field("CarUnlockBlip", &GameOver::CarUnlockBlip);
    t.Field("coinsEarnedText", &GameOver::coinsEarnedText);
    t.Field("coinBalanceText", &GameOver::coinBalanceText);
    t.Field("noInternetPopup", &GameOver::noInternetPopup);
    t.Field("stars", &GameOver::stars);
    t.Field("coinCountSeconds", &GameOver::coinCountSeconds);
    t.Method("OpenNextLevel", &GameOver::OpenNextLevel);
    t.Method("DriveNowUnlockedCar", &GameOver::DriveNowUnlockedCar);
    t.Method("Replay", &GameOver::Replay);
    t.Method("OpenLevelSelect", &GameOver::OpenLevelSelect);
    t.Method("OpenChapterSelect", &GameOver::OpenChapterSelect);
    t.Method("Garage", &GameOver::Garage);
    t.Method("OpenStore", &GameOver::OpenStore);
    t.Method("OpenSettings", &GameOver::OpenSettings);
}

using levelflow::SetText;
using levelflow::Show;

void GameOver::Awake() {
    if (!_inst) _inst = this;
    totalCoinsEarned = VGC::TotalCoinsEarned();
    StoreLinks::gameOverOpenNextLevel = [] {
        if (auto* g = _inst.get()) g->OpenNextLevel();
    };
    StoreLinks::gameOverUpdateCoinsFromStore = [] {
        if (auto* g = _inst.get()) g->UpdateCoinsFromStore();
    };
    StoreLinks::markRewardedVideoButtonTapped = [] { RewardedVideoButtonTapped = true; };
}

void GameOver::OnDestroy() {
    if (_inst.get() != this) return;
    _inst = nullptr;
    StoreLinks::gameOverOpenNextLevel = nullptr;
    StoreLinks::gameOverUpdateCoinsFromStore = nullptr;
}

std::string GameOver::ResultKey(int stars) {
    if (stars == 3) return "LevelEndScreen.WellDone.Text";
    if (stars == 2) return "LevelEndScreen.YouCanDoBetter.Text";
    return "LevelEndScreen.WantToTryAgain.Text";
}

std::string GameOver::GetCurrentGameMode() {
    const std::string mode = VGC::GameMode.get();
    for (const char* m : {"ParkingGarage", "CarControl", "RoadSigns", "Night", "Weather"})
        if (mode == m) return mode + "_1_";
    return "License_1_";
}

// A lost level does not move the record; records never fall and stop at the chapter's size.
void GameOver::SetLastUnlockedLevels(int thisLevelNumber) {
    if (VGC::IsLevelWon) levelflow::RaiseChapterRecord(thisLevelNumber + 1);
}

bool GameOver::CountLossForSkip(int nextLevelNumber) {
    const std::string mode = VGC::GameMode.get();
    if (!VGC::IsInternetAvailable() || (mode == "License" && nextLevelNumber <= 3)) return false;
    VGC::LostLevelCount = VGC::LostLevelCount.get() + 1;
    const int needed = VGC::UnlockOnRetryCount.get();
    if (needed == 0 || VGC::LostLevelCount.get() < needed || !levelflow::ChapterRecord(mode) || nextLevelNumber <= 0) return false;
    VGC::SkipButtonEnabled = true;
    VGC::LostLevelCount = 0;
    km::Prefs::SetInt(std::string(VGC::KEY_ISLEVELUNLOCKED) + GetCurrentGameMode() + std::to_string(nextLevelNumber), 1);
    km::Prefs::Save();
    return true;
}

void GameOver::ShowNext(bool on) {
    if (auto* b = nextButton.get()) b->gameObject()->SetActive(on);
}

void GameOver::Start() {
    VGC::levelEndTime = DateTime::Now();
    const bool won = VGC::IsLevelWon;
    if (!won)
        if (auto* ads = VrelAdHelper::instance.get()) ads->CheckForMopubInterstitial();
    Show(_winPanel, won);
    Show(_losePanel, !won);
    const int thisLevel = levelflow::ThisLevelNumber();
    const int next = levelflow::NextLevelNumber();
    SetLastUnlockedLevels(thisLevel);
    km::Time::timeScale = 1.f;
    km::Prefs::SetInt("CurrentXPBonus", 0);
    VGC::SkipButtonEnabled = false;

    const bool nextOpen = next > 0 && ScoreManager::IsLevelUnlocked(next);
    Show(retryButtonSmall, nextOpen);
    Show(retryButtonBig, !nextOpen);
    ShowNext(nextOpen || (won && next == 0));
    const std::string mode = VGC::GameMode.get();
    if (won && VGC::LevelPreviewInfo.state != VGC::LevelPreviewState::None) {
        ShowNext(true);
        Show(retryButtonSmall, true);
        Show(retryButtonBig, false);
    }
    if (!won && mode == "FreeDrive") {
        ShowNext(false);
        Show(retryButtonSmall, false);
        Show(retryButtonBig, true);
        Show(normalLoseTexts, false);
        Show(openWorldLoseTexts, true);
    }
    for (size_t i = 0; i < stars.size(); ++i) Show(stars[i], won && static_cast<int>(i) < VGC::currentStarCount);
    if (won) {
        SetText(LevelStatusText, StateLinks::Localise(ResultKey(VGC::currentStarCount)));
        if (auto* t = LevelLoseTryAgain.get()) t->gameObject()->SetActive(false);
    } else {
        if (CountLossForSkip(next)) ShowNext(true);
        SetText(LevelStatusText, StateLinks::Localise("LevelLose.Text"));
        if (auto* t = LevelLoseTryAgain.get()) t->gameObject()->SetActive(true);
        VrelAdHelper::GA_ReviveUsed = false;
    }
    if (VGC::gameOverByPedestrian) SetText(LevelStatusText, StateLinks::Localise("LevelLose.Hit.Text"));
    if (nextButton && nextButton->gameObject()->activeSelf() && nextButton->interactable) {
        Show(retryButtonBig, false);
        Show(retryButtonSmall, true);
    }
    UpdateCoinsFromStore();
    StartRoutine(CountCoins());
}

km::Routine GameOver::CountCoins() {
    // The paid coins count up on the screen; the wallet was paid by the level already.
    const int target = totalCoinsEarned;
    const int steps = 30;
    for (int i = 1; i <= steps && target > 0; ++i) {
        SetText(coinsEarnedText, std::to_string(target * i / steps));
        co_await km::WaitRealSeconds{coinCountSeconds / steps};
    }
    SetText(coinsEarnedText, std::to_string(target));
}

void GameOver::Update() {
    Show(CarUnlockBlip, VGC::CarUnlockBlip.get());
    SetText(coinBalanceText, std::to_string(ScoreManager::GetCoinBalance()));
}

void GameOver::UpdateCoinsFromStore() { SetText(coinBalanceText, std::to_string(ScoreManager::GetCoinBalance())); }

void GameOver::OpenNextLevel() {
    if (!levelflow::LeavePreview()) {
        VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::UnlockByVideos;
        OpenChapterSelect();
        return;
    }
    if (const int next = levelflow::NextLevelNumber(); next != 0) {
        if (!levelflow::StartNextLevel(*this, next)) Show(noInternetPopup, true);
        return;
    }
    // The level-end screen's chapter order after a chapter's last level.
    static const std::vector<levelflow::ChapterStep> order = {
        {"License", "RoadSigns", VGC::LastUnlockedLevelRoadSigns},
        {"ParkingGarage", "CarControl", VGC::LastUnlockedLevelCarControl},
        {"CarControl", "RoadSigns", VGC::LastUnlockedLevelRoadSigns},
        {"RoadSigns", "Weather", VGC::LastUnlockedLevelWeather},
        {"Weather", "Night", VGC::LastUnlockedLevelNight}};
    levelflow::AfterChapterEnd(order);
}

void GameOver::Replay() {
    if (VGC::LevelPreviewInfo.state == VGC::LevelPreviewState::PreviewDone)
        VGC::LevelPreviewInfo.state = VGC::LevelPreviewState::Preview;
    auto* loader = LevelDataManager::instance.get();
    if (!loader) return;
    if (VGC::GameMode.get() == "FreeDrive") loader->RestartFreeDrive();
    else loader->RestartLevel(levelflow::ThisLevelNumber());
}

void GameOver::OpenLevelSelect() {
    VGC::LostLevelCount = 0;
    levelflow::LeavePreview();
    static const std::pair<const char*, GS> lists[] = {
        {"License", GS::LEVEL_SELECT_LICENSE_TEST}, {"ParkingGarage", GS::LEVEL_SELECT_PARKING_GARAGE},
        {"CarControl", GS::LEVEL_SELECT_CAR_CONTROL}, {"RoadSigns", GS::LEVEL_SELECT_ROAD_SIGNS},
        {"Night", GS::LEVEL_SELECT_NIGHT}, {"Weather", GS::LEVEL_SELECT_WEATHER}};
    VGC::gameState = GS::LEVEL_SELECT_FREE_DRIVE;
    const std::string mode = VGC::GameMode.get();
    for (auto& [m, s] : lists)
        if (mode == m) VGC::gameState = s;
    km::SceneManager::LoadScene("ChapterSelect");
}

void GameOver::OpenChapterSelect() {
    VGC::gameState = GS::CHAPTER_SELECT;
    km::SceneManager::LoadScene("ChapterSelect");
}

void GameOver::Garage() {
    VGC::GarageFromLevelEnd = true;
    km::SceneManager::LoadScene("Garage");
}

void GameOver::OpenStore() {
    VGC::gameState = GS::STORE;
    km::SceneManager::LoadScene("Store", km::LoadMode::Additive);
}

void GameOver::OpenSettings() { km::SceneManager::LoadScene("Settings", km::LoadMode::Additive); }
