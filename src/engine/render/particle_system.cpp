/*
 * Connects a particle simulation to the engine's component life cycle and describes its settings
 * for scene files and by-name access. Enabling puts the component in the render registry's list
 * and may start playback; while listed, it is stepped with the object's current transform. The
 * codecs convert ranges, keys and bursts to and from JSON. The component is itself the settings
 * object its simulation points to, so a changed field takes effect without being copied across.
 */
#include "engine/render/particle_system.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/render_components.hpp"

namespace km {

// The simulation caps the count at the room left under maxParticles: with 1000 allowed and 990
// live, asking for 50 adds 10. Zero or less adds none.
void ParticleSystem::Emit(int count) { sim_.Emit(count, transform().localToWorld()); }

// The pose matters in Local space too: its inverse rotation keeps gravity pointing down in the
// world when the emitter is turned.
void ParticleSystem::Step(float dt) { sim_.Simulate(dt, transform().localToWorld()); }


void ParticleSystem::OnEnable() {
    auto& v = RenderRegistry::Get().particleSystems;
    // The list holds raw pointers, and the search keeps a second enable from adding this one
    // twice.
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
    // A paused system that is still emitting or has live particles counts as alive, so enabling
    // does not resume it.
    if (playOnAwake && !sim_.isPlaying() && !sim_.isAlive()) sim_.Play();
}

// Erasing an absent pointer does nothing, which matters because the destructor calls this again
// after an ordinary disable. The simulation keeps its particles and clock.
void ParticleSystem::OnDisable() { std::erase(RenderRegistry::Get().particleSystems, this); }

// Scene-file forms: a range is a number or [min, max]; keys are {"time": t, "color": c} and
// {"time": t, "value": v}; a burst is {"time", "count", "cycles", "repeatInterval"}.
template <>
struct FieldCodec<FloatRange> {
    static bool Read(const Json& j, FloatRange& out, LoadContext&) {
        if (j.is_number()) {
            out.min = out.max = j.get<float>();
            return true;
        }
        // The order is not checked: [5, 2] is accepted, and the simulation sorts the two ends when
        // it draws a value.
        if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
            out = {j[0].get<float>(), j[1].get<float>()};
            return true;
        }
        return false;
    }
    // A range read from the single number 5 is written as [5, 5], which reads back the same.
    static void Write(const FloatRange& v, Json& out) { out = {v.min, v.max}; }
};

template <>
struct FieldCodec<ColorKey> {
    static bool Read(const Json& j, ColorKey& out, LoadContext& ctx) {
        if (!j.is_object() || !j.contains("time") || !j["time"].is_number() || !j.contains("color")) return false;
        out.time = j["time"].get<float>();
        // The time is already stored by now, so a colour that fails to read leaves the key half
        // changed.
        return FieldCodec<Color>::Read(j["color"], out.color, ctx);
    }
    static void Write(const ColorKey& v, Json& out) {
        out = Json::object();
        out["time"] = v.time;
        FieldCodec<Color>::Write(v.color, out["color"]);
    }
};

template <>
struct FieldCodec<CurveKey> {
    static bool Read(const Json& j, CurveKey& out, LoadContext&) {
        // The object test must come first, since value() throws on other JSON types. A missing key
        // falls back to null, which is not a number, and is refused.
        if (!j.is_object() || !j.value("time", Json()).is_number() || !j.value("value", Json()).is_number()) return false;
        out = {j["time"].get<float>(), j["value"].get<float>()};
        return true;
    }
    static void Write(const CurveKey& v, Json& out) { out = {{"time", v.time}, {"value", v.value}}; }
};

template <>
struct FieldCodec<ParticleBurst> {
    static bool Read(const Json& j, ParticleBurst& out, LoadContext&) {
        if (!j.is_object()) return false;
        out.time = j.value("time", 0.f);
        out.count = j.value("count", 10);
        out.cycles = j.value("cycles", 1);
        out.repeatInterval = j.value("repeatInterval", 0.1f);
        // A count of 0 is valid and emits nothing, but a burst has to fire at least once per
        // cycle.
        return out.count >= 0 && out.cycles >= 1;
    }
    static void Write(const ParticleBurst& v, Json& out) {
        out = {{"time", v.time}, {"count", v.count}, {"cycles", v.cycles}, {"repeatInterval", v.repeatInterval}};
    }
};

namespace {
// The settings are a base of the component: name their members as the component's.
template <class M>
constexpr M ParticleSystem::*Own(M ParticleSettings::*m) {
    // Naming an inherited member through the derived class still gives a pointer to a member of
    // the base, so the cast is what changes the class in the type.
    return static_cast<M ParticleSystem::*>(m);
}
}  // namespace

KM_COMPONENT(ParticleSystem) {
    t.Field("playOnAwake", &ParticleSystem::playOnAwake);
    t.Field("material", &ParticleSystem::material);
    t.Field("duration", Own(&ParticleSettings::duration));
    t.Field("looping", Own(&ParticleSettings::looping));
    t.Field("startDelay", Own(&ParticleSettings::startDelay));
    t.Field("startLifetime", Own(&ParticleSettings::startLifetime));
    t.Field("startSpeed", Own(&ParticleSettings::startSpeed));
    t.Field("startSize", Own(&ParticleSettings::startSize));
    t.Field("startRotation", Own(&ParticleSettings::startRotation));
    t.Field("rotationSpeed", Own(&ParticleSettings::rotationSpeed));
    t.Field("startColor", Own(&ParticleSettings::startColor));
    // One random fraction blends all four channels, so colours lie on the straight line between
    // the two.
    t.Field("startColor2", Own(&ParticleSettings::startColor2));
    t.Field("gravityModifier", Own(&ParticleSettings::gravityModifier));
    t.Enum("simulationSpace", Own(&ParticleSettings::simulationSpace),
           {{"Local", ParticleSimulationSpace::Local}, {"World", ParticleSimulationSpace::World}});
    t.Field("maxParticles", Own(&ParticleSettings::maxParticles));
    t.Field("rateOverTime", Own(&ParticleSettings::rateOverTime));
    t.Field("bursts", Own(&ParticleSettings::bursts));
    t.Enum("shape", Own(&ParticleSettings::shape),
           {{"Cone", ParticleShape::Cone}, {"Sphere", ParticleShape::Sphere}, {"Box", ParticleShape::Box},
            {"Point", ParticleShape::Point}});
    t.Field("shapeAngle", Own(&ParticleSettings::shapeAngle));
    t.Field("shapeRadius", Own(&ParticleSettings::shapeRadius));
    t.Field("shapeBoxSize", Own(&ParticleSettings::shapeBoxSize));
    // Keys multiply the start colour and are searched front to back, so their times must ascend.
    t.Field("colorOverLifetime", Own(&ParticleSettings::colorOverLifetime));
    t.Field("sizeOverLifetime", Own(&ParticleSettings::sizeOverLifetime));
    t.Enum("renderMode", Own(&ParticleSettings::renderMode),
           {{"Billboard", ParticleRenderMode::Billboard}, {"Stretch", ParticleRenderMode::Stretch}});
    t.Field("lengthScale", Own(&ParticleSettings::lengthScale));
    t.Field("velocityScale", Own(&ParticleSettings::velocityScale));
    t.Method("Play", &ParticleSystem::Play);
    // Live particles run out after this; removing them at once takes Clear as well.
    t.Method("Stop", &ParticleSystem::Stop);
    t.Method("Pause", &ParticleSystem::Pause);
    t.Method("Clear", &ParticleSystem::Clear);
    t.Method("Emit", &ParticleSystem::Emit);
}

}  // namespace km
