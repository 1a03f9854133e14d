#pragma once
// The back key (Escape; the controller's B and Back press it too): one persistent router that,
// at each release of the key, takes exactly one navigation step fitting what is on screen. It
// decides by the active scene's name, the in-memory flags of the game state and the screens'
// own panels, which it reaches through the ports of `BackButtonLinks` (the screens sit above the
// game state and bind their answers while they are up; an unbound port makes its steps do nothing).
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/port.hpp"
#include "engine/core/ref.hpp"

// A dialog shown over any screen (feedback, review, achievements, consent) takes the back step
// first: true when it took it.
struct OverlayBack {
    virtual ~OverlayBack() = default;
    virtual bool Back() = 0;
};

// The advertising banner's switch: shown or hidden, and for which screen (the source word).
class BannerSwitch {
public:
    virtual void ToggleBanner(bool on, const std::string& source) = 0;

protected:
    ~BannerSwitch() = default;
};

// What the router asks of each screen. A screen binds its answer while it is up and unbinds it
// when it goes; an unbound port reads as "not shown" and its steps do nothing.
class HomeBack {                      // "ChapterSelect"
public:
    virtual bool LockedPopupShown() = 0;
    virtual bool UnlockedPopupShown() = 0;
    virtual void HideUnlockedPopup() = 0;
    virtual void AndroidBackButtonHandler() = 0;
    virtual void ShowUpdatePopup() = 0;

protected:
    ~HomeBack() = default;
};

class SettingsBack {                  // "Settings"
public:
    virtual bool IsSubScreenOpen() = 0;
    virtual void CloseSubScreen() = 0;
    virtual void GoBack() = 0;

protected:
    ~SettingsBack() = default;
};

class LevelEndBack {                  // "GameOver": its feedback form and pop-ups
public:
    virtual bool FeedbackPanelShown() = 0;
    virtual void HideFeedbackPanel() = 0;

protected:
    ~LevelEndBack() = default;
};

class CarUnlockedBack {               // the car-unlocked pop-up over the level end
public:
    virtual bool CarUnlockedPopupExists() = 0;
    virtual bool CarUnlockPopUpActive() = 0;
    virtual void ClearCarUnlockPopUpActive() = 0;

protected:
    ~CarUnlockedBack() = default;
};

class GarageBack {                    // "Garage": its pop-ups and the pack download
public:
    virtual bool NotEnoughCoinsShown() = 0;
    virtual void CloseNotEnoughCoins() = 0;   // ClosePopup(false)
    virtual bool DownloadCancelConfirmShown() = 0;
    virtual void HideDownloadCancelConfirm() = 0;
    virtual bool DownloadPanelShown() = 0;
    virtual void ShowDownloadCancelConfirm() = 0;

protected:
    ~GarageBack() = default;
};

// The customisation screen over the garage: one back step, false while it is closed.
class CustomisationBack {
public:
    virtual bool Back() = 0;

protected:
    ~CustomisationBack() = default;
};

class DealsBack {
public:
    virtual bool Active() = 0;
    virtual void BackFromDeals() = 0;

protected:
    ~DealsBack() = default;
};

struct BackButtonLinks {
    static inline km::Port<HomeBack> home;
    static inline km::Port<SettingsBack> settings;
    static inline km::Port<LevelEndBack> levelEnd;
    // Unbound: no screen of this game puts the car-unlocked pop-up over the level end.
    static inline km::Port<CarUnlockedBack> carUnlocked;
    static inline km::Port<GarageBack> garage;
    static inline km::Port<CustomisationBack> customisation;
    // Unbound: the deals screen takes the back key itself (EventSystem::backPressed).
    static inline km::Port<DealsBack> deals;
    // Bound by the services' dialog stack while a dialog is up; unbound, no dialog is over the screen.
    static inline km::Port<OverlayBack> overlayBack;
    // The banner switch of the advertising facade; unbound, the banner is left as it is.
    static inline km::Port<BannerSwitch> banner;
};

class VrelBackButtonHelper : public km::Component {
public:
    static inline km::Ref<VrelBackButtonHelper> instance;
    // True while a level is being loaded: the key is ignored. Set when a scene named "Loading"
    // has loaded and by the loading overlay; cleared only by the overlay.
    static inline bool isLevelLoading = false;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    // One navigation step, as a release of the key does (the driver and tests call it too).
    void Route();
    // The home screen, for a stored chapter; nothing for any other mode.
    static void GoToLevelSelect();
    static bool IsLevelSelectScene(std::string_view scene);

private:
    void SettingsCloseStep();
    void HomeScreenSteps();
    void LevelEndSteps();
    void GarageSteps();
    int sceneLoadedToken_ = 0;
    bool subscribed_ = false;
};
