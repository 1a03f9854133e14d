// Scene-file registration of the physics components, with the codecs of their setting records.
#include <cstddef>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace km {

namespace {

// A record is an object of named numbers; missing names keep their defaults.
struct RecordField {
    // The key as it stands in the scene file.
    const char* name;
    float* value;
};

// Values are written as they are read, so when a later field fails the earlier ones have already
// changed. Setting() therefore reads into a copy. Keys that are not in the list are ignored.
bool ReadRecord(const Json& j, std::initializer_list<RecordField> fields, LoadContext& ctx) {
    if (!j.is_object()) return false;
    for (auto& f : fields) {
        auto it = j.find(f.name);
        // A missing key is fine, but one that is present with an unreadable value fails the whole
        // record.
        if (it != j.end() && !FieldCodec<float>::Read(*it, *f.value, ctx)) return false;
    }
    return true;
}

// Writes every field, including those at their defaults, and replaces whatever out held.
void WriteRecord(Json& out, std::initializer_list<std::pair<const char*, float>> fields) {
    out = Json::object();
    for (auto& [name, v] : fields) out[name] = v;
}

// Turns a pointer to a WheelParams member into one of WheelCollider, which compiles only while
// WheelParams is a base of it. Writing &WheelCollider::radius would not help: for an inherited
// member the type still names the base.
template <class F>
F WheelCollider::*WheelField(F WheelParams::*m) {
    return static_cast<F WheelCollider::*>(m);
}

}  // namespace

// The keys in Read and Write must match, or a saved value would be skipped on load. The
// specialisation has to stand before the Setting() uses below, which instantiate it.
template <>
struct FieldCodec<PhysicsMaterial> {
    static bool Read(const Json& j, PhysicsMaterial& m, LoadContext& ctx) {
        return ReadRecord(j, {{"friction", &m.friction}, {"bounciness", &m.bounciness}}, ctx);
    }
    static void Write(const PhysicsMaterial& m, Json& out) {
        WriteRecord(out, {{"friction", m.friction}, {"bounciness", m.bounciness}});
    }
};

template <>
struct FieldCodec<JointSpring> {
    static bool Read(const Json& j, JointSpring& s, LoadContext& ctx) {
        return ReadRecord(j, {{"spring", &s.spring}, {"damper", &s.damper}, {"targetPosition", &s.targetPosition}}, ctx);
    }
    static void Write(const JointSpring& s, Json& out) {
        WriteRecord(out, {{"spring", s.spring}, {"damper", s.damper}, {"targetPosition", s.targetPosition}});
    }
};

// A partial record is allowed: {"stiffness": 2} changes the stiffness and leaves the four curve
// points alone.
template <>
struct FieldCodec<WheelFrictionCurve> {
    static bool Read(const Json& j, WheelFrictionCurve& c, LoadContext& ctx) {
        return ReadRecord(j,
                          {{"extremumSlip", &c.extremumSlip}, {"extremumValue", &c.extremumValue},
                           {"asymptoteSlip", &c.asymptoteSlip}, {"asymptoteValue", &c.asymptoteValue},
                           {"stiffness", &c.stiffness}},
                          ctx);
    }
    static void Write(const WheelFrictionCurve& c, Json& out) {
        WriteRecord(out, {{"extremumSlip", c.extremumSlip}, {"extremumValue", c.extremumValue},
                          {"asymptoteSlip", c.asymptoteSlip}, {"asymptoteValue", c.asymptoteValue},
                          {"stiffness", c.stiffness}});
    }
};

namespace {
// A body's mass is above zero; a collider's extent is never negative.
bool PositiveMass(const float& kg) { return kg > 0; }
// Zero passes; NaN does not, since any comparison with it is false.
bool NotNegative(const float& v) { return v >= 0; }
// One bad axis refuses the whole size: (1, -1, 1) leaves all three edges as they were.
bool NotNegativeSize(const glm::vec3& s) { return s.x >= 0 && s.y >= 0 && s.z >= 0; }

// A collider setting goes through its setter, so whatever writes it by name (scene files, the
// driver, animation clips, level descriptions) moves the settings version as code does. A value
// that fails to read or to pass `Valid` leaves the setting as it was.
template <auto Get, auto Set, auto Valid = nullptr, class T>
void Setting(TypeBuilder<T>& t, const char* name) {
    using F = std::decay_t<decltype((std::declval<const T&>().*Get)())>;
    // Neither lambda captures anything: the getter, setter and check are template arguments, fixed
    // at compile time for each setting.
    t.Accessor(
        name,
        [](T& c, const Json& j, LoadContext& ctx) {
            // Starts from the current value, so a record that names only some fields keeps the
            // rest: {"friction": 0.2} leaves the present bounciness.
            F v = (c.*Get)();
            if (!FieldCodec<F>::Read(j, v, ctx)) return false;
            // With no check given, Valid is a nullptr_t and this test is compiled out, since a
            // null pointer could not be called.
            if constexpr (!std::is_same_v<decltype(Valid), std::nullptr_t>)
                if (!Valid(v)) return false;
            (c.*Set)(std::move(v));
            return true;
        },
        [](const T& c, Json& out) { FieldCodec<F>::Write((c.*Get)(), out); });
}
}  // namespace

// These are plain public members, written directly rather than through setters. Only the mass is
// checked, so a zero or negative one is refused.
KM_COMPONENT(Rigidbody) {
    t.Field("mass", &Rigidbody::mass, PositiveMass);
    t.Field("drag", &Rigidbody::drag);
    t.Field("angularDrag", &Rigidbody::angularDrag);
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Enum("interpolation", &Rigidbody::interpolation,
           {{"None", RigidbodyInterpolation::None}, {"Interpolate", RigidbodyInterpolation::Interpolate}});
    t.Field("constraints", &Rigidbody::constraints);
    t.Method("Sleep", &Rigidbody::Sleep);
    t.Method("WakeUp", &Rigidbody::WakeUp);
}

// Registered once for the base; the collider types below name it through Base instead of repeating
// these two.
KM_COMPONENT(Collider) {
    Setting<&Collider::isTrigger, &Collider::SetIsTrigger>(t, "isTrigger");
    Setting<&Collider::material, &Collider::SetMaterial>(t, "material");
}

KM_COMPONENT(BoxCollider) {
    t.Base<Collider>();
    Setting<&BoxCollider::center, &BoxCollider::SetCenter>(t, "center");
    Setting<&BoxCollider::size, &BoxCollider::SetSize, &NotNegativeSize>(t, "size");
}

KM_COMPONENT(SphereCollider) {
    t.Base<Collider>();
    Setting<&SphereCollider::center, &SphereCollider::SetCenter>(t, "center");
    Setting<&SphereCollider::radius, &SphereCollider::SetRadius, &NotNegative>(t, "radius");
}

KM_COMPONENT(CapsuleCollider) {
    t.Base<Collider>();
    Setting<&CapsuleCollider::center, &CapsuleCollider::SetCenter>(t, "center");
    Setting<&CapsuleCollider::radius, &CapsuleCollider::SetRadius, &NotNegative>(t, "radius");
    Setting<&CapsuleCollider::height, &CapsuleCollider::SetHeight, &NotNegative>(t, "height");
    Setting<&CapsuleCollider::direction, &CapsuleCollider::SetDirection>(t, "direction");
}

// Only the resource name can be written in a scene file; sharedMesh is set from code and is not
// registered.
KM_COMPONENT(MeshCollider) {
    t.Base<Collider>();
    Setting<&MeshCollider::mesh, &MeshCollider::SetMesh>(t, "mesh");
}

// Wheel settings are bound as plain members inherited from WheelParams, so a write by name goes
// straight to the field and not through Collider::Set, unlike the settings of the other colliders.
KM_COMPONENT(WheelCollider) {
    t.Base<Collider>();
    t.Field("center", WheelField(&WheelParams::center));
    t.Field("radius", WheelField(&WheelParams::radius));
    t.Field("mass", WheelField(&WheelParams::mass));
    t.Field("suspensionDistance", WheelField(&WheelParams::suspensionDistance));
    t.Field("forceAppPointDistance", WheelField(&WheelParams::forceAppPointDistance));
    t.Field("suspensionSpring", WheelField(&WheelParams::suspensionSpring));
    t.Field("forwardFriction", WheelField(&WheelParams::forwardFriction));
    t.Field("sidewaysFriction", WheelField(&WheelParams::sidewaysFriction));
    t.Field("motorTorque", WheelField(&WheelParams::motorTorque));
    t.Field("brakeTorque", WheelField(&WheelParams::brakeTorque));
    t.Field("steerAngle", WheelField(&WheelParams::steerAngle));
}

}  // namespace km
