// Script verbs of the front end for the headless driver:
//   bootcheck available|missing|disabled|other|default   the analytics dependency check's answer
//   restart                                              a new launch on the same data folder
//   links                                                prints the links opened in this run
#include <string>
#include <vector>

#include "frontend/boot.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/script_verbs.hpp"
#include "engine/prefs/prefs.hpp"
#include "engine/services/url_opener.hpp"
#include "interface/back_button_helper.hpp"
#include "services/game_services_helper.hpp"
#include "services/promotions.hpp"
#include "services/remote_config_helper.hpp"
#include "state/vrel_game_constants.hpp"

namespace {

using VGC = VrelGameConstants;

// What a new process would start with: the in-memory flags at their initial values.
void ResetRunState() {
    // The process keeps running through a restart, so static flags do not reset by themselves. A
    // new flag that a fresh process would start clean has to be added to this list, or its value
    // leaks into the next scripted run.
    VGC::gameState = VGC::GameStates::GAME_STATE_NONE;
    VGC::SettingsOpen = VGC::isStoreLoaded = VGC::DailyRewardOpen = false;
    VGC::MoreGamesClicked = VGC::HasBeenAskedToLogin = VGC::V4_2_FTUE = VGC::V5_0_FTUE = false;
    VGC::LevelPreviewInfo = {};
    VGC::gracePlayPopupShown = false;
    VrelBackButtonHelper::isLevelLoading = false;
    VrelBootInitializer::ResetRun();
    RemoteConfigHelper::fetchAnswered = false;
    VrelZindlecaching::zindleLoaded = false;
    GameServices::ResetRun();
}

bool Register() {
    km::ScriptVerbs::Register("bootcheck", "bootcheck available|missing|disabled|other|default", [](const std::vector<std::string>& a) {
        // The list holds just the words after the verb, so "bootcheck missing" arrives with size
        // 1.
        if (a.size() != 1) return km::VerbResult::Fail("usage: bootcheck available|missing|disabled|other|default");
        if (a[0] == "default") {
            // Clearing the function removes the scripted answer set by an earlier bootcheck.
            VrelBootInitializer::dependencyCheck = nullptr;
            return km::VerbResult::Ok();
        }
        DependencyStatus s;
        if (a[0] == "available") s = DependencyStatus::Available;
        else if (a[0] == "missing") s = DependencyStatus::UnavailableMissing;
        else if (a[0] == "disabled") s = DependencyStatus::UnavailableDisabled;
        else if (a[0] == "other") s = DependencyStatus::UnavailableOther;
        else return km::VerbResult::Fail("bootcheck: unknown answer " + a[0]);
        // The status is captured by value because s is gone once the verb returns. The answer is
        // given inside the call itself, with no delay.
        VrelBootInitializer::dependencyCheck = [s](std::function<void(DependencyStatus)> done) { done(s); };
        return km::VerbResult::Ok();
    });
    // The order matters: objects are destroyed while the preferences are still open, so their
    // OnDestroy code can use them, and the flags are reset afterwards, so nothing a dying object
    // sets carries over. The first scene loads last and starts from the reopened preferences and
    // clean flags.
    km::ScriptVerbs::Register("restart", "restart", [](const std::vector<std::string>& a) {
        if (!a.empty()) return km::VerbResult::Fail("usage: restart");
        // Everything that survives scene loads goes, as with the end of a process.
        if (km::Scene* keep = km::SceneManager::survivors())
            for (km::Object* o : keep->GetRootObjects()) km::DestroyImmediate(o);
        for (km::Scene* s : km::SceneManager::LoadedScenes())
            for (km::Object* o : s->GetRootObjects()) km::DestroyImmediate(o);
        // Copied before Close, because the same file has to be named again to reopen it.
        auto file = km::Prefs::file();
        km::Prefs::Close();
        if (!km::Prefs::Open(file)) return km::VerbResult::Fail("restart: the preferences did not open again");
        ResetRunState();
        const auto& list = km::SceneManager::buildList();
        // Loaded at once rather than queued, so the verb can report a failure and the next script
        // line finds the scene there.
        if (list.empty() || !km::SceneManager::LoadSceneNow(list.front())) return km::VerbResult::Fail("restart: no first scene");
        return km::VerbResult::Ok();
    });
    km::ScriptVerbs::Register("links", "links", [](const std::vector<std::string>& a) {
        if (!a.empty()) return km::VerbResult::Fail("usage: links");
        // Reading does not clear the list, so a second "links" prints the earlier entries again.
        for (auto& l : km::UrlOpener::opened()) std::printf("link: %s\n", l.c_str());
        return km::VerbResult::Ok();
    });
    return true;
}

// Nothing reads this constant; initialising it is what runs Register, so removing it would remove
// all three verbs.
[[maybe_unused]] const bool registered = Register();

}  // namespace
