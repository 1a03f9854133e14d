#pragma once
// The analytics of a won level's end ("end_level", or "end_level_preview" during a chapter
// preview, and the controls the player drove with); a lost level's end is told by the in-level
// interface.
namespace endreport {

void LogWonLevel();

}  // namespace endreport
