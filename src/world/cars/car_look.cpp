/*
 * Turns a car's saved customisation into changes on its built model. Number, mode and colour
 * settings are read from the preferences under keys made from the car's name, gathered into a
 * CarLook, and then applied piece by piece: body paint or decal, rims, spoiler, neon, police
 * decal. The appliers find their targets through the CarModelParts component on the root and
 * through child objects looked up by name, and they do nothing when what they need is absent.
 * Paint, spoiler and neon colours are written into materials held by CarModelParts, while rims and
 * spoilers are rebuilt as objects.
 */
#include "world/cars/car_look.hpp"

#include <algorithm>

#include "content/car_dynamic_data.hpp"
#include "content/car_paint_finish.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_components.hpp"
#include "state/prefs_codec.hpp"
#include "world/cars/car_materials.hpp"
#include "world/cars/car_model.hpp"
#include "world/cars/car_model_parts.hpp"
#include "world/cars/car_parts.hpp"

namespace world {

namespace carlook_keys {
// These strings are the storage format: a car "Taxi" keeps its colour under "TaxiColor Number" but
// its paint mode under "Taxi_PaintMode". The uneven spaces and underscores must stay as they are,
// since a changed key no longer finds the value saved under the old one.
std::string ColorNumber(std::string_view car) { return std::string(car) + "Color Number"; }
std::string DecalNumber(std::string_view car) { return std::string(car) + "Decal Number"; }
std::string RimNumber(std::string_view car) { return std::string(car) + "Rim Number"; }
std::string SpoilerNumber(std::string_view car) { return std::string(car) + "Spoiler Number"; }
std::string NeonNumber(std::string_view car) { return std::string(car) + "Neon Number"; }
std::string PoliceDecalNumber(std::string_view car) { return std::string(car) + "Police Decal Number"; }
std::string PaintMode(std::string_view car) { return std::string(car) + "_PaintMode"; }
std::string PaintFinish(std::string_view car) { return std::string(car) + "_PaintFinish"; }
std::string SpoilerColor(std::string_view car) { return std::string(car) + "Spoiler Color"; }
std::string SpectrumColor(std::string_view car) { return std::string(car) + "_color_selected"; }
std::string SpectrumColorPosition(std::string_view car) { return std::string(car) + "_Color"; }
std::string NeonSpectrumColor(std::string_view car) { return std::string(car) + "_neon_selected"; }
std::string NeonSpectrumPosition(std::string_view car) { return std::string(car) + "_NeonColor"; }
std::string CurrentColorOf(std::string_view car) { return "CurrentColorOf_" + std::string(car); }
}  // namespace carlook_keys

namespace {

using namespace carlook_keys;

// Stored finishes are plain integers, so the range is checked before the cast; 4 or -1 becomes
// GLOSSY rather than an enum value without a meaning.
CarPaintFinish::Type FinishFrom(int v) {
    return v >= 0 && v <= 3 ? static_cast<CarPaintFinish::Type>(v) : CarPaintFinish::Type::GLOSSY;
}

CarModelParts* PartsOf(km::Object* root) { return root ? root->GetComponent<CarModelParts>() : nullptr; }

km::MeshRenderer* BodyOf(km::Object* root) {
    km::Transform* t = root ? root->transform().Find("Body") : nullptr;
    return t ? t->gameObject()->GetComponent<km::MeshRenderer>() : nullptr;
}

km::Object* ChildAt(km::Object* root, std::string_view path) {
    km::Transform* t = root ? root->transform().Find(path) : nullptr;
    return t ? t->gameObject() : nullptr;
}

// The body's slot of the paint or the decal: where the model put it when it was built.
int SlotOf(km::Object* root, bool decal) {
    // A missing component or an unknown car name gives -1, which PutInSlot rejects, so callers
    // need no check of their own.
    const CarModelParts* parts = PartsOf(root);
    if (!parts) return -1;
    const std::optional<CarModelSpec> spec = CarModelFor(parts->carName);
    if (!spec) return -1;
    return decal ? spec->decalSlot : spec->paintSlot;
}

// Replaces one entry of the body's material list and leaves the other slots alone. A null
// material, a missing body or a slot outside the list changes nothing.
void PutInSlot(km::Object* root, bool decal, const std::shared_ptr<km::Material>& m) {
    km::MeshRenderer* body = BodyOf(root);
    const int slot = SlotOf(root, decal);
    if (!body || !m || slot < 0 || slot >= static_cast<int>(body->sharedMaterials.size())) return;
    auto list = body->sharedMaterials;
    list[size_t(slot)] = m;
    body->sharedMaterials = std::move(list);
}

// Wheels in the order rims are fitted: back-left, back-right, front-left, front-right, then the
// secondary wheels.
std::vector<km::Object*> RimHolders(km::Object* root) {
    // Holders that the model lacks are skipped, so a car without middle wheels yields just its
    // four, still in this order.
    std::vector<km::Object*> out;
    for (const char* w : {"BackLeft", "BackRight", "FrontLeft", "FrontRight", "MiddleLeft", "MiddleRight"})
        if (km::Object* h = ChildAt(root, std::string("Wheels/") + w + "/Rim")) out.push_back(h);
    return out;
}

}  // namespace

// Tells a customised car from one never touched, because the reads below fill in defaults and
// can't show the difference. The spectrum colours aren't consulted: stored alone, they don't count
// as a look.
bool HasStoredLook(std::string_view car) {
    for (const std::string& k : {ColorNumber(car), DecalNumber(car), RimNumber(car), SpoilerNumber(car),
                                 NeonNumber(car), PoliceDecalNumber(car), PaintMode(car), PaintFinish(car),
                                 SpoilerColor(car)})
        if (PrefsPassThrough::hasKey(k)) return true;
    return false;
}

CarLook ReadStoredLook(std::string_view car) {
    CarLook l;
    // Clamped at both ends, so a stored -3 becomes 0 and anything too large becomes the spectrum
    // entry.
    l.colorNumber = std::clamp(PrefsPassThrough::getInt(ColorNumber(car), 0), 0, kColorSpectrumIndex);
    l.finish = FinishFrom(PrefsPassThrough::getInt(PaintFinish(car), 0));
    l.paintMode = PrefsPassThrough::getInt(PaintMode(car), 0) == 1 ? CarPaintMode::DECAL : CarPaintMode::COLOR;
    // For this and the four numbers after it, -1 stands for nothing chosen, which the appliers
    // take as the model's own part or as switched off.
    l.decalNumber = PrefsPassThrough::getInt(DecalNumber(car), -1);
    l.rimNumber = PrefsPassThrough::getInt(RimNumber(car), -1);
    l.spoilerNumber = PrefsPassThrough::getInt(SpoilerNumber(car), -1);
    l.neonNumber = PrefsPassThrough::getInt(NeonNumber(car), -1);
    l.policeDecalNumber = PrefsPassThrough::getInt(PoliceDecalNumber(car), -1);
    l.spectrumColor = PrefsCodec::GetColor(SpectrumColor(car), km::Color{0, 0, 0, 0});
    l.neonSpectrumColor = PrefsCodec::GetColor(NeonSpectrumColor(car), km::Color{0, 0, 0, 0});
    // Left empty when nothing was saved, so that ApplyLook keeps the spoiler material's present
    // colour.
    if (PrefsPassThrough::hasKey(SpoilerColor(car))) l.spoilerColor = PrefsCodec::GetColor(SpoilerColor(car), km::Color{1, 0, 0, 1});
    return l;
}

// The finishes come from the paint-finish registry (its asset, or the built-in finishes).
static const km::Material& RegistryFinish(CarPaintFinish::Type type) {
    // Initialise has to come before config is dereferenced on the next line.
    CarPaintFinish::Initialise();
    return *CarPaintFinish::config->MaterialOf(type);
}

FinishLook FinishLookOf(CarPaintFinish::Type type) {
    const km::Material& m = RegistryFinish(type);
    // Values are matched to FinishLook's fields by position, so this order must follow the
    // struct's declaration.
    return {m.GetFloat("_Metallic"), m.GetFloat("_Glossiness"), m.GetFloat("_Coat"),
            m.GetFloat("_refl"),     m.GetFloat("_refpow"),     m.GetFloat("_spec")};
}

// Copies the finish's six numbers onto an existing paint, keeping its colour. Set the colour
// first: the last line copies it into _fColor, which would otherwise hold the previous one.
void ApplyFinish(km::Material& paint, CarPaintFinish::Type type) {
    const FinishLook f = FinishLookOf(type);
    paint.SetFloat("_Metallic", f.metallic);
    paint.SetFloat("_Glossiness", f.smoothness);
    paint.SetFloat("_Coat", f.coat);
    paint.SetFloat("_refl", f.reflection);
    paint.SetFloat("_refpow", f.reflectionPower);
    paint.SetFloat("_spec", f.specular);
    paint.SetColor("_fColor", paint.color());
}

std::shared_ptr<km::Material> FinishMaterial(CarPaintFinish::Type type) {
    CarPaintFinish::Initialise();
    return CarPaintFinish::GetMaterial(type);
}

void PaintColor(km::Object* root, int colorNumber, CarPaintFinish::Type finish, const km::Color& spectrum) {
    CarModelParts* parts = PartsOf(root);
    // An index outside the list leaves the car as it is, unlike LayDecal, which falls back to the
    // default decal.
    if (!parts || colorNumber < 0 || colorNumber >= static_cast<int>(parts->paintMaterials.size())) return;
    km::Log::Info("CUSTOMISE--> colour " + std::to_string(colorNumber));
    const auto& paint = parts->paintMaterials[size_t(colorNumber)];
    // Only the spectrum entry takes the player's own colour; alpha is forced to 1 because an
    // unsaved spectrum colour reads back as fully transparent black.
    if (colorNumber == kColorSpectrumIndex) paint->SetColor(km::Color{spectrum.r, spectrum.g, spectrum.b, 1.f});
    ApplyFinish(*paint, finish);
    PutInSlot(root, true, parts->defaultDecal);   // a car shows its paint or its decal, never both
    PutInSlot(root, false, paint);
}

void LayDecal(km::Object* root, int decalNumber) {
    CarModelParts* parts = PartsOf(root);
    if (!parts) return;
    km::Log::Info("CUSTOMISE--> decal " + std::to_string(decalNumber));
    // Any number without a decal, such as -1, brings back the default decal.
    if (decalNumber < 0 || decalNumber >= static_cast<int>(parts->decalMaterials.size())) {
        PutInSlot(root, true, parts->defaultDecal);
        return;
    }
    PutInSlot(root, true, parts->decalMaterials[size_t(decalNumber)]);
}

void FitRims(km::Object* root, int rimNumber) {
    CarModelParts* parts = PartsOf(root);
    if (!parts) return;
    const std::optional<CarModelSpec> spec = CarModelFor(parts->carName);
    if (!spec) return;
    km::Log::Info("CUSTOMISE--> rims " + std::to_string(rimNumber));
    // An unknown number returns the car to its own design: with 5 designs, 0 to 4 are used as
    // given, while -1 and 5 both give spec->rimDesign.
    const int design = rimNumber >= 0 && rimNumber < parts->rimDesigns ? rimNumber : spec->rimDesign;
    for (km::Object* holder : RimHolders(root)) {
        // Walks a copy of the child list, since destroying a child at once may alter the list
        // being iterated.
        for (km::Transform* c : std::vector<km::Transform*>(holder->transform().children())) km::DestroyImmediate(c->gameObject());
        BuildRim(design, holder);
    }
}

void AttachSpoiler(km::Object* root, int spoilerNumber) {
    CarModelParts* parts = PartsOf(root);
    km::Object* anchor = ChildAt(root, "Body/SpoilerAnchor");
    if (!parts || !anchor) return;
    const std::optional<CarModelSpec> spec = CarModelFor(parts->carName);
    if (!spec) return;
    km::Log::Info("CUSTOMISE--> spoiler " + std::to_string(spoilerNumber));
    // The model's own spoiler is hidden rather than destroyed, so a negative number can show it
    // again.
    if (km::Object* own = ChildAt(anchor, "Spoiler")) own->SetActive(spoilerNumber < 0);
    // The earlier fitted spoiler goes before a new one is built, as both carry the same name and
    // later lookups rely on finding just one.
    if (km::Object* fitted = ChildAt(anchor, kCustomSpoilerName)) km::DestroyImmediate(fitted);
    if (spoilerNumber < 0 || spoilerNumber >= parts->spoilerDesigns) return;
    km::Object* sp = BuildSpoiler(spoilerNumber, spec->bodySize.x * 0.5f, parts->spoilerMaterial, anchor);
    sp->name = kCustomSpoilerName;
    sp->layer = root->layer;
}

void PaintSpoiler(km::Object* root, const km::Color& colour) {
    if (CarModelParts* parts = PartsOf(root))
        if (parts->spoilerMaterial) parts->spoilerMaterial->SetColor(colour);
}

void SetNeon(km::Object* root, int neonNumber, const km::Color& spectrum) {
    CarModelParts* parts = PartsOf(root);
    km::Object* glow = ChildAt(root, "Neon");
    if (!parts || !glow) return;
    km::Log::Info("CUSTOMISE--> neon " + std::to_string(neonNumber));
    const bool on = neonNumber >= 0;
    // The shadow and the glow trade places: exactly one of them is meant to be on.
    if (km::Object* shadow = ChildAt(root, "Body/Shadow")) shadow->SetActive(!on);
    glow->SetActive(on);
    if (!on) return;
    km::Color c = spectrum;
    // The spectrum index is tested before the palette, so it needs no palette entry of its own.
    if (neonNumber != kNeonSpectrumIndex) {
        const std::optional<CarModelSpec> spec = CarModelFor(parts->carName);
        if (!spec || neonNumber >= static_cast<int>(spec->neonPalette.size())) return;
        c = spec->neonPalette[size_t(neonNumber)];
    }
    c.a = 1.f;
    if (parts->neonMaterial) parts->neonMaterial->SetColor(c);
    // The glow lights the road under the car as well as showing itself.
    km::Object* lamp = ChildAt(glow, kNeonLightName);
    // Created on the first use and found by name afterwards, so changing the neon again only
    // recolours the same light.
    if (!lamp) {
        lamp = km::CreateObject(kNeonLightName, glow);
        lamp->transform().SetLocalPosition({0.f, 0.25f, 0.f});
        auto* l = lamp->AddComponent<km::Light>();
        l->type = km::LightType::Point;
        l->range = 6.f;
        l->intensity = 3.f;
    }
    if (auto* l = lamp->GetComponent<km::Light>()) l->color = c;
}

void ShowPoliceDecal(km::Object* root, bool on) {
    if (km::Object* d = ChildAt(root, "Body/PoliceDecal")) d->SetActive(on);
}

// Takes the options of the first catalogue record with this name. Without a catalogue or a
// matching record, everything is offered.
CustomiseOptions OfferedOptions(std::string_view car) {
    constexpr auto all = CustomiseOptions::COLORS | CustomiseOptions::DECALS | CustomiseOptions::RIMS |
                         CustomiseOptions::SPOILERS | CustomiseOptions::NEONS | CustomiseOptions::POLICE_DECAL;
    if (auto& cat = CarDynamicData::carDynamicData)
        for (const auto& rec : cat->SortedDynamicCars)
            if (rec && rec->_CarName == car) return rec->_CustomiseOption;
    return all;
}

void ApplyLook(km::Object* root, const CarLook& look, CustomiseOptions offered) {
    if (!PartsOf(root)) return;
    // Decal mode with no decal chosen falls through to the paint, so the body still gets a colour
    // and finish.
    if (look.paintMode == CarPaintMode::DECAL && look.decalNumber >= 0) {
        LayDecal(root, look.decalNumber);
    } else {
        PaintColor(root, look.colorNumber, look.finish, look.spectrumColor);
    }
    // Parts that aren't offered are left untouched, not reset, whatever numbers were saved for
    // them.
    if (SharesBit(offered, CustomiseOptions::RIMS)) FitRims(root, look.rimNumber);
    if (SharesBit(offered, CustomiseOptions::SPOILERS)) {
        AttachSpoiler(root, look.spoilerNumber);
        if (look.spoilerColor) PaintSpoiler(root, *look.spoilerColor);
    }
    if (SharesBit(offered, CustomiseOptions::NEONS)) SetNeon(root, look.neonNumber, look.neonSpectrumColor);
    if (SharesBit(offered, CustomiseOptions::POLICE_DECAL)) ShowPoliceDecal(root, look.policeDecalNumber >= 0);
}

void ApplyStoredLook(km::Object* root, std::string_view car) {
    // A car with nothing saved stays as built; applying the defaults would repaint it with colour
    // 0.
    if (!PartsOf(root) || !HasStoredLook(car)) return;
    ApplyLook(root, ReadStoredLook(car), OfferedOptions(car));
}

}  // namespace world
