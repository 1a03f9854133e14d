/*
 * Analytics calls become Held records, and Submit either queues them or sends them depending on
 * the privacy choice. When the choice is recorded, a listener added by the first Submit empties
 * the queue in order, and later calls go straight to the bound hub. The fe functions are thin
 * helpers around links, panels, focus, text and scenes. Their lookups answer a missing panel,
 * setting or scene with false or an empty string, so screens can call them without checking first.
 */
#include "frontend/frontend_common.hpp"

#include <cctype>
#include <deque>

#include <nlohmann/json.hpp>

#include "engine/app/app.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"
#include "engine/services/remote_config.hpp"
#include "engine/services/url_opener.hpp"
#include "services/game_services_helper.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"
#include "state/privacy_choice.hpp"
#include "state/remote_values.hpp"
#include "state/state_links.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

// One deferred call of either kind: with property set, name and value count and params stays
// empty; otherwise name and params count and value stays empty.
struct Held {
    bool property = false;
    std::string name, value;
    FrontendEvents::Params params;
};
// The queue is built on the first call, so an event logged early in start-up already finds it.
std::deque<Held>& HeldEvents() {
    static std::deque<Held> q;
    return q;
}

// Without a bound hub an event becomes one log line such as "analytics: Internet action=on", while
// a user property is dropped.
void Deliver(const Held& h) {
    if (h.property) {
        if (FrontendEvents::analytics) FrontendEvents::analytics->SetUserProperty(h.name, h.value);
        return;
    }
    if (FrontendEvents::analytics) {
        FrontendEvents::analytics->LogEvent(h.name, h.params);
        return;
    }
    std::string line = "analytics: " + h.name;
    for (auto& [k, v] : h.params) line += " " + k + "=" + v;
    km::Log::Info(line);
}

void Flush() {
    auto& q = HeldEvents();
    while (!q.empty()) {
        // The record leaves the queue before it is sent, so a Submit made from inside Deliver
        // cannot send it twice.
        Held h = std::move(q.front());
        q.pop_front();
        Deliver(h);
    }
}

void Submit(Held h) {
    // The static initialiser runs once, so one listener is added however many events follow, and
    // it exists before the first record is queued.
    static const bool listening = [] {
        PrivacyChoice::OnChoiceRecorded.Add([] { Flush(); });
        return true;
    }();
    (void)listening;
    if (!PrivacyChoice::Made()) {
        HeldEvents().push_back(std::move(h));
        return;
    }
    // Older records go first; without this, an event sent before the listener has run would
    // overtake them.
    Flush();
    Deliver(h);
}

}  // namespace

void FrontendEvents::Log(const std::string& name, const Params& params) { Submit({false, name, {}, params}); }
void FrontendEvents::UserProperty(const std::string& name, const std::string& value) { Submit({true, name, value, {}}); }
size_t FrontendEvents::held() { return HeldEvents().size(); }

namespace fe {

int RemoteIntOr(std::string_view key, int builtIn) {
    return remote_values::Int(key, km::RemoteConfig::Instance().GetValue(std::string(key)), builtIn);
}

bool Online() { return VrelGameConstants::IsInternetAvailable(); }

bool OpenAchievements() {
    if (!Online()) {
        VrelGameConstants::ShowNoInternetPopup();
        return false;
    }
    if (GameServicesHelper::isAuthenticated()) {
        GameServicesHelper::ShowAchievements();
    } else {
        // Set before Authenticate, so a sign-in that completes during the call already finds the
        // request.
        GameServicesHelper::shouldShowAchievement = true;
        GameServicesHelper::Authenticate();
    }
    return true;
}

std::string LinkSetting(std::string_view name) {
    // Read once and kept for the run. An absent, unreadable or non-object file becomes an empty
    // object, which keeps the find below valid.
    static const nlohmann::json doc = [] {
        nlohmann::json d;
        if (!km::Resources::Exists("config/links.json") || !km::Resources::LoadJson("config/links.json", d) || !d.is_object())
            return nlohmann::json::object();
        return d;
    }();
    auto it = doc.find(std::string(name));
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string StorePage(const std::string& appId, const std::string& referrer) {
    // The referrer is inserted as given, so callers must percent-encode it themselves.
    return LinkSetting("store_page") + "?id=" + appId + "&referrer=" + referrer;
}

void OpenLink(const std::string& url) {
    if (!Online()) {
        VrelGameConstants::ShowNoInternetPopup();
        return;
    }
    km::UrlOpener::Open(url);
}

void Show(const km::Ref<km::Object>& o, bool on) {
    if (o) o->SetActive(on);
}
// A panel that is switched on under a switched-off parent counts as not shown.
bool Shown(const km::Ref<km::Object>& o) { return o && o->activeInHierarchy(); }

bool FocusFirst(const km::Ref<km::Object>& root) {
    auto* es = km::EventSystem::current();
    if (!root || !es || !root->activeInHierarchy()) return false;
    for (auto* s : root->GetComponentsInChildren<km::Selectable>()) {
        // Controls with navigation None are passed over even when they can be clicked.
        if (!s->IsInteractable() || s->navigation == km::Selectable::NavigationMode::None) continue;
        es->SetSelectedGameObject(s->gameObject());
        return true;
    }
    return false;
}
void SetText(const km::Ref<km::UiText>& t, const std::string& s) {
    if (t) t->SetText(s);
}

std::string Upper(std::string s) {
    // Only ASCII letters change; other scripts have no case or keep theirs.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string L(std::string_view key) { return StateLinks::Localise(key); }

std::string ActiveScene() {
    km::Scene* s = km::SceneManager::GetActiveScene();
    return s ? s->name() : std::string();
}

bool SceneLoaded(std::string_view name) { return km::SceneManager::GetSceneByName(name) != nullptr; }

bool LoadSceneIfPresent(const std::string& name, km::LoadMode mode, std::string_view who) {
    // Checked before loading, so a refused name leaves the loaded scenes untouched.
    if (!km::SceneManager::Exists(name)) {
        km::Log::Warning(std::string(who) + ": the scene '" + name + "' is not part of this game; staying here");
        return false;
    }
    km::SceneManager::LoadScene(name, mode);
    return true;
}

bool DeveloperRun() { return km::App::options().developer; }

}  // namespace fe
