/*
 * Gives a material its starting properties, picks its render queue and looks up named values in
 * four separate maps, one per kind, where a missing name yields a fallback instead of an error.
 */
#include "engine/render/material.hpp"

namespace km {

Material::Material(std::string shaderName) : shader(std::move(shaderName)) {
    // Stored rather than left to the getters' fallbacks, by which "_Glossiness" and "_Cutoff"
    // would read 0 and "_EmissionColor" white.
    SetColor("_Color", Color::White());
    SetFloat("_Metallic", 0.f);
    SetFloat("_Glossiness", 0.5f);
    SetColor("_EmissionColor", Color::Black());
    SetFloat("_Cutoff", 0.5f);
}

int Material::renderQueue() const {
    // An override of 0 counts; a negative one falls through to the blend mode.
    if (renderQueueOverride >= 0) return renderQueueOverride;
    switch (blendMode) {
        case BlendMode::Opaque: return RenderQueue::Geometry;
        case BlendMode::Cutout: return RenderQueue::AlphaTest;
        default: return RenderQueue::Transparent;
    }
}

float Material::GetFloat(std::string_view n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.f : it->second;
}
Color Material::GetColor(std::string_view n) const {
    auto it = colors_.find(n);
    return it == colors_.end() ? Color::White() : it->second;
}
glm::vec4 Material::GetVector(std::string_view n) const {
    auto it = vectors_.find(n);
    return it == vectors_.end() ? glm::vec4(0.f) : it->second;
}
const TextureSlot* Material::FindTexture(std::string_view n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : &it->second;
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view n) const {
    auto* s = FindTexture(n);
    return s ? s->texture : nullptr;
}
glm::vec2 Material::GetTextureOffset(std::string_view n) const {
    auto* s = FindTexture(n);
    return s ? s->offset : glm::vec2(0.f);
}
glm::vec2 Material::GetTextureScale(std::string_view n) const {
    auto* s = FindTexture(n);
    return s ? s->scale : glm::vec2(1.f);
}
bool Material::HasProperty(std::string_view n) const {
    // A texture slot made by SetTextureOffset or SetTextureScale alone counts too, though
    // GetTexture returns null for it.
    return floats_.count(n) || colors_.count(n) || vectors_.count(n) || textures_.count(n);
}

}  // namespace km
