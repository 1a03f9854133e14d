/*
 * Ties a camera's output to the image beside it: Awake creates one render texture and gives it to
 * both, and OnDestroy takes it away from the camera.
 */
#include "engine/ui/camera_picture.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/texture.hpp"
#include "engine/ui/graphic.hpp"

namespace km {

KM_COMPONENT(CameraPicture) {
    t.Field("camera", &CameraPicture::camera);
    t.Field("width", &CameraPicture::width);
    t.Field("height", &CameraPicture::height);
}

void CameraPicture::Awake() {
    auto* image = GetComponent<Image>();
    if (!camera || !image) {
        Log::Error("CameraPicture on '" + gameObject()->name + "' needs a camera and an image on its object");
        return;
    }
    // Each side is clamped to 16 to 2048, so a width of 0 becomes 16.
    picture_ = RenderTexture::Create(std::clamp(width, 16, 2048), std::clamp(height, 16, 2048));
    camera->targetTexture = picture_;
    image->SetSprite(Sprite::Create(picture_));
}

void CameraPicture::OnDestroy() {
    // A target that other code assigned later is left alone.
    if (auto* cam = camera.get(); cam && cam->targetTexture == picture_) cam->targetTexture.reset();
}

}  // namespace km
