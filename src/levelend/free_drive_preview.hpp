#pragma once
// The end of a free-drive chapter preview, in the free-drive level: shortly before the preview
// time runs out a three-second countdown window opens, then a time's-up panel with Later (back
// to the level list) and Let's go (another full period after a rewarded video). A level scene
// that brings no such component gets one from its prefab when the window is first asked for.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km { class Object; class UiText; class Image; class Button; }

class FreeDrivePreview : public km::Component {
public:
    static inline km::Ref<FreeDrivePreview> instance;
    static constexpr const char* kPrefab = "prefabs/levelend/FreeDrivePreview.prefab.json";
    // The preview's component, made in the active scene from its prefab when none is there.
    static FreeDrivePreview* Ensure();

    km::Ref<km::Object> timerPanel, timesUpPanel;
    km::Ref<km::UiText> timerText;
    km::Ref<km::Image> timerFillerImage;
    std::vector<km::Ref<km::Button>> allButtonsToDisable;
    float timer = 3;
    bool startTimer = false;
    float fillerTime = 0;
    int timeUpPopupCount = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void showTimerWindow();
    void OnLaterButtonClicked();
    void OnLetsGoButtonClicked();
    void OnRVWatchedForFreeDrive(bool isWatched);

private:
    km::Routine disableButtons();
    void TimeUpEvent(const char* action);
};
