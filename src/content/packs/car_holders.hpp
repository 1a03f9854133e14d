#pragma once
// Holders of the older car and level scheme: two car-model lists (one of which writes the older
// level unlocks, now a developer switch), the star thresholds for unlocking cars by stars, and an
// empty component that older scenes still name.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km { class Object; }

class CarsPrefabContainer : public km::Component {
public:
    static inline km::Ref<CarsPrefabContainer> instance;
    std::vector<km::Ref<km::Object>> allCars;
    void Awake() override;
};

class CarsPrefabContainerBundle : public km::Component {
public:
    static inline km::Ref<CarsPrefabContainerBundle> instance;
    bool lockedBuild = true;
    bool deleteData = false;
    std::vector<km::Ref<km::Object>> allCars;
    void Awake() override;
    void Start() override;
};

struct carUnlockStats {
    std::string minPlayerPrefs;
    std::string maxPlayerPrefs;
    int carNumber = 0;
};

class CarAndLevelUnlockManager : public km::Component {
public:
    static inline km::Ref<CarAndLevelUnlockManager> instance;
    std::string subHeader;
    std::vector<carUnlockStats> carStats;
    std::vector<glm::vec3> minMaxStarForCars;
    std::vector<int> carStars = std::vector<int>(32, 0);

    void Awake() override;
    void Start() override;
    void Update() override;
    int GetLatestUnlockedCar() const;
    int GetLatestUnlockedCar2() const { return 0; }
    int GetNextLowerStars(int curStars) const;
    int GetNextHigherStars(int curStars) const;
    void CheckIfLevelIsAlreadyUnlocked();
    void CheckIfCarIsAlreadyUnlocked() { subHeader.clear(); }
};

class TestCompression : public km::Component {};
