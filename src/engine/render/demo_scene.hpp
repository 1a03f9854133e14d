#pragma once
// A fixed scene that shows what the renderer does (ground, boxes, a car built from primitives,
// lights, fog, particles, text and an image), rendered offscreen to a PNG. Used to look at
// rendering changes and by the headless driver's smoke checks.
#include <filesystem>

namespace km {

// Renders the demo at width x height into path. Uses the current device when there is one of
// that size, else makes an offscreen one. False (logged) when nothing could be rendered.
bool RenderDemoScene(const std::filesystem::path& path, int width = 1280, int height = 720);

}  // namespace km
