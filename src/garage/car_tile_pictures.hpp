#pragma once
// The garage strip's car pictures, drawn with the options applied to each car (colour, finish,
// decal, rims, spoiler, neon, police decal) instead of the bundled pictures of the cars as built.
// A picture is drawn on demand, once per look, into a texture of its own: the car is built away
// from the room on a layer only the picture's camera sees, drawn, and taken down again.
#include <memory>
#include <string>

namespace km { class Sprite; }

namespace garage {

struct CarTilePictures {
    static constexpr int kWidth = 256, kHeight = 128;   ///< px, the bundled pictures' size
    static constexpr int kLayer = 30;                   // the picture stage's layer

    // The car's picture with its stored look; null when nothing can draw it (no render device,
    // no model for the car), where the bundled picture stays.
    static std::shared_ptr<km::Sprite> PictureOf(const std::string& carName);
    // Drops every picture drawn so far (a catalogue reload may change the cars).
    static void Forget();
    // Pictures drawn so far in this run (tests).
    static int drawn();
};

}  // namespace garage
