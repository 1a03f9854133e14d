// Decal designs: small textures drawn here, laid over the body sides through the decal slot.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "world/cars/car_model_parts.hpp"
#include "engine/core/registry.hpp"

namespace world {

namespace {

// The band runs along the car (x, 0 the tail on the right side) and down from the shoulder (y).
std::shared_ptr<km::Texture> DecalTexture(int design) {
    const int w = 128, h = 32;
    std::vector<uint8_t> px(size_t(w * h * 4), 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        size_t i = size_t((y * w + x) * 4);
        px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
            switch (design) {
            case 0:   // two white stripes along the middle
                if ((v > 0.30f && v < 0.40f) || (v > 0.48f && v < 0.58f)) put(x, y, 245, 245, 245);
                break;
            case 1: {   // flames licking up from the sills
                float tongue = 0.55f + 0.3f * std::sin(u * 40.f) * std::sin(u * 9.f + 1.f);
                if (v > 1.f - tongue) {
                    float heat = (v - (1.f - tongue)) / std::max(tongue, 0.05f);
                    put(x, y, 250, uint8_t(60 + 170 * (1.f - heat)), 10);
                }
                break;
            }
            case 2: {   // a broad stripe with a roundel in the middle
                float dx = (u - 0.5f) * 4.f, dy = v - 0.45f;
                bool disc = dx * dx + dy * dy < 0.09f;
                if (disc) put(x, y, 250, 250, 250);
                else if (v > 0.55f && v < 0.72f) put(x, y, 20, 20, 24);
                break;
            }
            default: {   // chequered band
                if (v > 0.3f && v < 0.7f) {
                    bool dark = ((x / 8) + (y / 6)) % 2 == 0;
                    if (dark) put(x, y, 15, 15, 15);
                    else put(x, y, 240, 240, 240);
                }
                break;
            }
            }
        }
    auto t = km::Texture::FromPixels(w, h, 4, px.data(), "Decal_" + std::to_string(design));
    t->wrap = km::TextureWrap::Clamp;
    return t;
}

}  // namespace

std::shared_ptr<km::Material> DecalMaterial(int design) {
    static std::map<int, std::shared_ptr<km::Material>> made;
    design = std::clamp(design, 0, kDecalDesigns - 1);
    auto& m = made[design];
    if (!m) {
        m = km::Material::Create();
        m->name = "Decal_" + std::to_string(design);
        m->SetMainTexture(DecalTexture(design));
        m->blendMode = km::BlendMode::Cutout;
        m->SetFloat("_Cutoff", 0.5f);
        m->SetFloat("_Glossiness", 0.8f);
    }
    return m;
}

KM_COMPONENT(CarModelParts) { t.Field("carName", &CarModelParts::carName); }

}  // namespace world
