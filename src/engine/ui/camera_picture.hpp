#pragma once
// A camera's live picture in an interface image: at wake the image's object gets a render texture
// of the given size, the camera draws into it and the image on the same object shows it (a map
// camera over the car, a car on a stand). The texture lives as long as the component.
#include <memory>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

namespace km {

class Camera;
class RenderTexture;

class CameraPicture : public Component {
public:
    Ref<Camera> camera;
    int width = 256;    ///< pixels
    int height = 256;   ///< pixels

    void Awake() override;
    void OnDestroy() override;

private:
    std::shared_ptr<RenderTexture> picture_;
};

}  // namespace km
