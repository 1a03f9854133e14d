/*
 * Gives the interface one set of static calls for the level, the car and the cameras. Calls about
 * the level go to the GameManager when there is one, and otherwise use the StandaloneLevel values,
 * return a neutral result or do nothing. Car calls look for the level's car first and then for the
 * one VehicleLinks knows. The objects found are not kept between calls, so a level or car that
 * appears or goes away counts from the next call on.
 */
#include "hud/level_bridge.hpp"

#include "hud/hud_common.hpp"
#include "engine/core/event.hpp"
#include "engine/core/object.hpp"
#include "engine/prefs/prefs.hpp"
#include "content/car_dynamic_data.hpp"
#include "hud/ui_manager.hpp"
#include "level/game_manager.hpp"
#include "level/life/ai_cars.hpp"
#include "level/life/weather.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/render/render_components.hpp"
#include "vehicle/camera_helpers.hpp"
#include "vehicle/car_cameras.hpp"
#include "vehicle/car_sound_settings.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/driving_controls.hpp"
#include "vehicle/my_car_camera.hpp"
#include "vehicle/vehicle_control.hpp"
#include "vehicle/vehicle_links.hpp"
#include "level/level_links.hpp"
#include "level/parking.hpp"
#include "engine/physics/rigidbody.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace hud {

// One object for the whole program, built at the first call. Its values last from one level to the
// next until something overwrites them, and nothing here copies them into a GameManager that
// appears later.
StandaloneLevel& LevelBridge::standalone() {
    static StandaloneLevel s;
    return s;
}
namespace {
StandaloneLevel& S() { return LevelBridge::standalone(); }
}  // namespace

// Sets the value on the CarCameras class itself, so no camera has to exist yet.
void LevelBridge::StoreBackCam(bool on) { CarCameras::SetIsBackCam(on); }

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
    // None becomes OTHER, which phase() reads back as None. The five cases above survive the round
    // trip through both switches.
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
// With a level either flag is enough; the stand-alone values know just the time trial.
bool LevelBridge::hasTimeLimit() { return GM() ? GM()->isTimetrial || GM()->hasTimer : S().isTimetrial; }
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
    // A stand-alone number of 0 or less means not set. With 0 here and a currentLevelNum of 7 the
    // answer is 7; with 3 here it is 3.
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
    // Every state not listed above reads as None, so writing back a phase that was read this way
    // stores OTHER, whatever the state was before.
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
    // There is no stand-alone value for this, so without a level the number is dropped.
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
    // Tests for Buttons, then Tilt; whatever remains becomes STEERING.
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
    // Adds to a running total, where the neighbouring setters replace the value.
    if (auto* g = GM()) g->totalCreditsEarned += credits;
    else S().creditsEarned += credits;
}
int LevelBridge::totalCoinEarned() { return GM() ? GM()->totalCoinEarned : S().coinsEarned; }
km::Object* LevelBridge::mapObject() { return GM() ? GM()->map.get() : nullptr; }
km::Object* LevelBridge::playerCarModel() { return GM() ? GM()->temp.get() : nullptr; }
// Prefers the checkpoint of the spot's MainParker and falls back on the spot itself. The result is
// null without a level or a current spot, and the pointer is borrowed from the scene, so the
// caller must not delete it.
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
    // 0 is the normal picture and 1 the happy one; all other numbers give the angry one.
    return which == 0 ? g->normalInstructorImage : which == 1 ? g->happyInstructorImage : g->angryInstructorImage;
}
void LevelBridge::QuickWin() {
    if (auto* g = GM()) g->quickWin();
}
void LevelBridge::ChangeCarCheat() {
    if (auto* g = GM()) g->ChangeCarCheat();
}
// The flag is static, so it is set even when no GameManager exists.
void LevelBridge::MarkLevelEnd() { GameManager::levelEnd = true; }
void LevelBridge::DelayedUI() {
    if (auto* g = GM()) g->DelayedUI();
}
void LevelBridge::BeginWalkIn() {
    if (auto* g = GM()) g->BeginWalkIn();
}
void LevelBridge::CheckFreeDrivePreview() {
    if (auto* g = GM()) g->checkFreeDrivePreview();
}
void LevelBridge::StopCarForRevive() {
    // Zeroes the velocity once; nothing here holds the car still afterwards.
    if (auto* g = GM(); g && g->myCarRigidbody) g->myCarRigidbody->SetVelocity(glm::vec3(0));
}
int LevelBridge::RevivePrice() { return GameManager::CurrentRevivePrice(); }
bool LevelBridge::ReviveByCoins() {
    if (auto* g = GM()) return g->ReviveByCoins();
    // No level: the same bookkeeping on the stand-alone values.
    const int price = RevivePrice();
    // The price is read once, before the counters below change, so the amount tested, taken and
    // recorded is the same. A balance equal to the price is enough: 50 coins at a price of 50
    // leave 0. When the coins fall short nothing has been changed yet.
    if (ScoreManager::GetCoinBalance() < price) return false;
    ScoreManager::UpdateCoinBalance(-price);
    VrelGameConstants::reviveCounter += 1;
    VrelGameConstants::reviveCoinsSpentInLevel += price;
    // The full original time is added to the present limit, not put in its place: 20 with an
    // original 60 becomes 80.
    if (S().isTimetrial) S().maxTimeInSeconds += S().originalMaxTime;
    // currentDamage holds the lives left, not the harm taken, so reviving sets it up to the
    // maximum.
    S().currentDamage = S().maxDamage;
    S().phase = LevelPhase::InGame;
    return true;
}
void LevelBridge::ReviveByVideo() {
    if (auto* g = GM()) g->ReviveByVideo();
    else {
        // A video has its own counter; the coin balance and reviveCounter stay as they are.
        VrelGameConstants::reviveVideosWatchedInLevel += 1;
        S().currentDamage = S().maxDamage;
        S().phase = LevelPhase::InGame;
    }
}
void LevelBridge::EndAsLost() {
    auto* g = GM();
    if (!g) {
        // With no level to stop, the phase is the whole record of the loss; the static flags and
        // the event below are left alone.
        S().phase = LevelPhase::Lost;
        return;
    }
    // The interface loads the end screen itself; the level only stops and reports its end.
    g->revived = true;
    // The state becomes OTHER and not GAMELOSE, so phase() answers None after this call, while the
    // stand-alone path answers Lost.
    g->currentGameState = AllGameStates::OTHER;
    GameManager::gameOver = true;
    GameManager::levelEnd = true;
    // Raised last, so that its handlers find the state and both flags already set.
    LevelLinks::levelEnded.Raise(false);
}

namespace {
VehicleControl* Car() {
    // The level's own car comes first. The link serves when there is no level, or when the level
    // has no car yet.
    if (auto* g = GM(); g && g->myCar) return g->myCar.get();
    return VehicleLinks::MyCar();
}
km::Object* CarRoot() {
    // The level's model object can exist while Car() finds nothing, so a root does not prove that
    // there is a car to drive.
    if (auto* g = GM(); g && g->temp) return g->temp.get();
    auto* c = Car();
    return c ? c->gameObject() : nullptr;
}
Cars* CarModel() {
    auto* root = CarRoot();
    return root ? root->GetComponentInChildren<Cars>(true) : nullptr;
}
CarSoundSettings* CarSounds() {
    auto* root = CarRoot();
    return root ? root->GetComponentInChildren<CarSoundSettings>(true) : nullptr;
}
Steering* Wheel() {
    // The wheel is searched for beneath the live interface's steering object, and is null when
    // either is missing.
    auto* ui = UIManager::ui.get();
    return ui && ui->steering ? ui->steering->GetComponentInChildren<Steering>(true) : nullptr;
}
}  // namespace

bool LevelBridge::CarPresent() { return Car() != nullptr; }
void LevelBridge::CarAccelForward(float throttle) {
    if (auto* c = Car()) c->CarAccelForward(throttle);
}
void LevelBridge::CarAccelBack(float throttle) {
    if (auto* c = Car()) c->CarAccelBack(throttle);
}
void LevelBridge::CarAccelBackWithDelay(float throttle) {
    if (auto* c = Car()) c->CarAccelBackWithDelay(throttle);
}
void LevelBridge::SetCarBrake(bool on) {
    if (auto* c = Car()) c->brake = on;
}
void LevelBridge::SetBrakeButtonPressed(bool on) {
    if (auto* c = Car()) c->isBrakeButtonPressed = on;
}
void LevelBridge::SetSteer(float steer) {
    if (auto* c = Car()) c->steer = steer;
}
void LevelBridge::SetReverseGear(bool on) {
    if (auto* c = Car()) c->reverseGearActive = on;
}
void LevelBridge::CarUpdateManualDrive() {
    if (auto* c = Car()) c->UpdateManualDrive();
}
void LevelBridge::AutoBrakeWhileSampling() {
    if (auto* c = Car()) c->autoBrakeWhileSampling();
}
void LevelBridge::HeadlightsOn(bool on) {
    if (auto* c = Car()) c->HeadlightsOn(on);
}
void LevelBridge::ToggleUpperDipper() {
    // Without a car the stand-alone beam steps through 0, 1, 2 and back to 0, since (2 + 1) % 3 is
    // 0. beamState() reads the same value.
    if (auto* c = Car()) c->ToggleUpperDipper();
    else S().beam = (S().beam + 1) % 3;
}
int LevelBridge::beamState() {
    auto* c = Car();
    return c ? c->isUpperHeadlight : S().beam;
}
float LevelBridge::speed() {
    auto* c = Car();
    return c ? c->speed : S().speed;
}
int LevelBridge::currentGear() {
    auto* c = Car();
    // Gear, engine speed and power shift have no stand-alone values and read 0 without a car,
    // unlike speed().
    return c ? c->currentGear : 0;
}
float LevelBridge::motorRPM() {
    auto* c = Car();
    return c ? c->motorRPM : 0.f;
}
float LevelBridge::powerShift() {
    auto* c = Car();
    return c ? c->powerShift : 0.f;
}
void LevelBridge::Honk() {
    if (auto* m = CarModel()) m->Honk();
}
void LevelBridge::PoliceSiren(bool play) {
    auto* m = CarModel();
    // The siren is optional on a model, so both the model and its sound source are tested.
    if (!m || !m->PoliceSiren) return;
    if (play) m->PoliceSiren->Play();
    else m->PoliceSiren->Stop();
}
bool LevelBridge::CarHasSiren() {
    // Answers from the car catalogue and the chosen index, not from the car in the scene, so it
    // works before a car exists. An index outside the list or an empty entry gives false: with 5
    // cars, index 5 is refused.
    auto* cat = CarDynamicData::carDynamicData.get();
    if (!cat) return false;
    const int i = VrelGameConstants::CurrentCarIndex.get();
    return i >= 0 && i < static_cast<int>(cat->SortedDynamicCars.size()) && cat->SortedDynamicCars[i] &&
           cat->SortedDynamicCars[i]->_HasSiren;
}
void LevelBridge::SetEngineSounds(bool on) {
    // Switches the whole object that carries the sound settings, not single sounds.
    if (auto* s = CarSounds()) s->gameObject()->SetActive(on);
}
void LevelBridge::SetupEngineSounds() {
    if (auto* s = CarSounds()) s->SetupASandParams();
}
void LevelBridge::ApplySteerMultiplier(float multiplier) {
    // Starts from the default angle and not the present maximum, so repeated calls do not add up:
    // a default of 30 with a multiplier of 1.5 gives 45 each time.
    if (auto* c = Car()) c->carSetting.maxSteerAngle = c->carSetting.defaultSteerAngle * multiplier;
}
float LevelBridge::maxSteerAngle() {
    auto* c = Car();
    return c ? c->carSetting.maxSteerAngle : 0.f;
}
void LevelBridge::ReleaseSteeringWheel() {
    if (auto* w = Wheel()) w->ReleaseTheWheel();
}
void LevelBridge::ResetSteeringWheel() {
    // Switching the wheel off and on again centres it.
    if (auto* w = Wheel()) {
        w->SetEnabled(false);
        w->SetEnabled(true);
    }
}
std::optional<float> LevelBridge::SteeringAngle() {
    auto* w = Wheel();
    // A missing or disabled wheel gives no angle, which differs from a wheel standing at 0.
    if (!w || !w->isActiveAndEnabled()) return std::nullopt;
    return w->GetAngle();
}

void LevelBridge::ViewBackCam() {
    if (auto* v = MyCarCamera::instance.get()) v->BackCam();
}
void LevelBridge::ViewNormalCam() {
    if (auto* v = MyCarCamera::instance.get()) v->NormalCam();
}
void LevelBridge::ViewFixOnAccelerate() {
    if (auto* v = MyCarCamera::instance.get()) v->camFixOnAccelerate();
}
namespace {
CarCameras* Chase() {
    // The chase camera is the CarCameras component on the main camera's own object. It is null
    // when there is no main camera or when that camera does not carry one, and the calls below
    // then do nothing.
    auto* cam = km::Camera::main();
    return cam ? cam->gameObject()->GetComponent<CarCameras>() : nullptr;
}
}  // namespace
bool LevelBridge::ChaseCamPresent() { return Chase() != nullptr; }
void LevelBridge::ChaseBackCam() {
    if (auto* c = Chase()) c->BackCam();
}
void LevelBridge::ChaseNormalCam() {
    if (auto* c = Chase()) c->NormalCam();
}
// Asks the CarCameras class and not the component on the main camera, so it answers even where
// Chase() is null.
bool LevelBridge::ChaseBackCamOn() { return CarCameras::isBackCam(); }
void LevelBridge::SetChaseWaiting(bool waiting) {
    if (auto* c = Chase()) c->isWaiting = waiting;
}
void LevelBridge::StartChaseCam() {
    if (auto* c = Chase()) c->StartCam();
}
// Both events are raised whether or not a level is present, the chaser's before the one for the AI
// cars.
void LevelBridge::RaiseStartEvents() {
    Chaser::startChaserEvent.Raise();
    AIBehaviour::startAICarEvent.Raise();
}

}  // namespace hud

namespace hud {
// The rain effect and its wiper event come with the level's weather.
km::Event<>* WiperEvent() { return CleanUpController::toggleWiperEvent.get(); }
// The event is held by a pointer that can be null, so a caller can ask here first; RaiseWiperEvent
// does nothing while it is null.
bool WiperEventExists() { return WiperEvent() != nullptr; }
void RaiseWiperEvent() {
    if (auto* e = WiperEvent()) e->Raise();
}
}  // namespace hud
