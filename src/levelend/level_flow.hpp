#pragma once
// The ways on from the end screens that both share: the finished level's numbers, starting the
// next level (with the offline play limit), the free-drive scene set, and the move to another
// chapter after a chapter's last level.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.hpp"
#include "state/setting.hpp"
#include "state/vrel_game_constants.hpp"

namespace km { class Component; class Object; class UiText; template <class T> class Ref; }

namespace levelflow {

// The finished level, from the level controller's kept record (the game state's level number
// when no level ran in this launch); its next level is 0 after a chapter's last level.
int ThisLevelNumber();
// The level of the end screens' analytics: the level controller's number while one ran in this
// launch, else the last played level.
std::string LevelLabel();
int NextLevelNumber();
void SetNextLevelNumber(int level);

// A chapter preview that ends here. False when the preview began on the home screen and its
// video unlock offer takes over instead; otherwise the level and chapter played before the
// preview come back and the preview ends.
bool LeavePreview();

// Starts level `level` of the current chapter behind the "Loading" overlay (the free-drive set
// for free drive, through `host`'s routine), unless the offline limit refuses it: then the
// no-internet message shows and false is returned.
bool StartNextLevel(km::Component& host, int level);

// One row of an end screen's chapter order: after `from`'s last level, `to` at its record.
struct ChapterStep {
    const char* from;
    const char* to;
    const Setting<int>& record;
};
// After a chapter's last level: the next chapter's level when that chapter is unlocked, else
// the home screen on that chapter; after the last chapter in the order, the home screen. Never a
// level number the tables do not hold.
void AfterChapterEnd(const std::vector<ChapterStep>& order);

// A lockable chapter's unlocked flag and coin price; null for License and unknown names.
const Setting<int>* ChapterUnlockedFlag(std::string_view mode);
const Setting<int>* ChapterPrice(std::string_view mode);

// A chapter's last-unlocked record ("LastUnlockedLevel" + chapter); null for free drive.
const Setting<int>* ChapterRecord(std::string_view mode);
// Raises the current chapter's record to `level` without lowering it or passing the chapter's
// own level count; returns the record's value, or -1 when the mode has no record.
int RaiseChapterRecord(int level);

// The end screens' small view steps on references that may be empty.
void Show(const km::Ref<km::Object>& o, bool on);
void SetText(const km::Ref<km::UiText>& t, const std::string& s);
// The text of a key, kept in the language in force: it changes with a language chosen later (in
// the settings over the screen).
void SetKeyText(const km::Ref<km::UiText>& t, const std::string& key);
// A pop-up shown with its first button selected, so the keyboard and controller reach it at once.
void ShowPopup(const km::Ref<km::Object>& popup);

// The level list of a chapter on the home screen (free drive for any other text).
VrelGameConstants::GameStates LevelListOf(std::string_view mode);
// An object of that name at the root of a loaded scene (shown or not); null when none is loaded.
km::Object* FindLoaded(std::string_view name);

// Rate now: offline, the no-internet message and false; otherwise "rate_us" is reported, the
// game's store page opens and the prompt is answered for good.
bool RateInStore();

// The name of the player's steering control for analytics ("SteeringWheel", "Arrow").
std::string ControlsName();

// The free-drive scene set of the time of day; the spawn point advances, back to 1 after 4.
km::Routine LoadFreeDrive(float realSecondsFirst);

}  // namespace levelflow
