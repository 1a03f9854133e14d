/*
 * Covers scene changes with an overlay, next to two loaders and a percentage line that advances at
 * random. The overlay subscribes to scene loads and to the log: a loaded scene starts its
 * countdown to removal, while a log line about a failed load cancels that countdown and shows the
 * dialog, whose answer leads back to ChapterSelect. The loaders await an asynchronous load in a
 * routine; Loader hands the scene name over in a static, because its routine runs in the scene
 * loaded in between.
 */
#include "frontend/loading.hpp"

#include <random>

#include "frontend/frontend_common.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/localization.hpp"
#include "interface/back_button_helper.hpp"
#include "state/vrel_game_constants.hpp"
#include "engine/core/random.hpp"

KM_COMPONENT(LoadingScene) {
    t.Field("failureDialog", &LoadingScene::failureDialog);
    // Invoke and CancelInvoke below also use this name as a string, so a rename has to reach them
    // too.
    t.Method("Destruct", &LoadingScene::Destruct);
    t.Method("NotNow", &LoadingScene::NotNow);
    t.Method("Reset", &LoadingScene::Reset);
}
KM_COMPONENT(LoadingTips) {
    t.Field("loadingPercentage", &LoadingTips::loadingPercentage);
    t.Field("loadingBar", &LoadingTips::loadingBar);
    t.Method("doLogic", &LoadingTips::doLogic);
    t.Method("StartText", &LoadingTips::StartText);
    t.Method("ShowOk", &LoadingTips::ShowOk);
}
KM_COMPONENT(Loading) {
    t.Field("loadingPercent", &Loading::loadingPercent);
    t.Method("LoadLevelWithPercentage", &Loading::LoadLevelWithPercentage);
}
KM_COMPONENT(Loader) {}

bool LoadingScene::IsSceneLoadFailure(std::string_view r) {
    return r.find("LoadScene: no scene named") != std::string_view::npos ||
           (r.find("scene '") != std::string_view::npos && r.find("' not found") != std::string_view::npos);
}

void LoadingScene::Start() {
    km::DontDestroyOnLoad(gameObject());
    km::Time::timeScale = 1;
    fe::Show(failureDialog, false);
    Listen();
}

void LoadingScene::Listen() {
    // A second subscription would overwrite the stored tokens, and Unlisten could then no longer
    // remove the first one.
    if (listening_) return;
    listening_ = true;
    km::Ref<LoadingScene> self(this);
    sceneToken_ = km::SceneManager::sceneLoaded.Add(this, [self](km::Scene*, km::LoadMode) {
        if (!self) return;
        VrelBackButtonHelper::isLevelLoading = true;
        if (self->gameObject()->activeInHierarchy()) self->Invoke("Destruct", 3.f);
    });
    // Log lines may come from any thread; the check itself runs on the main thread.
    logSink_ = km::Log::AddSink([self](km::LogLevel, std::string_view line) {
        // The line is copied because the posted task runs later, when the view may no longer point
        // at valid text.
        std::string text(line);
        km::MainThread::Post([self, text] {
            if (!self) return;
            self->output = text;
            // Only the first failure counts. The pending Destruct is cancelled because a scene
            // that loaded earlier may have scheduled it, and it would take the dialog away with
            // the overlay.
            if (IsSceneLoadFailure(text) && !self->failureSeen_) {
                self->failureSeen_ = true;
                self->CancelInvoke("Destruct");
                fe::Show(self->failureDialog, true);
            }
        });
    });
}

// Reached from both OnDisable and OnDestroy; the flag makes the second call do nothing.
void LoadingScene::Unlisten() {
    if (!listening_) return;
    listening_ = false;
    km::SceneManager::sceneLoaded.Remove(sceneToken_);
    km::Log::RemoveSink(logSink_);
}

void LoadingScene::OnDisable() { Unlisten(); }
void LoadingScene::OnDestroy() { Unlisten(); }

void LoadingScene::Destruct() {
    VrelBackButtonHelper::isLevelLoading = false;
    km::Destroy(gameObject());
}

void LoadingScene::Answer(bool reset) {
    // The first answer wins, so a double tap cannot raise the version twice or start two loads.
    // Reset raises the stored number by one, from 1 to 2 when nothing was stored.
    if (answered_) return;
    answered_ = true;
    if (reset) PrefsPassThrough::setInt("assetBundleVersion", PrefsPassThrough::getInt("assetBundleVersion", 1) + 1);
    fe::Show(failureDialog, false);
    km::SceneManager::LoadSceneAsync("ChapterSelect");
}

void LoadingScene::NotNow() { Answer(false); }
void LoadingScene::Reset() { Answer(true); }

// ---- percentage ------------------------------------------------------------------------------

int LoadingTips::NextPercentage(int current, int random) {
    // A sum of 75 or more jumps to the end: 60 + 14 shows 74, but 60 + 15 shows 100.
    int sum = current + random;
    return sum < 75 ? sum : 100;
}

void LoadingTips::Start() { StartRoutine(Tips()); }

km::Routine LoadingTips::Tips() {
    std::mt19937& rng = km::Random::Engine();
    for (;;) {
        // The random part is 10 to 29 inclusive, so 100 comes after three to eight steps from 0,
        // whatever the real load is doing.
        if (loadingInt < 100) loadingInt = NextPercentage(loadingInt, std::uniform_int_distribution<int>(10, 29)(rng));
        fe::SetText(loadingPercentage, km::Localization::GetFormat("LoadingScreen.Text", {loadingInt}));
        if (auto* bar = loadingBar.get()) bar->fillAmount = float(loadingInt) / 100.f;
        co_await km::WaitSeconds{0.6f};
    }
}

void LoadingTips::StartText() {
    float t = 0;
    while (loadingInt < 100) {
        t += 0.0005f;
        int next = int(float(loadingInt) + (100.f - float(loadingInt)) * t);
        // The step of at least one guarantees an end: on the first pass 100 * 0.0005 rounds down
        // to 0, so the value goes from 0 to 1. The loop runs to 100 within this one call.
        loadingInt = next > loadingInt ? next : loadingInt + 1;
    }
}

void LoadingTips::ShowOk() {
    CancelInvoke("ShowOk");
    if (auto* p = transform().parent()) km::Destroy(p->gameObject());
}

// ---- loaders ---------------------------------------------------------------------------------

void Loading::Awake() {
    // The first instance stays; a later one destroys itself before it can take over the static
    // reference.
    if (load && load.get() != this) {
        km::Destroy(gameObject());
        return;
    }
    load = this;
    km::DontDestroyOnLoad(gameObject());
}

void Loading::OnDestroy() {
    // A duplicate destroyed in Awake passes here too and must leave the surviving instance
    // registered.
    if (load.get() == this) load.reset();
}

void Loading::ShowChildren(bool on) {
    for (auto* c : transform().children()) c->gameObject()->SetActive(on);
}

void Loading::LoadLevelWithPercentage(const std::string& level) {
    if (level.empty()) return;
    StartRoutine(LoadRoutine(level));
    ShowChildren(true);
}

// The name is taken by value so that the coroutine owns it across the await, after the caller's
// string may be gone.
km::Routine Loading::LoadRoutine(std::string level) {
    auto op = km::SceneManager::LoadSceneAsync(level);
    fe::SetText(loadingPercent, std::to_string(int(op->progress * 100)));
    co_await *op;
    ShowChildren(false);
}

void Loader::LoadLevel(const std::string& name, bool) {
    levelName = name;
    km::SceneManager::LoadScene("Loading");
}

void Loader::Start() { StartRoutine(LoadRoutine()); }

km::Routine Loader::LoadRoutine() {
    // No name is set when the scene was opened without LoadLevel; the routine then ends at once.
    if (levelName.empty()) co_return;
    auto op = km::SceneManager::LoadSceneAsync(levelName);
    co_await *op;
}
