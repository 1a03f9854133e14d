#pragma once
// The level controller's answers to the floors below it: what the car asks of the running level.
// Owned by its controller, bound from its Awake to its destruction.
#include "vehicle/vehicle_links.hpp"

class GameManager;

class LevelPorts final : public DrivenLevel {
public:
    explicit LevelPorts(GameManager& level) : level_(level) {}
    ~LevelPorts() override { Unbind(); }
    LevelPorts(const LevelPorts&) = delete;
    LevelPorts& operator=(const LevelPorts&) = delete;

    void Bind();
    void Unbind();

    bool GameOver() const override;
    LevelFacts Facts() const override;
    void ClearIgnoredRule() override;
    VehicleControl* MyCar() const override;
    void SetMyCar(VehicleControl* car, km::Rigidbody* body) override;

private:
    GameManager& level_;
};
