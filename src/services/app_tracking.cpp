/*
 * Runs the tracking-permission primer: decides whether to ask, shows the view, stores the answer
 * and reports it. The controller's InitATT starts a showing, and the view's buttons and back key
 * come back through the application object to the controller's OnNotification, where state, screen
 * and analytics change together. The answer, the number of showings and the session live in Prefs,
 * so they carry over between runs. The application object has to exist first: without it InitATT
 * and the view's answers do nothing.
 */
#include "services/app_tracking.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "services/service_overlay.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/remote_config_helper.hpp"
#include "state/vrel_game_constants.hpp"

namespace Vrel::ATT {

namespace {

using VGC = VrelGameConstants;

int StoredInt(const char* key) { return km::Prefs::GetInt(key, 0); }
// Saved at once, so an answer is not left waiting for some later save.
void StoreInt(const char* key, int v) {
    km::Prefs::SetInt(key, v);
    km::Prefs::Save();
}

ATTPrimerSource SourceNamed(const std::string& name) {
    if (name == "Settings") return ATTPrimerSource::Settings;
    if (name == "GameOver") return ATTPrimerSource::GameOver;
    return ATTPrimerSource::GDPR;
}

}  // namespace

const char* NameOf(ATTPrimerState s) {
    switch (s) {
        case ATTPrimerState::Show: return "Show";
        case ATTPrimerState::Accepted: return "Accepted";
        case ATTPrimerState::Denied: return "Denied";
    }
    // Reached for a stored number that matches no state, since callers cast plain integers.
    return "Unknown";
}

const char* NameOf(ATTPrimerSource s) {
    switch (s) {
        case ATTPrimerSource::GDPR: return "GDPR";
        case ATTPrimerSource::Settings: return "Settings";
        case ATTPrimerSource::GameOver: return "GameOver";
    }
    return "GDPR";
}

// Derives the status from the stored answer. While the primer is showing, or with a number that is
// no answer, it is NotDetermined.
ATTAuthorizationStatus TrackingAuthorizationStatus() {
    switch (static_cast<ATTPrimerState>(StoredInt("AppTrackingTransparencyState"))) {
        case ATTPrimerState::Accepted: return ATTAuthorizationStatus::Authorized;
        case ATTPrimerState::Denied: return ATTAuthorizationStatus::Denied;
        default: return ATTAuthorizationStatus::NotDetermined;
    }
}

int AppTrackingData::AppTrackingTransparencyState() const { return StoredInt("AppTrackingTransparencyState"); }
void AppTrackingData::SetAppTrackingTransparencyState(int v) const { StoreInt("AppTrackingTransparencyState", v); }
int AppTrackingData::AppTrackingTransparencyPopUpCount() const { return StoredInt("AppTrackingTransparencyPopUpCount"); }
void AppTrackingData::SetAppTrackingTransparencyPopUpCount(int v) const {
    StoreInt("AppTrackingTransparencyPopUpCount", v);
}
void AppTrackingData::SetAppTrackingTransparencySession(int v) const { StoreInt("AppTrackingTransparencySession", v); }

// A denial alone does not complete the primer. With a limit of 3, a player who denied showings 1
// and 2 can be asked again, and the third showing is the last; a limit of 0 or less means it is
// not shown at all.
bool AppTrackingData::IsCompleted() const {
    if (AppTrackingTransparencyState() == static_cast<int>(ATTPrimerState::Accepted)) return true;
    int limit = RemoteConfigHelper::instance ? RemoteConfigHelper::instance->FetchIntValue("att_session_count") : 3;
    return AppTrackingTransparencyPopUpCount() >= limit;
}

AppTrackingTransparencyApplication* AppTrackingTransparencyApplication::Instance() {
    if (!_instance) _instance = km::FindObjectOfType<AppTrackingTransparencyApplication>();
    return _instance.get();
}

void AppTrackingTransparencyApplication::Awake() {
    Model.Source = SourceNamed(source);
    // The primer's scene opened again brings a root of its own: the newest serves, since the
    // older root's view and controller went with the scene it came in.
    if (auto* older = _instance.get(); older && older != this) km::Destroy(older->gameObject());
    _instance = this;
    km::DontDestroyOnLoad(gameObject());
}

void AppTrackingTransparencyApplication::OnDestroy() {
    // A newer root may already have taken the slot, and the older one's destruction must not empty
    // it.
    if (_instance.get() == this) _instance = nullptr;
}

// Takes a plain integer; a number outside the states reaches OnNotification's default case, which
// hides the views.
void AppTrackingTransparencyApplication::NotifyATTController(int state) {
    if (Controller) Controller->OnNotification(static_cast<ATTPrimerState>(state));
}

void AppTrackingTransperencyController::Start() {
    if (initOnStart) InitAppTracking();
}

void AppTrackingTransperencyController::InitAppTracking() {
    // The buttons get their listeners before InitATT can show the view.
    if (auto* a = app(); a && a->ATTView) a->ATTView->Init();
    InitATT();
}

// The session_count pair carries the number of showings, not the session counter. The button pair
// is left out when button is null, and an empty last level is sent as "1".
void AppTrackingTransperencyController::Log(const char* action, const char* button) {
    auto* a = app();
    if (!a) return;
    std::string level = VGC::lastPlayedLevel;
    if (level.empty()) level = "1";
    AnalyticsArgs args = {"action", action};
    if (button) args.insert(args.end(), {"button_name", button});
    args.insert(args.end(), {"session_count", a->Model.AppTrackingTransparencyPopUpCount(), "content_name",
                             AnalyticsHelper::ToChapternameString(VGC::ChapterName()), "level", level, "source",
                             NameOf(a->Model.Source)});
    AnalyticsHelper::LogEvent("display_att_popup_custom", args);
}

void AppTrackingTransperencyController::InitATT() {
    auto* a = app();
    if (!a) return;
    if (a->Model.IsCompleted()) {
        km::Log::Info(std::string("ATT state ") + NameOf(static_cast<ATTPrimerState>(a->Model.AppTrackingTransparencyState())));
        return;
    }
    // State and count are stored before logging, so the first showing reports session_count 1.
    // Writing Show also replaces an earlier denial, and the status is NotDetermined again until
    // the player answers.
    a->Model.SetAppTrackingTransparencyState(static_cast<int>(ATTPrimerState::Show));
    a->Model.SetAppTrackingTransparencyPopUpCount(a->Model.AppTrackingTransparencyPopUpCount() + 1);
    Log("shown", nullptr);
    OnNotification(ATTPrimerState::Show);
}

// The one place where a state takes effect. The view is optional: without one the answer is still
// stored and logged. Accepted hides the views whatever the source, Denied just for GameOver.
void AppTrackingTransperencyController::OnNotification(ATTPrimerState attState) {
    km::Log::Info(std::string("ATT STATE ") + NameOf(attState));
    auto* a = app();
    if (!a) return;
    auto* view = a->ATTView.get();
    switch (attState) {
        case ATTPrimerState::Show:
            if (view) {
                view->ToggleATTPopUp(true, a->Model.Source);
                view->EnableView();
            }
            a->Model.SetAppTrackingTransparencySession(VGC::SessionCounter);
            break;
        case ATTPrimerState::Denied:
            if (view && a->Model.Source == ATTPrimerSource::GameOver) view->HideAllViews();
            // For the GDPR source this tells the title screen that the privacy step is done, as an
            // acceptance does too.
            if (view) view->UpdateUIManager(a->Model.Source);
            a->Model.SetAppTrackingTransparencyState(static_cast<int>(ATTPrimerState::Denied));
            Log("tap", "deny");
            break;
        case ATTPrimerState::Accepted:
            if (view) {
                view->HideAllViews();
                view->UpdateUIManager(a->Model.Source);
            }
            a->Model.SetAppTrackingTransparencyState(static_cast<int>(ATTPrimerState::Accepted));
            Log("tap", "allow");
            break;
        default:
            if (view) view->HideAllViews();
    }
}

// Has a side effect: each call made while the stored answer is a denial sends an analytics event.
// The result does not depend on that denial but on IsCompleted, so a player who denied can still
// get true while showings remain.
bool AppTrackingTransperencyController::CanShow() {
    if (IsDenied())
        AnalyticsHelper::LogEvent("get_device_settings_att", {"source", "GameOver", "status", "denied"});
    auto* a = app();
    return a && !a->Model.IsCompleted();
}

bool AppTrackingTransperencyController::IsDenied() {
    LogATTStatus();
    return TrackingAuthorizationStatus() == ATTAuthorizationStatus::Denied;
}

void AppTrackingTransperencyController::LogATTStatus() {
    km::Log::Info("ATT status " + std::to_string(static_cast<int>(TrackingAuthorizationStatus())));
}

void AppTrackginTransperencyView::Init() {
    for (auto& b : btnEnableAtt)
        if (b) b->onClick.AddListener(this, [this] { OnAccept(); });
    for (auto& b : btnDisableAtt)
        if (b) b->onClick.AddListener(this, [this] { OnDeny(); });
}

void AppTrackginTransperencyView::OnEnable() {
    // The back key answers the primer as a denial.
    ServiceOverlay::Push(this, [this] {
        OnDeny();
        return true;
    });
}

// Uses the same key as the push in OnEnable, so hiding the view also withdraws its back-key
// handler.
void AppTrackginTransperencyView::OnDisable() { ServiceOverlay::Pop(this); }

// Passes the answer on instead of hiding the view here, so that storing and logging happen in
// OnNotification.
void AppTrackginTransperencyView::OnAccept() {
    if (auto* a = AppTrackingTransparencyApplication::Instance(); a && a->Controller)
        a->Controller->OnNotification(ATTPrimerState::Accepted);
}

void AppTrackginTransperencyView::OnDeny() {
    if (auto* a = AppTrackingTransparencyApplication::Instance(); a && a->Controller)
        a->Controller->OnNotification(ATTPrimerState::Denied);
}

void AppTrackginTransperencyView::ToggleATTPopUp(bool isEnabled, ATTPrimerSource source) {
    // From Settings the pop-up object is left alone; EnableView still shows the view itself.
    if (source == ATTPrimerSource::Settings) return;
    if (gameOverView) gameOverView->SetActive(isEnabled);
}

void AppTrackginTransperencyView::EnableView() { gameObject()->SetActive(true); }

void AppTrackginTransperencyView::HideAllViews() {
    gameObject()->SetActive(false);
    if (gameOverView) gameOverView->SetActive(false);
}

void AppTrackginTransperencyView::UpdateUIManager(ATTPrimerSource attSource) {
    auto& title = AppTrackingTransparencyApplication::titleScreen;
    if (attSource == ATTPrimerSource::GDPR && title) title->PrivacyStepDone();
}

}  // namespace Vrel::ATT

using namespace Vrel::ATT;

// The quoted names are how scene data refers to these members, so renaming one here breaks scenes
// that use the old name.
KM_COMPONENT(AppTrackingTransparencyApplication) {
    t.Field("source", &AppTrackingTransparencyApplication::source);
    t.Field("ATTView", &AppTrackingTransparencyApplication::ATTView);
    t.Field("Controller", &AppTrackingTransparencyApplication::Controller);
    t.Method("InitATT", &AppTrackingTransparencyApplication::InitATT);
}
KM_COMPONENT(AppTrackingTransperencyController) {
    t.Field("initOnStart", &AppTrackingTransperencyController::initOnStart);
    t.Method("InitAppTracking", &AppTrackingTransperencyController::InitAppTracking);
}
KM_COMPONENT(AppTrackginTransperencyView) {
    t.Field("btnEnableAtt", &AppTrackginTransperencyView::btnEnableAtt);
    t.Field("btnDisableAtt", &AppTrackginTransperencyView::btnDisableAtt);
    t.Field("gdprView", &AppTrackginTransperencyView::gdprView);
    t.Field("gameOverView", &AppTrackginTransperencyView::gameOverView);
    t.Field("ATTSource", &AppTrackginTransperencyView::ATTSource);
    t.Method("OnAccept", &AppTrackginTransperencyView::OnAccept);
    t.Method("OnDeny", &AppTrackginTransperencyView::OnDeny);
}
