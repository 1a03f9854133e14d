/*
 * Shows a camera's view inside an interface image: Awake creates one render texture, makes it the
 * camera's target and wraps it in the image's sprite.
 */
#include "platform/ui/camera_picture.hpp"

#include <algorithm>

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/render/overlay.hpp"
#include "platform/render/render_components.hpp"
#include "platform/render/texture.hpp"
#include "platform/ui/graphic.hpp"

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
    // Sizes are held to 16 to 2048 on each side, so 0 becomes 16 and 4000 becomes 2048.
    picture_ = RenderTexture::Create(std::clamp(width, 16, 2048), std::clamp(height, 16, 2048));
    camera->targetTexture = picture_;
    image->SetSprite(Sprite::Create(picture_));
}

void CameraPicture::OnDestroy() {
    // The target is cleared only if it is still this picture, so one assigned later by other code
    // survives.
    if (auto* cam = camera.get(); cam && cam->targetTexture == picture_) cam->targetTexture.reset();
}

}  // namespace km
