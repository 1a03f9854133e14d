#pragma once
// The data of an animator: parameters, layers of named states with clips, and transitions on
// parameter conditions and exit times.
//
// Controller file (assets-relative, e.g. anim/Coin.controller.json):
//   {"parameters": [{"name": "Go", "type": "trigger"}, {"name": "Speed", "type": "float", "default": 1}],
//    "layers": [{"name": "Base Layer", "defaultState": "Idle",
//      "states": [{"name": "Idle", "clip": "anim/Idle.anim.json", "speed": 1, "speedParameter": "Speed",
//                  "transitions": [{"to": "Run", "hasExitTime": true, "exitTime": 1, "duration": 0.25,
//                                   "conditions": [{"parameter": "Go", "mode": "If"}]}]},
//                 {"name": "Run", "clip": {"length": 1, "loop": true, "curves": []}}],
//      "anyStateTransitions": []}]}
// A clip is a path or an inline clip. "duration" is in seconds unless "fixedDuration" is false
// (then a fraction of the source state). Condition modes: If, IfNot (triggers and bools),
// Greater, Less (floats and ints), Equals, NotEqual (ints).
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.hpp"

namespace km {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorParameter {
    std::string name;
    int32_t nameHash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int parameter = -1;   // index into the parameters
    float threshold = 0;
};

struct AnimatorTransition {
    int destination = -1;     // state index in the layer
    bool hasExitTime = false;
    float exitTime = 1;       // normalised time of the source state
    float duration = 0;       // s, or a fraction of the source state without fixedDuration
    bool hasFixedDuration = true;
    float offset = 0;         // normalised start time in the destination
    bool canTransitionToSelf = false;   // any-state transitions only
    std::vector<AnimatorCondition> conditions;
};

struct AnimatorState {
    std::string name;
    int32_t nameHash = 0;       // hash of the name
    int32_t fullPathHash = 0;   // hash of "Layer.Name"
    int32_t tagHash = 0;
    std::shared_ptr<AnimationClip> motion;   // may be null: an empty state of 1 s
    float speed = 1;
    int speedParameter = -1;
    std::vector<AnimatorTransition> transitions;
    float length() const { return motion && motion->length > 0 ? motion->length : 1.f; }
    bool loop() const { return motion && motion->loop; }
};

struct AnimatorLayer {
    std::string name = "Base Layer";
    int defaultState = 0;
    float weight = 1;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
    int FindState(int32_t hash) const;   // by name hash or full-path hash; -1 when absent
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    // Assets-relative controller file; cached. nullptr (logged) when missing or malformed.
    static std::shared_ptr<AnimatorController> Load(std::string_view path);
    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& doc, std::string_view where);
    static void ClearCache();
    int FindParameter(int32_t hash) const;
};

// The stable 32-bit hash of names (CRC-32 of the UTF-8 bytes, as a signed value), so state and
// parameter names can be addressed by number.
int32_t HashName(std::string_view s);

}  // namespace km
