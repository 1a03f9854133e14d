/*
 * Builds a temporary list of draw items from the usable renderers and sends it through the
 * ordinary renderer once more, with clearing, fog and shadow casting switched off for this pass.
 */
#include "engine/render/mask_pass.hpp"

#include "engine/core/object.hpp"
#include "engine/core/time.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_device.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_system.hpp"
#include "engine/render/renderer.hpp"

namespace km {

void DrawUnprocessed(const std::vector<MeshRenderer*>& renderers, const Camera& camera, const RenderTarget& target) {
    RenderDevice* dev = RenderDevice::current();
    if (!dev || renderers.empty()) return;
    RenderList list;
    // The lights come from the list RenderSystem last held, so this belongs after the scene's own
    // render.
    list.lights = RenderSystem::Get().lastList().lights;
    for (MeshRenderer* r : renderers) {
        if (!r || !r->isActiveAndEnabled() || r->sharedMaterials.empty()) continue;
        auto* f = r->GetComponent<MeshFilter>();
        Mesh* mesh = f ? f->mesh() : nullptr;
        if (!mesh) continue;
        DrawItem d;
        d.mesh = mesh;
        // Only a pointer into the renderer's own material list is kept, so that list must not
        // change until Render returns.
        d.materials = r->sharedMaterials.data();
        d.materialCount = static_cast<int>(r->sharedMaterials.size());
        d.localToWorld = r->transform().localToWorld();
        d.layer = r->gameObject()->layer;
        d.castShadows = false;
        list.items.push_back(d);
    }
    if (list.items.empty()) return;
    CameraData cam = camera.Data();
    cam.clearFlags = CameraClearFlags::Nothing;   // over the image, against its depth
    Environment env = RenderSettings::Capture(Time::time());
    env.fog = false;
    dev->renderer().Render(list, cam, env, target);
}

}  // namespace km
