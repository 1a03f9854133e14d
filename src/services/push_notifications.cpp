/*
 * Takes push messages from an inbox file and a script verb, and opens the link of a message the
 * player opened. PushService holds one pair of handlers and a queue for messages that arrive while
 * nobody listens. VrelPNSAndroid connects to it once the analytics services are ready and
 * disconnects when disabled. The components here keep a single instance across scene loads, and a
 * later copy removes its own object.
 */
#include "services/push_notifications.hpp"

#include <deque>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/services/url_opener.hpp"
#include "services/analytics_helper.hpp"
#include "state/vrel_game_constants.hpp"

KM_COMPONENT(VrelPNSAndroid) {}
KM_COMPONENT(PNSManager) {
    t.Field("pnsScriptAndroid", &PNSManager::pnsScriptAndroid);
    t.Field("pnsScriptiOS", &PNSManager::pnsScriptiOS);
    t.Method("EnablePNSScript", &PNSManager::EnablePNSScript);
}
KM_COMPONENT(LevelPNS) { t.Field("pnsObj", &LevelPNS::pnsObj); }
KM_COMPONENT(VrelPNSIOS) {}

namespace {

struct Channel {
    PushService::TokenFn onToken;
    PushService::MessageFn onMessage;
    std::deque<PushMessage> waiting;
} channel;

const char* kInbox = "push_inbox.jsonl";

// The first copy becomes the instance and survives scene loads; a later copy removes its object.
template <class T>
bool KeepFirst(T* self, km::Ref<T>& instance) {
    // The comparison with `self` lets the kept instance pass again without destroying itself.
    if (instance && instance.get() != self) {
        km::Destroy(self->gameObject());
        return false;
    }
    instance = self;
    km::DontDestroyOnLoad(self->gameObject());
    return true;
}

bool RegisterVerbs() {
    km::ScriptVerbs::Register("push", "push JSON (a message as the push service delivers it)",
                              [](const std::vector<std::string>& a) {
                                  std::string text;
                                  // JSON that was split at spaces is joined again, so the parts
                                  // {"opened": and true} form one document.
                                  for (const auto& part : a) text += (text.empty() ? "" : " ") + part;
                                  PushMessage m;
                                  if (!PushService::Parse(text, m)) return km::VerbResult::Fail("not a push message");
                                  PushService::Deliver(std::move(m));
                                  return km::VerbResult::Ok();
                              });
    return true;
}
// Initialising this constant is what runs RegisterVerbs, so the verb exists without a call from
// elsewhere.
[[maybe_unused]] const bool registered = RegisterVerbs();

}  // namespace

// Values in "data" that are not strings are dropped: {"data":{"open_url":"a","n":3},"opened":true}
// gives one entry and opened = true. A missing "data" is a valid message without entries, but one
// that is not an object fails the parse.
bool PushService::Parse(const std::string& text, PushMessage& out) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return false;
    out = {};
    if (auto d = doc.find("data"); d != doc.end()) {
        if (!d->is_object()) return false;
        for (auto& [k, v] : d->items())
            if (v.is_string()) out.data.emplace_back(k, v.get<std::string>());
    }
    out.opened = doc.value("opened", false);
    return true;
}

void PushService::Listen(TokenFn onToken, MessageFn onMessage) {
    channel.onToken = std::move(onToken);
    channel.onMessage = std::move(onMessage);
    // This machine has no registration server; a fixed local token stands for one.
    if (channel.onToken) channel.onToken("local");
    // The handlers are already set, so inbox messages go straight to onMessage, ahead of those in
    // the queue. Without a message handler they join the queue instead.
    ReadInbox();
    while (channel.onMessage && !channel.waiting.empty()) {
        PushMessage m = std::move(channel.waiting.front());
        // Taken off the queue before the handler runs, so a handler that leads back into Listen
        // does not get the same message again.
        channel.waiting.pop_front();
        channel.onMessage(m);
    }
}

// Waiting messages are kept; new ones join them until the next Listen.
void PushService::StopListening() {
    channel.onToken = nullptr;
    channel.onMessage = nullptr;
}

bool PushService::listening() { return static_cast<bool>(channel.onMessage); }

void PushService::Deliver(PushMessage message) {
    if (channel.onMessage) channel.onMessage(message);
    else channel.waiting.push_back(std::move(message));
}

void PushService::ReadInbox() {
    auto path = km::Paths::persistentData() / kInbox;
    std::ifstream in(path);
    if (!in) return;
    std::vector<PushMessage> messages;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        PushMessage m;
        if (PushService::Parse(line, m)) messages.push_back(std::move(m));
        else km::Log::Warning("push: an inbox line is not a message; skipped");
    }
    // Closed before removal because Windows does not delete a file that is still open this way.
    // Delivery comes after the removal, so a handler that causes another read does not meet the
    // same lines.
    in.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    for (auto& m : messages) Deliver(std::move(m));
}

void PushService::ResetRun() { channel = {}; }

void VrelPNSAndroid::Awake() { duplicate_ = !KeepFirst(this, instance); }

void VrelPNSAndroid::OnEnable() {
    // A duplicate must stay out of both OnEnable and OnDisable: its StopListening would drop the
    // handlers of the first copy, since there is one channel for all.
    if (duplicate_) return;
    if (AnalyticsHelper::servicesReady()) {
        Attach();
        return;
    }
    km::Ref<VrelPNSAndroid> self = this;
    readyToken_ = AnalyticsHelper::OnServicesReady.Add([self] {
        if (!self) return;
        km::Log::Info("push: the analytics service is ready; listening for messages");
        self->Attach();
    });
}

void VrelPNSAndroid::Attach() {
    // The token is set only when OnEnable had to wait. Removing it here keeps a repeated event
    // from attaching a second time.
    if (readyToken_) {
        AnalyticsHelper::OnServicesReady.Remove(readyToken_);
        readyToken_ = 0;
    }
    km::Ref<VrelPNSAndroid> self = this;
    PushService::Listen([self](const std::string& t) { if (self) self->OnTokenReceived(t); },
                        [self](const PushMessage& m) { if (self) self->OnMessageReceived(m); });
}

void VrelPNSAndroid::OnDisable() {
    if (duplicate_) return;
    if (readyToken_) {
        AnalyticsHelper::OnServicesReady.Remove(readyToken_);
        readyToken_ = 0;
    }
    PushService::StopListening();
}

void VrelPNSAndroid::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void VrelPNSAndroid::OnTokenReceived(const std::string&) { km::Log::Info("push: a registration token arrived"); }

void VrelPNSAndroid::OnMessageReceived(const PushMessage& message) {
    try {
        // Only what the message carries and whether it was opened; payloads stay out of the log.
        km::Log::Info("push: a message with " + std::to_string(message.data.size()) + " entries arrived (" +
                      (message.opened ? "opened" : "not opened") + ")");
        if (message.data.empty()) return;
        std::string url;
        for (const auto& [key, value] : message.data)
            if (key == "open_url") url = value;
        // A link opens only from a message marked as opened, and only while the flag is unset:
        // after one link has opened, a second such message is just logged.
        if (url.empty() || VrelGameConstants::isPNSURLOpened || !message.opened) return;
        // Set before Open, so the flag holds even if Open throws into the handler below.
        VrelGameConstants::isPNSURLOpened = true;
        km::UrlOpener::Open(url);
    } catch (const std::exception& e) {
        km::Log::Info(std::string("PNS NOTIFICATION RECEIVED error: ") + e.what());
    }
}

void PNSManager::Awake() { KeepFirst(this, instance); }

void PNSManager::EnablePNSScript() {
    if (pnsScriptAndroid) pnsScriptAndroid->SetEnabled(true);
    // Set whether or not a script was assigned above.
    PNSActivated = 1;
}

void LevelPNS::Awake() { KeepFirst(this, instance); }
