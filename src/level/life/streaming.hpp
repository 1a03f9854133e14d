#pragma once
// The city world in parts: trigger volumes that add and remove city scenes as the player car
// passes (the tunnel, the city gates with the "Loader" overlay), and the persistent controller
// that starts a weather level as its city with a weather scene on top.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

class SeamlessLevelManager : public km::Component {
public:
    bool createCity = false, createRoadSigns = false, destroyCity = false, destroyRoadSigns = false;
    bool isFade = false;

    void Start() override;
    void OnTriggerEnter(km::Collider& other) override;
    km::Routine LoadCity();
    km::Routine LoadRoadSigns();
    void DestroyCity();
    void DestroyRoadSigns();
    // The build-list position the fade form adds after the day city.
    static constexpr int kFadeSceneIndex = 140;
};

class CityGate : public km::Component {
public:
    std::string levelToLoad, levelToUnload;
    bool tunnelLoaded = false;

    void OnTriggerEnter(km::Collider& other) override;
    void Update() override;
    void LoadCity();
    void StartAnime();
    void StopAnime();
    static bool GetLoadedSceneByName(const std::string& name);
};

class AlmightyController : public km::Component {
public:
    static inline km::Ref<AlmightyController> instance;
    std::string levelName;
    bool nightOn = false, rainOn = false;

    void Awake() override;
    void OnDestroy() override;
    void StartLevelWithSelectedOptions();
    km::Routine StartSceneCo(std::string levelno);
    // "RainNight_", "FogNight_", "RainDay_" or "FogDay_" followed by the level.
    static std::string WeatherSceneName(const std::string& level, bool night, bool rain);
    // The level is one of the weather table's (a whole number the table holds).
    static bool InWeatherTable(const std::string& level);
};

// A weather scene's set-up: the weather of its name on the loaded city and the chapter level
// scene it plays.
class WeatherScene : public km::Component {
public:
    bool night = false, rain = false;
    int level = 0;
    void Start() override;
};
