#pragma once
#include <vector>
// Light, sky, fog and weather of the base scenes. A scene's day, night and weather forms share
// one layout and differ only here: the sun (or moon), the ambient light, the sky colours, the
// fog, the lit street lamps and the rain emitter.
#include <string_view>

#include "engine/core/value.hpp"
#include "engine/render/render_settings.hpp"

namespace km { class Object; }

namespace world {

enum class TimeOfDay { Day, Night };
enum class Weather { Clear, Rain, Fog };

struct LightingPreset {
    km::Color ambient;
    km::Color skyTop, skyHorizon, skyGround;
    bool fog = false;
    km::FogMode fogMode = km::FogMode::Exponential;
    km::Color fogColor;
    float fogDensity = 0.f;          ///< 1/m
    km::Color sunColor;
    float sunIntensity = 1.f;
    float sunPitch = 50.f, sunYaw = 35.f;   ///< degrees: the direction the light shines
    bool sunShadows = true;
    bool lampsLit = false;           // street lights carry point lights
    bool rain = false;               // the rain emitter runs
    float shadowDistance = 60.f;     ///< m
};

LightingPreset PresetFor(TimeOfDay time, Weather weather);
// The car park under the town: no sky, strip lights, a cold ambient.
LightingPreset BasementPreset();

// Adds the scene's "Lighting" root: "Sun" (directional light), "RenderSettings" and, in towns
// that can have rain, an inactive "Rain" emitter that ApplyWeather switches on.
km::Object* PlaceLighting(const LightingPreset& preset, bool withRainEmitter);

// For weather levels on top of a city: the render settings of the preset (fog, sky, ambient),
// wet or dry roads, and the loaded scenes' "Rain" emitters on or off.
void ApplyWeather(TimeOfDay time, Weather weather);

// The Weather levels played in dense fog (the weather chapter's fog table).
const std::vector<int>& DenseFogLevels();
bool IsDenseFogLevel(int level);

}  // namespace world
