#pragma once
// A car's customised look: the per-car choices the player stored (paint colour and finish, decal,
// rims, spoiler and its colour, neon under-glow, police decal) and the operations that put each
// of them on a car model built by BuildCarModel. Every screen that shows a car reaches the same
// code through BuildCarModel, so a choice made in the garage shows in the level, at the level end
// and on the revive offer; the customisation screen calls the single operations for previews.
#include <optional>
#include <string>
#include <string_view>

#include "content/customisation_pricing.hpp"
#include "engine/core/value.hpp"

namespace km { class Object; class Material; }

namespace world {

// Option numbers: colours 0..3 palette, 4 spectrum; neon 0..3 palette, 4 spectrum, -1 off;
// decals, rims and spoilers index their designs, -1 none (the model's own rim and spoiler).
inline constexpr int kColorSpectrumIndex = 4;
inline constexpr int kNeonSpectrumIndex = 4;
enum class CarPaintMode : int { COLOR = 0, DECAL = 1 };

// The per-car preference keys. `car` is the catalogue name; an empty name gives the bare suffix.
namespace carlook_keys {
std::string ColorNumber(std::string_view car);      // int, default 0
std::string DecalNumber(std::string_view car);      // int, default -1
std::string RimNumber(std::string_view car);        // int, default -1
std::string SpoilerNumber(std::string_view car);    // int, default -1
std::string NeonNumber(std::string_view car);       // int, default -1
std::string PoliceDecalNumber(std::string_view car);// int, default -1 (off), 0 on
std::string PaintMode(std::string_view car);        // int CarPaintMode, default COLOR
std::string PaintFinish(std::string_view car);      // int CarPaintFinish::Type, default GLOSSY
std::string SpoilerColor(std::string_view car);     // colour, default red
std::string SpectrumColor(std::string_view car);    // colour, default (0, 0, 0, 0)
std::string SpectrumColorPosition(std::string_view car);   // 2-vector: the strip marker
std::string NeonSpectrumColor(std::string_view car);       // colour, default (0, 0, 0, 0)
std::string NeonSpectrumPosition(std::string_view car);    // 2-vector: the palette marker
std::string CurrentColorOf(std::string_view car);   // int: the colour the level end reports
}  // namespace carlook_keys

// What is stored for one car, with the defaults for what is not.
struct CarLook {
    int colorNumber = 0;
    CarPaintFinish::Type finish = CarPaintFinish::Type::GLOSSY;
    CarPaintMode paintMode = CarPaintMode::COLOR;
    int decalNumber = -1;
    int rimNumber = -1;
    int spoilerNumber = -1;
    int neonNumber = -1;
    int policeDecalNumber = -1;
    km::Color spectrumColor{0, 0, 0, 0};
    km::Color neonSpectrumColor{0, 0, 0, 0};
    std::optional<km::Color> spoilerColor;   // only when the player chose one
};

// True when any look key of the car is stored (a car never customised keeps the model's own look).
bool HasStoredLook(std::string_view car);
CarLook ReadStoredLook(std::string_view car);

// The four paint finishes as the renderer draws them: metallic and smoothness of the Standard
// shader, and the car-paint values the finish carries ("_Coat", "_refl", "_refpow", "_spec").
struct FinishLook {
    float metallic, smoothness, coat, reflection, reflectionPower, specular;
};
FinishLook FinishLookOf(CarPaintFinish::Type type);   // outside 0..3: the glossy finish
// A new paint material of the finish (white); the caller owns it.
std::shared_ptr<km::Material> FinishMaterial(CarPaintFinish::Type type);
// Puts the finish's values on a paint material, keeping its colour.
void ApplyFinish(km::Material& paint, CarPaintFinish::Type type);

// Single changes on a model root (the object BuildCarModel built under). Each does nothing on an
// object that is not a car model, and ignores a number its model has no design for.
void PaintColor(km::Object* root, int colorNumber, CarPaintFinish::Type finish, const km::Color& spectrum);
void LayDecal(km::Object* root, int decalNumber);   // -1 clears the decal slot
void FitRims(km::Object* root, int rimNumber);      // -1 the model's own rims
void AttachSpoiler(km::Object* root, int spoilerNumber);   // -1 the model's own spoiler (if any)
void PaintSpoiler(km::Object* root, const km::Color& colour);
void SetNeon(km::Object* root, int neonNumber, const km::Color& spectrum);   // -1 off
void ShowPoliceDecal(km::Object* root, bool on);

// Which option kinds the car offers, from the catalogue; everything when it has no record.
CustomiseOptions OfferedOptions(std::string_view car);

// Puts the stored look on the model: the paint (colour or decal), then the rims, spoiler, neon and
// police decal the car offers. `offered` limits the kinds; the paint is always applied.
void ApplyLook(km::Object* root, const CarLook& look, CustomiseOptions offered);
// The stored look of the car, when one is stored (BuildCarModel calls this for every model).
void ApplyStoredLook(km::Object* root, std::string_view car);

// Parts the look puts on the model, by name under the root.
inline constexpr const char* kCustomSpoilerName = "CustomSpoiler";
inline constexpr const char* kNeonLightName = "NeonLight";

}  // namespace world
