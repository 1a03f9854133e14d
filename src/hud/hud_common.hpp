#pragma once
// Small helpers the interface's components share: keys and actions, the settings overlay test,
// the control side, texts that may be localisation keys, the overlays and focus.
#include <string>
#include <string_view>

namespace km {
class InputAction;
class Object;
}

namespace hud {

// The action went down this frame (false when the bindings have no such action).
bool ActionDown(const km::InputAction& action);
bool KeyDown(std::string_view key);
// Stops in the debugger when one is attached (developer runs only; callers check).
void DebugBreak();
// Seconds of game time since the level's scene loaded.
double SecondsSinceLevelLoad();
// "drive" 1 is the right-hand layout; every other value, and none, the left-hand one.
bool DriveIsRightHand();
// The settings overlay (a screen of the front end) is loaded.
bool SettingsScreenOpen();
// The text of a localisation key, or the text itself when it is not a key.
std::string TextOrKey(const std::string& keyOrText);
// The English text of a key (what analytics report), or the key when English lacks it.
std::string EnglishText(const std::string& key);
// The friend who instructs a Weather level (from the level's intro), or empty.
std::string WeatherFriendOfLevel(int level);
// Upper case by the invariant rule (ASCII letters only; other scripts have no case here).
std::string UpperInvariant(std::string s);

// The free-drive mini-map on.
void EnableMiniMap();
// The loading overlay (its tips component) is up.
bool LoadingOverlayUp();
// Closes an open settings overlay.
void CloseSettingsScreen();
// Empties the feedback form's text field, when the form is there.
void ClearFeedbackText();

// Some loaded object carries a component of that registered type.
bool SceneHasComponent(std::string_view typeName);
// Gives the keyboard and controller focus to a control (through the event system).
void Select(km::Object* control);

}  // namespace hud
