#pragma once
// The materials car models draw with. Shared ones (glass, trim, lamps, rims) are made once and
// used by every car, so the renderer can merge their draws; paint, accent, neon and spoiler
// materials are made per model because customisation changes them on one car only.
#include <memory>
#include <string>

#include "engine/render/material.hpp"

namespace world::carmat {

// Names customisation and the car component find slots by.
inline constexpr const char* kPaint = "Paint";
inline constexpr const char* kDecal = "Decal";

std::shared_ptr<km::Material> Detail();       // the palette-textured trim, lenses, cockpit, driver
std::shared_ptr<km::Material> Gauges();       // the cockpit's lit gauge faces
std::shared_ptr<km::Material> Glass();
std::shared_ptr<km::Material> Chrome();
std::shared_ptr<km::Material> RimMetal();
std::shared_ptr<km::Material> DecalSlot();    // what the decal slot holds until a decal is laid: nothing
std::shared_ptr<km::Material> PoliceDecal();
std::shared_ptr<km::Material> Shadow();
std::shared_ptr<km::Material> Beam();         // headlight beam cones
// Glow of the light objects: "Head", "Tail", "Reverse", "Blinker", "SirenRed", "SirenBlue".
std::shared_ptr<km::Material> Glow(const std::string& kind);

std::shared_ptr<km::Material> Paint(const km::Color& c, const std::string& name = kPaint);
std::shared_ptr<km::Material> Accent(const km::Color& c);
std::shared_ptr<km::Material> Neon(const km::Color& c);
std::shared_ptr<km::Material> SpoilerPaint(const km::Color& c);

}  // namespace world::carmat
