#include "hud/level_bridge.hpp"

#include "hud/hud_common.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object.hpp"
#include "platform/prefs/prefs.hpp"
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

bool LevelBridge::Present() { return false; }
int LevelBridge::currentDamage() { return S().currentDamage; }
int LevelBridge::maxDamage() { return S().maxDamage; }
void LevelBridge::SetCurrentDamage(int lives) { S().currentDamage = lives; }
bool LevelBridge::isTimetrial() { return S().isTimetrial; }
int LevelBridge::maxTimeInSeconds() { return S().maxTimeInSeconds; }
void LevelBridge::SetMaxTimeInSeconds(int seconds) { S().maxTimeInSeconds = seconds; }
bool LevelBridge::isFreeMode() { return S().isFreeMode; }
bool LevelBridge::isFirstLevel() { return S().isFirstLevel; }
bool LevelBridge::isRainOn() { return S().isRainOn; }
bool LevelBridge::hasInstructor() { return S().hasInstructor; }
int LevelBridge::thisLevelNumber() {
    return S().thisLevelNumber > 0 ? S().thisLevelNumber : VrelGameConstants::currentLevelNum;
}
std::string LevelBridge::startupText() { return S().startupText; }
LevelPhase LevelBridge::phase() { return S().phase; }
void LevelBridge::SetPhase(LevelPhase p) { S().phase = p; }
bool LevelBridge::addedNewHud() { return S().addedNewHud; }
void LevelBridge::SetAddedNewHud(bool on) { S().addedNewHud = on; }
void LevelBridge::SetTimeToStartGame(int) {}
void LevelBridge::SetDriveSide(DriveSide side) { S().side = side; }
DriveSide LevelBridge::driveSide() { return S().side; }
void LevelBridge::SetSteerInput(SteerInput input) { S().input = input; }
void LevelBridge::SetButtonSensitivity(float value) { S().buttonSensitivity = value; }
void LevelBridge::AddCreditsEarned(int credits) { S().creditsEarned += credits; }
int LevelBridge::totalCoinEarned() { return S().coinsEarned; }
km::Object* LevelBridge::mapObject() { return nullptr; }
km::Object* LevelBridge::playerCarModel() { return nullptr; }
km::Transform* LevelBridge::parkingGoal() { return nullptr; }
std::string LevelBridge::instructorImages(int) { return {}; }
void LevelBridge::QuickWin() {}
void LevelBridge::ChangeCarCheat() {}
void LevelBridge::MarkLevelEnd() {}
void LevelBridge::DelayedUI() {}
void LevelBridge::CheckFreeDrivePreview() {}
void LevelBridge::StopCarForRevive() {}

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

// The level's links into the interface arrive with the level controller.
void InstallLevelHooks(UIManager*) {}
void UninstallLevelHooks(UIManager*) {}
}  // namespace hud
