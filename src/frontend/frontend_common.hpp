#pragma once
// Small pieces every screen of the front end shares: the analytics funnel (held until the
// player's privacy choice), remote integers with their built-in defaults, links, panels.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/port.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/scene.hpp"

namespace km {
class Object;
class UiText;
}  // namespace km

// Where the front end's events and user properties go: the analytics hub.
struct FrontendAnalytics {
    using Params = std::vector<std::pair<std::string, std::string>>;
    virtual ~FrontendAnalytics() = default;
    virtual void LogEvent(const std::string& name, const Params& params) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

struct FrontendEvents {
    using Params = FrontendAnalytics::Params;
    // The boot binds the analytics hub; unbound, events go to the log at information level.
    static inline km::Port<FrontendAnalytics> analytics;

    // Sends now when the privacy choice is made, else holds the event (in order) until it is.
    static void Log(const std::string& name, const Params& params = {});
    static void UserProperty(const std::string& name, const std::string& value);
    static size_t held();
};

namespace fe {

// The remote integer of a key, or `builtIn` when remote configuration has no value for it
// (not fetched, not started, or a key the server and the defaults both lack).
int RemoteIntOr(std::string_view key, int builtIn);
bool Online();
// Opens a link through the platform's opener; offline, the shared no-internet dialog.
void OpenLink(const std::string& url);
// The game's link settings (assets/config/links.json); empty when absent.
std::string LinkSetting(std::string_view name);
// The store page of an app, with a referrer.
std::string StorePage(const std::string& appId, const std::string& referrer);

void Show(const km::Ref<km::Object>& o, bool on);
bool Shown(const km::Ref<km::Object>& o);
// Hands the keyboard and controller focus to the first control under `root` that can take it (in
// the order the screen lists them), so keys act on the screen just opened and never on the one
// beneath it. False, with nothing changed, when `root` holds no such control.
bool FocusFirst(const km::Ref<km::Object>& root);
void SetText(const km::Ref<km::UiText>& t, const std::string& s);
std::string Upper(std::string s);
std::string L(std::string_view key);
std::string ActiveScene();
bool SceneLoaded(std::string_view name);
// Loads a scene that the game has; a name it lacks (the older screens name scenes this game was
// never given) is refused with one log line, and the player stays where they are.
bool LoadSceneIfPresent(const std::string& name, km::LoadMode mode, std::string_view who);
bool DeveloperRun();
// Achievements: online, the list when signed in to game services, else the sign-in (the list opens
// when it succeeds); offline, the shared no-internet dialog. False when offline.
bool OpenAchievements();

}  // namespace fe

