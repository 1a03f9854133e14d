#pragma once
// The start of the game: the boot component of the first scene (the analytics service's
// dependency check, the session count, the start of remote configuration and the flags the
// online parts poll), the start-up controller of "MainSCene" (per-start repairs, first run and
// update handling) and the start-up activity indicator.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "content/content_links.hpp"
#include "interface/back_button_helper.hpp"
#include "services/feedback_script.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"

namespace km {
class Object;
class Slider;
}  // namespace km

// What the analytics service's dependency check reports.
enum class DependencyStatus { Available, UnavailableMissing, UnavailableDisabled, UnavailableOther };
const char* NameOf(DependencyStatus s);

// A parameterless event whose handlers may be added and removed from any thread; raised once,
// on the main thread.
class ServicesInitialized {
public:
    using Fn = std::function<void()>;
    int Add(Fn fn);
    void Remove(int token);
    void Raise();
    int count();

private:
    std::mutex lock_;
    std::vector<std::pair<int, Fn>> handlers_;
    int next_ = 0;
};

class VrelBootInitializer : public km::Component, public ServiceCheck, public FeedbackBanner, public BannerSwitch {
public:
    static inline km::Ref<VrelBootInitializer> instance;
    static inline std::atomic<bool> ServiceDependenciesChecked{false};
    static inline std::atomic<bool> IsServicesInited{false};
    static inline ServicesInitialized OnServicesInitialized;
    // True once the check has ended, whichever way (the catalogue waits for it).
    static inline std::atomic<bool> checkFinished{false};

    // The dependency check: calls `done` once, from any thread. The game's own check runs on a
    // worker thread and finds the analytics queue's folder (the data folder) writable; tests
    // and scripts put a scripted twin here.
    using Check = std::function<void(std::function<void(DependencyStatus)> done)>;
    static inline Check dependencyCheck;
    static void DefaultCheck(std::function<void(DependencyStatus)> done);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool ServiceDependencyCheckDone() const override;   // checkFinished
    void ShowFeedbackBanner(bool show) override;
    void ToggleBanner(bool on, const std::string& source) override;

    km::Routine CheckDependencies();
    // The main-thread step after the check.
    void OnDependencyStatus(DependencyStatus status);
    static void ChecksServicesInitialization();
    static void AppOpen();
    // A new run in the same process (tests and the driver's restarts).
    static void ResetRun();

private:
    bool owner_ = false;
};

class FillProgressBar : public km::Component {
public:
    km::Ref<km::Slider> progressBar;
    // The device's activity indicator: on while the start-up runs.
    static inline bool activityIndicatorOn = false;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void ProgressBarFilled();
    km::Routine FillBar();

private:
    int token_ = 0;
    bool subscribed_ = false;
};

class MainController : public km::Component {
public:
    bool lockedBuild = true;   // off: every start unlocks levels 1..50 of five chapters (developer runs only)
    bool deleteData = false;   // on: every start erases all preferences (developer runs only)

    void Start() override;
    km::Routine LoadIntro();
    static void UpdatePopUpArray();
    void StartWork();
};

// The older splash: 2 s, then the oldest chapter screen.
class Introduction : public km::Component {
public:
    void Start() override;
    km::Routine Continue();
};

// An older preloader that names no scene; it loads nothing rather than an unnamed scene.
class Preloader : public km::Component {
public:
    std::string sceneName;
    void Start() override;
};
