/*
 * Runs the feedback form from opening its scene to closing it after a successful post or a cancel.
 * Update derives from the typed text whether sending is possible, feedback() checks that and the
 * network, sendfeedback() builds the request, and the startupdating routine waits for the answer
 * and picks the outcome. The sending_ flag ties these together: it blocks a second submit, dims
 * the button and holds the form open against the overlay key. The static sourceScreen labels the
 * analytics events until OnDisable resets it, so events must be logged before the form closes.
 */
#include "services/feedback_script.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/utsname.h>

#include "engine/core/log.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/scene.hpp"
#include "services/service_overlay.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/selectable.hpp"
#include "services/analytics_helper.hpp"
#include "services/service_outbox.hpp"
#include "interface/dialog_panel.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(FeedbackScript) {
    t.Field("feedbackText", &FeedbackScript::feedbackText);
    t.Field("submitButton", &FeedbackScript::submitButton);
    t.Field("SubmitButtonText", &FeedbackScript::SubmitButtonText);
    t.Field("age", &FeedbackScript::age);
    t.Field("gender", &FeedbackScript::gender);
    t.Field("statusText", &FeedbackScript::statusText);
    t.Field("uploadurl", &FeedbackScript::uploadurl);
    t.Method("feedback", &FeedbackScript::feedback);
    t.Method("HideFeedBackPanel", &FeedbackScript::HideFeedBackPanel);
    t.Method("ClearText", &FeedbackScript::ClearText);
}

namespace {

using VGC = VrelGameConstants;
constexpr const char* kScene = "FeedbackForm";

// The version the service is told, written with a "." whatever the player's number format.
constexpr const char* kVersion = "5.5";

// A list without children, or whose first child holds no text, is left as it is.
void SetLabel(km::Dropdown* list, const char* key) {
    // The list's first child carries its heading.
    auto* t = list->transform().childCount() ? list->transform().GetChild(0) : nullptr;
    if (!t) return;
    if (auto* label = t->gameObject()->GetComponentInChildren<km::UiText>(true)) label->text = StateLinks::Localise(key);
}

}  // namespace

void FeedbackScript::Open(const std::string& source) {
    // The source is taken over even when the form is already open; only the loading is skipped
    // then, so a second copy never stacks up.
    if (!source.empty()) sourceScreen = source;
    if (IsOpen()) return;
    // Additive loading keeps the screen underneath in place for the return.
    km::SceneManager::LoadScene(kScene, km::LoadMode::Additive);
}

bool FeedbackScript::IsOpen() { return km::SceneManager::GetSceneByName(kScene) != nullptr; }

void FeedbackScript::Awake() { feedbackScript = this; }

void FeedbackScript::OnDestroy() {
    // A newer form may have replaced the reference, and it must not be cleared by the older one
    // going away.
    if (feedbackScript.get() == this) feedbackScript = nullptr;
}

void FeedbackScript::OnEnable() {
    if (banner) banner->ShowFeedbackBanner(false);
    ServiceOverlay::Push(this, [this] {
        // While the post is under way the form stays; the key does nothing else meanwhile.
        if (!sending_) HideFeedBackPanel();
        return true;
    });
}

void FeedbackScript::OnDisable() {
    // The pushed handler captures this object, so it has to be withdrawn when the form goes.
    ServiceOverlay::Pop(this);
    if (banner) banner->ShowFeedbackBanner(true);
    // Without this reset, a later Open with no source would report the previous one.
    sourceScreen = "end_screen";
}

// The list alternates names and values, so a new field has to be added as a pair.
void FeedbackScript::Log(const std::string& action) {
    std::string level = VGC::lastPlayedLevel;
    AnalyticsHelper::LogEvent("feedback", {"action", action, "content_name",
                                           AnalyticsHelper::ToChapternameString(VGC::ChapterName()), "level", level,
                                           "source", sourceScreen});
}

void FeedbackScript::Start() {
    Log("open");
    if (gender) {
        // Entries from the scene are replaced by localised ones. Their order is a contract with
        // GetGender, which maps the position and not the text.
        gender->ClearOptions();
        SetLabel(gender.get(), "FeedbackScreen.IAmA.Text");
        gender->AddOptions({StateLinks::Localise("FeedbackScreen.Choose.Text"), StateLinks::Localise("FeedbackScreen.Girl.Text"),
                            StateLinks::Localise("FeedbackScreen.Boy.Text")});
        gender->SetValueWithoutNotify(0);
        gender->RefreshShownValue();
    }
    if (age) {
        age->ClearOptions();
        SetLabel(age.get(), "FeedbackScreen.AgeGroup.Text");
        // The positions here must match the value table in GetAge.
        age->AddOptions({StateLinks::Localise("FeedbackScreen.Choose.Text"), "<13", "13 - 16", "17 - 20", "21+"});
        age->SetValueWithoutNotify(0);
        age->RefreshShownValue();
    }
    if (statusText) statusText->text.clear();
    // Called directly so that the button already has its disabled look before the first regular
    // update.
    Update();
}

void FeedbackScript::Update() {
    const std::string text = feedbackText ? feedbackText->text : std::string();
    // Only spaces and line breaks are ignored: " \n " leaves the button off, while " a" switches
    // it on. feedback() relies on this stored result and does not test the text again.
    hasOneKey = text.find_first_not_of(" \n") != std::string::npos;
    bool on = hasOneKey && !sending_;
    float alpha = on ? 1.f : 0.25f;
    if (submitButton) {
        submitButton->SetInteractable(on);
        if (auto* g = submitButton->gameObject()->GetComponent<km::Graphic>()) g->color = {1, 1, 1, alpha};
    }
    if (SubmitButtonText) SubmitButtonText->color = {0, 0, 0, alpha};
}

// Position 0 is the "choose" entry and gives "NONE"; position 2, shown as "13 - 16", gives
// "13-16". A missing list counts as position 0, and a position outside 0 to 4 also gives "NONE".
std::string FeedbackScript::GetAge() const {
    static const char* values[] = {"NONE", "Below13", "13-16", "17-20", "Above21"};
    int v = age ? age->value : 0;
    return v >= 0 && v < 5 ? values[v] : "NONE";
}

// Position 0, a missing list and a position outside 0 to 2 all give "X"; 1 is the girl entry and 2
// the boy entry.
std::string FeedbackScript::GetGender() const {
    static const char* values[] = {"X", "F", "M"};
    int v = gender ? gender->value : 0;
    return v >= 0 && v < 3 ? values[v] : "X";
}

std::vector<std::pair<std::string, std::string>> FeedbackScript::FormFields(const std::string& text,
                                                                             const std::string& gameid) const {
    return {{"game_id", gameid},   {"feedback", text},       {"age_group", GetAge()},
            {"gender", GetGender()}, {"v", kVersion}, {"device", DeviceModel()}};
}

std::string FeedbackScript::UploadUrl() {
    nlohmann::json doc;
    ServiceOutbox::ReadSettings("config/platform_services.json", doc);
    std::string host;
    if (auto f = doc.find("feedback"); f != doc.end() && f->is_object()) host = f->value("host", std::string());
    while (!host.empty() && host.back() == '/') host.pop_back();
    // The host has lost all its trailing slashes by now, so the path below joins with exactly one.
    // A host made only of slashes ends up empty and counts as missing.
    if (host.empty()) return "";
    std::string url = host + "/feedback/submit";
    std::string why;
    if (!km::Http::IsUrlAllowed(url, &why)) {
        km::Log::Warning("feedback: the service address is refused (" + why + ")");
        return "";
    }
    return url;
}

// The Linux firmware entry is tried first. When it cannot be read or its first line is empty, the
// system name and machine type are joined instead, such as "Linux x86_64", and "desktop" is the
// last resort.
std::string FeedbackScript::DeviceModel() {
    std::ifstream dmi("/sys/devices/virtual/dmi/id/product_name");
    std::string model;
    if (dmi && std::getline(dmi, model) && !model.empty()) return model;
    utsname u{};
    if (uname(&u) == 0) return std::string(u.sysname) + " " + u.machine;
    return "desktop";
}

void FeedbackScript::feedback() {
    if (sending_ || !hasOneKey) return;
    if (!VGC::IsInternetAvailable()) {
        // Offline: the message, and the form stays as it is so nothing typed is lost.
        VGC::ShowNoInternetPopup();
        return;
    }
    sendfeedback(feedbackText ? feedbackText->text : std::string(), VGC::game_Id());
}

// The checks for text, network and a post already under way are in feedback(), so a direct caller
// skips them.
void FeedbackScript::sendfeedback(const std::string& text, const std::string& gameid) {
    // An address set on the component wins over the one from the settings.
    std::string url = uploadurl.empty() ? UploadUrl() : uploadurl;
    km::HttpRequest req;
    req.url = url;
    req.method = km::HttpMethod::Post;
    req.form = FormFields(text, gameid);
    req.connectTimeout = std::chrono::milliseconds(5000);
    req.totalTimeout = std::chrono::milliseconds(15000);
    req.maxBytes = 64 * 1024;   // the answer is not read
    // The flag and the status line are set before the routine starts, because the routine clears
    // the one and may overwrite the other.
    sending_ = true;
    if (statusText) statusText->text = StateLinks::Localise("FeedbackScreen.Sending.Text");
    StartRoutine(startupdating(km::Http::Send(std::move(req))));
    Log("submit");
}

km::Routine FeedbackScript::startupdating(km::HttpRequestHandle request) {
    km::WaitUntil done{[request] { return request.isDone(); }};
    co_await done;
    // Cleared before the outcome is looked at, so after a failure the next Update enables the
    // button again and the player can retry.
    sending_ = false;
    // A status of 0 is left out of the warning below, while 503 adds ", status 503".
    const km::HttpResponse& r = request.result();
    if (!r.ok()) {
        // Never a success without a 2xx answer: the form stays open, the text kept.
        km::Log::Warning("feedback: not sent (" + std::string(km::ToString(r.error)) +
                         (r.status ? ", status " + std::to_string(r.status) : std::string()) + ")");
        if (statusText) statusText->text = StateLinks::Localise("FeedbackScreen.Failed.Text");
        co_return;
    }
    // The dialog is optional: without one the form is still emptied and closed.
    if (auto* d = DialogPanel::Instance.get()) d->ShowFeedbackOKDialog(StateLinks::Localise("FeedbackScreen.SuccessPopUp.Message.Text"));
    ClearText();
    ResetChoices();
    Close();
}

void FeedbackScript::ClearText() {
    // Emptying the field also makes hasOneKey false at the next Update.
    if (feedbackText) feedbackText->SetTextWithoutNotify("");
}

void FeedbackScript::ResetChoices() {
    if (age) age->SetValueWithoutNotify(0);
    if (gender) gender->SetValueWithoutNotify(0);
}

void FeedbackScript::HideFeedBackPanel() {
    auto* scene = km::SceneManager::GetActiveScene();
    if (scene && scene->name() == "InterimScreen" && interimCarView) interimCarView->ShowInterimCarCamera();
    ClearText();
    // Logged before Close, while sourceScreen still names where the form was opened from.
    Log("later");
    Close();
}

// The object is switched off first, which hides the form without waiting for the scene to unload.
// The unload is skipped when no scene of that name is loaded.
void FeedbackScript::Close() {
    gameObject()->SetActive(false);
    if (IsOpen()) km::SceneManager::UnloadScene(kScene);
}
