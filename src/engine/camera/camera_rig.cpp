/*
 * Once a frame, each enabled brain picks one virtual camera, asks it for a pose and writes that
 * pose, blended during a change, to its own object and Camera. Virtual cameras and brains find
 * each other through two static lists, which they join in OnEnable and leave in OnDisable or on
 * destruction. A registered engine system drives the brains, whose ManualUpdate calls UpdateState
 * on the chosen camera and, during a blend, on the outgoing one. The end of the file registers the
 * fields of these components by name.
 */
#include "engine/camera/camera_rig.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/time.hpp"
#include "engine/render/render_components.hpp"

namespace km {

namespace {

// Non-owning pointers, valid only because each camera removes itself before it dies. The
// function-local static is built on first use, so initialization order between source files
// doesn't matter.
std::vector<VirtualCamera*>& Cameras() {
    static std::vector<VirtualCamera*> all;
    return all;
}
// Grows with every enable and is never reset, so a larger number means enabled later.
int g_activation = 0;

std::vector<CameraBrain*>& Brains() {
    static std::vector<CameraBrain*> all;
    return all;
}

// The brains run after every LateUpdate, so they see where the game put the targets this frame.
class CameraRigSystem : public EngineSystem {
public:
    int order() const override { return 500; }
    void OnFrameUpdate() override {
        for (CameraBrain* b : Brains())
            if (b->isActiveAndEnabled()) b->ManualUpdate(b->ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime());
    }
};
// The lambda runs during static initialization. The system is a local static so that the pointer
// handed to the engine stays valid after the lambda returns.
const bool g_system = [] {
    static CameraRigSystem system;
    Engine::AddSystem(&system);
    return true;
}();

glm::quat LookRotation(const glm::vec3& dir, const glm::quat& fallback) {
    // Guards the normalize below, which would divide by zero when the camera sits on its target.
    if (glm::dot(dir, dir) < 1e-10f) return fallback;
    glm::vec3 d = glm::normalize(dir);
    glm::vec3 up{0, 1, 0};
    // Within about 0.8 degrees of vertical, the world up is nearly parallel to the view and fixes
    // no roll. The fallback's forward axis takes its place.
    if (std::fabs(glm::dot(d, up)) > 0.9999f) up = fallback * glm::vec3(0, 0, 1);
    return glm::quatLookAtLH(d, up);
}

// Returns the share of the remaining distance to cover in this step. With damping 1, one second
// covers 1 - exp(-3), about 95%, and two half steps toward a still goal cover the same as one full
// step. Zero or negative damping jumps straight to the goal and avoids the division.
float Smooth(float damping, float dt) { return damping <= 0.f ? 1.f : 1.f - std::exp(-dt * 3.f / damping); }

CameraState Mix(const CameraState& a, const CameraState& b, float w) {
    CameraState s;
    s.position = glm::mix(a.position, b.position, w);
    s.rotation = glm::slerp(a.rotation, b.rotation, w);
    s.lens.fieldOfView = a.lens.fieldOfView + (b.lens.fieldOfView - a.lens.fieldOfView) * w;
    s.lens.nearClipPlane = a.lens.nearClipPlane + (b.lens.nearClipPlane - a.lens.nearClipPlane) * w;
    s.lens.farClipPlane = a.lens.farClipPlane + (b.lens.farClipPlane - a.lens.farClipPlane) * w;
    return s;
}

}  // namespace

// Each curve runs from 0 to 1, and times outside the blend are clamped. With time 2 and t 0.5, x
// is 0.25: Linear gives 0.25, EaseIn 0.0625 and EaseInOut 0.15625.
float CameraBlend::Weight(float t) const {
    if (style == BlendStyle::Cut || time <= 0.f) return 1.f;
    const float x = std::clamp(t / time, 0.f, 1.f);
    switch (style) {
    case BlendStyle::Linear: return x;
    case BlendStyle::EaseIn: return x * x;
    case BlendStyle::EaseOut: return 1.f - (1.f - x) * (1.f - x);
    case BlendStyle::HardIn: return x * x * x;
    case BlendStyle::HardOut: return 1.f - (1.f - x) * (1.f - x) * (1.f - x);
    default: return x * x * (3.f - 2.f * x);   // EaseInOut
    }
}

// --- Virtual cameras --------------------------------------------------------------------------

const std::vector<VirtualCamera*>& VirtualCamera::All() { return Cameras(); }

void VirtualCamera::OnEnable() {
    // Renumbered on every enable, so switching a camera off and on puts it ahead of others of
    // equal priority.
    activation_ = ++g_activation;
    auto& r = Cameras();
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void VirtualCamera::OnDisable() {
    auto& r = Cameras();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Removing a camera that is already gone from the list does nothing, so this is harmless after a
// normal disable. Without it, a destroyed camera could stay in the list as a dangling pointer.
VirtualCamera::~VirtualCamera() { OnDisable(); }

glm::quat VirtualCamera::Aim(const glm::vec3& from, const glm::quat& fallback) const {
    if (!lookAt) return fallback;
    const Transform& t = lookAt->transform();
    glm::quat q = LookRotation(t.position() + t.rotation() * lookAtOffset - from, fallback);
    // The composer: the target sits at screenPosition rather than in the middle.
    const glm::vec2 off = screenPosition - glm::vec2(0.5f);
    if (off != glm::vec2(0.f)) {
        const float halfV = glm::radians(lens.fieldOfView) * 0.5f;
        // Turning the camera one way moves the target the other way on screen. With a 60 degree
        // lens and screenPosition.x 0.7, the yaw is -0.2 * 2 * 30 = -12 degrees, which puts the
        // target right of the middle. A larger y pitches the camera down and so raises the target.
        q = q * glm::angleAxis(-off.x * 2.f * halfV, glm::vec3(0, 1, 0)) * glm::angleAxis(off.y * 2.f * halfV, glm::vec3(1, 0, 0));
    }
    return q;
}

CameraState VirtualCamera::UpdateState(float dt) {
    Transform& me = transform();
    glm::vec3 goal = me.position();
    if (follow) {
        const Transform& f = follow->transform();
        goal = f.position() + (binding == Binding::LockToTarget ? f.rotation() * followOffset : followOffset);
    }
    // The first update goes straight to the goal, since state_ holds no earlier pose to ease from.
    const glm::vec3 pos = placed_ ? glm::mix(state_.position, goal, Smooth(damping, dt)) : goal;
    // The aim is taken from the damped position, not the goal, so the target stays framed while
    // the body lags behind.
    glm::quat rot = lookAt ? Aim(pos, me.rotation()) : (follow ? follow->transform().rotation() : me.rotation());
    state_.position = pos + rot * cameraOffset;
    state_.rotation = rot;
    state_.lens = lens;
    placed_ = true;
    // Without a target, the object's own transform is the input. Writing the result back would
    // then add cameraOffset again on every update.
    if (follow || lookAt) me.SetPositionAndRotation(state_.position, state_.rotation);
    return state_;
}

bool VirtualCamera::IsLive() const {
    for (CameraBrain* b : Brains())
        if (b->IsLive(this)) return true;
    return false;
}

CameraState FreeLookCamera::UpdateState(float dt) {
    if (inputProvider) {
        xAxis += inputProvider(xInputName) * xSpeed * dt;
        yAxis = std::clamp(yAxis + inputProvider(yInputName) * ySpeed * dt, 0.f, 1.f);
    }
    // Between the rings: bottom to middle over 0..0.5, middle to top over 0.5..1.
    const Orbit& a = yAxis < 0.5f ? bottomRig : middleRig;
    const Orbit& b = yAxis < 0.5f ? middleRig : topRig;
    const float w = yAxis < 0.5f ? yAxis * 2.f : (yAxis - 0.5f) * 2.f;
    const float h = a.height + (b.height - a.height) * w, r = a.radius + (b.radius - a.radius) * w;
    if (follow) followOffset = glm::angleAxis(glm::radians(xAxis), glm::vec3(0, 1, 0)) * glm::vec3(0.f, h, -r);
    const Binding keep = binding;
    // The orbit offset is already in world axes; LockToTarget would turn it a second time with the
    // target. The caller's binding is put back afterwards.
    binding = Binding::WorldSpace;
    CameraState s = VirtualCamera::UpdateState(dt);
    binding = keep;
    return s;
}

void CameraTargetGroup::Refresh() {
    glm::vec3 sum{0.f};
    float w = 0.f;
    for (auto& t : targets)
        if (t.target && t.weight > 0.f) {
            sum += t.target->transform().position() * t.weight;
            w += t.weight;
        }
    // Positions 0 and 10 with weights 1 and 3 give 7.5. If no target counts, the object stays
    // where it is and nothing is divided by zero.
    if (w > 0.f) transform().SetPosition(sum / w);
}

// Measures from the object's current position, so it matches the targets only as of the last
// Refresh. Weight decides whether a target counts but does not scale its distance; with none
// counted the result is 0.
float CameraTargetGroup::Radius() const {
    const glm::vec3 c = transform().position();
    float r = 0.f;
    for (auto& t : targets)
        if (t.target && t.weight > 0.f) r = std::max(r, glm::length(t.target->transform().position() - c) + t.radius);
    return r;
}

// --- The brain --------------------------------------------------------------------------------

CameraBrain* CameraBrain::Current() {
    for (CameraBrain* b : Brains())
        if (b->isActiveAndEnabled()) return b;
    return nullptr;
}

bool CameraBrain::IsLive(const VirtualCamera* vc) const {
    // An empty active_ would otherwise compare equal to null and report it as live.
    if (!vc) return false;
    return active_.get() == vc || (blending_ && outgoing_.get() == vc);
}

void CameraBrain::OnEnable() {
    auto& b = Brains();
    if (std::find(b.begin(), b.end(), this) == b.end()) b.push_back(this);
}

void CameraBrain::OnDisable() {
    auto& b = Brains();
    b.erase(std::remove(b.begin(), b.end(), this), b.end());
}

CameraBrain::~CameraBrain() { OnDisable(); }

void CameraBrain::ManualUpdate(float dt) {
    // Only the first call in a frame does any work. If game code calls this early, the system's
    // later call returns here, and damping and blending don't advance twice.
    if (lastFrame_ == Time::frameCount()) return;
    lastFrame_ = Time::frameCount();
    VirtualCamera* best = nullptr;
    for (VirtualCamera* v : Cameras()) {
        if (!v->isActiveAndEnabled()) continue;
        if (!best || v->priority > best->priority ||
            (v->priority == best->priority && v->activationOrder() > best->activationOrder()))
            best = v;
    }
    if (best != active_.get()) {
        if (active_ && best) {
            from_ = active_->State();
            outgoing_ = active_;
            blend_ = {blendStyle, blendTime};
            blending_ = blend_.style != BlendStyle::Cut && blend_.time > 0.f;
            blendElapsed_ = 0.f;
        } else {
            // With no camera on one side of the change there is nothing to blend between, so the
            // switch is immediate.
            blending_ = false;
        }
        active_ = best;
    }
    if (!active_) return;
    CameraState state = active_->UpdateState(dt);
    if (blending_) {
        // The outgoing camera keeps tracking its targets during the blend. If it is destroyed,
        // from_ keeps its last pose and the blend finishes from there.
        if (outgoing_) from_ = outgoing_->UpdateState(dt);
        blendElapsed_ += dt;
        const float w = blend_.Weight(blendElapsed_);
        state = Mix(from_, state, w);
        if (blendElapsed_ >= blend_.time) {
            blending_ = false;
            outgoing_.reset();
        }
    }
    transform().SetPositionAndRotation(state.position, state.rotation);
    if (auto* cam = GetComponent<Camera>()) {
        cam->fieldOfView = state.lens.fieldOfView;
        cam->nearClipPlane = state.lens.nearClipPlane;
        cam->farClipPlane = state.lens.farClipPlane;
    }
}

}  // namespace km

namespace km {

// Lens values in files: {"fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 1000}.
template <>
struct FieldCodec<LensSettings> {
    // A missing key keeps the value already in out, so a file may give only the lens values it
    // changes.
    static bool Read(const Json& j, LensSettings& out, LoadContext&) {
        if (!j.is_object()) return false;
        out.fieldOfView = j.value("fieldOfView", out.fieldOfView);
        out.nearClipPlane = j.value("nearClipPlane", out.nearClipPlane);
        out.farClipPlane = j.value("farClipPlane", out.farClipPlane);
        return true;
    }
    static void Write(const LensSettings& v, Json& out) {
        out = Json{{"fieldOfView", v.fieldOfView}, {"nearClipPlane", v.nearClipPlane}, {"farClipPlane", v.farClipPlane}};
    }
};

KM_COMPONENT(VirtualCamera) {
    t.Field("priority", &VirtualCamera::priority)
        .Field("follow", &VirtualCamera::follow)
        .Field("lookAt", &VirtualCamera::lookAt)
        .Field("followOffset", &VirtualCamera::followOffset)
        .Field("lookAtOffset", &VirtualCamera::lookAtOffset)
        .Field("damping", &VirtualCamera::damping)
        .Field("screenPosition", &VirtualCamera::screenPosition)
        .Field("cameraOffset", &VirtualCamera::cameraOffset)
        .Enum("binding", &VirtualCamera::binding,
              {{"LockToTarget", VirtualCamera::Binding::LockToTarget}, {"WorldSpace", VirtualCamera::Binding::WorldSpace}});
    t.Field("lens", &VirtualCamera::lens);
}
KM_COMPONENT(FreeLookCamera) {
    t.template Base<VirtualCamera>();
    t.Field("xAxis", &FreeLookCamera::xAxis).Field("yAxis", &FreeLookCamera::yAxis);
}
KM_COMPONENT(CameraTargetGroup) {}
KM_COMPONENT(CameraBrain) {
    t.Field("ignoreTimeScale", &CameraBrain::ignoreTimeScale)
        .Field("blendTime", &CameraBrain::blendTime)
        .Enum("blendStyle", &CameraBrain::blendStyle,
              {{"Cut", BlendStyle::Cut}, {"EaseInOut", BlendStyle::EaseInOut}, {"EaseIn", BlendStyle::EaseIn},
               {"EaseOut", BlendStyle::EaseOut}, {"HardIn", BlendStyle::HardIn}, {"HardOut", BlendStyle::HardOut},
               {"Linear", BlendStyle::Linear}});
}
}  // namespace km
