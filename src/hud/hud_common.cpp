/*
 * Helpers that answer questions about input, scene and language for the interface's components.
 * Most look at the engine's current state on each call. Three things are kept: the time of the
 * last full level load, the component answers tied to the scene tree's version, and the English
 * string table, read from disk once and used in both directions, key to text and text to key.
 */
#include "hud/hud_common.hpp"

#include <csignal>
#include <fstream>

#include "engine/core/activations.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/input/input_actions.hpp"
#include "engine/input/input_codes.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/ui/localization.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/core/paths.hpp"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

namespace hud {

namespace {
double levelLoadTime = 0;
// Subscribes during static initialisation, so that no caller has to set it up. Only Single loads
// restart the clock; an overlay loaded on top of a level leaves it running.
[[maybe_unused]] const bool kWatchLoads = [] {
    km::SceneManager::sceneLoaded.Add([](km::Scene*, km::LoadMode mode) {
        if (mode == km::LoadMode::Single) levelLoadTime = km::Time::time();
    });
    return true;
}();
}  // namespace

bool ActionDown(const km::InputAction& action) {
    // The existence test comes first so that an action missing from the bindings is never queried.
    return km::InputActions::HasAction(action) && km::InputActions::GetActionDown(action);
}

bool KeyDown(std::string_view key) {
    // A name that matches no key code reads as not pressed.
    auto code = km::KeyCodeFromName(key);
    return code && km::Input::GetKeyDown(*code);
}

void DebugBreak() {
    // Only break into a debugger that is there; an unattended run would otherwise stop dead.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) {
            if (std::stoi(line.substr(10)) != 0) std::raise(SIGTRAP);
            else km::Log::Info("debug break: no debugger attached");
            return;
        }
}

// Before the first full load this counts from game time zero.
double SecondsSinceLevelLoad() { return km::Time::time() - levelLoadTime; }

bool DriveIsRightHand() { return km::Prefs::GetInt("drive", 2) == 1; }

bool SettingsScreenOpen() {
    bool open = false;
    km::ForEachObject([&](km::Object& o) {
        // The walk cannot be left early, so the flag spares the component lookup once one is
        // found.
        if (!open && o.activeInHierarchy() && o.GetComponent("Settings")) open = true;
    }, false);
    return open;
}

bool SceneHasComponent(std::string_view typeName) {
    // Asked every frame (is the loading overlay up?): the answer holds until the scene tree
    // changes.
    struct Answer {
        uint64_t version = 0;
        bool found = false;
    };
    // std::less<> allows lookup by string_view, so a string is built only the first time a type is
    // asked for.
    static std::map<std::string, Answer, std::less<>> answers;
    auto it = answers.find(typeName);
    if (it == answers.end()) it = answers.emplace(std::string(typeName), Answer{}).first;
    Answer& a = it->second;
    // The whole tree is walked at most once per type and version; repeated questions in between
    // cost one map lookup.
    if (a.version != km::SceneTreeVersion()) {
        a.found = false;
        km::detail::WalkObjects([&](km::Object& o) {
            if (!a.found && o.GetComponent(typeName)) a.found = true;
        }, true);
        a.version = km::SceneTreeVersion();
    }
    return a.found;
}

bool LoadingOverlayUp() { return SceneHasComponent("LoadingTips"); }

void CloseSettingsScreen() {
    km::ForEachObject([](km::Object& o) {
        if (o.GetComponent("Settings")) km::Destroy(&o);
    });
}

void ClearFeedbackText() {
    km::ForEachObject([](km::Object& o) {
        if (o.GetComponent("FeedbackScript")) o.SendMessage("ClearText");
    });
}

void Select(km::Object* control) {
    if (auto* es = km::EventSystem::current()) es->SetSelectedGameObject(control);
}

namespace {
std::string LowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
const std::map<std::string, std::string>& EnglishTable();
}  // namespace

std::string TextOrKey(const std::string& keyOrText) {
    // A real key wins. Otherwise the text is matched against the English strings regardless of
    // letter case, and the key found that way is translated. With "door" standing for "Close it",
    // the text "CLOSE IT" yields the current language's "door". Anything else comes back
    // unchanged.
    if (km::Localization::HasKey(keyOrText)) return km::Localization::Get(keyOrText);
    // The game's own English messages (sent by other parts as text) show in the player's language.
    static const std::map<std::string, std::string> byText = [] {
        std::map<std::string, std::string> m;
        // emplace keeps the first entry, so when two keys share one English text the
        // alphabetically first key is used.
        for (auto& [k, v] : EnglishTable()) m.emplace(LowerAscii(v), k);
        return m;
    }();
    if (auto it = byText.find(LowerAscii(keyOrText)); it != byText.end()) return km::Localization::Get(it->second);
    return keyOrText;
}

namespace {
const std::map<std::string, std::string>& EnglishTable() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        auto merge = [&](const std::filesystem::path& file) {
            std::ifstream in(file);
            auto doc = nlohmann::json::parse(in, nullptr, false);
            // Parsing runs without exceptions, so a missing or malformed file is skipped and the
            // rest still load.
            if (doc.is_discarded() || !doc.contains("strings") || !doc["strings"].is_object()) return;
            for (auto& [k, v] : doc["strings"].items())
                if (v.is_string()) t[k] = v.get<std::string>();
        };
        auto dir = km::Paths::assets() / "i18n";
        // The main file goes first because later merges overwrite equal keys: the files in the
        // folder take precedence over it. Their own order is unspecified, so a key should not
        // appear in two of them.
        merge(dir / "English.json");
        std::error_code ec;
        // The error code overload turns a missing folder into an empty loop instead of an
        // exception.
        for (auto& e : std::filesystem::directory_iterator(dir / "English", ec))
            if (e.path().extension() == ".json") merge(e.path());
        return t;
    }();
    return table;
}
}  // namespace

std::string EnglishText(const std::string& key) {
    auto it = EnglishTable().find(key);
    return it == EnglishTable().end() ? key : it->second;
}

std::string UpperInvariant(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace hud
