/*
 * Turns a time of day and a weather into light, sky and fog values, and puts them into a scene or
 * into the running game. PresetFor builds the values and BasementPreset reworks them.
 * PlaceLighting makes the objects that hold them, and ApplyWeather later finds those objects by
 * path in the loaded scenes, so the names "Lighting", "Sun" and "Rain" must match in both. Both
 * hand the scene-wide part to FillSettings and the road state to SetWetRoads.
 */
#include "world/scenes/scene_lighting.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"
#include "world/roads/world_textures.hpp"

namespace world {

// The time of day is written first because the weather then scales or replaces it: a rainy day's
// sun is 1.15 * 0.45 = 0.5175, a foggy night's moon 0.22 * 0.5 = 0.11.
LightingPreset PresetFor(TimeOfDay time, Weather weather) {
    LightingPreset p;
    if (time == TimeOfDay::Day) {
        p.ambient = {0.46f, 0.48f, 0.52f, 1};
        p.skyTop = {0.26f, 0.48f, 0.82f, 1};
        p.skyHorizon = {0.74f, 0.85f, 0.95f, 1};
        p.skyGround = {0.38f, 0.36f, 0.32f, 1};
        p.sunColor = {1.f, 0.96f, 0.88f, 1};
        p.sunIntensity = 1.15f;
        // A light haze gives depth to long streets.
        p.fog = true;
        p.fogMode = km::FogMode::Exponential;
        p.fogColor = {0.72f, 0.82f, 0.92f, 1};
        p.fogDensity = 0.0025f;
    } else {
        p.ambient = {0.1f, 0.11f, 0.16f, 1};
        p.skyTop = {0.01f, 0.02f, 0.06f, 1};
        p.skyHorizon = {0.06f, 0.08f, 0.16f, 1};
        p.skyGround = {0.03f, 0.03f, 0.04f, 1};
        p.sunColor = {0.55f, 0.65f, 0.95f, 1};   // moonlight
        p.sunIntensity = 0.22f;
        // Day sets no pitch and keeps the struct's 50 degrees; the yaw of 35 holds for both.
        p.sunPitch = 60.f;
        p.sunShadows = false;
        p.lampsLit = true;
        p.fog = true;
        p.fogMode = km::FogMode::Exponential;
        p.fogColor = {0.04f, 0.05f, 0.09f, 1};
        p.fogDensity = 0.006f;
    }
    if (weather == Weather::Rain) {
        p.rain = true;
        p.sunIntensity *= 0.45f;
        p.sunShadows = false;
        // At night rain keeps the ambient and sky colours already set; fog colour and density
        // change at both times.
        p.ambient = time == TimeOfDay::Day ? km::Color{0.42f, 0.44f, 0.47f, 1} : p.ambient;
        p.skyTop = time == TimeOfDay::Day ? km::Color{0.42f, 0.45f, 0.5f, 1} : p.skyTop;
        p.skyHorizon = time == TimeOfDay::Day ? km::Color{0.6f, 0.63f, 0.66f, 1} : p.skyHorizon;
        p.fogColor = time == TimeOfDay::Day ? km::Color{0.55f, 0.58f, 0.62f, 1} : km::Color{0.06f, 0.07f, 0.1f, 1};
        p.fogDensity = 0.01f;
    } else if (weather == Weather::Fog) {
        p.sunIntensity *= 0.5f;
        p.sunShadows = false;
        // Mode and density change together, since the squared curve gives the same density another
        // meaning: here density times distance reaches 1 at 50 m.
        p.fogMode = km::FogMode::ExponentialSquared;
        p.fogDensity = 0.02f;
        p.fogColor = time == TimeOfDay::Day ? km::Color{0.58f, 0.58f, 0.58f, 1} : km::Color{0.1f, 0.1f, 0.12f, 1};
        // Needs the fog colour set just above. Sky and fog then share one colour, so distant
        // shapes fade without a visible horizon; skyGround keeps its value.
        p.skyTop = p.skyHorizon = p.fogColor;
        if (time == TimeOfDay::Day) p.ambient = {0.5f, 0.5f, 0.52f, 1};
    }
    return p;
}

// Fog on, its exponential mode, no sun shadows and no rain also come from the clear night, so a
// change to that preset reaches the basement.
LightingPreset BasementPreset() {
    // Night-like (no sky, lamps on), with a brighter cold ambient from the strip lights.
    LightingPreset p = PresetFor(TimeOfDay::Night, Weather::Clear);
    p.ambient = {0.36f, 0.37f, 0.4f, 1};
    p.skyTop = p.skyHorizon = p.skyGround = {0.05f, 0.05f, 0.06f, 1};
    p.sunColor = {0.9f, 0.95f, 1.f, 1};
    p.sunIntensity = 0.35f;
    p.sunPitch = 80.f;
    p.fogColor = {0.08f, 0.08f, 0.09f, 1};
    p.fogDensity = 0.012f;
    p.shadowDistance = 30.f;
    return p;
}

namespace {

// Copies the scene-wide values only; the sun's values and the rain flag are applied by the
// callers.
void FillSettings(km::SceneRenderSettings& s, const LightingPreset& p) {
    s.ambientLight = p.ambient;
    s.fog = p.fog;
    s.fogMode = p.fogMode;
    s.fogColor = p.fogColor;
    s.fogDensity = p.fogDensity;
    s.skyTopColor = p.skyTop;
    s.skyHorizonColor = p.skyHorizon;
    s.skyGroundColor = p.skyGround;
    s.shadowDistance = p.shadowDistance;
}

}  // namespace

km::Object* PlaceLighting(const LightingPreset& p, bool withRainEmitter) {
    km::Object* root = km::CreateObject("Lighting");
    km::Object* sun = km::CreateObject("Sun", root);
    sun->transform().SetRotation(km::EulerToQuat({p.sunPitch, p.sunYaw, 0}));
    auto* light = sun->AddComponent<km::Light>();
    light->type = km::LightType::Directional;
    light->color = p.sunColor;
    light->intensity = p.sunIntensity;
    light->shadows = p.sunShadows ? km::LightShadows::Hard : km::LightShadows::None;
    light->shadowStrength = 0.8f;
    FillSettings(*km::CreateObject("RenderSettings", root)->AddComponent<km::SceneRenderSettings>(), p);
    SetWetRoads(p.rain);
    if (withRainEmitter) {
        km::Object* rain = km::CreateObject("Rain", root);
        // The quarter turn about x lays the 30 by 30 m box face flat, 14 m up.
        rain->transform().SetPositionAndRotation({0, 14, 0}, km::EulerToQuat({90, 0, 0}));
        auto* ps = rain->AddComponent<km::ParticleSystem>();
        // 3400 drops a second living about 1.2 s would make some 4080, so this cap limits heavy
        // rain and a higher rate alone adds little.
        ps->maxParticles = 4000;
        ps->rateOverTime = 3400;
        ps->startLifetime = {1.1f, 1.3f};
        ps->startSpeed = {11, 13};
        // Thin streaks, each the distance a drop falls in a thirtieth of a second.
        ps->startSize = {0.014f, 0.022f};
        ps->renderMode = km::ParticleRenderMode::Stretch;
        ps->lengthScale = 1.f;
        ps->velocityScale = 0.032f;
        ps->startColor = {0.86f, 0.89f, 0.95f, 0.7f};
        ps->startColor2 = {0.7f, 0.74f, 0.82f, 0.45f};
        ps->shape = km::ParticleShape::Box;
        ps->shapeBoxSize = {30, 30, 0.1f};   // round the car: the camera never looks far into the rain
        // Drops already falling keep their course when the emitter moves.
        ps->simulationSpace = km::ParticleSimulationSpace::World;
        rain->SetActive(p.rain);
    }
    return root;
}

// The sun's colour and angle stay as PlaceLighting set them, so time is expected to match the one
// the scene was lit for.
void ApplyWeather(TimeOfDay time, Weather weather) {
    const LightingPreset p = PresetFor(time, weather);
    km::SceneRenderSettings s;
    FillSettings(s, p);
    s.Awake();   // writes the global settings, as a scene's own settings do when it starts
    SetWetRoads(p.rain);
    // Scenes without an emitter are passed over.
    for (km::Scene* scene : km::SceneManager::LoadedScenes())
        if (km::Object* rain = scene->FindPath("Lighting/Rain")) rain->SetActive(p.rain);
    for (km::Scene* scene : km::SceneManager::LoadedScenes())
        if (km::Object* sun = scene->FindPath("Lighting/Sun"))
            if (auto* l = sun->GetComponent<km::Light>()) {
                l->intensity = p.sunIntensity;
                l->shadows = p.sunShadows ? km::LightShadows::Hard : km::LightShadows::None;
            }
}

// Built on the first call and kept, so the reference stays valid for callers.
const std::vector<int>& DenseFogLevels() {
    static const std::vector<int> levels{1, 2, 3, 4, 5, 8, 10, 12, 14, 16, 19, 20, 21, 22, 26, 27, 28, 29, 30, 33, 34, 35, 39, 40, 41, 42, 45, 46};
    return levels;
}

bool IsDenseFogLevel(int level) {
    const std::vector<int>& l = DenseFogLevels();
    return std::find(l.begin(), l.end(), level) != l.end();
}

}  // namespace world
