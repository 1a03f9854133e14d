/*
 * Keeps one static config of the four paint finishes and hands out material copies and shared
 * pictures from it. Initialise fills the config from the JSON asset, or from the built-in table
 * when that fails; before it, and after Reset, GetMaterial and GetSprite give nullptr. The names,
 * the built-in table and the slot lookups share one index, the numeric value of Type, so their
 * orders must stay in step. CarPaintFinishData::Init runs the whole path: it initialises the
 * registry, takes a copy of each material and reads their properties into plain records.
 */
#include "content/car_paint_finish.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/texture.hpp"

std::optional<CarPaintFinishConfig> CarPaintFinish::config;
bool CarPaintFinish::isInitialised = false;

namespace {

using Type = CarPaintFinish::Type;
// These also build the JSON keys: index 0 gives "mat_Glossy" and "sprite_Glossy", so renaming one
// changes which key the asset must hold.
constexpr const char* kNames[] = {"Glossy", "Metallic", "Chrome", "Matte"};

// Gives -1 for a value outside 0..3 and leaves its meaning to the caller: MaterialOf falls back to
// glossy, GetSprite returns nullptr.
int IndexOf(Type t) {
    const int i = static_cast<int>(t);
    return i >= 0 && i < 4 ? i : -1;
}

// The game's own finishes: metallic, smoothness, clear coat, reflection strength and falloff,
// highlight strength.
struct Finish {
    float metallic, smoothness, coat, reflection, reflectionPower, specular;
};
constexpr Finish kBuiltIn[] = {
    {0.f, 0.9f, 1.f, 0.4f, 4.f, 0.8f},     // glossy
    {0.7f, 0.75f, 0.6f, 0.6f, 3.f, 0.6f},  // metallic
    {1.f, 1.f, 1.f, 1.f, 5.f, 1.f},        // chrome
    {0.f, 0.1f, 0.f, 0.f, 8.f, 0.05f},     // matte
};

std::shared_ptr<km::Material> BuiltInMaterial(int i) {
    const Finish& f = kBuiltIn[i];
    auto m = km::Material::Create("Standard");
    m->name = std::string("Paint_") + kNames[i];
    m->SetColor(km::Color::White());
    m->SetFloat("_Metallic", f.metallic);
    m->SetFloat("_Glossiness", f.smoothness);
    m->SetFloat("_Coat", f.coat);
    m->SetFloat("_refl", f.reflection);
    m->SetFloat("_refpow", f.reflectionPower);
    m->SetFloat("_spec", f.specular);
    m->SetColor("_fColor", km::Color::White());
    return m;
}

// Clamping first keeps the cast in range, and the 0.5 rounds: 0.35 gives 89.75, cut to 89.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

// A sheen across a white swatch: sharp for gloss and chrome, broad for metallic, none for matte.
std::shared_ptr<km::Texture> BuiltInSprite(int i) {
    const Finish& f = kBuiltIn[i];
    const int w = 32, h = 32;
    std::vector<uint8_t> px;
    px.reserve(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance from a diagonal: x + y is constant along it, and d is near 0 where x + y is
            // about 22 (0.35 * 64 = 22.4).
            const float d = std::fabs(float(x + y) / float(w + h) - 0.35f);
            // A smoother finish fades faster but peaks higher. Glossy (0.9) has slope 22, so its
            // band ends about 3 diagonals from the centre; matte (0.1) has slope 6 and a peak of
            // only 0.1.
            const float band = std::max(0.f, 1.f - d * (4.f + 20.f * f.smoothness)) * f.smoothness;
            // The two bounds pick out the metallic finish (0.7) and leave out chrome (1.0). The
            // modulo marks one pixel in five along a row, shifted from row to row.
            const float grain = f.metallic > 0.5f && f.metallic < 0.9f && ((x * 7 + y * 13) % 5 == 0) ? 0.35f : 0.f;
            px.insert(px.end(), {255, 255, 255, Byte(std::min(1.f, band + grain))});
        }
    return km::Texture::FromPixels(w, h, 4, px.data(), std::string("Finish") + kNames[i]);
}

// C may be const or not: decltype carries the constness into the pointer type, so one lookup
// serves both reading and filling. The index is not checked and must be 0..3.
template <class C>
auto* MaterialSlot(C& c, int i) {
    decltype(&c.mat_Glossy) slots[] = {&c.mat_Glossy, &c.mat_Metallic, &c.mat_Chrome, &c.mat_Matte};
    return slots[i];
}
template <class C>
auto* SpriteSlot(C& c, int i) {
    decltype(&c.sprite_Glossy) slots[] = {&c.sprite_Glossy, &c.sprite_Metallic, &c.sprite_Chrome, &c.sprite_Matte};
    return slots[i];
}

}  // namespace

const std::shared_ptr<km::Material>& CarPaintFinishConfig::MaterialOf(Type type) const {
    return *MaterialSlot(*this, std::max(IndexOf(type), 0));   // glossy for any other value
}

std::shared_ptr<km::Material> CarPaintFinishConfig::GetMaterial(Type type) const {
    const auto& m = MaterialOf(type);
    return m ? m->Clone() : nullptr;
}

// Unlike a material, the picture is shared and not cloned, so a change made through it shows for
// every holder.
std::shared_ptr<km::Texture> CarPaintFinishConfig::GetSprite(Type type) const {
    const int i = IndexOf(type);
    if (i < 0) return nullptr;
    return *SpriteSlot(*this, i);
}

CarPaintFinishConfig CarPaintFinishConfig::BuiltIn() {
    CarPaintFinishConfig c;
    for (int i = 0; i < 4; ++i) {
        *MaterialSlot(c, i) = BuiltInMaterial(i);
        *SpriteSlot(c, i) = BuiltInSprite(i);
    }
    return c;
}

// Begins with the built-in set so that a picture that is absent or does not load has a value to
// keep. Materials have no such fallback: one bad "mat_" entry discards the whole result, so asset
// and built-in materials are never mixed.
std::optional<CarPaintFinishConfig> CarPaintFinishConfig::FromJson(const nlohmann::json& doc, std::string* why) {
    auto fail = [&](std::string msg) -> std::optional<CarPaintFinishConfig> {
        if (why) *why = std::move(msg);
        return std::nullopt;
    };
    if (!doc.is_object()) return fail("not an object");
    CarPaintFinishConfig c = BuiltIn();
    for (int i = 0; i < 4; ++i) {
        const std::string key = std::string("mat_") + kNames[i];
        const auto it = doc.find(key);
        // The order of the tests matters: on a const json, [] with an absent key is undefined, so
        // contains() has to come first.
        if (it == doc.end() || !it->is_object() || !it->contains("shader") || !(*it)["shader"].is_string())
            return fail("\"" + key + "\" is not a material");
        auto m = km::RenderAssets::MaterialFromJson(*it);
        if (!m) return fail("\"" + key + "\" is not a material");
        *MaterialSlot(c, i) = std::move(m);
        const auto sp = doc.find(std::string("sprite_") + kNames[i]);
        if (sp == doc.end()) continue;
        if (!sp->is_string()) return fail("\"sprite_" + std::string(kNames[i]) + "\" is not a picture path");
        if (auto t = km::RenderAssets::LoadTexture(sp->get<std::string>())) *SpriteSlot(c, i) = std::move(t);
    }
    return c;
}

CarPaintFinishConfig CarPaintFinishConfig::Load() {
    // "missing" also stands for a file that exists but cannot be read; a parse failure or FromJson
    // replaces it.
    std::string why = "missing", text;
    if (km::Resources::Exists(kFile) && km::Resources::LoadText(kFile, text)) {
        const auto doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded()) why = "not JSON";
        else if (auto c = FromJson(doc, &why)) return std::move(*c);
    }
    km::Log::Error(std::string("paint finishes ") + kFile + " are not usable (" + why + "): the built-in finishes are used");
    return BuiltIn();
}

void CarPaintFinish::Initialise() {
    // Later calls do nothing, so a changed asset is read again only after Reset.
    if (isInitialised) return;
    config = CarPaintFinishConfig::Load();
    isInitialised = true;
}

std::shared_ptr<km::Material> CarPaintFinish::GetMaterial(Type type) {
    return isInitialised && config ? config->GetMaterial(type) : nullptr;
}

std::shared_ptr<km::Texture> CarPaintFinish::GetSprite(Type type) {
    return isInitialised && config ? config->GetSprite(type) : nullptr;
}

// Material copies and pictures already handed out stay alive through their own shared_ptr.
void CarPaintFinish::Reset() {
    config.reset();
    isInitialised = false;
}

// --- paint data --------------------------------------------------------------------------------

ColorPaintFinishMaterialData::ColorPaintFinishMaterialData(const km::Material& m) : mainColor(m.GetColor("_Color")) {}

DecalSettings::DecalSettings(int decalNumber, const km::Material& m) : number(decalNumber) {
    const std::string n = std::to_string(decalNumber);
    // The first decal's texture property has no number ("_DecalTexture"), the second is
    // "_Decal2Texture"; colour, translation and rotation carry the number even for the first, as
    // in "_Decal1C".
    const std::string tex = decalNumber == 1 ? "_DecalTexture" : "_Decal" + n + "Texture";
    color = m.GetColor("_Decal" + n + "C");
    texture = m.GetTexture(tex);
    textureScale = m.GetTextureScale(tex);
    textureOffset = m.GetTextureOffset(tex);
    translation = m.GetVector("_Decal" + n + "Trans");
    rotation = m.GetFloat("_Decal" + n + "Rot");
}

DecalPaintFinishMaterialData::DecalPaintFinishMaterialData(const km::Material& m) : ColorPaintFinishMaterialData(m) {
    bodyWrapTop = m.GetTexture("_BodyWrapTop");
    bodyWrapSide = m.GetTexture("_BodyWrap");
    bodyWrapFadeAngle = m.GetFloat("_BodywrapFade");
    bodyWrapFadeWidth = m.GetFloat("_BodywrapFadew");
    bodyWrapFadeY = m.GetFloat("_BodywrapFadeY");
    bodyWrapFadeYWidth = m.GetFloat("_BodywrapFadeYW");
    bodyWrapTranslation = m.GetVector("_BodywrapTrans");
    bodyWrapRotation = m.GetFloat("_BodywrapRot");
    bodyWrapTopTexScale = m.GetTextureScale("_BodyWrapTop");
    bodyWrapTopOffSet = m.GetTextureOffset("_BodyWrapTop");
    bodyWrapSideTexScale = m.GetTextureScale("_BodyWrap");
    bodyWrapSideOffset = m.GetTextureOffset("_BodyWrap");
    for (int i = 0; i < 4; ++i) decals[size_t(i)] = DecalSettings(i + 1, m);
}

GlossyFinishMaterialData::GlossyFinishMaterialData(const km::Material& m) : DecalPaintFinishMaterialData(m) {
    reflectionStrength = m.GetFloat("_refl");
    reflectionPower = m.GetFloat("_refpow");
    frontColor = m.GetColor("_fColor");
    specular = m.GetFloat("_spec");
    glossiness = m.GetFloat("_Coat");
}

CarColorData::CarColorData(const km::Material& glossy, const km::Material& metal, const km::Material& chrome,
                           const km::Material& matte)
    : glossyFinish(glossy), metalFinish(metal), chromeFinish(chrome), matteFinish(matte) {}

void CarPaintFinishData::Init() {
    CarPaintFinish::Initialise();
    // Initialise has to run before these calls: without it they return nullptr, and the loops
    // below dereference the results.
    const auto glossy = CarPaintFinish::GetMaterial(Type::GLOSSY);
    const auto metal = CarPaintFinish::GetMaterial(Type::METALLIC);
    const auto chrome = CarPaintFinish::GetMaterial(Type::CHROME);
    const auto matte = CarPaintFinish::GetMaterial(Type::MATTE);
    for (int i = 0; i < 4; ++i) colorData.emplace_back(*glossy, *metal, *chrome, *matte);
    for (int i = 0; i < 4; ++i) decalData.emplace_back(*glossy);
    // The four copies go with this scope.
}
