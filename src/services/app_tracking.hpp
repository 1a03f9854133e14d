#pragma once
// The tracking-consent primer: the game's own pop-up that explains tracking, with allow and deny.
// A root component kept across scene loads holds the model (stored state and showing count), the
// view and the controller. The primer stops after "att_session_count" showings (remote value,
// 3 built in) or once allowed. The tracking-consent status this machine reports is the player's
// answer here (allowed: authorised, denied: denied, else not determined).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/port.hpp"
#include "engine/core/ref.hpp"

namespace km {
class Button;
class Object;
}  // namespace km

namespace Vrel::ATT {

// What the primer hands back to the title screen once the privacy step is done.
struct TitleScreenHandback {
    virtual ~TitleScreenHandback() = default;
    virtual void PrivacyStepDone() = 0;
};

enum class ATTPrimerState { Show = 0, Accepted = 1, Denied = 2 };
enum class ATTPrimerSource { GDPR = 0, Settings = 1, GameOver = 2 };
const char* NameOf(ATTPrimerState s);
const char* NameOf(ATTPrimerSource s);

// The tracking-consent service's statuses.
enum class ATTAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
ATTAuthorizationStatus TrackingAuthorizationStatus();

struct AppTrackingData {
    ATTPrimerSource Source = ATTPrimerSource::GDPR;
    int AppTrackingTransparencyState() const;
    void SetAppTrackingTransparencyState(int v) const;
    int AppTrackingTransparencyPopUpCount() const;
    void SetAppTrackingTransparencyPopUpCount(int v) const;
    void SetAppTrackingTransparencySession(int v) const;
    bool IsCompleted() const;
};

class AppTrackginTransperencyView;
class AppTrackingTransperencyController;

class AppTrackingTransparencyApplication : public km::Component {
public:
    static inline km::Ref<AppTrackingTransparencyApplication> _instance;
    static AppTrackingTransparencyApplication* Instance();
    AppTrackingData Model;
    km::Ref<AppTrackginTransperencyView> ATTView;
    km::Ref<AppTrackingTransperencyController> Controller;
    std::string source = "GDPR";   // scene data: the model's source by name

    void Awake() override;
    void OnDestroy() override;
    void NotifyATTController(int state);
    void InitATT() {}

    // The title screen binds this while it lives: its continuation after the privacy step.
    static inline km::Port<TitleScreenHandback> titleScreen;
};

class AppTrackingTransparencyElement : public km::Component {
public:
    AppTrackingTransparencyApplication* app() const { return AppTrackingTransparencyApplication::Instance(); }
};

class AppTrackingTransperencyController : public AppTrackingTransparencyElement {
public:
    bool initOnStart = false;   // scene data: the primer's scene starts the flow itself
    void Start() override;
    void InitAppTracking();
    void InitATT();
    void OnNotification(ATTPrimerState attState);
    bool CanShow();
    bool IsDenied();
    void LogATTStatus();
    void RequestATTAuthorisation() {}

private:
    void Log(const char* action, const char* button);
};

class AppTrackginTransperencyView : public AppTrackingTransparencyElement {
public:
    std::vector<km::Ref<km::Button>> btnEnableAtt;
    std::vector<km::Ref<km::Button>> btnDisableAtt;
    km::Ref<km::Object> gdprView;
    km::Ref<km::Object> gameOverView;
    km::Ref<km::Object> ATTSource;

    void OnEnable() override;
    void OnDisable() override;
    void Init();
    void OnAccept();
    void OnDeny();
    void ToggleATTPopUp(bool isEnabled, ATTPrimerSource source);
    void EnableView();
    void HideAllViews();
    void UpdateUIManager(ATTPrimerSource attSource);
    void ApplySkin() {}
};

}  // namespace Vrel::ATT
