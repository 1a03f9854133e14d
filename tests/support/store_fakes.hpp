/*
 * Each fake implements one reward interface and passes chosen calls through Tell to a callback the
 * test may set, so a test sees a reward by which callback ran.
 */
#pragma once
// Stand-ins for the screens the rewards reach: each answer a test cares about is a function it
// sets; the others do nothing.
#include <functional>

#include "store/store_links.hpp"

namespace storetest {

// Calling an empty std::function throws, so the check lets a test set only the callbacks it needs.
inline void Tell(const std::function<void()>& f) {
    if (f) f();
}

struct LevelOf final : RewardedLevel {
    std::function<void()> revive, start;
    // Read afresh on each FreeDriveBreakHeld call, so a test can change it midway.
    bool held = false;
    void ReviveCar() override { Tell(revive); }
    void StartCar() override { Tell(start); }
    bool FreeDriveBreakHeld() const override { return held; }
};

struct InterfaceOf final : RewardedInterface {
    std::function<void()> revive, autoBrake;
    void ReviveCar() override { Tell(revive); }
    void SetRevivePanelTimer(bool) override {}
    void ResumePause() override {}
    void ReviveScreenUnlockTestDriveByAds() override {}
    // Fixed at false, so of these fakes only LevelOf can report a held break.
    bool FreeDriveBreakHeld() const override { return false; }
    void AutoBrakeOnFreeDrive() override { Tell(autoBrake); }
};

struct LevelEndOf final : RewardedLevelEnd {
    // Coin and localisation updates have no callback here, so a test can't observe them through
    // this fake.
    std::function<void()> unlockTestDrive, tempDisableAds, openNextLevel;
    void UnlockTestDriveByAds() override { Tell(unlockTestDrive); }
    void RewardTempDisableAds() override { Tell(tempDisableAds); }
    void OpenNextLevel() override { Tell(openNextLevel); }
    void UpdateCoinsFromStore() override {}
    void UpdateLocalisation() override {}
};

struct UpsellOf final : UpsellReward {
    std::function<void()> give;
    void GiveReward() override { Tell(give); }
};

struct GarageOf final : RewardedGarage {
    // Kept apart so a test can tell a test drive from an unlock.
    std::function<void()> testDrive, unlock;
    void TestDriveCarbyAds() override { Tell(testDrive); }
    void UnlockCarbyAds() override { Tell(unlock); }
};

}  // namespace storetest
