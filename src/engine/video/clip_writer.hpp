#pragma once
// Writes a small generated video: moving colour bands over a tinted background, MPEG-4 in an MP4
// file. The promotion clips the game ships and the video tests are made with it, so no clip is
// ever fetched from outside.
#include <string>

namespace km {

struct ClipSpec {
    int width = 320, height = 180;
    int frames = 24;
    int fps = 12;
    float hue = 0.f;   // 0..1: the background's tint
};

// The reason when the file could not be written; empty on success.
std::string WriteGeneratedClip(const std::string& path, const ClipSpec& spec);

}  // namespace km
