#pragma once
// The level controller's answers to the floors below it: what the car and the rewards ask of the
// running level. Owned by its controller, bound from its Awake to its destruction.
#include "store/store_links.hpp"
#include "vehicle/vehicle_links.hpp"

class GameManager;

class LevelPorts final : public DrivenLevel, public RewardedLevel {
public:
    explicit LevelPorts(GameManager& level) : level_(level) {}
    ~LevelPorts() override { Unbind(); }
    LevelPorts(const LevelPorts&) = delete;
    LevelPorts& operator=(const LevelPorts&) = delete;

    void Bind();
    void Unbind();
    // The level result's record for the game state and the analytics: one for the run, bound by
    // the first controller (the result outlives each one).
    static void BindRecord();

    bool GameOver() const override;
    LevelFacts Facts() const override;
    void ClearIgnoredRule() override;
    VehicleControl* MyCar() const override;
    void SetMyCar(VehicleControl* car, km::Rigidbody* body) override;
    bool NextCarSwitch(CarSwitchFacts& facts) override;
    void CarSwitchDone() override;

    // A rewarded video with no screen of its own revives the car.
    void ReviveCar() override;
    void StartCar() override;
    bool FreeDriveBreakHeld() const override;

private:
    GameManager& level_;
};
