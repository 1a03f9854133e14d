#include "vehicle/camera_images.hpp"

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/screen.hpp"
#include "engine/render/mask_pass.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_system.hpp"
#include "vehicle/car_parts.hpp"

void PostEffectMask2::Awake() {
    m_camera = GetComponent<km::Camera>();
    FindMask();
    invert = true;
}

// The compass arrow may hang a few objects below the camera, and its mesh may be made after the
// camera wakes: it is looked for again whenever the mask comes on without it.
void PostEffectMask2::FindMask() {
    maskObjects.clear();
    km::Object* arrow = vehicle::FindChildDeep(gameObject(), "Compass_Arrow");
    maskObjects.push_back(arrow ? arrow->GetComponent<km::MeshRenderer>() : nullptr);
}

void PostEffectMask2::OnEnable() {
    if (maskObjects.empty() || !maskObjects.front()) FindMask();
    if (token_) return;
    token_ = km::RenderSystem::cameraRendered.Add(this, [this](km::Camera& c, const km::RenderTarget& t) { AfterCamera(c, t); });
}

void PostEffectMask2::OnDisable() {
    if (!token_) return;
    km::RenderSystem::cameraRendered.Remove(token_);
    token_ = 0;
}

void PostEffectMask2::AfterCamera(km::Camera& cam, const km::RenderTarget& target) {
    // With invert the mask's pixels keep the look they had before the fog; without it the
    // image passes through as it is.
    if (&cam != m_camera.get() || !invert) return;
    std::vector<km::MeshRenderer*> mask;
    for (auto& r : maskObjects)
        if (r) mask.push_back(r.get());
    km::DrawUnprocessed(mask, cam, target);
}

void RenderTextureCreator::Awake() {
    exteriorRT = km::RenderTexture::Create(std::max(1, km::Screen::width()), std::max(1, km::Screen::height()));
    if (exteriorCamera) exteriorCamera->targetTexture = exteriorRT;
    if (!windowMat && window && !window->sharedMaterials.empty()) windowMat = window->sharedMaterials[0];
    if (windowMat) windowMat->SetTexture("_GrabTexture", exteriorRT);
}

KM_COMPONENT(PostEffectMask2) { t.Field("invert", &PostEffectMask2::invert).Field("maskObjects", &PostEffectMask2::maskObjects); }
KM_COMPONENT(RenderTextureCreator) {
    t.Field("exteriorCamera", &RenderTextureCreator::exteriorCamera).Field("window", &RenderTextureCreator::window);
}
