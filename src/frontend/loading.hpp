#pragma once
// The loading overlay ("Loading"): added on top of the current scenes before a level start and
// other long scene changes; it survives the loads, blocks the back key while they run and removes
// itself 3 s after the first scene that loads after it. A scene the game cannot load would leave
// it up for ever, so it watches the log for that and then offers the load-failure dialog.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Image;
class Object;
class UiText;
class LoadOperation;
}  // namespace km

class LoadingScene : public km::Component {
public:
    std::string output, stack;             // the last log report the overlay saw
    km::Ref<km::Object> failureDialog;     // the game's own "stuck in a traffic jam" dialog

    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Destruct();
    // The dialog's two buttons.
    void NotNow();
    void Reset();
    // True for a log report saying a scene could not be loaded.
    static bool IsSceneLoadFailure(std::string_view report);

private:
    void Listen();
    void Unlisten();
    void Answer(bool reset);
    int sceneToken_ = 0;
    int logSink_ = 0;
    bool listening_ = false;
    bool answered_ = false;
    bool failureSeen_ = false;
};

class LoadingTips : public km::Component {
public:
    km::Ref<km::UiText> loadingPercentage;
    km::Ref<km::Image> loadingBar;   // filled to the percentage shown (optional)
    int loadingInt = 0;

    void Start() override;
    km::Routine Tips();
    // One step of the shown percentage with the random part given (10..29).
    static int NextPercentage(int current, int random);
    void doLogic() { StartText(); }
    void StartText();
    void ShowOk();
};

// A persistent loader that loads a scene with a progress line.
class Loading : public km::Component {
public:
    static inline km::Ref<Loading> load;
    km::Ref<km::UiText> loadingPercent;

    void Awake() override;
    void OnDestroy() override;
    void LoadLevelWithPercentage(const std::string& level);
    km::Routine LoadRoutine(std::string level);

private:
    void ShowChildren(bool on);
};

// The older loader that goes through "Loading" as the only scene.
class Loader : public km::Component {
public:
    static inline std::string levelName;
    static void LoadLevel(const std::string& name, bool showLoading);
    void Start() override;
    km::Routine LoadRoutine();
};
