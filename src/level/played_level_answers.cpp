/*
 * Answers the in-level interface from the state of one GameManager and from the car it spawned.
 * Bind puts the same object behind both ports; from then on the interface's calls arrive here and
 * are translated between the two sets of enums or passed straight on to level_ or its car. Nothing
 * is cached: the car and its components are looked up on each call, so a replaced car is picked up
 * at once. Without a car, driving commands do nothing and numeric readings are 0.
 */
#include "level/played_level_answers.hpp"

#include "engine/audio/audio_source.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/rigidbody.hpp"
#include "level/game_manager.hpp"
#include "level/level_links.hpp"
#include "level/parking.hpp"
#include "vehicle/car_sound_settings.hpp"
#include "vehicle/cars.hpp"
#include "vehicle/vehicle_control.hpp"

void PlayedLevelAnswers::Bind() {
    // The object converts to a different base class for each port, so both calls are needed.
    PlayedLevelPorts::level.Bind(*this);
    PlayedLevelPorts::car.Bind(*this);
}

void PlayedLevelAnswers::Unbind() {
    PlayedLevelPorts::level.Unbind(*this);
    PlayedLevelPorts::car.Unbind(*this);
}

namespace {
// The reverse of phase(). None is stored as OTHER, which phase() reads back as None; any state
// phase() does not list is also read as None, so writing such a reading back would turn it into
// OTHER.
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

int PlayedLevelAnswers::currentDamage() const { return level_.currentDamage; }
int PlayedLevelAnswers::maxDamage() const { return level_.maxDamage; }
void PlayedLevelAnswers::SetCurrentDamage(int lives) { level_.currentDamage = lives; }
bool PlayedLevelAnswers::isTimetrial() const { return level_.isTimetrial; }
bool PlayedLevelAnswers::hasTimeLimit() const { return level_.isTimetrial || level_.hasTimer; }
int PlayedLevelAnswers::maxTimeInSeconds() const { return level_.maxTimeInSeconds; }
void PlayedLevelAnswers::SetMaxTimeInSeconds(int seconds) { level_.maxTimeInSeconds = seconds; }
bool PlayedLevelAnswers::isFreeMode() const { return level_.isFreeMode; }
bool PlayedLevelAnswers::isFirstLevel() const { return level_.isFirstLevel; }
bool PlayedLevelAnswers::isRainOn() const { return level_.isRainOn; }
bool PlayedLevelAnswers::hasInstructor() const { return level_.hasInstructor; }
int PlayedLevelAnswers::thisLevelNumber() const { return level_.thisLevelNumber; }
std::string PlayedLevelAnswers::startupText() const { return level_.startupText; }
LevelPhase PlayedLevelAnswers::phase() const {
    switch (level_.currentGameState) {
    case AllGameStates::WAITING: return LevelPhase::Waiting;
    case AllGameStates::INGAME: return LevelPhase::InGame;
    case AllGameStates::REVIVE: return LevelPhase::Revive;
    case AllGameStates::GAMEWIN: return LevelPhase::Won;
    case AllGameStates::GAMELOSE: return LevelPhase::Lost;
    default: return LevelPhase::None;
    }
}
void PlayedLevelAnswers::SetPhase(LevelPhase p) { level_.currentGameState = ToState(p); }
bool PlayedLevelAnswers::addedNewHud() const { return level_.addedNewHud; }
void PlayedLevelAnswers::SetAddedNewHud(bool on) { level_.addedNewHud = on; }
void PlayedLevelAnswers::SetTimeToStartGame(int seconds) { level_.timeToStartGame = seconds; }
DriveSide PlayedLevelAnswers::driveSide() const {
    return level_.currentDrive == allDrives::RIGHT_HAND ? DriveSide::Right : DriveSide::Left;
}
void PlayedLevelAnswers::SetDriveSide(DriveSide side) {
    level_.currentDrive = side == DriveSide::Right ? allDrives::RIGHT_HAND : allDrives::LEFT_HAND;
}
void PlayedLevelAnswers::SetSteerInput(SteerInput input) {
    // The wheel is the fallback: an input that is neither Buttons nor Tilt selects STEERING.
    level_.currentDriveLocal = input == SteerInput::Buttons ? allDrivesLocal::BUTTONS
                               : input == SteerInput::Tilt  ? allDrivesLocal::ACCELEROMETER
                                                            : allDrivesLocal::STEERING;
}
void PlayedLevelAnswers::SetButtonSensitivity(float value) { level_.buttonSensitivity = value; }
// Adds to the running total, so each award must be passed once: 50 and then 20 on a total of 100
// give 170.
void PlayedLevelAnswers::AddCreditsEarned(int credits) { level_.totalCreditsEarned += credits; }
int PlayedLevelAnswers::totalCoinEarned() const { return level_.totalCoinEarned; }
double PlayedLevelAnswers::levelLoadTime() const { return level_.levelLoadTime; }
km::Object* PlayedLevelAnswers::mapObject() const { return level_.map.get(); }
// Only temp is given here; CarRoot below also falls back on the object of myCar.
km::Object* PlayedLevelAnswers::playerCarModel() const { return level_.temp.get(); }
// Null with no current spot. Otherwise the target is the checkpoint child that MainParker::Awake
// found, or the spot's own transform if it has no MainParker or no such child.
km::Transform* PlayedLevelAnswers::parkingGoal() const {
    if (!level_.currentParkingspot) return nullptr;
    if (auto* p = level_.currentParkingspot->GetComponent<MainParker>(); p && p->myCheckPoint)
        return &p->myCheckPoint->transform();
    return &level_.currentParkingspot->transform();
}
std::string PlayedLevelAnswers::instructorImages(int which) const {
    // Only 0 and 1 are tested, so any other index, such as 2 or -1, gives the angry image.
    return which == 0   ? level_.normalInstructorImage
           : which == 1 ? level_.happyInstructorImage
                        : level_.angryInstructorImage;
}
void PlayedLevelAnswers::QuickWin() { level_.quickWin(); }
void PlayedLevelAnswers::ChangeCarCheat() { level_.ChangeCarCheat(); }
void PlayedLevelAnswers::DelayedUI() { level_.DelayedUI(); }
void PlayedLevelAnswers::BeginWalkIn() { level_.BeginWalkIn(); }
void PlayedLevelAnswers::CheckFreeDrivePreview() { level_.checkFreeDrivePreview(); }
void PlayedLevelAnswers::StopCarForRevive() {
    if (level_.myCarRigidbody) level_.myCarRigidbody->SetVelocity(glm::vec3(0));
}
bool PlayedLevelAnswers::ReviveByCoins() { return level_.ReviveByCoins(); }
void PlayedLevelAnswers::ReviveByVideo() { level_.ReviveByVideo(); }
void PlayedLevelAnswers::EndAsLost() {
    // The interface loads the end screen itself; the level only stops and reports its end.
    level_.revived = true;
    // With OTHER instead of GAMELOSE, phase() answers None from here on. The flags are set before
    // the event is raised, so its listeners already find the level ended; levelEnd also keeps a
    // late MainParker::AIwin from setting GAMELOSE.
    level_.currentGameState = AllGameStates::OTHER;
    GameManager::gameOver = true;
    GameManager::levelEnd = true;
    LevelLinks::levelEnded.Raise(false);
}

namespace {
// The spawned object comes first; the object that holds myCar serves when temp is not set, and
// null means there is neither.
km::Object* CarRoot(const GameManager& g) {
    if (g.temp) return g.temp.get();
    return g.myCar ? g.myCar->gameObject() : nullptr;
}
// The result can be null even with a car, if the component is not found on it, so callers test it.
Cars* CarModel(const GameManager& g) {
    auto* root = CarRoot(g);
    return root ? root->GetComponentInChildren<Cars>(true) : nullptr;
}
CarSoundSettings* SoundSettingsOf(const GameManager& g) {
    auto* root = CarRoot(g);
    return root ? root->GetComponentInChildren<CarSoundSettings>(true) : nullptr;
}
}  // namespace

// The readings below give 0 without a car, so this is the way to tell a missing car from one at
// rest.
bool PlayedLevelAnswers::Present() const { return static_cast<bool>(level_.myCar); }
void PlayedLevelAnswers::CarAccelForward(float throttle) {
    if (auto* c = level_.myCar.get()) c->CarAccelForward(throttle);
}
void PlayedLevelAnswers::CarAccelBack(float throttle) {
    if (auto* c = level_.myCar.get()) c->CarAccelBack(throttle);
}
void PlayedLevelAnswers::CarAccelBackWithDelay(float throttle) {
    if (auto* c = level_.myCar.get()) c->CarAccelBackWithDelay(throttle);
}
void PlayedLevelAnswers::SetBrake(bool on) {
    // Written straight to the car's field; the pressed state of the brake button is a separate
    // flag, and neither setter touches the other.
    if (auto* c = level_.myCar.get()) c->brake = on;
}
void PlayedLevelAnswers::SetBrakeButtonPressed(bool on) {
    if (auto* c = level_.myCar.get()) c->isBrakeButtonPressed = on;
}
void PlayedLevelAnswers::SetSteer(float steer) {
    if (auto* c = level_.myCar.get()) c->steer = steer;
}
void PlayedLevelAnswers::SetReverseGear(bool on) {
    if (auto* c = level_.myCar.get()) c->reverseGearActive = on;
}
void PlayedLevelAnswers::UpdateManualDrive() {
    if (auto* c = level_.myCar.get()) c->UpdateManualDrive();
}
void PlayedLevelAnswers::AutoBrakeWhileSampling() {
    if (auto* c = level_.myCar.get()) c->autoBrakeWhileSampling();
}
void PlayedLevelAnswers::HeadlightsOn(bool on) {
    if (auto* c = level_.myCar.get()) c->HeadlightsOn(on);
}
void PlayedLevelAnswers::ToggleUpperDipper() {
    if (auto* c = level_.myCar.get()) c->ToggleUpperDipper();
}
int PlayedLevelAnswers::beamState() const { return level_.myCar ? level_.myCar->isUpperHeadlight : 0; }
float PlayedLevelAnswers::speed() const { return level_.myCar ? level_.myCar->speed : 0.f; }
int PlayedLevelAnswers::currentGear() const { return level_.myCar ? level_.myCar->currentGear : 0; }
float PlayedLevelAnswers::motorRPM() const { return level_.myCar ? level_.myCar->motorRPM : 0.f; }
float PlayedLevelAnswers::powerShift() const { return level_.myCar ? level_.myCar->powerShift : 0.f; }
void PlayedLevelAnswers::Honk() {
    if (auto* m = CarModel(level_)) m->Honk();
}
void PlayedLevelAnswers::PoliceSiren(bool play) {
    auto* m = CarModel(level_);
    // A car model need not have a siren, so both pointers are tested before use.
    if (!m || !m->PoliceSiren) return;
    if (play) m->PoliceSiren->Play();
    else m->PoliceSiren->Stop();
}
void PlayedLevelAnswers::SetEngineSounds(bool on) {
    // Acts on the whole object that holds the component, not on single sounds.
    if (auto* s = SoundSettingsOf(level_)) s->gameObject()->SetActive(on);
}
void PlayedLevelAnswers::SetupEngineSounds() {
    if (auto* s = SoundSettingsOf(level_)) s->SetupASandParams();
}
void PlayedLevelAnswers::ApplySteerMultiplier(float multiplier) {
    // Scales the default angle, not the current one, so repeated calls do not add up: with a
    // default of 40, 1.5 gives 60 each time and 1 brings back 40.
    if (auto* c = level_.myCar.get()) c->carSetting.maxSteerAngle = c->carSetting.defaultSteerAngle * multiplier;
}
float PlayedLevelAnswers::maxSteerAngle() const { return level_.myCar ? level_.myCar->carSetting.maxSteerAngle : 0.f; }
