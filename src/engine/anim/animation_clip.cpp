/*
 * Reads animation clips from JSON, finds the properties their curves name and writes sampled
 * values into an object tree. FromJson sorts keys and events by time, an order the curve search
 * and the event firing rely on. An AnimationSampler takes a root, then for each frame Begin, a
 * Sample for each clip to blend, and Apply or ApplyLater; curves that name the same property share
 * one target, where their values are blended. ApplyLater may only mark the transforms and keep the
 * samples, leaving the writing to Settle.
 */
#include "engine/anim/animation_clip.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"

namespace km {

using nlohmann::json;

// Curves -------------------------------------------------------------------------------------

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key later than t; the end tests above make sure there is a key on both
    // sides. Of two keys at the same time, the later listed becomes a once t reaches them, which
    // makes a jump in value.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float span = b.time - a.time;
    if (span <= 0) return b.value;
    float u = (t - a.time) / span;
    switch (mode) {
        case CurveMode::Constant: return a.value;
        // Keys (0 s, 0) and (2 s, 10) at t = 0.5 give u = 0.25 and so 2.5; Constant would give 0,
        // and Smooth with zero tangents 1.5625.
        case CurveMode::Linear: return a.value + (b.value - a.value) * u;
        case CurveMode::Smooth: {
            // Cubic Hermite weights. Tangents are slopes in value per second, so they are
            // multiplied by the span to fit u, which runs from 0 to 1.
            float u2 = u * u, u3 = u2 * u;
            float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
            return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
        }
    }
    return a.value;
}

// Clips --------------------------------------------------------------------------------------

namespace {

std::map<std::string, std::shared_ptr<AnimationClip>, std::less<>>& ClipCache() {
    static std::map<std::string, std::shared_ptr<AnimationClip>, std::less<>> c;
    return c;
}

// Takes [time, value], [time, value, in, out] or an object with t, v and optional in and out. The
// third element of a three-element array is ignored.
bool ReadKey(const json& j, Keyframe& k) {
    if (j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number()) {
        k.time = j[0].get<float>();
        k.value = j[1].get<float>();
        if (j.size() >= 4 && j[2].is_number() && j[3].is_number()) {
            k.inTangent = j[2].get<float>();
            k.outTangent = j[3].get<float>();
        }
        return true;
    }
    if (j.is_object() && j.contains("t") && j.contains("v") && j["t"].is_number() && j["v"].is_number()) {
        k.time = j["t"].get<float>();
        k.value = j["v"].get<float>();
        k.inTangent = j.value("in", 0.f);
        k.outTangent = j.value("out", 0.f);
        return true;
    }
    return false;
}

// The first usable entry wins, in the order int, float, string, argument; one of the wrong type is
// passed over. Within "argument", integers are tested first because is_number is true of them too:
// 2 arrives as an int and 2.0 as a float.
Arg ReadEventArg(const json& e) {
    if (e.contains("int") && e["int"].is_number_integer()) return e["int"].get<int>();
    if (e.contains("float") && e["float"].is_number()) return e["float"].get<float>();
    if (e.contains("string") && e["string"].is_string()) return e["string"].get<std::string>();
    if (e.contains("argument")) {
        const json& a = e["argument"];
        if (a.is_boolean()) return a.get<bool>();
        if (a.is_number_integer()) return a.get<int>();
        if (a.is_number()) return a.get<float>();
        if (a.is_string()) return a.get<std::string>();
    }
    return {};
}

}  // namespace

// Does not return null: a document that is no object gives an empty clip, and a bad curve, key or
// event is logged and left out while the rest is kept.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const json& doc, std::string_view where) {
    auto clip = std::make_shared<AnimationClip>();
    std::string w(where);
    if (!doc.is_object()) {
        Log::Error(w + ": an animation clip must be a JSON object");
        return clip;
    }
    clip->name = doc.value("name", std::string(where));
    clip->loop = doc.value("loop", false);
    // A wrapMode string overrides loop: any value but "Loop" turns looping off, even beside
    // "loop": true.
    if (doc.contains("wrapMode") && doc["wrapMode"].is_string()) clip->loop = doc["wrapMode"] == "Loop";
    clip->frameRate = doc.value("frameRate", 60.f);
    float maxTime = 0;
    if (doc.contains("curves") && doc["curves"].is_array()) {
        for (auto& jc : doc["curves"]) {
            if (!jc.is_object() || !jc.contains("property") || !jc["property"].is_string()) {
                Log::Error(w + ": a curve needs a \"property\"");
                continue;
            }
            CurveBinding b;
            b.path = jc.value("path", std::string());
            b.type = jc.value("type", std::string("Transform"));
            b.property = jc["property"].get<std::string>();
            std::string mode = jc.value("mode", std::string("linear"));
            b.curve.mode = mode == "constant" ? CurveMode::Constant : mode == "smooth" ? CurveMode::Smooth : CurveMode::Linear;
            if (jc.contains("keys") && jc["keys"].is_array())
                for (auto& jk : jc["keys"]) {
                    Keyframe k;
                    if (ReadKey(jk, k)) b.curve.keys.push_back(k);
                    else Log::Error(w + ": bad key in curve " + b.property + ": " + jk.dump());
                }
            // Evaluate needs this order. The sort is stable so that two keys at one time keep
            // their order in the file, and with it the direction of the jump.
            std::stable_sort(b.curve.keys.begin(), b.curve.keys.end(),
                             [](const Keyframe& a, const Keyframe& c) { return a.time < c.time; });
            if (!b.curve.keys.empty()) maxTime = std::max(maxTime, b.curve.keys.back().time);
            clip->curves.push_back(std::move(b));
        }
    }
    if (doc.contains("events") && doc["events"].is_array()) {
        for (auto& je : doc["events"]) {
            if (!je.is_object() || !je.contains("function") || !je["function"].is_string() || !je.contains("time") ||
                !je["time"].is_number()) {
                Log::Error(w + ": an event needs \"time\" and \"function\"");
                continue;
            }
            AnimationEvent e;
            e.time = je["time"].get<float>();
            e.functionName = je["function"].get<std::string>();
            e.argument = ReadEventArg(je);
            maxTime = std::max(maxTime, e.time);
            clip->events.push_back(std::move(e));
        }
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    // Without a length the clip lasts until its latest key or event: a last key at 1.5 and an
    // event at 2 give 2.
    clip->length = doc.contains("length") && doc["length"].is_number() ? doc["length"].get<float>() : maxTime;
    return clip;
}

// Callers with the same path share one clip object, so a change to it reaches them all. A failed
// load is not remembered and is tried again at the next call.
std::shared_ptr<AnimationClip> AnimationClip::Load(std::string_view path) {
    auto& cache = ClipCache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    json doc;
    if (!Resources::LoadJson(path, doc)) return nullptr;
    auto clip = FromJson(doc, path);
    cache.emplace(std::string(path), clip);
    return clip;
}

void AnimationClip::ClearCache() { ClipCache().clear(); }

// Maps running time to a time within the clip. Looping with length 2, 5 becomes 1, exactly 2
// becomes 0, and -0.5 becomes 1.5, since fmod keeps the sign; without looping, 5 stays at 2.
float AnimationClip::LocalTime(double t) const {
    if (length <= 0) return 0;
    if (loop) {
        double w = std::fmod(t, static_cast<double>(length));
        if (w < 0) w += length;
        return static_cast<float>(w);
    }
    return static_cast<float>(std::clamp(t, 0.0, static_cast<double>(length)));
}

void AnimationClip::ForEachEventCrossed(double from, double to, bool includeStart,
                                        const std::function<void(const AnimationEvent&)>& fn) const {
    if (events.empty() || to < from || (to == from && !includeStart)) return;
    // The span leaves out its start and includes its end, so an event on the border of two steps
    // fires once. includeStart lets an event at the starting time itself, such as 0, fire on the
    // first step.
    auto crossed = [&](double at) { return (at > from || (includeStart && at == from)) && at <= to; };
    if (!loop || length <= 0) {
        for (auto& e : events)
            if (crossed(e.time)) fn(e);
        return;
    }
    double len = length;
    // Goes through the passes of the loop that the step touches, so a long step can fire an event
    // several times. With length 2 and an event at 0.5, a step from 1.8 to 2.6 covers passes 0 and
    // 1, and only 2 + 0.5 = 2.5 lies within it.
    long first = static_cast<long>(std::floor(from / len));
    long last = static_cast<long>(std::floor(to / len));
    for (long pass = std::max(first, 0L); pass <= last; ++pass)
        for (auto& e : events) {
            // An event at the very end of a loop is the same moment as time 0 of the next pass.
            if (e.time >= length && pass > 0) continue;
            if (crossed(pass * len + e.time)) fn(e);
        }
}

// Bindings -----------------------------------------------------------------------------------

namespace {

std::map<std::string, AnimProperty, std::less<>>& BindingTable() {
    static std::map<std::string, AnimProperty, std::less<>> t;
    return t;
}

// The separator keeps pairs apart that would otherwise run together, such as "AB" with "C" and "A"
// with "BC".
std::string BindingKey(std::string_view type, std::string_view prop) {
    return std::string(type) + "\x1f" + std::string(prop);
}

int AxisIndex(char c) {
    switch (c) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
    }
    return -1;
}

// Transform, GameObject and registered fields.
const AnimProperty* BuiltIn(std::string_view type, std::string_view prop) {
    // A property is built once and its address handed out; std::map entries do not move when
    // others are added. A name that is not found is not stored, so it is looked up anew next time.
    static std::map<std::string, AnimProperty, std::less<>> made;
    std::string key = BindingKey(type, prop);
    if (auto it = made.find(key); it != made.end()) return &it->second;
    AnimProperty p;
    if (type == "GameObject") {
        if (prop != "active" && prop != "m_IsActive") return nullptr;
        p.get = [](Object& o, Component*) { return o.activeSelf() ? 1.f : 0.f; };
        p.set = [](Object& o, Component*, float v) { o.SetActive(v > 0.5f); };
    } else if (type == "Transform") {
        auto dot = prop.rfind('.');
        if (dot == std::string_view::npos || dot + 2 != prop.size()) return nullptr;
        int axis = AxisIndex(prop.back());
        std::string_view base = prop.substr(0, dot);
        if (axis < 0 || axis > 2) return nullptr;
        using Get = glm::vec3 (Transform::*)() const;
        using Set = void (Transform::*)(const glm::vec3&);
        Get get = nullptr;
        Set set = nullptr;
        if (base == "localPosition") get = &Transform::localPosition, set = &Transform::SetLocalPosition;
        else if (base == "localScale") get = &Transform::localScale, set = &Transform::SetLocalScale;
        else if (base == "localEulerAngles") get = &Transform::localEulerAngles, set = &Transform::SetLocalEulerAngles, p.eulerAxis = axis;
        else return nullptr;
        p.get = [axis, get](Object& o, Component*) { return (o.transform().*get)()[axis]; };
        p.set = [axis, get, set](Object& o, Component*, float v) {
            glm::vec3 q = (o.transform().*get)();
            q[axis] = v;
            (o.transform().*set)(q);
        };
    } else {
        // A registered field: "name" (a number) or "name.x" (one element of a vector or colour).
        const TypeInfo* t = Registry::Find(type);
        if (!t) return nullptr;
        std::string field(prop);
        int elem = -1;
        if (auto dot = prop.rfind('.'); dot != std::string_view::npos && dot + 2 == prop.size()) {
            elem = AxisIndex(prop.back());
            field = std::string(prop.substr(0, dot));
            if (elem < 0) return nullptr;
        }
        const FieldInfo* f = t->FindField(field);
        if (!f) return nullptr;
        p.get = [f, elem](Object&, Component* c) {
            if (!c) return 0.f;
            json j;
            f->write(*c, j);
            if (elem < 0) return j.is_number() ? j.get<float>() : 0.f;
            return j.is_array() && static_cast<int>(j.size()) > elem && j[elem].is_number() ? j[elem].get<float>() : 0.f;
        };
        p.set = [f, elem](Object& o, Component* c, float v) {
            if (!c) return;
            json j;
            if (elem < 0) j = v;
            else {
                // Reads the whole field first so that changing one element keeps the others.
                f->write(*c, j);
                if (!j.is_array() || static_cast<int>(j.size()) <= elem) return;
                j[elem] = v;
            }
            LoadContext ctx("animation");
            f->read(*c, j, ctx);
        };
    }
    return &made.emplace(key, std::move(p)).first->second;
}

}  // namespace

static std::map<std::string, std::vector<AnimBindings::Resolver>, std::less<>>& Resolvers() {
    static std::map<std::string, std::vector<AnimBindings::Resolver>, std::less<>> r;
    return r;
}

void AnimBindings::Register(std::string type, std::string property, AnimProperty p) {
    BindingTable()[BindingKey(type, property)] = std::move(p);
}

void AnimBindings::RegisterResolver(std::string type, Resolver r) { Resolvers()[type].push_back(std::move(r)); }

// Looks in the table, then asks the type's resolvers, then its bases, then the built-in
// properties, so a registration wins over a plain field of the same name. What a resolver makes
// goes into the table, and the resolver is not asked for it again.
const AnimProperty* AnimBindings::Find(std::string_view type, std::string_view property) {
    auto& t = BindingTable();
    if (auto it = t.find(BindingKey(type, property)); it != t.end()) return &it->second;
    if (auto r = Resolvers().find(type); r != Resolvers().end())
        for (auto& fn : r->second) {
            AnimProperty p;
            if (fn(property, p)) return &(t[BindingKey(type, property)] = std::move(p));
        }
    // A registration for a base type serves derived types ("Graphic" serves "Image").
    if (const TypeInfo* ti = Registry::Find(type))
        for (auto& b : ti->bases)
            if (const TypeInfo* bt = Registry::For(b))
                if (auto* p = Find(bt->name, property)) return p;
    return BuiltIn(type, property);
}

// Sampling -----------------------------------------------------------------------------------

void AnimationSampler::SetRoot(Object* root) {
    // The owed pose still refers to the targets and maps cleared below, so it has to be written
    // first.
    Settle();
    root_ = root;
    keys_.clear();
    targets_.clear();
    values_.clear();
    weights_.clear();
    clipMaps_.clear();
    frame_.clear();
    owedSamples_.clear();
}

// Gives the index of the binding's target, adding it at first sight; indexes stay valid because
// the lists only grow until SetRoot. A binding that leads nowhere also gets an entry, with no
// object: Write passes it over, and it is not searched for again under this root.
int AnimationSampler::Resolve(const CurveBinding& b) {
    std::string key = b.path + "\x1f" + b.type + "\x1f" + b.property;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return static_cast<int>(i);
    Target t;
    if (root_) {
        Object* o = root_;
        if (!b.path.empty()) {
            Transform* tr = root_->transform().Find(b.path);
            o = tr ? tr->gameObject() : nullptr;
        }
        t.object = o;
        t.property = AnimBindings::Find(b.type, b.property);
        if (o && b.type != "Transform" && b.type != "GameObject") t.component = o->GetComponent(b.type);
        if (o) t.life = t.component ? t.component->liveness() : o->liveness();
        if (!o || !t.property || (b.type != "Transform" && b.type != "GameObject" && !t.component)) {
            Log::Warning("animation: " + (root_ ? root_->path() : std::string()) + ": nothing to animate at '" + b.path +
                         "' " + b.type + "." + b.property);
            t.object = nullptr;
        }
    }
    keys_.push_back(key);
    targets_.push_back(std::move(t));
    values_.push_back(0);
    weights_.push_back(0);
    return static_cast<int>(targets_.size() - 1);
}

void AnimationSampler::Begin() { frame_.clear(); }

// Pairs the clip's curves with target indexes, once for each clip and root. The clip is known by
// its address and its curves by position, so it must stay alive and its curve list unchanged while
// the sampler uses it. The unique_ptr keeps the map addresses held in frame_ valid while the
// vector grows.
const AnimationSampler::ClipMap& AnimationSampler::MapOf(const AnimationClip& clip) {
    for (auto& m : clipMaps_)
        if (m->clip == &clip) return *m;
    auto m = std::make_unique<ClipMap>(ClipMap{&clip, {}, true});
    for (auto& b : clip.curves) {
        m->targets.push_back(Resolve(b));
        if (b.type != "Transform") m->transformsOnly = false;
    }
    clipMaps_.push_back(std::move(m));
    return *clipMaps_.back();
}

void AnimationSampler::Sample(const AnimationClip& clip, float time, float weight) {
    frame_.push_back({&clip, &MapOf(clip), time, weight, false});
}

// Keeps the running time as it is; Write wraps it, so an owed sample that is replaced before being
// written never costs the wrapping.
void AnimationSampler::SampleUnwrapped(const AnimationClip& clip, double time, float weight) {
    frame_.push_back({&clip, &MapOf(clip), time, weight, true});
}

void AnimationSampler::Write(const std::vector<Taken>& samples) {
    std::fill(weights_.begin(), weights_.end(), 0.f);
    for (const Taken& s : samples) {
        const auto& curves = s.clip->curves;
        const float time = s.unwrapped ? s.clip->LocalTime(s.time) : static_cast<float>(s.time);
        for (size_t i = 0; i < curves.size(); ++i) {
            int ti = s.map->targets[i];
            float v = curves[i].curve.Evaluate(time);
            // The first sample to reach a target sets it outright, whatever its positive weight,
            // and later ones pull it towards themselves: 10 at weight 0.6 followed by 20 at 0.4
            // gives 10 + 10 * 0.4 = 14. A later sample at weight 1 wipes out those before it.
            if (weights_[ti] <= 0 || s.weight >= 1) values_[ti] = v;
            else values_[ti] += (v - values_[ti]) * s.weight;
            weights_[ti] = std::max(weights_[ti], s.weight);
        }
    }
    for (size_t i = 0; i < targets_.size(); ++i) {
        Target& t = targets_[i];
        // A target that no sample reached is left as it is, not reset, and one whose object or
        // component has been destroyed is passed over.
        if (weights_[i] <= 0 || !t.object || !t.life || !t.life->alive) continue;
        if (t.property->eulerAxis >= 0) ApplyEuler(t, values_[i]);
        else t.property->set(*t.object, t.component, values_[i]);
    }
}

// An older owed pose goes first, so that the new one ends on top and a property only the old one
// had still gets its last value.
void AnimationSampler::Apply() {
    Settle();
    Write(frame_);
}

bool AnimationSampler::Mark(const std::vector<Taken>& samples, bool on) {
    // Over each animated transform's subtree; marking looks for a watched one first, so that a
    // refusal leaves nothing marked.
    std::vector<const Transform*>& stack = walk_;
    auto walk = [&](auto&& visit) {
        for (const Taken& s : samples)
            for (int ti : s.map->targets) {
                const Target& t = targets_[ti];
                if (!t.object || !t.life || !t.life->alive) continue;
                stack.push_back(&t.object->transform());
                while (!stack.empty()) {
                    const Transform* tr = stack.back();
                    stack.pop_back();
                    if (!visit(*tr)) return false;
                    for (const Transform* c : tr->children()) stack.push_back(c);
                }
            }
        return true;
    };
    if (on && !walk([](const Transform& tr) { return !tr.watched(); })) {
        // The refused walk stopped midway and left transforms on the shared stack, which the next
        // walk would otherwise visit.
        stack.clear();
        return false;
    }
    return walk([on](const Transform& tr) {
        if (on || tr.poseOwed()) tr.MarkPoseOwed(on);
        return true;
    });
}

// Puts the writing off if the clips animate transforms only and none of those transforms or their
// descendants is watched. While the same clips come in the same order, a call just replaces the
// owed samples, and poses in between are not written unless Settle runs.
void AnimationSampler::ApplyLater() {
    // A clip that drops out leaves the values it wrote last: the owed pose is the last that had it.
    bool same = owed_ && owedSamples_.size() == frame_.size();
    for (size_t i = 0; same && i < frame_.size(); ++i) same = owedSamples_[i].clip == frame_[i].clip;
    if (owed_ && !same) Settle();
    // watchedTree_ holds the scene tree version at which a watched transform was found; until the
    // version changes, the walk is not tried again.
    bool canOwe = watchedTree_ != SceneTreeVersion();
    for (const Taken& s : frame_) canOwe = canOwe && s.map->transformsOnly;
    if (!canOwe) return Apply();
    if (!owed_) {
        if (!Mark(frame_, true)) {
            watchedTree_ = SceneTreeVersion();
            return Apply();
        }
        owed_ = true;
    }
    std::swap(owedSamples_, frame_);
}

void AnimationSampler::Settle() {
    if (!owed_) return;
    // Cleared first, so a Settle reached from within the marking or writing returns at once.
    owed_ = false;
    Mark(owedSamples_, false);
    Write(owedSamples_);
}

// The same rotation as setting the transform's local Euler angles with one axis changed, without
// reading the angles back (an arcsine and two arctangents) and with the turns about the other two
// axes kept from the last write: a limb swinging about one axis costs one sine and cosine.
void AnimationSampler::ApplyEuler(Target& t, float degrees) {
    Transform& tr = t.object->transform();
    const int axis = t.property->eulerAxis;
    // The kept angles hold only while the rotation is the one last written here. Anything else
    // that turns the transform, another animated axis of it included, makes them be read again.
    if (!t.eulerKnown || tr.localRotation() != t.written) {
        t.euler = tr.localEulerAngles();
        t.eulerKnown = true;
        // Z, then X, then Y, as EulerToQuat composes them: split round the animated axis.
        auto turn = [&](int a) {
            glm::vec3 about(0.f);
            about[a] = 1.f;
            return glm::angleAxis(glm::radians(t.euler[a]), about);
        };
        const glm::quat y = turn(1), x = turn(0), z = turn(2);
        // The whole rotation is y * x * z. Axis 0 has y before its turn and z after it, axis 1
        // nothing before and x * z after, axis 2 y * x before and nothing after.
        t.before = axis == 0 ? y : axis == 1 ? glm::quat(1.f, 0.f, 0.f, 0.f) : y * x;
        t.after = axis == 0 ? z : axis == 1 ? x * z : glm::quat(1.f, 0.f, 0.f, 0.f);
        t.plainBefore = t.before == glm::quat(1.f, 0.f, 0.f, 0.f);
        t.plainAfter = t.after == glm::quat(1.f, 0.f, 0.f, 0.f);
    } else if (t.euler[axis] == degrees) {
        return;   // it holds that rotation already
    }
    t.euler[axis] = degrees;
    // A quaternion holds half the angle: 90 degrees about x gives roughly (0.707, 0.707, 0, 0), w
    // first.
    const float half = glm::radians(degrees) * 0.5f, s = std::sin(half);
    glm::quat q(std::cos(half), axis == 0 ? s : 0.f, axis == 1 ? s : 0.f, axis == 2 ? s : 0.f);
    if (!t.plainBefore) q = t.before * q;
    if (!t.plainAfter) q = q * t.after;
    tr.SetLocalRotation(q);
    t.written = tr.localRotation();
}

// Warns once for each pair of clip name and function during the run, whichever object it is on, so
// a looping clip does not fill the log.
void SendAnimationEvent(Object& target, const AnimationClip& clip, const AnimationEvent& e) {
    int n = target.SendMessage(e.functionName, e.argument);
    if (n == 0) {
        static std::set<std::string> warned;
        std::string key = clip.name + "/" + e.functionName;
        if (warned.insert(key).second)
            Log::Warning("animation event '" + e.functionName + "' of clip '" + clip.name + "' on " + target.path() +
                         " has no receiver");
    }
}

}  // namespace km
