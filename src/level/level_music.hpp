#pragma once
// The in-level music: the level controller's own source, with a new background clip each level
// in turn, and the music control that follows the player's music setting; the effects' fade-in.
namespace km { class Object; }

namespace level_music {

// On the controller's object at its creation: the source (not positional, looping) and its clip.
void SetUp(km::Object& holder);

// Starts the music when it has a clip and is not playing yet.
void Start(km::Object& holder);

// The effects' fade-in starts again from the audio manager's defaults (when there is one).
void ResetEffectFades();

}  // namespace level_music
