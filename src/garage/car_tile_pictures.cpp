/*
 * Draws a small sprite of a car wearing its stored look and remembers it by a key built from that
 * look. A request goes through the key and the cache first; a miss builds the model on a temporary
 * stage, frames it with an orthographic camera, renders once into a texture and removes the stage.
 * The cache and the counter are shared by all callers. A failed draw gives null and is not cached,
 * so the next request tries again.
 */
#include "garage/car_tile_pictures.hpp"

#include <algorithm>
#include <map>

#include "engine/core/object.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/texture.hpp"
#include "world/cars/car_look.hpp"
#include "world/cars/car_model.hpp"

namespace garage {

namespace {

std::map<std::string, std::shared_ptr<km::Sprite>>& Cache() {
    static std::map<std::string, std::shared_ptr<km::Sprite>> pictures;
    return pictures;
}
// Goes up only after a successful render, so cache hits and failures do not count, and Forget
// leaves it as it is.
int g_drawn = 0;

// The look as a key: a car painted again gets a new picture; one left alone keeps its own.
std::string LookKey(const std::string& car) {
    // A car with no stored look has one fixed key, which cannot match the longer key of a painted
    // one.
    if (!world::HasStoredLook(car)) return car + "|built";
    const world::CarLook l = world::ReadStoredLook(car);
    auto c = [](const km::Color& k) {
        return std::to_string(k.r) + "," + std::to_string(k.g) + "," + std::to_string(k.b) + "," + std::to_string(k.a);
    };
    // The separators keep neighbouring numbers apart: decal 1 with rim 12 gives "1|12", decal 11
    // with rim 2 gives "11|2". A look option left out here would go on showing the old picture
    // after it changes.
    return car + "|" + std::to_string(l.colorNumber) + "|" + std::to_string(int(l.finish)) + "|" +
           std::to_string(int(l.paintMode)) + "|" + std::to_string(l.decalNumber) + "|" + std::to_string(l.rimNumber) + "|" +
           std::to_string(l.spoilerNumber) + "|" + std::to_string(l.neonNumber) + "|" + std::to_string(l.policeDecalNumber) +
           "|" + c(l.spectrumColor) + "|" + c(l.neonSpectrumColor) + "|" + (l.spoilerColor ? c(*l.spoilerColor) : "-");
}

void OnLayer(km::Object* o, int layer) {
    o->layer = layer;
    for (km::Transform* c : o->transform().children()) OnLayer(c->gameObject(), layer);
}

std::shared_ptr<km::Sprite> Draw(const std::string& car) {
    auto spec = world::CarModelFor(car);
    // Checked before the stage exists, so this early return has nothing to take down.
    if (!spec || !km::RenderDevice::current()) return nullptr;
    // Far below the room, so nothing of it and nothing of the room is in the other's view.
    km::Object* stage = km::CreateObject("TilePictureStage");
    stage->transform().SetPosition({0.f, -4000.f, 0.f});
    km::Object* model = km::CreateObject("Car", stage);
    if (!world::BuildCarModel(car, model)) {
        km::DestroyImmediate(stage);
        return nullptr;
    }
    // A three-quarter view from the front left, framed on the body's box, as the bundled ones.
    km::Object* eye = km::CreateObject("Camera", stage);
    auto* cam = eye->AddComponent<km::Camera>();
    const glm::vec3 size = spec->bodySize;
    const glm::vec3 target = stage->transform().position() + glm::vec3(0.f, size.y * 0.5f, spec->bodyCentreZ);
    const float az = glm::radians(-38.f), el = glm::radians(16.f);
    // With these angles dir is about (-0.59, 0.28, 0.76), a unit vector, so the eye stands 30
    // units from the target.
    const glm::vec3 dir(std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el));
    eye->transform().SetPosition(target + dir * 30.f);
    eye->transform().LookAt(target);
    const glm::vec3 right = eye->transform().right(), up = eye->transform().up();
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 gives +x, the ground and +z. Height runs from 0 to
        // size.y because the box stands on the stage's origin.
        const glm::vec3 c((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 1.f : 0.f) * size.y,
                          spec->bodyCentreZ + (i & 4 ? 0.5f : -0.5f) * size.z);
        const glm::vec2 q(glm::dot(c, right), glm::dot(c, up));
        lo = glm::min(lo, q), hi = glm::max(hi, q);
    }
    const glm::vec2 mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    const glm::vec3 centre = stage->transform().position() + right * mid.x + up * mid.y;
    eye->transform().SetPosition(centre - eye->transform().forward() * 30.f);
    cam->orthographic = true;
    // The size is half the view's height, so the half width is scaled by 128/256 before comparing.
    // For half = (3, 1) that is max(1, 1.5) * 1.04 = 1.56, the 1.04 leaving a thin border.
    cam->orthographicSize = std::max(half.y, half.x * float(CarTilePictures::kHeight) / float(CarTilePictures::kWidth)) * 1.04f;
    cam->nearClipPlane = 1.f;
    cam->farClipPlane = 60.f;
    cam->clearFlags = km::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0, 0, 0, 0};
    cam->cullingMask = 1 << CarTilePictures::kLayer;
    auto texture = km::RenderTexture::Create(CarTilePictures::kWidth, CarTilePictures::kHeight);
    cam->targetTexture = texture;
    // Must follow BuildCarModel, since the camera draws only this layer and the model's parts have
    // to exist to be moved onto it.
    OnLayer(stage, CarTilePictures::kLayer);
    const bool ok = km::RenderSystem::Get().RenderCamera(*cam);
    // The stage goes before the result is looked at, so a failed render leaves nothing behind
    // either.
    km::DestroyImmediate(stage);
    if (!ok) return nullptr;
    ++g_drawn;
    return km::Sprite::Create(texture, km::Rect{0, 0, float(CarTilePictures::kWidth), float(CarTilePictures::kHeight)});
}

}  // namespace

std::shared_ptr<km::Sprite> CarTilePictures::PictureOf(const std::string& carName) {
    const std::string key = LookKey(carName);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto picture = Draw(carName);
    if (picture) cache[key] = picture;
    return picture;
}

// The sprites are shared pointers, so one still held by a caller outlives the clearing.
void CarTilePictures::Forget() { Cache().clear(); }
int CarTilePictures::drawn() { return g_drawn; }

}  // namespace garage
