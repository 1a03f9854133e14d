// Rain on the windscreen, seen from the cockpit: a wet-glass pane in front of the driver whose
// droplet normals run down the glass.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/texture.hpp"

namespace {

// Drops of a few sizes as a map of their surfaces: red and green the slope of the water (a dome
// over each drop, steep at its rim), alpha how much of the texel a drop covers. A fifth of them
// are runnels, drawn out downwards. Drops that meet merge their slopes.
std::shared_ptr<km::Texture> DropletNormals() {
    static std::shared_ptr<km::Texture> made;
    if (made) return made;
    const int n = 256;
    std::vector<float> dx(n * n, 0.f), dy(n * n, 0.f), cover(n * n, 0.f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    for (int d = 0; d < 150; ++d) {
        const float size = u(rng);
        const float r = d < 10 ? 7.f + 5.f * size : d < 50 ? 3.5f + 3.f * size : 1.5f + 1.5f * size;
        const float stretch = d % 5 == 0 ? 2.5f : 1.f;   // runnels: tall and narrow
        const float rx = r / std::sqrt(stretch), ry = r * std::sqrt(stretch);
        const float cx = u(rng) * n, cy = u(rng) * n;
        for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
            for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
                const float ox = (x + 0.5f - cx) / rx, oy = (y + 0.5f - cy) / ry;
                const float q2 = ox * ox + oy * oy;
                if (q2 >= 1.f) continue;
                const float slope = std::sqrt(q2) / std::sqrt(std::max(1.f - q2, 0.08f));
                const float len = std::sqrt(q2) + 1e-6f;
                const int i = ((y % n + n) % n) * n + ((x % n + n) % n);
                dx[i] += ox / len * slope * 0.45f;
                dy[i] += oy / len * slope * 0.45f;
                cover[i] = std::max(cover[i], std::clamp((1.f - std::sqrt(q2)) * r, 0.f, 1.f));
            }
    }
    std::vector<uint8_t> px(n * n * 4);
    for (int i = 0; i < n * n; ++i) {
        px[i * 4 + 0] = static_cast<uint8_t>(std::clamp(128.f + dx[i] * 127.f, 0.f, 255.f));
        px[i * 4 + 1] = static_cast<uint8_t>(std::clamp(128.f + dy[i] * 127.f, 0.f, 255.f));
        px[i * 4 + 2] = 255;
        px[i * 4 + 3] = static_cast<uint8_t>(cover[i] * 255.f);
    }
    made = km::Texture::FromPixels(n, n, 4, px.data());
    return made;
}

}  // namespace

class RainOnGlass : public km::Component {
public:
    // m, the pane: wider and taller than any windscreen, so the glass never shows an edge (the
    // cockpit's frame hides what lies outside it).
    float width = 2.f, height = 1.f;
    float runSpeed = 0.08f;               ///< texture repeats per second down the glass

    void Awake() override {
        km::Object* pane = km::CreateObject("WetGlass", gameObject());
        pane->transform().SetLocalScale({width, height, 1.f});
        pane->transform().SetLocalEulerAngles({-30.f, 0.f, 0.f});   // raked like a windscreen
        pane->AddComponent<km::MeshFilter>()->meshName = "Quad";
        material_ = km::Material::Create("WetGlass");
        material_->SetColor({0.9f, 0.93f, 0.96f, 1.f});
        material_->blendMode = km::BlendMode::Transparent;   // after the scene it looks through
        material_->SetTexture("_RefractionNormal", DropletNormals());
        material_->SetTextureScale("_RefractionNormal", {3.f, 1.5f});
        material_->SetFloat("_RefractionStrength", 0.8f);
        auto* r = pane->AddComponent<km::MeshRenderer>();
        r->SetMaterial(material_);
        r->castShadows = false;
    }
    void Update() override {
        offset_ += runSpeed * km::Time::deltaTime();
        if (offset_ > 1.f) offset_ -= 1.f;
        if (material_) material_->SetTextureOffset("_RefractionNormal", {0.f, offset_});
    }

private:
    std::shared_ptr<km::Material> material_;
    float offset_ = 0.f;
};

KM_COMPONENT(RainOnGlass) {
    t.Field("width", &RainOnGlass::width).Field("height", &RainOnGlass::height).Field("runSpeed", &RainOnGlass::runSpeed);
}
