/*
 * Turns JSON into objects and objects back into JSON, and builds scene loading, prefabs and
 * cloning on those two steps. Each build goes through ObjectBuilder::Build, which recurses over
 * children and prefabs under a shared BuildBudget, while a LoadContext gathers errors and
 * references. References are resolved only after the whole tree exists, since they may name
 * objects built later. Building starts no lifecycle: the instantiate functions do that as their
 * last step, and for a scene file it is left to the caller. Parsed prefab documents stay cached
 * until ClearCache.
 */
#include "engine/core/scene_file.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/clone_share.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/outside_json.hpp"
#include "engine/core/registry.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene.hpp"

namespace km {

namespace {

// The "comment" key is accepted and ignored. A new object key must be added here as well as read
// in Build, or each use is reported as unknown.
const char* kKnownObjectKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                  "components", "children", "prefab", "comment"};

// What a transform value must be, and why this one is not.
std::string Shape(const Json& value, const char* shape) {
    // For a position such as [1e12, 0, 0] the text becomes "must be [x, y, z] of finite numbers
    // within ±1e9", so a right shape with a bad number is not reported as a wrong shape.
    return HoldsWildNumber(value) ? std::string(shape) + " of finite numbers within ±1e9" : std::string(shape);
}

// One build of a file, a prefab or a clone, with everything it expands into: objects nest at
// most kMaxObjectDepth deep (prefabs inside prefabs included) and a build makes at most
// kMaxObjectsPerBuild objects, so a hostile or broken file cannot exhaust the stack or memory.
constexpr int kMaxObjectDepth = 64;
constexpr size_t kMaxObjectsPerBuild = 100000;

// One shared count for everything a build expands into. It is not guarded by a lock, so builds
// must stay on one thread.
struct BuildBudget {
    int builds = 0;   // nested entries into a build (a prefab instantiated while a scene loads)
    int depth = 0;
    size_t objects = 0;
    bool reportedCount = false;
};
BuildBudget& Budget() {
    static BuildBudget b;
    return b;
}
struct BuildScope {
    BuildScope() {
        // Only the outermost scope resets the counts: builds goes from 0 to 1 and the rest to
        // zero. A nested scope finds 1 or more and keeps counting on the same budget, so nesting
        // cannot win a fresh allowance.
        if (Budget().builds++ == 0) Budget() = BuildBudget{1};
    }
    ~BuildScope() { --Budget().builds; }
};
// A scope object, so the depth comes back down on every way out of Build.
struct DepthScope {
    DepthScope() { ++Budget().depth; }
    ~DepthScope() { --Budget().depth; }
};

bool IsKnownObjectKey(const std::string& k) {
    for (const char* n : kKnownObjectKeys)
        if (k == n) return true;
    return false;
}

void ReadFields(Component& c, const TypeInfo& type, const Json& jc, LoadContext& ctx) {
    for (auto& [key, value] : jc.items()) {
        if (key == "type" || key == "enabled" || key == "comment") continue;
        // Names the field in errors raised from here on, including those the field's own reader
        // reports.
        ctx.field_ = key;
        const FieldInfo* f = type.FindField(key);
        if (!f) {
            // An unknown or unreadable field is reported and the rest are still read, so one bad
            // entry does not cost the whole component.
            ctx.Error("component " + type.name + " has no field '" + key + "'");
            continue;
        }
        if (!f->read(c, value, ctx))
            ctx.Error((HoldsWildNumber(value) ? "number not finite or beyond ±1e9 for " : "wrong type or value for ") + type.name +
                      "." + key + ": " + value.dump());
    }
    ctx.field_.clear();
}

}  // namespace

// Builds one object (and its subtree) without starting any lifecycle.
class ObjectBuilder {
public:
    // Returns null only when the entry is not an object or a limit is reached. A bad single value
    // is reported and leaves the default, or what the prefab set. For an entry with a prefab, the
    // prefab is built first and the entry's own keys are then laid over it.
    static Object* Build(const Json& j, Scene* scene, Transform* parent, LoadContext& ctx) {
        if (!j.is_object()) {
            ctx.Error("an object entry must be a JSON object");
            return nullptr;
        }
        BuildBudget& budget = Budget();
        // The depth is checked before this object adds to it: a top-level entry sees 0, one with
        // 63 levels above it still passes, and one with 64 is refused. A prefab reference takes
        // two levels, one for the entry and one for the prefab's root.
        if (budget.depth >= kMaxObjectDepth) {
            ctx.Error("objects nest deeper than " + std::to_string(kMaxObjectDepth) + "; the deeper ones are not built");
            return nullptr;
        }
        if (budget.objects >= kMaxObjectsPerBuild) {
            // Reported once per outermost build, or each further entry would add its own log line.
            if (!budget.reportedCount)
                ctx.Error("more than " + std::to_string(kMaxObjectsPerBuild) +
                          " objects in one load (prefabs expanded); the rest are not built");
            budget.reportedCount = true;
            return nullptr;
        }
        ++budget.objects;
        DepthScope nested;
        std::string name = "GameObject";
        if (j.contains("name")) {
            if (j["name"].is_string()) name = j["name"].get<std::string>();
            else Err(ctx, "name", "must be a string");
        }
        // Errors carry the path from the root: "Lamp" inside "City" becomes "City/Lamp". The outer
        // path is put back at the end so that siblings do not pile up behind each other.
        std::string outerPath = ctx.object_;
        ctx.object_ = outerPath.empty() ? name : outerPath + "/" + name;

        Object* obj = nullptr;
        if (j.contains("prefab")) {
            obj = BuildPrefab(j["prefab"], scene, parent, ctx);
            if (obj) obj->name = name;
        }
        // A prefab that cannot be built still leaves a plain object in its place, so the entry's
        // components and children are kept.
        if (!obj) obj = Place(std::make_unique<Object>(name), scene, parent);

        LoadContext& c = ctx;
        for (auto& [key, value] : j.items())
            if (!IsKnownObjectKey(key)) {
                c.field_ = key;
                c.Error("unknown object key");
                c.field_.clear();
            }
        if (j.contains("tag")) {
            if (j["tag"].is_string()) obj->tag = j["tag"].get<std::string>();
            else Err(ctx, "tag", "must be a string");
        }
        if (j.contains("layer")) {
            // The type test comes first because get<int>() throws on a string or a list. 31 is the
            // highest layer accepted.
            if (j["layer"].is_number_integer() && j["layer"].get<int>() >= 0 && j["layer"].get<int>() < 32)
                obj->layer = j["layer"].get<int>();
            else Err(ctx, "layer", "must be an integer 0..31");
        }
        if (j.contains("active")) {
            // Written straight to the member, so no lifecycle starts in a half-built tree.
            if (j["active"].is_boolean()) obj->activeSelf_ = j["active"].get<bool>();
            else Err(ctx, "active", "must be true or false");
        }
        auto& t = obj->transform();
        if (j.contains("position")) {
            glm::vec3 v;
            // The value is applied only if the read succeeds; otherwise the present position stays
            // and v is never used.
            if (FieldCodec<glm::vec3>::Read(j["position"], v, ctx)) t.SetLocalPosition(v);
            else Err(ctx, "position", Shape(j["position"], "must be [x, y, z]"));
        }
        if (j.contains("rotation")) {
            glm::quat q;
            if (FieldCodec<glm::quat>::Read(j["rotation"], q, ctx)) t.SetLocalRotation(q);
            else Err(ctx, "rotation", Shape(j["rotation"], "must be [x, y, z] degrees or [x, y, z, w]"));
        }
        if (j.contains("scale")) {
            glm::vec3 v;
            if (FieldCodec<glm::vec3>::Read(j["scale"], v, ctx)) t.SetLocalScale(v);
            else Err(ctx, "scale", Shape(j["scale"], "must be [x, y, z]"));
        }
        if (j.contains("components")) {
            if (!j["components"].is_array()) Err(ctx, "components", "must be a list");
            else
                for (auto& jc : j["components"]) BuildComponent(obj, jc, ctx);
        }
        // Children come after the components and are added to those a prefab already brought. A
        // child that cannot be built is skipped.
        if (j.contains("children")) {
            if (!j["children"].is_array()) Err(ctx, "children", "must be a list");
            else
                for (auto& jch : j["children"]) Build(jch, scene, &obj->transform(), ctx);
        }
        ctx.object_ = outerPath;
        return obj;
    }

private:
    static void Err(LoadContext& ctx, const char* field, const std::string& msg) {
        ctx.field_ = field;
        ctx.Error(msg);
        ctx.field_.clear();
    }

    // Links the object both ways: the transform pointers form the hierarchy, while ownedChildren_
    // or roots_ holds the ownership. Both must be updated together. The raw pointer stays valid
    // when the owner moves into the list.
    static Object* Place(std::unique_ptr<Object> up, Scene* scene, Transform* parent) {
        Object* obj = up.get();
        SceneTreeChanged();
        if (parent) {
            Object* p = parent->gameObject();
            obj->transform_.parent_ = parent;
            parent->children_.push_back(&obj->transform_);
            if (obj->transform_.followedBelow_) parent->MarkFollowedUpward();
            p->ownedChildren_.push_back(std::move(up));
            // The parent decides the scene; the scene argument counts only for a root, where it
            // must not be null.
            obj->scene_ = p->scene_;
        } else {
            obj->scene_ = scene;
            scene->roots_.push_back(std::move(up));
        }
        return obj;
    }

    static void BuildComponent(Object* obj, const Json& jc, LoadContext& ctx) {
        if (!jc.is_object() || !jc.contains("type") || !jc["type"].is_string()) {
            ctx.Error("a component entry needs a \"type\" string");
            return;
        }
        std::string typeName = jc["type"].get<std::string>();
        const TypeInfo* type = Registry::Find(typeName);
        // A registered type without a create function is refused just like an unknown name.
        if (!type || !type->create) {
            ctx.Error("unknown component type '" + typeName + "'");
            return;
        }
        // A prefab instance may already carry this component: fields then override it.
        Component* c = nullptr;
        // Compares the exact type, not its bases. Entries of the same type in one list therefore
        // all write to a single component.
        for (auto& existing : obj->components_)
            if (existing->type() == type) c = existing.get();
        if (!c) {
            auto up = type->create();
            c = up.get();
            // Owner and type are set before the fields are read, so the component is already
            // attached when its field readers run.
            c->object_ = obj;
            c->type_ = type;
            obj->components_.push_back(std::move(up));
            SceneTreeChanged();
        }
        if (jc.contains("enabled")) {
            if (jc["enabled"].is_boolean()) c->enabled_ = jc["enabled"].get<bool>();
            else Err(ctx, "enabled", "must be true or false");
        }
        ReadFields(*c, *type, jc, ctx);
    }

    static Object* BuildPrefab(const Json& ref, Scene* scene, Transform* parent, LoadContext& ctx);
};

namespace {
// Prefabs whose objects are being built, outermost first: a prefab that names itself, directly
// or through others, would otherwise recurse until the stack runs out.
std::vector<std::string>& PrefabsBuilding() {
    static std::vector<std::string> v;
    return v;
}
// Keeps the path on the list for exactly as long as the prefab is being built, whichever way the
// build ends.
struct BuildingPrefab {
    explicit BuildingPrefab(std::string_view path) { PrefabsBuilding().emplace_back(path); }
    ~BuildingPrefab() { PrefabsBuilding().pop_back(); }
    static bool Active(std::string_view path) {
        auto& v = PrefabsBuilding();
        return std::find(v.begin(), v.end(), path) != v.end();
    }
};

struct PrefabCache {
    // Map entries do not move when others are added, so a pointer to one document stays good while
    // nested prefabs are loaded into the cache.
    std::map<std::string, Json, std::less<>> docs;
};
PrefabCache& Cache() {
    static PrefabCache c;
    return c;
}

const Json* LoadPrefabDoc(std::string_view path) {
    auto& c = Cache();
    if (auto it = c.docs.find(path); it != c.docs.end()) return &it->second;
    Json doc;
    // A failure is not cached, so a later call tries the file again.
    if (!Resources::LoadJson(path, doc)) return nullptr;
    return &(c.docs[std::string(path)] = std::move(doc));
}

// Accepts {"object": {...}} or an "objects" list with exactly one entry. A list of two gives null,
// since an instance has a single root.
const Json* PrefabRoot(const Json& doc) {
    if (doc.is_object() && doc.contains("object")) return &doc["object"];
    if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array() && doc["objects"].size() == 1)
        return &doc["objects"][0];
    return nullptr;
}

// Searches like Scene::FindPath, but only below the given roots, so a name in the new tree wins
// over the same name elsewhere.
Object* LookupIn(const std::vector<Object*>& roots, std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (Object* r : roots) {
        if (r->name != head) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform().Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}
}  // namespace

Object* ObjectBuilder::BuildPrefab(const Json& ref, Scene* scene, Transform* parent, LoadContext& ctx) {
    if (!ref.is_string()) {
        Err(ctx, "prefab", "must be an asset path");
        return nullptr;
    }
    std::string path = ref.get<std::string>();
    const Json* doc = LoadPrefabDoc(path);
    const Json* root = doc ? PrefabRoot(*doc) : nullptr;
    if (!root) {
        Err(ctx, "prefab", "cannot load prefab '" + path + "'");
        return nullptr;
    }
    // If A holds B and B holds A, the list is {A, B} when A comes up again, and the inner
    // reference is refused.
    if (BuildingPrefab::Active(path)) {
        Err(ctx, "prefab", "prefab '" + path + "' contains itself");
        return nullptr;
    }
    BuildingPrefab building(path);
    // The prefab gets its own context, so its paths are looked up inside this instance first and
    // then among all objects. Two instances of one prefab thus each point to their own parts.
    LoadContext inner(path);
    Object* obj = Build(*root, scene, parent, inner);
    inner.ResolveRefs([&](std::string_view p) -> Object* {
        if (Object* o = LookupIn({obj}, p)) return o;
        return FindObject(p);
    });
    // The inner errors are added to the outer count, so the caller's total covers nested prefabs
    // too.
    ctx.errors += inner.errors;
    return obj;
}

std::vector<Object*> SceneFile::Build(const Json& doc, Scene* scene, Transform* parent, const std::string& fileName,
                                      int* errors) {
    // Opened before any object is built, so all entries of the document share one budget.
    BuildScope scope;
    LoadContext ctx(fileName);
    std::vector<Object*> roots;
    const Json* list = nullptr;
    if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array()) list = &doc["objects"];
    else if (doc.is_object() && doc.contains("object")) {
        // A document with a single "object" is accepted too, so a prefab file can be built this
        // way.
        if (Object* o = ObjectBuilder::Build(doc["object"], scene, parent, ctx)) roots.push_back(o);
    } else {
        ctx.Error("a scene file needs an \"objects\" list");
    }
    if (list)
        for (auto& j : *list)
            if (Object* o = ObjectBuilder::Build(j, scene, parent, ctx)) roots.push_back(o);
    // Runs after the last root is built, so an early object can refer to a later one. Objects of
    // this document come first, then any others.
    ctx.ResolveRefs([&](std::string_view p) -> Object* {
        if (Object* o = LookupIn(roots, p)) return o;
        return FindObject(p);
    });
    if (errors) *errors = ctx.errors;
    return roots;
}

std::vector<Object*> SceneFile::BuildFromText(std::string_view text, Scene* scene, Transform* parent,
                                              const std::string& fileName, int* errors) {
    // Measured on the raw text, before the parser or any recursive walk meets the nesting.
    if (!JsonNestingWithin(text, kMaxAssetNesting)) {
        Log::Error(fileName + ": nested deeper than " + std::to_string(kMaxAssetNesting) + " levels; nothing loaded");
        if (errors) *errors = 1;
        return {};
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // tested next.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        Log::Error(fileName + ": malformed JSON; nothing loaded");
        if (errors) *errors = 1;
        return {};
    }
    return Build(doc, scene, parent, fileName, errors);
}

// Writes the type's own fields before those of its bases, and a key already present is left alone.
// A derived field therefore wins over a base field of the same name, and "type" and "enabled" are
// not overwritten.
static void DumpFields(const Component& c, const TypeInfo& t, Json& jc) {
    for (auto& f : t.fields)
        if (!jc.contains(f.name)) f.write(c, jc[f.name]);
    for (auto& b : t.bases)
        if (auto* bt = Registry::For(b)) DumpFields(c, *bt, jc);
}

// The output holds the object as it is now, with no "prefab" key, so building from it does not
// read the prefab again. Parts on their way out, components asked to be destroyed and destroyed
// children, are left out.
void SceneFile::Dump(const Object& obj, Json& out, bool withFields) {
    out = Json::object();
    out["name"] = obj.name;
    out["tag"] = obj.tag.str();
    out["layer"] = int(obj.layer);
    out["active"] = obj.activeSelf();
    out["activeInHierarchy"] = obj.activeInHierarchy();
    auto p = obj.transform().localPosition();
    out["position"] = {p.x, p.y, p.z};
    auto q = obj.transform().localRotation();
    // Four numbers in x, y, z, w order, so the reader takes them as a quaternion and not as three
    // angles in degrees.
    out["rotation"] = {q.x, q.y, q.z, q.w};
    auto s = obj.transform().localScale();
    out["scale"] = {s.x, s.y, s.z};
    Json comps = Json::array();
    for (auto& c : obj.components()) {
        if (c->destroyRequested()) continue;
        Json jc = Json::object();
        jc["type"] = std::string(c->typeName());
        jc["enabled"] = c->enabled();
        // Without fields a component shows only its type and enabled flag.
        if (withFields && c->type()) DumpFields(*c, *c->type(), jc);
        comps.push_back(std::move(jc));
    }
    out["components"] = std::move(comps);
    Json children = Json::array();
    for (auto* ch : obj.transform().children()) {
        if (ch->gameObject()->destroyed()) continue;
        Json jch;
        Dump(*ch->gameObject(), jch, withFields);
        children.push_back(std::move(jch));
    }
    out["children"] = std::move(children);
}

// Cloning and prefabs ---------------------------------------------------------------------

static void StripRuntimeKeys(Json& j) {
    // Dump writes this key for its readers, but it is no known object key: left in, each cloned
    // object would log an error.
    j.erase("activeInHierarchy");
    if (j.contains("children"))
        for (auto& ch : j["children"]) StripRuntimeKeys(ch);
}

Object* Instantiate(Object* original, Transform* parent) {
    if (!original || !original->alive()) {
        Log::Error("Instantiate: the original is missing");
        return nullptr;
    }
    // The copy shares the original's meshes, materials and textures (see clone_share.hpp).
    clone_share::Scope shared;
    Json doc;
    SceneFile::Dump(*original, doc, true);
    StripRuntimeKeys(doc);
    // Without a parent the copy goes to the active scene, which need not be the original's.
    Scene* scene = parent ? parent->gameObject()->scene() : SceneManager::GetActiveScene();
    BuildScope scope;
    LoadContext ctx("clone of " + original->name);
    Object* obj = ObjectBuilder::Build(doc, scene, parent, ctx);
    if (!obj) return nullptr;
    // References inside the cloned tree point into the clone; others keep their targets.
    std::string origRoot = original->path();
    ctx.ResolveRefs([&](std::string_view p) -> Object* {
        // The character after the prefix must be a slash or the end. With origRoot "/City/Lamp",
        // "/City/Lamp/Bulb" leads to "Bulb" in the clone, while "/City/Lamp2" only looks alike and
        // is searched for among all objects.
        if (p.substr(0, origRoot.size()) == origRoot && (p.size() == origRoot.size() || p[origRoot.size()] == '/')) {
            std::string_view rest = p.substr(origRoot.size());
            if (rest.empty()) return obj;
            if (Transform* t = obj->transform().Find(rest.substr(1))) return t->gameObject();
        }
        return FindObject(p);
    });
    obj->name = original->name + "(Clone)";
    if (!parent) {
        // A root has no parent to be relative to, so it takes the original's world pose. With a
        // parent, the dumped local values stand and apply relative to the new parent.
        obj->transform().SetLocalPosition(original->transform().position());
        obj->transform().SetLocalRotation(original->transform().rotation());
    }
    // Last, because this can start the lifecycle: by now the references, name and pose are in
    // place. Under an inactive parent, or in a scene that is not loaded yet, the copy waits.
    obj->UpdateActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : scene->isLoaded());
    return obj;
}

Object* Instantiate(Object* original, const glm::vec3& pos, const glm::quat& rot, Transform* parent) {
    Object* o = Instantiate(original, parent);
    // Applied after the copy may already have started, so code run at that point still sees the
    // pose from the plain Instantiate.
    if (o) o->transform().SetPositionAndRotation(pos, rot);
    return o;
}

Object* Resources::InstantiatePrefab(std::string_view path, Transform* parent) {
    const Json* doc = LoadPrefabDoc(path);
    const Json* root = doc ? PrefabRoot(*doc) : nullptr;
    if (!root) {
        Log::Error("prefab '" + std::string(path) + "' cannot be loaded");
        return nullptr;
    }
    Scene* scene = parent ? parent->gameObject()->scene() : SceneManager::GetActiveScene();
    BuildScope scope;
    // Registers the outermost prefab as well, so a reference to itself further down is caught at
    // the first repeat.
    BuildingPrefab building(path);
    LoadContext ctx{std::string(path)};
    Object* obj = ObjectBuilder::Build(*root, scene, parent, ctx);
    if (!obj) return nullptr;
    ctx.ResolveRefs([&](std::string_view p) -> Object* {
        if (Object* o = LookupIn({obj}, p)) return o;
        return FindObject(p);
    });
    obj->UpdateActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : scene->isLoaded());
    return obj;
}

Object* InstantiatePrefab(std::string_view path, Transform* parent) { return Resources::InstantiatePrefab(path, parent); }

// Frees the documents that LoadPrefabDoc hands out pointers to, so it must not run while a prefab
// is being built.
void Resources::ClearCache() { Cache().docs.clear(); }

}  // namespace km
