#pragma once
// Materials: a shader name and named properties. The built-in shaders read these names:
//   "_Color" (colour), "_MainTex" (texture with scale/offset), "_Metallic", "_Glossiness"
//   (smoothness), "_EmissionColor", "_Cutoff" (alpha-test threshold);
//   the wet-glass shader also reads "_RefractionNormal" (texture) and "_RefractionStrength".
//   A Standard material carrying "_Coat" is car paint: it also reads "_refl", "_refpow", "_spec"
//   (clear coat, reflection strength and falloff, highlight strength) and "_fColor" (facing colour).
// Any other name is kept so that game code can store and read its own values.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/value.hpp"
#include "engine/render/texture.hpp"

namespace km {

// Opaque draws first; Transparent blends over what is behind; Additive adds light (flames,
// glows); Cutout discards pixels below "_Cutoff".
enum class BlendMode { Opaque, Cutout, Transparent, Additive };

namespace RenderQueue {
inline constexpr int Background = 1000;
inline constexpr int Geometry = 2000;
inline constexpr int AlphaTest = 2450;
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

struct TextureSlot {
    std::shared_ptr<Texture> texture;
    glm::vec2 scale{1.f};
    glm::vec2 offset{0.f};
};

class Material {
public:
    // Shaders: "Standard" (lit), "Unlit", "WetGlass" (refracts what is behind it), "Particles".
    explicit Material(std::string shader = "Standard");
    static std::shared_ptr<Material> Create(std::string shader = "Standard") {
        return std::make_shared<Material>(std::move(shader));
    }
    // A copy that can be changed without touching this one.
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

    std::string name;
    std::string shader;
    std::string assetPath;   // the document it was read from; empty when made in code or inline
    BlendMode blendMode = BlendMode::Opaque;
    bool doubleSided = false;
    // -1: the queue of the blend mode (Geometry, AlphaTest or Transparent).
    int renderQueueOverride = -1;
    int renderQueue() const;

    // Colour and main texture, the common case.
    Color color() const { return GetColor("_Color"); }
    void SetColor(const Color& c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
    glm::vec2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureOffset(glm::vec2 o) { SetTextureOffset("_MainTex", o); }
    float metallic() const { return GetFloat("_Metallic"); }
    float smoothness() const { return GetFloat("_Glossiness"); }

    void SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
    void SetColor(std::string_view name, const Color& c) { colors_[std::string(name)] = c; }
    void SetVector(std::string_view name, const glm::vec4& v) { vectors_[std::string(name)] = v; }
    void SetTexture(std::string_view name, std::shared_ptr<Texture> t) { textures_[std::string(name)].texture = std::move(t); }
    void SetTextureOffset(std::string_view name, glm::vec2 o) { textures_[std::string(name)].offset = o; }
    void SetTextureScale(std::string_view name, glm::vec2 s) { textures_[std::string(name)].scale = s; }

    // Missing names read as 0 (floats, vectors), white (colours), nullptr / (1,1) / (0,0) (textures).
    float GetFloat(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    glm::vec4 GetVector(std::string_view name) const;
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    glm::vec2 GetTextureOffset(std::string_view name) const;
    glm::vec2 GetTextureScale(std::string_view name) const;
    const TextureSlot* FindTexture(std::string_view name) const;
    const std::map<std::string, TextureSlot, std::less<>>& textures() const { return textures_; }
    bool HasProperty(std::string_view name) const;

private:
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, glm::vec4, std::less<>> vectors_;
    std::map<std::string, TextureSlot, std::less<>> textures_;
};

inline glm::vec4 ToVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }
inline Color ToColor(const glm::vec4& v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace km
