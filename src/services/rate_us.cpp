/*
 * Decides which rating control a screen shows and runs a two-step review flow that ends in the
 * game's own dialog. The screen controls share the dynamic_rateus flag, which starting offline
 * turns off. The in-app review asks ReviewService for a ReviewInfo, then launches with it, and a
 * routine waits for each posted answer. Launching loads the dialog scene additively; its
 * controller may open the store page and then asks for the scene to be unloaded.
 */
#include "services/rate_us.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/main_thread.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "services/service_overlay.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/url_opener.hpp"
#include "services/service_outbox.hpp"
#include "state/game_constants.hpp"
#include "state/services_config.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(DynamicRateUs) {
    t.Field("rateUsButton", &DynamicRateUs::rateUsButton);
    t.Field("alternateButton", &DynamicRateUs::alternateButton);
}
KM_COMPONENT(DynamicRateUsAlternate) {}
KM_COMPONENT(RateUsButton) {}
KM_COMPONENT(InappReview) { t.Method("requestForInGameReview", &InappReview::requestForInGameReview); }
KM_COMPONENT(InAppReviewDialog) {
    t.Method("RateNow", &InAppReviewDialog::RateNow);
    t.Method("NotNow", &InAppReviewDialog::NotNow);
}

namespace {
constexpr const char* kDialogScene = "ReviewDialog";
}

const char* NameOf(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError: return "NoError";
        case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
        case ReviewErrorCode::ErrorRequestingFlow: return "ErrorRequestingFlow";
        case ReviewErrorCode::ErrorLaunchingFlow: return "ErrorLaunchingFlow";
    }
    return "NoError";
}

void ReviewService::RequestReviewFlow(std::function<void(ReviewErrorCode, ReviewInfo)> done) {
    // The outcome is copied at the call, so changing requestOutcome before the posted callback
    // runs does not alter this answer.
    ReviewErrorCode outcome = requestOutcome;
    km::MainThread::Post([outcome, done = std::move(done)] {
        done(outcome, ReviewInfo{.valid = outcome == ReviewErrorCode::NoError});
    });
}

void ReviewService::LaunchReviewFlow(const ReviewInfo& info, std::function<void(ReviewErrorCode)> done) {
    // Info from a failed request is not valid, so it yields ErrorLaunchingFlow with no launch
    // counted and no dialog loaded. NoError means the dialog was asked for, not that the player
    // rated.
    ReviewErrorCode outcome = info.valid ? launchOutcome : ReviewErrorCode::ErrorLaunchingFlow;
    if (outcome == ReviewErrorCode::NoError) {
        ++launches;
        // The lookup keeps a second launch from stacking another dialog over one already loaded.
        if (!km::SceneManager::GetSceneByName(kDialogScene)) km::SceneManager::LoadScene(kDialogScene, km::LoadMode::Additive);
    }
    km::MainThread::Post([outcome, done = std::move(done)] { done(outcome); });
}

std::string ReviewService::StorePageUrl() {
    nlohmann::json links;
    ServiceOutbox::ReadSettings("config/links.json", links);
    std::string page = links.value("store_page", std::string());
    if (page.empty()) return "";
    return page + "?id=" + ServicesConfig::Get().storeAppId;
}

void ReviewService::ResetRun() {
    requestOutcome = launchOutcome = ReviewErrorCode::NoError;
    launches = 0;
}

void DynamicRateUs::Start() {
    // The flag must be cleared before it is read below. RateUsButton and DynamicRateUsAlternate
    // read the same flag, and nothing here turns it back on.
    if (!VrelGameConstants::IsInternetAvailable()) GameConstants::dynamic_rateus = false;
    km::Object* shown = GameConstants::dynamic_rateus.get() ? rateUsButton.get() : alternateButton.get();
    if (shown) shown->SetActive(true);
}

void DynamicRateUsAlternate::OnEnable() {
    if (GameConstants::dynamic_rateus.get()) gameObject()->SetActive(false);
}

void RateUsButton::Start() {
    bool hide = !GameConstants::dynamic_rateus.get() || km::Prefs::GetInt("rated", 0) == 1;
    if (!hide) return;
    km::Object* badge = nullptr;
    // The first object found with a StarsRequired component is taken as the badge and hidden along
    // with the button.
    km::ForEachObject([&](km::Object& o) {
        if (!badge && o.GetComponent("StarsRequired")) badge = &o;
    });
    if (badge) badge->SetActive(false);
    gameObject()->SetActive(false);
}

void InappReview::OnEnable() { requestForInGameReview(); }

void InappReview::requestForInGameReview() {
    if (!VrelGameConstants::IsInternetAvailable()) return;
    StartRoutine(requestReview());
}

km::Routine InappReview::requestReview() {
    // The answers arrive through the service's callbacks; the routine waits for each in turn.
    auto requested = std::make_shared<std::optional<std::pair<ReviewErrorCode, ReviewInfo>>>();
    // The slot is shared with the callback, so a late answer still has somewhere to write if the
    // routine is gone.
    ReviewService::RequestReviewFlow([requested](ReviewErrorCode e, ReviewInfo i) { *requested = std::pair{e, i}; });
    km::WaitUntil gotInfo{[requested] { return requested->has_value(); }};
    co_await gotInfo;
    if ((*requested)->first != ReviewErrorCode::NoError) {
        km::Log::Info(std::string("review info error: ") + NameOf((*requested)->first));
        co_return;
    }
    _myPlayReviewInfo = (*requested)->second;
    auto launched = std::make_shared<std::optional<ReviewErrorCode>>();
    ReviewService::LaunchReviewFlow(_myPlayReviewInfo, [launched](ReviewErrorCode e) { *launched = e; });
    km::WaitUntil gotLaunch{[launched] { return launched->has_value(); }};
    co_await gotLaunch;
    // The info serves one launch; clearing it leaves the member invalid until another request
    // succeeds.
    _myPlayReviewInfo = {};
    if (**launched != ReviewErrorCode::NoError) km::Log::Info(std::string("review launch error: ") + NameOf(**launched));
}

void InAppReviewDialog::OnEnable() {
    ServiceOverlay::Push(this, [this] {
        NotNow();
        return true;
    });
}

// The pushed handler captures a raw this, so it must not outlive the component's enabled time.
void InAppReviewDialog::OnDisable() { ServiceOverlay::Pop(this); }

void InAppReviewDialog::RateNow() {
    std::string url = ReviewService::StorePageUrl();
    if (!url.empty()) km::UrlOpener::Open(url);
    NotNow();
}

void InAppReviewDialog::NotNow() {
    // Unloading is skipped when the scene is not found, so closing again after that does nothing.
    if (km::SceneManager::GetSceneByName(kDialogScene)) km::SceneManager::UnloadScene(kDialogScene);
}
