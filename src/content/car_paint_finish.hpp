#pragma once
// The paint-finish registry: one car-paint material and one overlay picture per finish, read once
// from the built-in asset "Configs/CarPaintFinishConfig", and the per-car paint data captured from
// those materials. A missing or malformed asset gives the built-in finishes (one log line).
#include <array>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "content/customisation_pricing.hpp"
#include "engine/core/value.hpp"

namespace km {
class Material;
class Texture;
}  // namespace km

struct CarPaintFinishConfig {
    static constexpr const char* ResourcePath = "Configs/CarPaintFinishConfig";
    // The file the resource path names, under assets.
    static constexpr const char* kFile = "data/Configs/CarPaintFinishConfig.json";

    std::shared_ptr<km::Material> mat_Glossy, mat_Metallic, mat_Chrome, mat_Matte;
    std::shared_ptr<km::Texture> sprite_Glossy, sprite_Metallic, sprite_Chrome, sprite_Matte;

    // A new copy of the finish's material (glossy for a value outside 0..3); the caller owns it.
    std::shared_ptr<km::Material> GetMaterial(CarPaintFinish::Type type) const;
    // The finish's material itself, for reading its values without a copy (glossy likewise).
    const std::shared_ptr<km::Material>& MaterialOf(CarPaintFinish::Type type) const;
    // The finish's picture; nullptr for a value outside 0..3.
    std::shared_ptr<km::Texture> GetSprite(CarPaintFinish::Type type) const;

    // The finishes built into the game, used when the asset cannot be read.
    static CarPaintFinishConfig BuiltIn();
    // nullopt (why set) when a material is missing or unreadable; a missing picture keeps the
    // built-in one.
    static std::optional<CarPaintFinishConfig> FromJson(const nlohmann::json& doc, std::string* why);
    // The asset at kFile, or BuiltIn() with one log line.
    static CarPaintFinishConfig Load();
};

// --- per-car paint data, captured from finish materials ------------------------------------------

struct ColorPaintFinishMaterialData {
    km::Color mainColor;
    ColorPaintFinishMaterialData() = default;
    explicit ColorPaintFinishMaterialData(const km::Material& finishMaterial);
};

struct DecalSettings {
    int number = 1;   // 1..4
    km::Color color;
    std::shared_ptr<km::Texture> texture;
    glm::vec2 textureScale{1.f, 1.f};
    glm::vec2 textureOffset{0.f, 0.f};
    glm::vec4 translation{0.f};
    float rotation = 0.f;
    DecalSettings() = default;
    DecalSettings(int decalNumber, const km::Material& finishMaterial);
};

struct DecalPaintFinishMaterialData : ColorPaintFinishMaterialData {
    std::shared_ptr<km::Texture> bodyWrapTop;
    glm::vec2 bodyWrapTopTexScale{1.f, 1.f};
    glm::vec2 bodyWrapTopOffSet{0.f};
    std::shared_ptr<km::Texture> bodyWrapSide;
    glm::vec2 bodyWrapSideTexScale{1.f, 1.f};
    glm::vec2 bodyWrapSideOffset{0.f};
    float bodyWrapFadeAngle = 0, bodyWrapFadeWidth = 0, bodyWrapFadeY = 0, bodyWrapFadeYWidth = 0;
    glm::vec4 bodyWrapTranslation{0.f};
    float bodyWrapRotation = 0;
    std::array<DecalSettings, 4> decals;
    DecalPaintFinishMaterialData() = default;
    explicit DecalPaintFinishMaterialData(const km::Material& finishMaterial);
};

struct GlossyFinishMaterialData : DecalPaintFinishMaterialData {
    float reflectionStrength = 0, reflectionPower = 0;
    km::Color frontColor;
    float specular = 0, glossiness = 0;
    GlossyFinishMaterialData() = default;
    explicit GlossyFinishMaterialData(const km::Material& finishMaterial);
};

struct CarColorData {
    ColorPaintFinishMaterialData glossyFinish, metalFinish, chromeFinish, matteFinish;
    CarColorData(const km::Material& glossy, const km::Material& metal, const km::Material& chrome,
                 const km::Material& matte);
};

struct CarDecalData {
    GlossyFinishMaterialData glossyFinish;
    explicit CarDecalData(const km::Material& glossyFinishMat) : glossyFinish(glossyFinishMat) {}
};

struct CarPaintFinishData {
    std::string CarName;
    std::vector<CarColorData> colorData;
    std::vector<CarDecalData> decalData;
    std::vector<CarDecalData> policeDecalData;   // nothing fills it
    // Appends four colour and four decal records taken from the finish materials (a second call
    // appends four more of each).
    void Init();
};
