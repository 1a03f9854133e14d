#pragma once
// Free drive: a spawner travelling with the car drops up to three stars at spawn points around
// it; a star falls to the ground, pays coins when the car drives through it and disappears
// after a while. Keys are one-time pickups remembered in the preferences. The ad break's two
// settings are read here too.
#include <array>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "state/setting.hpp"
#include "store/free_drive_ad_break.hpp"

namespace km { class Object; class Transform; class Animator; }

struct OpenWorldVariables {
    // The ad break's two settings are declared once, by the ad break below this floor.
    static inline const Setting<float>& OpenWorldInterstitialTimer = FreeDriveGameplayIntervalManager::OpenWorldInterstitialTimer;   // s
    static inline const Setting<int>& OpenWorldInterstitialRewardAmount =
        FreeDriveGameplayIntervalManager::OpenWorldInterstitialRewardAmount;
    static inline bool IsOpenWorldInterstitialWatched = false;
    static inline bool isInterstitialReady = false;
    static inline int InterstitialAdsCount = 0;
};

class StarSpawner : public km::Component {
public:
    km::Ref<km::Object> target;
    std::vector<km::Ref<km::Object>> stars;     // spawn points inside the trigger
    std::string starToSpawn;                    // prefab of the star
    float range = 3.f;                          ///< m
    std::array<km::Ref<km::Object>, 3> spawnedStars;
    km::Ref<km::Object> lastStarSpawner;
    static constexpr int kMaxStars = 3;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(km::Collider& other) override;
    void OnTriggerExit(km::Collider& other) override;
    void SpawnRandomStar();
    int aliveStars() const;
};

class StarObj : public km::Component {
public:
    float starSpawnHeightFromGround = 1.3f;   ///< m
    int moveSpeed = 1;                        ///< m/s
    km::Ref<km::Object> myStar;
    void Start() override;
    void FixedUpdate() override;
    void DestroyThisStar();
};

class StarPickup : public km::Component {
public:
    static inline const Setting<int> FreeDriveCoinValue{.key = "FreeDriveCoinValue", .def = 3};
    km::Ref<km::Object> coinObject;
    km::Ref<km::Object> target;
    bool taken = false;
    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    void DestroyCoin();
    void DestroyStar();
};

class FreeDriveCoin : public km::Component {
public:
    static inline const Setting<int>& FreeDriveCoinValue = StarPickup::FreeDriveCoinValue;
    static inline km::Ref<FreeDriveCoin> instance;
    km::Ref<km::Animator> myAnimator;
    km::Ref<km::Object> myText;
    std::string text;   // the shown "+N"
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;
    void PlayCoinAnimation();
};

class Key : public km::Component {
public:
    int myNumber = 0;
    float speed = 10.f;   ///< degrees per second
    void Start() override;
    void Update() override;
    void OnTriggerEnter(km::Collider& other) override;
    std::string PrefKey() const { return "key" + std::to_string(myNumber); }
};
