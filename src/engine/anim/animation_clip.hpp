#pragma once
// Animation clips: curves over time that key properties of an object and its descendants
// (transform, interface colour / alpha / fill, material values, object activity), and events at
// given times that call named methods on the animated object.
//
// Clip file (assets-relative, e.g. anim/CoinFlip.anim.json):
//   {"name": "CoinFlip", "length": 1.0, "loop": true,
//    "curves": [{"path": "Coin", "type": "Transform", "property": "localEulerAngles.y",
//                "mode": "linear", "keys": [[0, 0], [1, 360]]}],
//    "events": [{"time": 0.5, "function": "Three3X"}, {"time": 0.9, "function": "Add", "int": 2}]}
// Keys are [time, value] or {"t", "v", "in", "out"} (tangents for "smooth"); mode is "linear",
// "constant" (steps) or "smooth" (Hermite).
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/value.hpp"

namespace km {

class Object;
class Component;
class Transform;

struct Keyframe {
    float time = 0;        // s
    float value = 0;
    float inTangent = 0;   // value per s
    float outTangent = 0;
};

enum class CurveMode { Linear, Constant, Smooth };

struct AnimationCurve {
    std::vector<Keyframe> keys;   // sorted by time
    CurveMode mode = CurveMode::Linear;
    float Evaluate(float time) const;
};

struct AnimationEvent {
    float time = 0;             // s into the clip
    std::string functionName;   // a registered method of a component on the animated object
    Arg argument;
};

struct CurveBinding {
    std::string path;       // descendant of the animated object, "" for itself
    std::string type;       // "Transform", "GameObject" or a registered component type
    std::string property;   // e.g. "localPosition.x", "active", "color.a", "alpha", "fillAmount"
    AnimationCurve curve;
};

class AnimationClip {
public:
    std::string name;
    float length = 0;   // s
    bool loop = false;
    float frameRate = 60;
    std::vector<CurveBinding> curves;
    std::vector<AnimationEvent> events;   // sorted by time

    // Assets-relative clip file; cached. nullptr (logged) when missing or malformed.
    static std::shared_ptr<AnimationClip> Load(std::string_view path);
    // From a parsed document (a clip file or an inline clip of a controller); problems are logged
    // with where and the clip keeps what could be read.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& doc, std::string_view where);
    static void ClearCache();

    // Calls fn for every event whose time is crossed going from clip time `from` (exclusive, or
    // inclusive when includeStart) to `to` (inclusive); times are unwrapped (a looping clip
    // at 2.5 s of a 1 s clip has played its events twice and is half through the third pass).
    void ForEachEventCrossed(double from, double to, bool includeStart,
                             const std::function<void(const AnimationEvent&)>& fn) const;
    // Clip time of an unwrapped time: wraps a looping clip, clamps a one-shot one.
    float LocalTime(double unwrapped) const;
};

// Settable animated properties by (component type, property). The interface and renderer modules
// register theirs; Transform and GameObject are built in. Properties not registered fall back to
// a registered float field of that name ("speed") or one element of a vector / colour field
// ("tint.a").
struct AnimProperty {
    std::function<float(Object&, Component*)> get;
    std::function<void(Object&, Component*, float)> set;
    // 0..2 for one axis of a transform's "localEulerAngles": the sampler writes those itself,
    // keeping the angles it wrote instead of reading them back from the rotation each frame.
    int eulerAxis = -1;
};

class AnimBindings {
public:
    static void Register(std::string type, std::string property, AnimProperty p);
    // Properties of a type by pattern ("material._Color.a"): asked for names not registered;
    // returns false when it does not serve the name.
    using Resolver = std::function<bool(std::string_view property, AnimProperty& out)>;
    static void RegisterResolver(std::string type, Resolver r);
    // The property for a binding; null when the type or property is unknown.
    static const AnimProperty* Find(std::string_view type, std::string_view property);
};

// A clip's bindings resolved against one animated object; values are gathered per frame, blended,
// and written once.
//
// A frame's pose depends only on that frame's samples, so a pose nobody looks at need not be
// written: ApplyLater keeps the frame's samples owed instead, marking the animated transforms and
// everything below them (Transform::SetPosePending), and the pose is written when something looks
// at or moves a marked transform (the renderer drawing it, a script or component reading it), or
// by Settle. Only poses of transforms alone are put off, and not where a TransformWatch follows
// a marked transform (a collider hung on a limb): those are written at once.
class AnimationSampler {
public:
    explicit AnimationSampler(Object* root = nullptr) : root_(root) {}
    void SetRoot(Object* root);
    // Begins a frame of sampling.
    void Begin();
    // Adds clip's values at clipTime with weight (0..1, later samples blend over earlier ones).
    // The clip must outlive the frame's pose (until Apply, or until the owed pose is written).
    void Sample(const AnimationClip& clip, float clipTime, float weight = 1.f);
    // The same at an unwrapped time (AnimationClip::LocalTime), worked out only when written.
    void SampleUnwrapped(const AnimationClip& clip, double time, float weight = 1.f);
    // Writes every gathered value (and first any pose still owed).
    void Apply();
    // The frame's pose, owed until it is looked at, where that can be told; otherwise written now.
    void ApplyLater();
    // Writes the owed pose, if any.
    void Settle();
    bool owed() const { return owed_; }

private:
    struct Target {
        Object* object = nullptr;
        Component* component = nullptr;
        const AnimProperty* property = nullptr;
        std::shared_ptr<Liveness> life;   // of the object, or of the component when there is one
        bool warned = false;
        // For a "localEulerAngles" axis: the angles last written (degrees), the turns composed
        // before and after the animated axis's, and the rotation the transform was left with.
        // While the transform still holds that rotation nothing else turned it, so the angles
        // stand without a read-back.
        bool eulerKnown = false, plainBefore = true, plainAfter = true;
        glm::vec3 euler{0.f};
        glm::quat before{1.f, 0.f, 0.f, 0.f}, after{1.f, 0.f, 0.f, 0.f};
        glm::quat written{1.f, 0.f, 0.f, 0.f};
    };
    struct ClipMap {
        const AnimationClip* clip;
        std::vector<int> targets;   // per curve
        bool transformsOnly;        // every curve moves a transform: its pose may be owed
    };
    struct Taken {
        const AnimationClip* clip;
        const ClipMap* map;
        double time;
        float weight;
        bool unwrapped;
    };
    void ApplyEuler(Target& t, float degrees);
    int Resolve(const CurveBinding& b);
    const ClipMap& MapOf(const AnimationClip& clip);
    void Write(const std::vector<Taken>& samples);
    // Marks (or unmarks) the animated transforms of the samples and what lies below them; false
    // (nothing marked) when a watch follows one of them.
    bool Mark(const std::vector<Taken>& samples, bool on);
    Object* root_;
    std::vector<std::string> keys_;
    std::vector<Target> targets_;
    std::vector<float> values_;
    std::vector<float> weights_;
    std::vector<std::unique_ptr<ClipMap>> clipMaps_;
    std::vector<Taken> frame_, owedSamples_;
    std::vector<const Transform*> walk_;
    bool owed_ = false;
    // The scene tree's version when a watched transform was found among the animated ones: till it
    // changes, poses are written at once without looking again.
    uint64_t watchedTree_ = 0;
};

// Sends an animation event to the animated object: every component registering the method runs
// it. An event without a receiver is logged once per clip and name.
void SendAnimationEvent(Object& target, const AnimationClip& clip, const AnimationEvent& e);

}  // namespace km
