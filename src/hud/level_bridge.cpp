#include "hud/level_bridge.hpp"

#include "hud/hud_common.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object.hpp"
#include "platform/prefs/prefs.hpp"
#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/parking.hpp"
#include "platform/physics/rigidbody.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace hud {

StandaloneLevel& LevelBridge::standalone() {
    static StandaloneLevel s;
    return s;
}
namespace {
StandaloneLevel& S() { return LevelBridge::standalone(); }
}  // namespace

void LevelBridge::StoreBackCam(bool on) { km::Prefs::SetInt("isBackCam", on ? 1 : 0); }

namespace {
GameManager* GM() { return GameManager::gameManager.get(); }

AllGameStates ToState(LevelPhase p) {
    switch (p) {
    case LevelPhase::Waiting: return AllGameStates::WAITING;
    case LevelPhase::InGame: return AllGameStates::INGAME;
    case LevelPhase::Revive: return AllGameStates::REVIVE;
    case LevelPhase::Won: return AllGameStates::GAMEWIN;
    case LevelPhase::Lost: return AllGameStates::GAMELOSE;
    case LevelPhase::None: break;
    }
    return AllGameStates::OTHER;
}
}  // namespace

bool LevelBridge::Present() { return GM() != nullptr; }
int LevelBridge::currentDamage() { return GM() ? GM()->currentDamage : S().currentDamage; }
int LevelBridge::maxDamage() { return GM() ? GM()->maxDamage : S().maxDamage; }
void LevelBridge::SetCurrentDamage(int lives) {
    if (auto* g = GM()) g->currentDamage = lives;
    else S().currentDamage = lives;
}
bool LevelBridge::isTimetrial() { return GM() ? GM()->isTimetrial : S().isTimetrial; }
int LevelBridge::maxTimeInSeconds() { return GM() ? GM()->maxTimeInSeconds : S().maxTimeInSeconds; }
void LevelBridge::SetMaxTimeInSeconds(int seconds) {
    if (auto* g = GM()) g->maxTimeInSeconds = seconds;
    else S().maxTimeInSeconds = seconds;
}
bool LevelBridge::isFreeMode() { return GM() ? GM()->isFreeMode : S().isFreeMode; }
bool LevelBridge::isFirstLevel() { return GM() ? GM()->isFirstLevel : S().isFirstLevel; }
bool LevelBridge::isRainOn() { return GM() ? GM()->isRainOn : S().isRainOn; }
bool LevelBridge::hasInstructor() { return GM() ? GM()->hasInstructor : S().hasInstructor; }
int LevelBridge::thisLevelNumber() {
    if (auto* g = GM()) return g->thisLevelNumber;
    return S().thisLevelNumber > 0 ? S().thisLevelNumber : VrelGameConstants::currentLevelNum;
}
std::string LevelBridge::startupText() { return GM() ? GM()->startupText : S().startupText; }
LevelPhase LevelBridge::phase() {
    auto* g = GM();
    if (!g) return S().phase;
    switch (g->currentGameState) {
    case AllGameStates::WAITING: return LevelPhase::Waiting;
    case AllGameStates::INGAME: return LevelPhase::InGame;
    case AllGameStates::REVIVE: return LevelPhase::Revive;
    case AllGameStates::GAMEWIN: return LevelPhase::Won;
    case AllGameStates::GAMELOSE: return LevelPhase::Lost;
    default: return LevelPhase::None;
    }
}
void LevelBridge::SetPhase(LevelPhase p) {
    if (auto* g = GM()) g->currentGameState = ToState(p);
    else S().phase = p;
}
bool LevelBridge::addedNewHud() { return GM() ? GM()->addedNewHud : S().addedNewHud; }
void LevelBridge::SetAddedNewHud(bool on) {
    if (auto* g = GM()) g->addedNewHud = on;
    else S().addedNewHud = on;
}
void LevelBridge::SetTimeToStartGame(int seconds) {
    if (auto* g = GM()) g->timeToStartGame = seconds;
}
double LevelBridge::levelLoadTime() { return GM() ? GM()->levelLoadTime : 0.0; }
void LevelBridge::SetDriveSide(DriveSide side) {
    if (auto* g = GM()) g->currentDrive = side == DriveSide::Right ? allDrives::RIGHT_HAND : allDrives::LEFT_HAND;
    else S().side = side;
}
DriveSide LevelBridge::driveSide() {
    if (auto* g = GM()) return g->currentDrive == allDrives::RIGHT_HAND ? DriveSide::Right : DriveSide::Left;
    return S().side;
}
void LevelBridge::SetSteerInput(SteerInput input) {
    if (auto* g = GM())
        g->currentDriveLocal = input == SteerInput::Buttons ? allDrivesLocal::BUTTONS
                               : input == SteerInput::Tilt  ? allDrivesLocal::ACCELEROMETER
                                                            : allDrivesLocal::STEERING;
    else S().input = input;
}
void LevelBridge::SetButtonSensitivity(float value) {
    if (auto* g = GM()) g->buttonSensitivity = value;
    else S().buttonSensitivity = value;
}
void LevelBridge::AddCreditsEarned(int credits) {
    if (auto* g = GM()) g->totalCreditsEarned += credits;
    else S().creditsEarned += credits;
}
int LevelBridge::totalCoinEarned() { return GM() ? GM()->totalCoinEarned : S().coinsEarned; }
km::Object* LevelBridge::mapObject() { return GM() ? GM()->map.get() : nullptr; }
km::Object* LevelBridge::playerCarModel() { return GM() ? GM()->temp.get() : nullptr; }
km::Transform* LevelBridge::parkingGoal() {
    auto* g = GM();
    if (!g || !g->currentParkingspot) return nullptr;
    if (auto* p = g->currentParkingspot->GetComponent<MainParker>(); p && p->myCheckPoint)
        return &p->myCheckPoint->transform();
    return &g->currentParkingspot->transform();
}
std::string LevelBridge::instructorImages(int which) {
    auto* g = GM();
    if (!g) return {};
    return which == 0 ? g->normalInstructorImage : which == 1 ? g->happyInstructorImage : g->angryInstructorImage;
}
void LevelBridge::QuickWin() {
    if (auto* g = GM()) g->quickWin();
}
void LevelBridge::ChangeCarCheat() {
    if (auto* g = GM()) g->ChangeCarCheat();
}
void LevelBridge::MarkLevelEnd() { GameManager::levelEnd = true; }
void LevelBridge::DelayedUI() {
    if (auto* g = GM()) g->DelayedUI();
}
void LevelBridge::CheckFreeDrivePreview() {
    if (auto* g = GM()) g->checkFreeDrivePreview();
}
void LevelBridge::StopCarForRevive() {
    if (auto* g = GM(); g && g->myCarRigidbody) g->myCarRigidbody->SetVelocity(glm::vec3(0));
}
int LevelBridge::RevivePrice() { return GameManager::CurrentRevivePrice(); }
bool LevelBridge::ReviveByCoins() {
    if (auto* g = GM()) return g->ReviveByCoins();
    // No level: the same bookkeeping on the stand-alone values.
    const int price = RevivePrice();
    if (ScoreManager::GetCoinBalance() < price) return false;
    ScoreManager::UpdateCoinBalance(-price);
    VrelGameConstants::reviveCounter += 1;
    VrelGameConstants::reviveCoinsSpentInLevel += price;
    if (S().isTimetrial) S().maxTimeInSeconds += S().originalMaxTime;
    S().currentDamage = S().maxDamage;
    S().phase = LevelPhase::InGame;
    return true;
}
void LevelBridge::ReviveByVideo() {
    if (auto* g = GM()) g->ReviveByVideo();
    else {
        VrelGameConstants::reviveVideosWatchedInLevel += 1;
        S().currentDamage = S().maxDamage;
        S().phase = LevelPhase::InGame;
    }
}
void LevelBridge::EndAsLost() {
    auto* g = GM();
    if (!g) {
        S().phase = LevelPhase::Lost;
        return;
    }
    // The interface loads the end screen itself; the level only stops and reports its end.
    g->revived = true;
    g->currentGameState = AllGameStates::OTHER;
    GameManager::gameOver = true;
    GameManager::levelEnd = true;
    LevelLinks::levelEnded.Raise(false);
}

bool LevelBridge::CarPresent() { return false; }
void LevelBridge::CarAccelForward(float) {}
void LevelBridge::CarAccelBack(float) {}
void LevelBridge::CarAccelBackWithDelay(float) {}
void LevelBridge::SetCarBrake(bool) {}
void LevelBridge::SetBrakeButtonPressed(bool) {}
void LevelBridge::SetSteer(float) {}
void LevelBridge::SetReverseGear(bool) {}
void LevelBridge::CarUpdateManualDrive() {}
void LevelBridge::AutoBrakeWhileSampling() {}
void LevelBridge::HeadlightsOn(bool) {}
void LevelBridge::ToggleUpperDipper() { S().beam = (S().beam + 1) % 3; }
int LevelBridge::beamState() { return S().beam; }
float LevelBridge::speed() { return S().speed; }
int LevelBridge::currentGear() { return 0; }
float LevelBridge::motorRPM() { return 0; }
float LevelBridge::powerShift() { return 0; }
void LevelBridge::Honk() {}
void LevelBridge::PoliceSiren(bool) {}
bool LevelBridge::CarHasSiren() { return false; }
void LevelBridge::SetEngineSounds(bool) {}
void LevelBridge::SetupEngineSounds() {}
void LevelBridge::ApplySteerMultiplier(float) {}
float LevelBridge::maxSteerAngle() { return 0; }
void LevelBridge::ReleaseSteeringWheel() {}
void LevelBridge::ResetSteeringWheel() {}

void LevelBridge::ViewBackCam() {}
void LevelBridge::ViewNormalCam() {}
void LevelBridge::ViewFixOnAccelerate() {}
bool LevelBridge::ChaseCamPresent() { return false; }
void LevelBridge::ChaseBackCam() {}
void LevelBridge::ChaseNormalCam() {}
bool LevelBridge::ChaseBackCamOn() { return km::Prefs::GetInt("isBackCam", 0) == 1; }
void LevelBridge::SetChaseWaiting(bool) {}
void LevelBridge::StartChaseCam() {}
void LevelBridge::RaiseStartEvents() {}

}  // namespace hud

namespace hud {
// The rain effect and its wiper event come with the level's weather.
km::Event<>* WiperEvent() { return nullptr; }
bool WiperEventExists() { return WiperEvent() != nullptr; }
void RaiseWiperEvent() {
    if (auto* e = WiperEvent()) e->Raise();
}
}  // namespace hud
