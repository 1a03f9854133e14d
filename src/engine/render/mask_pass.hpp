#pragma once
// A camera's mask pass: chosen objects drawn again over the camera's finished image with their
// plain colours (no fog), tested against the scene's depth, so they keep their look while the
// image around them is processed.
#include <vector>

#include "engine/render/render_types.hpp"

namespace km {

class Camera;
class MeshRenderer;

// Draws the renderers over what `camera` drew into `target` (or its target texture).
void DrawUnprocessed(const std::vector<MeshRenderer*>& renderers, const Camera& camera, const RenderTarget& target);

}  // namespace km
