/*
 * Takes the game from launch to its first scenes. VrelBootInitializer runs a dependency check,
 * possibly on a worker thread, and brings the status back to the main thread; if it is Available,
 * the services start, and in either case "MainSCene" loads. There MainController brings the saved
 * values up to date and moves on to "Intro". FillProgressBar listens to OnServicesInitialized to
 * switch the activity indicator off. Introduction and Preloader are separate components that each
 * load a scene of their own.
 */
#include "frontend/boot.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/content_links.hpp"
#include "frontend/frontend_common.hpp"
#include "engine/app/app.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/feedback_script.hpp"
#include "services/remote_config_helper.hpp"
#include "state/prefs_codec.hpp"
#include "state/state_links.hpp"
#include "interface/back_button_helper.hpp"
#include "state/vrel_game_constants.hpp"
#include "store/vrel_ad_helper.hpp"

using VGC = VrelGameConstants;

KM_COMPONENT(VrelBootInitializer) {}
KM_COMPONENT(FillProgressBar) {
    t.Field("progressBar", &FillProgressBar::progressBar);
    t.Method("ProgressBarFilled", &FillProgressBar::ProgressBarFilled);
}
KM_COMPONENT(MainController) {
    t.Field("lockedBuild", &MainController::lockedBuild);
    t.Field("deleteData", &MainController::deleteData);
}
KM_COMPONENT(Introduction) {}
KM_COMPONENT(Preloader) { t.Field("sceneName", &Preloader::sceneName); }

namespace {
// The front end's events and user properties, handed to the analytics hub for the whole run.
struct AnalyticsHub final : FrontendAnalytics {
    void LogEvent(const std::string& name, const Params& params) override {
        AnalyticsArgs args;
        // Flattens the pairs into one run of alternating names and values.
        for (const auto& [k, v] : params) args.insert(args.end(), {k, v});
        AnalyticsHelper::LogEvent(name, args);
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        AnalyticsHelper::SetUserProperty(name, value);
    }
} analyticsHub;
}  // namespace

const char* NameOf(DependencyStatus s) {
    switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    default: return "UnavailableOther";
    }
}

// ---- the event -------------------------------------------------------------------------------

int ServicesInitialized::Add(Fn fn) {
    std::lock_guard g(lock_);
    // Tokens come from a rising counter, so removing an old token cannot hit a handler added
    // later.
    handlers_.emplace_back(++next_, std::move(fn));
    return next_;
}

void ServicesInitialized::Remove(int token) {
    std::lock_guard g(lock_);
    std::erase_if(handlers_, [token](auto& h) { return h.first == token; });
}

int ServicesInitialized::count() {
    std::lock_guard g(lock_);
    return int(handlers_.size());
}

// Calls the handlers from a copy with the lock released, so a handler may itself call Add or
// Remove. One added during the raise waits for the next raise.
void ServicesInitialized::Raise() {
    std::vector<std::pair<int, Fn>> now;
    {
        std::lock_guard g(lock_);
        now = handlers_;
    }
    for (auto& [token, fn] : now) {
        bool still = false;
        {
            std::lock_guard g(lock_);
            // Looks the token up again, so a handler that an earlier one removed during this raise
            // is skipped.
            for (auto& h : handlers_) still = still || h.first == token;
        }
        if (still && fn) fn();
    }
}

// ---- boot component --------------------------------------------------------------------------

void VrelBootInitializer::DefaultCheck(std::function<void(DependencyStatus)> done) {
    // Read here, on the calling thread, and copied into the work, so the worker does not need to
    // ask for it.
    std::filesystem::path folder = km::Paths::persistentData();
    auto work = [folder, done = std::move(done)] {
        // The error_code overloads report failure without throwing; an exception that escaped the
        // worker thread would end the process.
        std::error_code ec;
        DependencyStatus s = DependencyStatus::UnavailableOther;
        // A missing folder gives UnavailableMissing, and a folder that cannot be written gives
        // UnavailableDisabled.
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
            auto probe = folder / ".analytics_probe";
            { std::ofstream f(probe); s = f.good() ? DependencyStatus::Available : DependencyStatus::UnavailableDisabled; }
            // The inner block has already closed the stream, as some platforms will not remove an
            // open file.
            std::filesystem::remove(probe, ec);
        } else {
            s = DependencyStatus::UnavailableMissing;
        }
        // Outside headless runs this is called on the worker, so the callback must not touch game
        // state directly.
        done(s);
    };
    // The headless driver runs on a simulated clock, where a worker's wall-clock time would
    // decide the frame the result lands in; there the check runs at once. The result still goes
    // through the main-thread queue, as from the worker.
    if (km::App::options().headless) work();
    else std::thread(std::move(work)).detach();
}

// Puts the service flags back to their state before a check. The session counter is left as it is.
void VrelBootInitializer::ResetRun() {
    AnalyticsHelper::ResetRun();
    ServiceDependenciesChecked = false;
    IsServicesInited = false;
    checkFinished = false;
}

void VrelBootInitializer::Awake() {
    // A second initializer removes itself and leaves the first in charge. It returns before owner_
    // is set, so its Start does not launch another check.
    if (instance && instance.get() != this) {
        km::Destroy(gameObject());
        return;
    }
    instance = this;
    owner_ = true;
    km::DontDestroyOnLoad(gameObject());
    // These bindings point at this component and are undone in OnDestroy. The analytics binding
    // stays, because the hub is a global object that outlives the component.
    ContentLinks::serviceCheck.Bind(*this);
    // The front end's events reach the analytics hub.
    FrontendEvents::analytics.Bind(analyticsHub);
    BackButtonLinks::banner.Bind(*this);
    FeedbackScript::banner.Bind(*this);
    // The counter rises only after a check that came back Available, so these control defaults are
    // applied at each start until one has succeeded.
    if (VGC::SessionCounter == 0) {
        VGC::CurrentTurnControl = VGC::ControlTurnUsing::SteeringWheel;
        VGC::IsManualDriveOn = false;
        km::Prefs::Save();
    }
    // Players never see the diagnostics; headless and developer runs keep them for maintainers.
    const auto& opt = km::App::options();
    if (!opt.headless && !opt.developer) km::Log::quietStderr = true;
}

void VrelBootInitializer::Start() {
    if (!owner_) return;
    StartRoutine(CheckDependencies());
}

void VrelBootInitializer::OnDestroy() {
    ContentLinks::serviceCheck.Unbind(*this);
    FeedbackScript::banner.Unbind(*this);
    BackButtonLinks::banner.Unbind(*this);
    // A duplicate being destroyed must not clear the reference to the first initializer.
    if (instance.get() == this) instance.reset();
}

bool VrelBootInitializer::ServiceDependencyCheckDone() const { return checkFinished.load(); }

void VrelBootInitializer::ShowFeedbackBanner(bool show) { VrelAdHelper::ToggleBanner(show, ""); }

void VrelBootInitializer::ToggleBanner(bool on, const std::string& source) { VrelAdHelper::ToggleBanner(on, source); }

km::Routine VrelBootInitializer::CheckDependencies() {
    co_await km::NextFrame{};
    km::Ref<VrelBootInitializer> self(this);
    auto done = [self](DependencyStatus s) {
        // Worker thread: only hand the status to the main thread.
        km::MainThread::Post([self, s] {
            // The component may be gone before the queue reaches this call; the reference then
            // tests false and the status is dropped.
            if (self) self->OnDependencyStatus(s);
        });
    };
    // A check supplied from outside replaces the default one. It has to call done, because
    // "MainSCene" is loaded only from the status handler.
    if (dependencyCheck) dependencyCheck(done);
    else DefaultCheck(done);
}

// Runs on the main thread. checkFinished is set for each status, so it says that the check ended,
// not that it succeeded; ServiceDependenciesChecked and IsServicesInited tell success.
void VrelBootInitializer::OnDependencyStatus(DependencyStatus status) {
    checkFinished = true;
    if (status == DependencyStatus::Available) {
        ServiceDependenciesChecked = true;
        // Handlers of OnServicesInitialized run inside this call, while IsServicesInited is still
        // false and the session counter has its old value.
        ChecksServicesInitialization();
        IsServicesInited = true;
        int sessions = VGC::SessionCounter + 1;
        VGC::SessionCounter = sessions;
        FrontendEvents::UserProperty("session_count", std::to_string(sessions));
        FrontendEvents::Log("session_count", {{"count", std::to_string(sessions)}});
    } else {
        km::Log::Error(std::string("analytics: dependency check failed: ") + NameOf(status) +
                       "; the game goes on without analytics and remote values");
    }
    // Reached after a failed check as well, so the game starts without the services.
    km::SceneManager::LoadScene("MainSCene");
}

void VrelBootInitializer::ChecksServicesInitialization() {
    OnServicesInitialized.Raise();
    AnalyticsHelper::ServicesReady();
    // Queued instead of called, so it runs after OnDependencyStatus has raised the counter: a
    // first session reports 1, not 0.
    km::MainThread::Post([] { AppOpen(); });
}

void VrelBootInitializer::AppOpen() {
    FrontendEvents::Log("app_open", {{"version", "5.5"}, {"session_count", std::to_string(VGC::SessionCounter.get())}});
    if (auto* rc = RemoteConfigHelper::instance.get()) rc->InitializeRemoteConfig();
}

// ---- activity indicator ----------------------------------------------------------------------

void FillProgressBar::OnEnable() {
    // Keeps a repeated enable from adding a second handler, whose token would overwrite the first
    // and leave that one impossible to remove.
    if (subscribed_) return;
    subscribed_ = true;
    km::Ref<FillProgressBar> self(this);
    token_ = VrelBootInitializer::OnServicesInitialized.Add([self] {
        if (self) self->ProgressBarFilled();
    });
}

void FillProgressBar::OnDisable() {
    if (!subscribed_) return;
    VrelBootInitializer::OnServicesInitialized.Remove(token_);
    subscribed_ = false;
}

void FillProgressBar::Start() { activityIndicatorOn = true; }

void FillProgressBar::ProgressBarFilled() {
    // The flag changes on the main thread whichever thread raised the event. The lambda captures
    // nothing, so it does not matter if the component is gone by then.
    km::MainThread::Post([] { activityIndicatorOn = false; });
}

// Thirty steps of 3 take the bar from 0 to 90 in about three seconds. It stops there and leaves
// the rest to other code.
km::Routine FillProgressBar::FillBar() {
    if (!progressBar) co_return;
    progressBar->SetValue(0);
    while (progressBar && progressBar->value < 90) {
        co_await km::WaitSeconds{0.1f};
        // The bar may have been destroyed during the wait, so it is tested again before use.
        if (progressBar) progressBar->SetValue(progressBar->value + 3);
    }
}

// ---- "MainSCene" -----------------------------------------------------------------------------

void MainController::Start() {
    // The saved values are settled before the routine that leaves this scene begins.
    StartWork();
    StartRoutine(LoadIntro());
}

km::Routine MainController::LoadIntro() {
    // Real time, so the wait does not depend on timeScale.
    co_await km::WaitRealSeconds{1.f};
    km::SceneManager::LoadScene("Intro");
}

void MainController::UpdatePopUpArray() {
    std::vector<bool> stored = VGC::isCarUnlockPopUpShown;
    // Brings the stored list to exactly 37 entries: 30 stored flags gain seven false ones, and
    // entries past the 37th are dropped.
    std::vector<bool> fresh(37, false);
    for (size_t i = 0; i < stored.size() && i < fresh.size(); ++i) fresh[i] = stored[i];
    VGC::isCarUnlockPopUpShown = fresh;
}

void MainController::StartWork() {
    km::Time::timeScale = 1;
    // A 2340 by 1080 screen has a ratio of 2.17 and sets the flag; 1920 by 1080 has 1.78 and does
    // not. The height test avoids a division by zero.
    if (km::Screen::height() > 0 && float(km::Screen::width()) / float(km::Screen::height()) >= 2.0f) VGC::isPhoneX = true;
    // Writes back what it read, so the key exists with 0 on a new save while an existing balance
    // is unchanged.
    PrefsPassThrough::setInt(VGC::KEY_COINBALANCE, PrefsPassThrough::getInt(VGC::KEY_COINBALANCE, 0));
    VGC::IsFreeDriveUnlocked = PrefsPassThrough::getInt("IsFreeDriveUnlocked", 0);
    PrefsPassThrough::setInt("LostLevelCount", 0);

    // The erase and unlock switches are for developers; a player's run never reaches them.
    if (fe::DeveloperRun()) {
        // Erasing comes before unlocking, so the unlocks below survive it. It also removes the
        // values written just above.
        if (deleteData) {
            km::Prefs::DeleteAll();
            km::Prefs::Save();
        }
        if (!lockedBuild) {
            // Unlocks levels 1 to 50 in five chapters, 250 keys in all.
            for (int n = 1; n <= 50; ++n)
                for (const char* c : {"Night", "License", "ParkingGarage", "CarControl", "RoadSigns"})
                    PrefsPassThrough::setInt(VGC::LevelKey(VGC::KEY_ISLEVELUNLOCKED, c, n), 1);
            VGC::IsParkingGarageUnlocked = 1;
            VGC::IsCarControlUnlocked = 1;
            VGC::IsRoadSignsUnlocked = 1;
            VGC::IsFreeDriveUnlocked = 1;
            VGC::IsNightUnlocked = 1;
            km::Prefs::Save();
        }
    } else if (deleteData || !lockedBuild) {
        km::Log::Warning("start-up: the erase and unlock switches act only in a developer run (--developer)");
    }

    auto stars = [](const char* chapter, int level) {
        return PrefsPassThrough::getInt(VGC::LevelKey(VGC::KEY_LEVELSTARS, chapter, level), 0);
    };
    // Derives the unlocks again from earned stars, so a save that has the stars but lacks the flag
    // is put right. A flag is only ever raised here, not lowered.
    if (stars("CarControl", VGC::UnlockNightLevel) > 0) VGC::IsFreeDriveUnlocked = 1;
    if (stars("License", VGC::UnlockParkingGarageLevel) > 0) VGC::IsParkingGarageUnlocked = 1;

    UpdatePopUpArray();

    // A new save gets both flags at once and so never enters the other branch. That one serves
    // saves with YouAreOld but without UnlockOlderCar, and grants the car a single time.
    if (!PrefsCodec::GetBool("YouAreOld")) {
        PrefsCodec::SetBool("YouAreOld", true);
        PrefsCodec::SetBool("UnlockOlderCar", true);
        // Replaces the balance written earlier in this method with the default.
        if (!fe::Online()) PrefsPassThrough::setInt(VGC::KEY_COINBALANCE, VGC::DefaultCoinBalance.get());
    } else if (!PrefsCodec::GetBool("UnlockOlderCar")) {
        VGC::CarIsUnlocked.set("Zotye_E200", true);
        PrefsCodec::SetBool("UnlockOlderCar", true);
    }
    // A save without a version reads as 2.5 and takes this branch too. Storing 5.5 makes the reset
    // happen once per save.
    if (PrefsPassThrough::getFloat("GAAppVersion", 2.5f) < 5.5f) {
        PrefsPassThrough::setInt("TimesUpdatePopupShown", 0);
        PrefsPassThrough::setFloat("GAAppVersion", 5.5f);
    }
    km::Prefs::Save();
    VGC::gameState = VGC::GameStates::INTRO;
}

// ---- older start components ------------------------------------------------------------------

void Introduction::Start() {
    // Nothing in this component restores the frame rate, so the target carries over into
    // "Chapters".
    StateLinks::targetFrameRate = 30;
    StartRoutine(Continue());
}

km::Routine Introduction::Continue() {
    co_await km::WaitSeconds{2.f};
    km::SceneManager::LoadScene("Chapters");
}

void Preloader::Start() {
    if (sceneName.empty()) return;   // a load without a name would only fail
    km::SceneManager::LoadSceneAsync(sceneName);
}
