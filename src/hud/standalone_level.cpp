#include "hud/standalone_level.hpp"

#include "level/game_manager.hpp"
#include "state/score_manager.hpp"
#include "state/vrel_game_constants.hpp"

namespace hud {
namespace {

// The stand-in answers: the level's rules on the stand-alone values, and no car.
class NoLevel final : public PlayedLevel, public PlayedCar {
public:
    StandaloneLevel v;

    int currentDamage() const override { return v.currentDamage; }
    int maxDamage() const override { return v.maxDamage; }
    void SetCurrentDamage(int lives) override { v.currentDamage = lives; }
    bool isTimetrial() const override { return v.isTimetrial; }
    bool hasTimeLimit() const override { return v.isTimetrial; }
    int maxTimeInSeconds() const override { return v.maxTimeInSeconds; }
    void SetMaxTimeInSeconds(int seconds) override { v.maxTimeInSeconds = seconds; }
    bool isFreeMode() const override { return v.isFreeMode; }
    bool isFirstLevel() const override { return v.isFirstLevel; }
    bool isRainOn() const override { return v.isRainOn; }
    bool hasInstructor() const override { return v.hasInstructor; }
    int thisLevelNumber() const override {
        // Zero or below means no number was set, so the last played level answers: 0 with
        // currentLevelNum 7 gives 7, while 3 gives 3.
        return v.thisLevelNumber > 0 ? v.thisLevelNumber : VrelGameConstants::currentLevelNum;
    }
    std::string startupText() const override { return v.startupText; }
    LevelPhase phase() const override { return v.phase; }
    void SetPhase(LevelPhase p) override { v.phase = p; }
    bool addedNewHud() const override { return v.addedNewHud; }
    void SetAddedNewHud(bool on) override { v.addedNewHud = on; }
    void SetTimeToStartGame(int) override {}
    DriveSide driveSide() const override { return v.side; }
    void SetDriveSide(DriveSide side) override { v.side = side; }
    void SetSteerInput(SteerInput input) override { v.input = input; }
    void SetButtonSensitivity(float value) override { v.buttonSensitivity = value; }
    void AddCreditsEarned(int credits) override { v.creditsEarned += credits; }
    int totalCoinEarned() const override { return v.coinsEarned; }
    double levelLoadTime() const override { return 0.0; }
    km::Object* mapObject() const override { return nullptr; }
    km::Object* playerCarModel() const override { return nullptr; }
    km::Transform* parkingGoal() const override { return nullptr; }
    std::string instructorImages(int) const override { return {}; }
    void QuickWin() override {}
    void ChangeCarCheat() override {}
    void DelayedUI() override {}
    void BeginWalkIn() override {}
    void CheckFreeDrivePreview() override {}
    void StopCarForRevive() override {}
    bool ReviveByCoins() override {
        // The price is read once, so the amount checked, taken from the balance and added to the
        // level's spending is the same.
        const int price = RevivePrice();
        // A balance equal to the price is enough. Refusal comes before any change, so a false
        // return leaves coins, counters and phase as they were.
        if (ScoreManager::GetCoinBalance() < price) return false;
        ScoreManager::UpdateCoinBalance(-price);
        VrelGameConstants::reviveCounter += 1;
        VrelGameConstants::reviveCoinsSpentInLevel += price;
        // The full original time is added to the limit, not set: with 60 s at first, one revive
        // gives 120 and a second 180.
        if (v.isTimetrial) v.maxTimeInSeconds += v.originalMaxTime;
        v.currentDamage = v.maxDamage;
        v.phase = LevelPhase::InGame;
        return true;
    }
    // Costs no coins and leaves reviveCounter and the time limit alone; only the video count, the
    // lives and the phase change.
    void ReviveByVideo() override {
        VrelGameConstants::reviveVideosWatchedInLevel += 1;
        v.currentDamage = v.maxDamage;
        v.phase = LevelPhase::InGame;
    }
    void EndAsLost() override { v.phase = LevelPhase::Lost; }

    // Callers such as UIManager::UpdateDrive ask this before driving the car, so false makes them
    // skip it.
    bool Present() const override { return false; }
    void CarAccelForward(float) override {}
    void CarAccelBack(float) override {}
    void CarAccelBackWithDelay(float) override {}
    void SetBrake(bool) override {}
    void SetBrakeButtonPressed(bool) override {}
    void SetSteer(float) override {}
    void SetReverseGear(bool) override {}
    void UpdateManualDrive() override {}
    void AutoBrakeWhileSampling() override {}
    void HeadlightsOn(bool) override {}
    // Steps through three states, 0, 1, 2 and back to 0; beamState() reports the current one.
    void ToggleUpperDipper() override { v.beam = (v.beam + 1) % 3; }
    int beamState() const override { return v.beam; }
    float speed() const override { return v.speed; }
    int currentGear() const override { return 0; }
    float motorRPM() const override { return 0.f; }
    float powerShift() const override { return 0.f; }
    void Honk() override {}
    void PoliceSiren(bool) override {}
    void SetEngineSounds(bool) override {}
    void SetupEngineSounds() override {}
    void ApplySteerMultiplier(float) override {}
    float maxSteerAngle() const override { return 0.f; }
};

NoLevel& Stand() {
    // Built on first use and kept until the program ends, so its values carry over from one call
    // to the next.
    static NoLevel s;
    return s;
}

}  // namespace

StandaloneLevel& Standalone() { return Stand().v; }

bool LevelRunning() { return static_cast<bool>(PlayedLevelPorts::level); }

PlayedLevel& Level() {
    if (auto* l = PlayedLevelPorts::level.get()) return *l;
    return Stand();
}

PlayedCar& Car() {
    if (auto* c = PlayedLevelPorts::car.get()) return *c;
    return Stand();
}

int RevivePrice() { return GameManager::CurrentRevivePrice(); }

void MarkLevelEnd() { GameManager::levelEnd = true; }

}  // namespace hud
