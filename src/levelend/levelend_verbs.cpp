// The headless driver's verb for the end screens:
//   levelend remote KEY VALUE   a remote configuration value for the screens' readers for the rest
//                               of the run, as a fetch would give it
//   levelend next N             the finished level's next level (0: the chapter's last level)
//   levelend preview CHAPTER    the finished level was a preview of CHAPTER started from the level
//                               end ("none" ends it), as the home screen's preview start leaves it
//   levelend timeup             the level controller's call that opens the free-drive preview's
//                               time-up window
#include <string>
#include <vector>

#include "level/level_links.hpp"
#include "levelend/level_end_links.hpp"
#include "levelend/level_flow.hpp"
#include "engine/core/script_verbs.hpp"
#include "state/vrel_game_constants.hpp"

namespace {
using VGC = VrelGameConstants;

km::VerbResult Verb(const std::vector<std::string>& a) {
    if (a.size() == 3 && a[0] == "remote") {
        levelend::RemoteOverrides()[a[1]] = a[2];
        return km::VerbResult::Ok();
    }
    if (a.size() == 2 && a[0] == "next") {
        levelflow::SetNextLevelNumber(std::atoi(a[1].c_str()));
        return km::VerbResult::Ok();
    }
    if (a.size() == 2 && a[0] == "preview") {
        auto& p = VGC::LevelPreviewInfo;
        if (a[1] == "none") {
            p.state = VGC::LevelPreviewState::None;
            return km::VerbResult::Ok();
        }
        p.state = VGC::LevelPreviewState::Preview;
        p.ChapterToPreview = a[1];
        p.PreviewStartedFromScreen = VGC::PreviewStartScreen::LevelEnd;
        p.ChapterPlayedBeforePreview = VGC::GameMode.get();
        p.LevelPlayedBeforePreview = levelflow::NextLevelNumber();
        return km::VerbResult::Ok();
    }
    if (a.size() == 1 && a[0] == "timeup") {
        if (!LevelLinks::preview) return km::VerbResult::Fail("no time-up window is linked");
        LevelLinks::preview->ShowPreviewTimeUpWindow();
        return km::VerbResult::Ok();
    }
    return km::VerbResult::Fail("levelend remote KEY VALUE | next N | preview CHAPTER|none | timeup");
}

[[maybe_unused]] const bool registered = [] {
    km::ScriptVerbs::Register("levelend", "levelend remote KEY VALUE | next N | preview CHAPTER|none | timeup", Verb);
    return true;
}();
}  // namespace
