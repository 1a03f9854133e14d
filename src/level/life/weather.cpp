/*
 * Sets the level's ambient light and fog, keeps the rain or snow emitter at the player car, and
 * runs the wet windscreen with its wipers. Tunnel triggers for light and for rain go through the
 * same pair of templates, which decide from two flags whether to darken or brighten. The rain
 * triggers never touch a windscreen directly: they raise a static event, created when a
 * CleanUpController is enabled, and each subscribed one answers with ToggleRain. A
 * CleanUpController gathers or builds its parts in Awake, and from then on a repeating routine
 * fires the cleaning animation and its sound. The flags and events are static, so they are shared
 * between instances.
 */
#include "level/life/weather.hpp"

#include <algorithm>
#include <cmath>

#include "level/life/life_common.hpp"
#include "engine/anim/animator.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/particle_system.hpp"
#include "engine/render/render_components.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/graphic.hpp"
#include "vehicle/vehicle_control.hpp"

KM_COMPONENT(AmbientLightControl) {
    t.Field("lightColor", &AmbientLightControl::lightColor);
    t.Field("darkColor", &AmbientLightControl::darkColor);
    t.Field("duration", &AmbientLightControl::duration);
    t.Field("smoothness", &AmbientLightControl::smoothness);
    t.Field("isEnter", &AmbientLightControl::isEnter);
    t.Method("DecreaseAmbientLight", &AmbientLightControl::DecreaseAmbientLight);
    t.Method("IncreaseAmbientLight", &AmbientLightControl::IncreaseAmbientLight);
}
KM_COMPONENT(AmbientLightTransition) {
    t.Field("startColor", &AmbientLightTransition::startColor);
    t.Field("endColor", &AmbientLightTransition::endColor);
    t.Field("duration", &AmbientLightTransition::duration);
    t.Field("smoothness", &AmbientLightTransition::smoothness);
    t.Method("ChangeColor", &AmbientLightTransition::ChangeColor);
}
KM_COMPONENT(FogSettingsManager) { t.Field("fogLevels", &FogSettingsManager::fogLevels); }
KM_COMPONENT(WeatherParticles) {
    // The strings on the right are the accepted spellings of the enum values, so a new
    // particlesTypes value needs an entry here as well as a branch in Update.
    t.Enum("myParticleType", &WeatherParticles::myParticleType, {{"rain", particlesTypes::rain}, {"snow", particlesTypes::snow}});
    t.Field("target", &WeatherParticles::target);
}
// The two static flags are left unregistered because they are run-time state shared by the
// triggers, not a setting of one of them.
KM_COMPONENT(TunnelRainControl) { t.Field("isEnter", &TunnelRainControl::isEnter); }
KM_COMPONENT(DisableDirectionalLight) {}
KM_COMPONENT(StartStopParticles) { t.Field("weatherParticles", &StartStopParticles::weatherParticles); }
KM_COMPONENT(CleanUpController) {
    t.Field("Animators", &CleanUpController::Animators);
    t.Field("WetMeterial", &CleanUpController::WetMeterial);
    t.Field("ScrollSpeedX", &CleanUpController::ScrollSpeedX);
    t.Field("ScrollSpeedY", &CleanUpController::ScrollSpeedY);
    t.Enum("CurrentRainType", &CleanUpController::CurrentRainType,
           {{"Hard", RainTypes::Hard}, {"Med", RainTypes::Med}, {"Off", RainTypes::Off}});
    t.Field("HardRainGo", &CleanUpController::HardRainGo);
    t.Field("MedRainGo", &CleanUpController::MedRainGo);
    t.Field("wetArea", &CleanUpController::wetArea);
    t.Field("wiperOn", &CleanUpController::wiperOn);
    t.Field("cleanings", &CleanUpController::cleanings);
    t.Method("ToggleRain", &CleanUpController::ToggleRain);
    t.Method("ToggleWiper", &CleanUpController::ToggleWiper);
    t.Method("StartWiper", &CleanUpController::StartWiper);
    t.Method("StopWiper", &CleanUpController::StopWiper);
    t.Method("MedRainPreset", &CleanUpController::MedRainPreset);
    t.Method("Reset", &CleanUpController::Reset);
    t.Method("StartRain", &CleanUpController::StartRain);
    t.Method("StopRain", &CleanUpController::StopRain);
    t.Method("ActivateCleaningAnimation", &CleanUpController::ActivateCleaningAnimation);
}

namespace life {

// Blends linearly by counting steps, not by reading the clock. With a duration of 1 and a
// smoothness of 0.02 the increment is 0.02, so the target is reached after about 50 waits. The
// first pass writes `from` itself, whatever the light was before, but if the ambient light already
// equals `to` the loop is skipped and nothing changes. Smoothness must be above 0 when duration
// is, or progress would never grow.
km::Routine AmbientChange(km::Color from, km::Color to, float duration, float smoothness) {
    float progress = 0.f;
    // A duration of 0 or less gives an increment of 1: `from` is shown for one wait and the next
    // pass lands on `to`.
    const float increment = duration > 0.f ? smoothness / duration : 1.f;
    while (!(km::RenderSettings::ambientLight == to)) {
        const float p = std::min(progress, 1.f);
        // At the end the target itself, so the loop always ends.
        km::RenderSettings::ambientLight = p >= 1.f ? to
                                                    : km::Color{from.r + (to.r - from.r) * p, from.g + (to.g - from.g) * p,
                                                                from.b + (to.b - from.b) * p, from.a + (to.a - from.a) * p};
        // Progress may run past 1 through rounding or an uneven division, which is why it is
        // clamped to 1 at the top of the loop before it is used.
        progress += increment;
        co_await km::WaitRealSeconds{smoothness};
    }
}

void ApplyNightAmbient() {
    if (Mode() != "Night") return;
    const int n = LevelNumber();
    // Four night levels get a much lighter grey, 0.573 against 0.161 in the others.
    const float g = (n == 14 || n == 27 || n == 29 || n == 30) ? 0.573f : 0.161f;
    km::RenderSettings::ambientLight = {g, g, g, 0.6f};
}

}  // namespace life

// ---- tunnel light ------------------------------------------------------------------------------

void AmbientLightControl::Start() {
    // The flags are static and would otherwise carry over from an earlier scene. Every instance
    // clears them for all, so this belongs at scene start, before the car reaches a trigger.
    enterTriggered = exitTriggered = false;
    life::ApplyNightAmbient();
}

// The blend starts from the configured colour, not from the current ambient light, so lightColor
// should match what the level shows outside the tunnel or the light jumps on the first step.
void AmbientLightControl::DecreaseAmbientLight() { StartRoutine(life::AmbientChange(lightColor, darkColor, duration, smoothness)); }
void AmbientLightControl::IncreaseAmbientLight() { StartRoutine(life::AmbientChange(darkColor, lightColor, duration, smoothness)); }

namespace {
// The four tunnel-trigger rules shared by the light and the rain: `darken` where the car goes
// into the tunnel, `brighten` where it comes out.
template <class Darken, class Brighten>
void TunnelEnter(bool isEnter, bool& enterFlag, bool& exitFlag, Darken darken, Brighten brighten) {
    // Traced with overlapping triggers, isEnter one first: entering it darkens, touching the
    // second does nothing because enterFlag is set, leaving the first does nothing because
    // exitFlag is set, and leaving the second darkens, so the car ends in the dark. In the
    // opposite direction the same steps end bright.
    if (isEnter) {
        enterFlag = true;
        if (!exitFlag) darken();
    } else {
        exitFlag = true;
        if (!enterFlag) brighten();
    }
}
template <class Darken, class Brighten>
void TunnelExit(bool isEnter, bool& enterFlag, bool& exitFlag, Darken darken, Brighten brighten) {
    // The car left this trigger without being in the other one, so it turned back or came through
    // from the far side: either way it is outside. The flag is cleared only after the test, which
    // needs its old value.
    if (isEnter) {
        if (enterFlag && !exitFlag) brighten();
        enterFlag = false;
    } else {
        // The mirror case: leaving the second trigger alone means the car is on the tunnel side.
        if (exitFlag && !enterFlag) darken();
        exitFlag = false;
    }
}
}  // namespace

// Other traffic has to be filtered out before the flags are touched, since one stray car would
// upset the state both triggers share.
void AmbientLightControl::OnTriggerEnter(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    TunnelEnter(isEnter, enterTriggered, exitTriggered, [this] { DecreaseAmbientLight(); }, [this] { IncreaseAmbientLight(); });
}
void AmbientLightControl::OnTriggerExit(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    TunnelExit(isEnter, enterTriggered, exitTriggered, [this] { DecreaseAmbientLight(); }, [this] { IncreaseAmbientLight(); });
}

// The night light is also applied here, so a level with a transition but no tunnel still gets it.
// Running it twice only writes the same values again.
void AmbientLightTransition::Start() { life::ApplyNightAmbient(); }
void AmbientLightTransition::OnTriggerEnter(km::Collider& other) {
    if (life::IsPlayerCar(other)) ChangeColor();
}
void AmbientLightTransition::ChangeColor() { StartRoutine(life::AmbientChange(startColor, endColor, duration, smoothness)); }

// ---- fog ---------------------------------------------------------------------------------------

void FogSettingsManager::Start() {
    // Both conditions must hold: a listed level number played in another mode gets the light fog.
    const bool dense = life::Mode() == "Weather" && std::find(fogLevels.begin(), fogLevels.end(), life::LevelNumber()) != fogLevels.end();
    if (dense) {
        km::RenderSettings::fogDensity = 0.005f;
        km::RenderSettings::fogMode = km::FogMode::ExponentialSquared;
        km::RenderSettings::fogColor = {0x94 / 255.f, 0x94 / 255.f, 0x94 / 255.f, 1.f};
    } else {
        // The render settings are global, so the ordinary case writes all three values too;
        // otherwise the dense grey fog of an earlier level would stay.
        km::RenderSettings::fogDensity = 0.003f;
        km::RenderSettings::fogMode = km::FogMode::Exponential;
        km::RenderSettings::fogColor = {0x73 / 255.f, 0xAE / 255.f, 0xF4 / 255.f, 1.f};
    }
    // The camera's screen fog keeps to these.
    km::RenderSettings::levelFog = true;
}

// ---- weather emitters --------------------------------------------------------------------------

void WeatherParticles::Start() {
    // A target set beforehand wins. Otherwise the first object found with a VehicleControl is
    // taken, and the test inside the callback keeps later matches from replacing it.
    if (target) return;
    km::ForEachObject([this](km::Object& o) {
        if (!target && o.GetComponent<VehicleControl>()) target = &o;
    }, false);
}

void WeatherParticles::Update() {
    // The player car is built after the scene starts: it is taken as soon as it is there.
    if (!target)
        if (km::Object* car = life::PlayerCar()) target = car;
    if (!target) return;
    const glm::vec3 car = target->transform().position();
    glm::vec3 p = transform().position();
    // Snow is emitted from above the car and rain from just below its origin: with the car at
    // height 10 the emitter sits at 15 for snow and 9.6 for rain. Only the position follows; the
    // emitter's rotation is left alone.
    if (myParticleType == particlesTypes::snow) p = {car.x, car.y + 5.f, car.z};
    else if (myParticleType == particlesTypes::rain) p = {car.x, car.y - 0.4f, car.z};
    transform().SetPosition(p);
}

// These flags are separate from those of AmbientLightControl, so light and rain triggers can stand
// at the same tunnel without disturbing each other.
void TunnelRainControl::Start() { enterTriggered = exitTriggered = false; }

namespace {
// The event does not exist until a windscreen has been enabled for the first time; before that the
// call does nothing.
void RaiseRain(bool on) {
    if (CleanUpController::toggleRainEvent) CleanUpController::toggleRainEvent->Raise(on);
}
}  // namespace

void TunnelRainControl::OnTriggerEnter(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    // Darkening maps to rain off and brightening to rain on, so the rain follows the same rules as
    // the light.
    TunnelEnter(isEnter, enterTriggered, exitTriggered, [] { RaiseRain(false); }, [] { RaiseRain(true); });
}
void TunnelRainControl::OnTriggerExit(km::Collider& other) {
    if (!life::IsPlayerCar(other)) return;
    TunnelExit(isEnter, enterTriggered, exitTriggered, [] { RaiseRain(false); }, [] { RaiseRain(true); });
}

void DisableDirectionalLight::Start() {
    if (life::Mode() == "FreeDrive") gameObject()->SetActive(false);
}

// An emitter assigned beforehand is kept. The search by name is a fallback and leaves the field
// empty if there is no "Rain" object or it has no particle system.
void StartStopParticles::Start() {
    if (weatherParticles) return;
    if (km::Object* rain = km::FindObject("Rain")) weatherParticles = rain->GetComponent<km::ParticleSystem>();
}

// ---- windscreen --------------------------------------------------------------------------------

namespace {
constexpr const char* kWiperController = "anim/life/Wiper.controller.json";

// Two blades across the bottom of the pane and the sweep that drives them, when the scene
// brings no wipers of its own.
void BuildWipers(km::Object* pane, std::vector<km::Ref<km::Animator>>& out) {
    // The order of the pushes matters: left blade 0, right blade 1, sweep 2. StartWiper and
    // StopWiper address them by these indices.
    km::Object* set = km::CreateObject("Wipers", pane);
    auto blade = [&](const char* name, float x) {
        km::Object* pivot = km::CreateObject(name, set);
        pivot->transform().SetLocalPosition({x, -0.48f, -0.01f});
        km::Object* arm = km::CreateObject("Blade", pivot);
        arm->transform().SetLocalPosition({0.f, 0.f, 0.f});
        km::Object* mesh = km::CreateObject("Mesh", arm);
        // The offset is half the length of 0.44, so a cube one unit wide ends exactly at the pivot
        // and the blade turns about its end, not its middle. The left blade then covers x from
        // -0.42 to 0.02, the right one from 0.06 to 0.5.
        mesh->transform().SetLocalPosition({-0.22f, 0.f, 0.f});
        mesh->transform().SetLocalScale({0.44f, 0.02f, 0.01f});
        mesh->AddComponent<km::MeshFilter>()->meshName = "Cube";
        auto mat = km::Material::Create("Standard");
        mat->SetColor({0.05f, 0.05f, 0.06f, 1.f});
        auto* r = mesh->AddComponent<km::MeshRenderer>();
        r->SetMaterial(mat);
        r->castShadows = false;
        auto* a = pivot->AddComponent<km::Animator>();
        a->controller = kWiperController;
        out.push_back(a);
    };
    blade("WiperLeft", 0.02f);
    blade("WiperRight", 0.5f);
    km::CreateObject("Blade", set);   // the sweep's own arm: the blades follow their own animators
    auto* sweep = set->AddComponent<km::Animator>();
    sweep->controller = kWiperController;
    out.push_back(sweep);
}
}  // namespace

void CleanUpController::Awake() { FindParts(); }

void CleanUpController::FindParts() {
    // On the car's rain pane: its glass material, the level's rain emitter, wipers of our own.
    km::Object* pane = km::FindObject(gameObject()->path() + "/WetGlass");
    if (!pane)
        for (km::Transform* c : transform().children())
            if (c->gameObject()->name == "WetGlass") pane = c->gameObject();
    // Checking sharedMaterial() first guards the index 0 below. The material is shared, not
    // copied, so scroll and refraction changes show on everything that uses it.
    if (!WetMeterial && pane)
        if (auto* r = pane->GetComponent<km::MeshRenderer>(); r && r->sharedMaterial()) WetMeterial = r->sharedMaterials[0];
    if (WetMeterial)
        if (km::Component* own = gameObject()->GetComponent("RainOnGlass")) own->SetEnabled(false);   // the scroll is ours now
    if (!HardRainGo)
        if (km::Object* rain = km::FindObject("Rain")) HardRainGo = rain;
    // Wipers are built only when the list is empty; a list with even one entry is taken as it is.
    if (Animators.empty() && pane) BuildWipers(pane, Animators);
    // The blades' sweep, one per cleaning, heard from the car in every view (the pane itself is
    // part of the cockpit, hidden outside it).
    km::Object* car = gameObject();
    if (auto* v = GetComponentInParent<VehicleControl>()) car = v->gameObject();
    // The lookup keeps a second windscreen on the same car from adding another source.
    // ActivateCleaningAnimation finds the sound by this same path, so the name must stay equal in
    // both places.
    if (!km::FindObject(car->path() + "/WiperSound")) {
        km::Object* o = km::CreateObject("WiperSound", car);
        auto* src = o->AddComponent<km::AudioSource>();
        src->clip = km::AudioClip::Find("synth:wiper");
        src->playOnAwake = false;
        src->volume = 0.6f;
        src->outputAudioMixerGroup = km::AudioSystem::mixer().FindGroup("SFXInGame");
    }
}

// The first instance enabled creates the events, later ones join them. The tokens are kept because
// OnDisable needs them to remove exactly these subscriptions.
void CleanUpController::OnEnable() {
    if (!toggleRainEvent) toggleRainEvent = std::make_unique<km::Event<bool>>();
    rainToken_ = toggleRainEvent->Add(this, [this](bool on) { ToggleRain(on); });
    if (!toggleWiperEvent) toggleWiperEvent = std::make_unique<km::Event<>>();
    wiperToken_ = toggleWiperEvent->Add(this, [this] { ToggleWiper(); });
}

void CleanUpController::OnDisable() {
    if (toggleRainEvent && rainToken_) toggleRainEvent->Remove(rainToken_);
    if (toggleWiperEvent && wiperToken_) toggleWiperEvent->Remove(wiperToken_);
    // A token of 0 means not subscribed, so a repeated OnDisable removes nothing.
    rainToken_ = wiperToken_ = 0;
}

void CleanUpController::Start() {
    // This replaces any ScrollSpeedY set beforehand, whereas ScrollSpeedX keeps its configured
    // value.
    ScrollSpeedY = 0.2f;
    startTime_ = km::Time::time();
}

void CleanUpController::Update() {
    if (!WetMeterial) return;
    // The subtraction is done in double and only the small difference becomes a float, which keeps
    // the scroll smooth late in a long run. Ten seconds after Start a speed of 0.2 gives an offset
    // of 2.
    const float t = static_cast<float>(km::Time::time() - startTime_);
    WetMeterial->SetTextureOffset("_RefractionNormal", {t * ScrollSpeedX, t * ScrollSpeedY});
}

// Reached through the rain event. It leaves CurrentRainType, MedRainGo and the repeating routine
// as they are.
void CleanUpController::ToggleRain(bool isOn) {
    km::Log::Info(std::string("Toggle Rain ") + (isOn ? "True" : "False"));
    if (HardRainGo) HardRainGo->SetActive(isOn);
    if (wetArea) wetArea->gameObject()->SetActive(isOn);
    ScrollSpeedY = isOn ? 0.2f : 0.f;
}

// wiperOn is switched here alone; StartWiper and StopWiper do not update it when called directly.
void CleanUpController::ToggleWiper() {
    if (wiperOn) {
        wiperOn = false;
        StopWiper();
    } else {
        wiperOn = true;
        StartWiper();
    }
}

// Anything other than Hard gets the medium values, and the callers here pass only Hard or Med. The
// two rain objects are switched oppositely, so they are never both turned on by a preset.
void CleanUpController::ApplyPreset(RainTypes type) {
    CurrentRainType = type;
    const bool hard = type == RainTypes::Hard;
    if (WetMeterial) {
        WetMeterial->SetTextureScale("_RefractionNormal", hard ? glm::vec2{3.f, 3.f} : glm::vec2{10.f, 8.f});
        WetMeterial->SetFloat("_RefractionStrength", hard ? 0.6f : 0.08f);
    }
    ScrollSpeedY = hard ? 0.2f : 0.02f;
    if (HardRainGo) HardRainGo->SetActive(hard);
    if (MedRainGo) MedRainGo->SetActive(!hard);
}

void CleanUpController::StartWiper() {
    for (auto& a : Animators)
        if (a) a->gameObject()->SetActive(true);
    // A list supplied from outside may hold fewer than three entries, so the sweep is checked by
    // size as well as for null.
    if (Animators.size() > 2 && Animators[2]) {
        Animators[2]->SetEnabled(true);
        Animators[2]->Play(Animators[2]->GetCurrentAnimatorStateInfo(0).shortNameHash, -1);
    }
    if (wetArea) wetArea->color = {1.f, 1.f, 1.f, 0.f};
    ApplyPreset(RainTypes::Hard);
    // The old routine has to end before the new one starts, or two would fire cleanings side by
    // side. The preset comes earlier because the cleaning picks its trigger from CurrentRainType.
    ClearPreviousCoroutine();
    _repeaterCoroutine = StartRoutine(Repeater(0.2f));
}

void CleanUpController::StopWiper() {
    // The blades are hidden as objects, while the sweep's object stays active and only its
    // animator is disabled, matching what StartWiper turns back on.
    for (size_t i = 0; i < 2 && i < Animators.size(); ++i)
        if (Animators[i]) Animators[i]->gameObject()->SetActive(false);
    if (Animators.size() > 2 && Animators[2]) Animators[2]->SetEnabled(false);
    if (wetArea) {
        wetArea->color = {1.f, 1.f, 1.f, 1.f};
        wetArea->fillAmount = 1.f;
    }
}

// Lighter rain is cleaned every 5 s instead of every 0.2 s. The wiper objects are not activated
// here.
void CleanUpController::MedRainPreset() {
    ApplyPreset(RainTypes::Med);
    ClearPreviousCoroutine();
    _repeaterCoroutine = StartRoutine(Repeater(5.f));
}

// Puts the glass back to dry by setting refraction to 0. CurrentRainType and wiperOn keep their
// values.
void CleanUpController::Reset() {
    ClearPreviousCoroutine();
    if (HardRainGo) HardRainGo->SetActive(false);
    if (MedRainGo) MedRainGo->SetActive(false);
    if (WetMeterial) WetMeterial->SetFloat("_RefractionStrength", 0.f);
}

// Goes through the shared event, so every subscribed windscreen changes together, and this one
// only while it is enabled.
void CleanUpController::StartRain() { RaiseRain(true); }
void CleanUpController::StopRain() { RaiseRain(false); }

void CleanUpController::ClearPreviousCoroutine() {
    if (_repeaterCoroutine) StopRoutine(_repeaterCoroutine);
    // Clearing the handle makes repeaterRunning() report false and keeps a finished handle from
    // being stopped twice.
    _repeaterCoroutine = {};
}

void CleanUpController::ActivateCleaningAnimation() {
    // With Off there is no trigger, so the call returns before counting, animating or sounding
    // anything.
    const char* trigger = CurrentRainType == RainTypes::Hard ? "CleanFromHardRain" : CurrentRainType == RainTypes::Med ? "CleanFromMedRain" : nullptr;
    if (!trigger) return;
    ++cleanings;
    for (auto& a : Animators)
        if (a) a->SetTrigger(trigger);
    km::Object* car = gameObject();
    if (auto* v = GetComponentInParent<VehicleControl>()) car = v->gameObject();
    if (km::Object* o = km::FindObject(car->path() + "/WiperSound"))
        if (auto* src = o->GetComponent<km::AudioSource>(); src && src->isActiveAndEnabled()) src->Play();
}

// It has no end of its own; ClearPreviousCoroutine is what stops it, so its handle must be kept.
// The wait is in game time, unlike the real-time steps of AmbientChange.
km::Routine CleanUpController::Repeater(float repeateFrequency) {
    for (;;) {
        ActivateCleaningAnimation();
        co_await km::WaitSeconds{repeateFrequency};
    }
}
