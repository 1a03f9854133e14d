// Scene-file registration of the physics components, with the codecs of their setting records.
#include <nlohmann/json.hpp>

#include "engine/core/registry.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace km {

namespace {

// A record is an object of named numbers; missing names keep their defaults.
struct RecordField {
    const char* name;
    float* value;
};

bool ReadRecord(const Json& j, std::initializer_list<RecordField> fields, LoadContext& ctx) {
    if (!j.is_object()) return false;
    for (auto& f : fields) {
        auto it = j.find(f.name);
        if (it != j.end() && !FieldCodec<float>::Read(*it, *f.value, ctx)) return false;
    }
    return true;
}

void WriteRecord(Json& out, std::initializer_list<std::pair<const char*, float>> fields) {
    out = Json::object();
    for (auto& [name, v] : fields) out[name] = v;
}

template <class F>
F WheelCollider::*WheelField(F WheelParams::*m) {
    return static_cast<F WheelCollider::*>(m);
}

}  // namespace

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
bool NotNegative(const float& v) { return v >= 0; }
bool NotNegativeSize(const glm::vec3& s) { return s.x >= 0 && s.y >= 0 && s.z >= 0; }
}  // namespace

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

KM_COMPONENT(Collider) {
    t.Field("isTrigger", &Collider::isTrigger);
    t.Field("material", &Collider::material);
}

KM_COMPONENT(BoxCollider) {
    t.Base<Collider>();
    t.Field("center", &BoxCollider::center);
    t.Field("size", &BoxCollider::size, NotNegativeSize);
}

KM_COMPONENT(SphereCollider) {
    t.Base<Collider>();
    t.Field("center", &SphereCollider::center);
    t.Field("radius", &SphereCollider::radius, NotNegative);
}

KM_COMPONENT(CapsuleCollider) {
    t.Base<Collider>();
    t.Field("center", &CapsuleCollider::center);
    t.Field("radius", &CapsuleCollider::radius, NotNegative);
    t.Field("height", &CapsuleCollider::height, NotNegative);
    t.Field("direction", &CapsuleCollider::direction);
}

KM_COMPONENT(MeshCollider) {
    t.Base<Collider>();
    t.Field("mesh", &MeshCollider::mesh);
}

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
