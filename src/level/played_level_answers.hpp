/*
 * Lets one object serve as both the level and the car behind the interface's two ports. It is
 * created with a reference to the controller; after Bind, calls made through the two base classes
 * reach the overrides, which read and change that controller. Unbind, called directly or by the
 * destructor, takes it out of both ports again.
 */
#pragma once
// The level controller's answers to the in-level interface: its own state and the car it spawned.
// Owned by its controller, bound from its Awake to its destruction.
#include "level/played_level.hpp"

// A declaration is enough for a reference member, so users of this header do not pull in the
// controller's own.
class GameManager;

class PlayedLevelAnswers final : public PlayedLevel, public PlayedCar {
public:
    // Keeps the reference only and binds nothing; the GameManager must outlive this object.
    explicit PlayedLevelAnswers(GameManager& level) : level_(level) {}
    // Without this the ports could be left pointing at a destroyed object.
    ~PlayedLevelAnswers() override { Unbind(); }
    // The ports refer to this very object, so a copy would not be bound, yet its destructor would
    // still call Unbind. Declaring these also rules out moves.
    PlayedLevelAnswers(const PlayedLevelAnswers&) = delete;
    PlayedLevelAnswers& operator=(const PlayedLevelAnswers&) = delete;

    void Bind();
    void Unbind();

    // ---- the level ----
    int currentDamage() const override;
    int maxDamage() const override;
    void SetCurrentDamage(int lives) override;
    bool isTimetrial() const override;
    bool hasTimeLimit() const override;
    int maxTimeInSeconds() const override;
    void SetMaxTimeInSeconds(int seconds) override;
    bool isFreeMode() const override;
    bool isFirstLevel() const override;
    bool isRainOn() const override;
    bool hasInstructor() const override;
    int thisLevelNumber() const override;
    std::string startupText() const override;
    LevelPhase phase() const override;
    void SetPhase(LevelPhase p) override;
    bool addedNewHud() const override;
    void SetAddedNewHud(bool on) override;
    void SetTimeToStartGame(int seconds) override;
    DriveSide driveSide() const override;
    void SetDriveSide(DriveSide side) override;
    void SetSteerInput(SteerInput input) override;
    void SetButtonSensitivity(float value) override;
    void AddCreditsEarned(int credits) override;
    int totalCoinEarned() const override;
    double levelLoadTime() const override;
    km::Object* mapObject() const override;
    km::Object* playerCarModel() const override;
    km::Transform* parkingGoal() const override;
    std::string instructorImages(int which) const override;
    void QuickWin() override;
    void ChangeCarCheat() override;
    void DelayedUI() override;
    void BeginWalkIn() override;
    void CheckFreeDrivePreview() override;
    void StopCarForRevive() override;
    bool ReviveByCoins() override;
    void ReviveByVideo() override;
    void EndAsLost() override;

    // ---- the car ----
    bool Present() const override;
    void CarAccelForward(float throttle) override;
    void CarAccelBack(float throttle) override;
    void CarAccelBackWithDelay(float throttle) override;
    void SetBrake(bool on) override;
    void SetBrakeButtonPressed(bool on) override;
    void SetSteer(float steer) override;
    void SetReverseGear(bool on) override;
    void UpdateManualDrive() override;
    void AutoBrakeWhileSampling() override;
    void HeadlightsOn(bool on) override;
    void ToggleUpperDipper() override;
    int beamState() const override;
    float speed() const override;
    int currentGear() const override;
    float motorRPM() const override;
    float powerShift() const override;
    void Honk() override;
    void PoliceSiren(bool play) override;
    void SetEngineSounds(bool on) override;
    void SetupEngineSounds() override;
    void ApplySteerMultiplier(float multiplier) override;
    float maxSteerAngle() const override;

private:
    // Being a reference, it cannot be pointed at another level later; const methods could still
    // change the level through it, since const does not reach past a reference.
    GameManager& level_;
};
