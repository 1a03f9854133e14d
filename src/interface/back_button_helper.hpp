#pragma once
// The back key (Escape; the controller's B and Back press it too): one persistent router that,
// at each release of the key, takes exactly one navigation step fitting what is on screen. It
// decides by the active scene's name, the in-memory flags of the game state and the screens'
// own panels, which it reaches through `BackButtonLinks` (the screens sit above the game state
// and install their hooks when they start; an absent hook makes its step do nothing).
#include <functional>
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

// What the router asks of the screens. Each screen installs its group when it comes up and
// clears it when it goes; unset functions read as "not shown" and do nothing.
struct BackButtonLinks {
    struct HomeScreen {               // "ChapterSelect"
        std::function<bool()> lockedPopupShown;
        std::function<bool()> unlockedPopupShown;
        std::function<void()> hideUnlockedPopup;
        std::function<void()> androidBackButtonHandler;
        std::function<void()> showUpdatePopup;
    };
    struct SettingsOverlay {          // "Settings"
        std::function<bool()> isSubScreenOpen;
        std::function<void()> closeSubScreen;
        std::function<void()> goBack;
    };
    struct LevelEnd {                 // "GameOver" and its car-unlocked pop-up
        std::function<bool()> feedbackPanelShown;
        std::function<void()> hideFeedbackPanel;
        std::function<bool()> carUnlockedPopupExists;
        std::function<bool()> carUnlockPopUpActive;      // read
        std::function<void()> clearCarUnlockPopUpActive;
    };
    struct Garage {
        std::function<bool()> notEnoughCoinsShown;
        std::function<void()> closeNotEnoughCoins;       // ClosePopup(false)
        std::function<bool()> downloadCancelConfirmShown;
        std::function<void()> hideDownloadCancelConfirm;
        std::function<bool()> downloadPanelShown;
        std::function<void()> showDownloadCancelConfirm;
        // The customisation screen over the garage takes one back step; false while it is closed.
        std::function<bool()> customisationBack;
    };
    struct Deals {
        std::function<bool()> active;
        std::function<void()> backFromDeals;
    };
    static inline HomeScreen home;
    static inline SettingsOverlay settings;
    static inline LevelEnd levelEnd;
    static inline Garage garage;
    static inline Deals deals;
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
