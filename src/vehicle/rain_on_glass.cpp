// Rain on the windscreen, seen from the cockpit: a wet-glass pane in front of the driver whose
// droplet normals run down the glass.
#include <cmath>
#include <random>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/time.hpp"
#include "platform/render/material.hpp"
#include "platform/render/render_components.hpp"
#include "platform/render/texture.hpp"

namespace {

// Drops of a few sizes as a normal map: each bends the view outward from its centre.
std::shared_ptr<km::Texture> DropletNormals() {
    static std::shared_ptr<km::Texture> made;
    if (made) return made;
    const int n = 128;
    std::vector<float> dx(n * n, 0.f), dy(n * n, 0.f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    for (int d = 0; d < 90; ++d) {
        const float cx = u(rng) * n, cy = u(rng) * n, r = 1.5f + u(rng) * (d < 12 ? 6.f : 3.f);
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
                const float ox = x - cx, oy = y - cy, q = std::sqrt(ox * ox + oy * oy) / r;
                if (q >= 1.f) continue;
                const int i = ((y % n + n) % n) * n + ((x % n + n) % n);
                dx[i] += ox / r;
                dy[i] += oy / r;
            }
    }
    std::vector<uint8_t> px(n * n * 4);
    for (int i = 0; i < n * n; ++i) {
        px[i * 4 + 0] = static_cast<uint8_t>(std::clamp(128.f + dx[i] * 110.f, 0.f, 255.f));
        px[i * 4 + 1] = static_cast<uint8_t>(std::clamp(128.f + dy[i] * 110.f, 0.f, 255.f));
        px[i * 4 + 2] = 255;
        px[i * 4 + 3] = 255;
    }
    made = km::Texture::FromPixels(n, n, 4, px.data());
    return made;
}

}  // namespace

class RainOnGlass : public km::Component {
public:
    float width = 1.3f, height = 0.55f;   ///< m, the pane
    float runSpeed = 0.08f;               ///< texture repeats per second down the glass

    void Awake() override {
        km::Object* pane = km::CreateObject("WetGlass", gameObject());
        pane->transform().SetLocalScale({width, height, 1.f});
        pane->transform().SetLocalEulerAngles({-30.f, 0.f, 0.f});   // raked like a windscreen
        pane->AddComponent<km::MeshFilter>()->meshName = "Quad";
        material_ = km::Material::Create("WetGlass");
        material_->SetColor({0.85f, 0.9f, 0.95f, 1.f});
        material_->blendMode = km::BlendMode::Transparent;   // after the scene it looks through
        material_->SetTexture("_RefractionNormal", DropletNormals());
        material_->SetTextureScale("_RefractionNormal", {2.f, 1.f});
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
