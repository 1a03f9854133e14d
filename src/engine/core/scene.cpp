/*
 * Keeps the set of loaded scenes and carries out requests to load, unload, create and switch them.
 * Queued requests sit in the one shared SceneData until ProcessPending hands each to DoLoad or
 * DoUnload, which use SceneOps to build, activate and tear down. A new scene is listed first, then
 * filled by a registered builder or from its scene file, and only then do its objects start their
 * lifecycle. The scene for surviving objects is held apart from the loaded list, so a Single load
 * leaves it alone.
 */
#include "engine/core/scene.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/scene_file.hpp"

namespace km {

// Returns a copy without the roots already destroyed, so callers can create or destroy roots while
// they walk it. rootCount() counts the stored list, destroyed ones included, and can be larger.
std::vector<Object*> Scene::GetRootObjects() const {
    std::vector<Object*> out;
    for (auto& r : roots_)
        if (!r->destroyed()) out.push_back(r.get());
    return out;
}

// Roots may share a name: when the first match has no such child, the search goes on to the next.
// For "/City/Lamp/Bulb" the leading slash goes, head is "City", and "Lamp/Bulb" is left to
// Transform::Find.
Object* Scene::FindPath(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->destroyed() || r->name != head) continue;
        if (slash == std::string_view::npos) return r.get();
        if (Transform* t = r->transform().Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

namespace {

struct PendingOp {
    enum Kind { Load, Unload } kind;
    std::string name;
    LoadMode mode;
    // Null for a plain LoadScene; ProcessPending then loads it without the extra frame.
    std::shared_ptr<LoadOperation> op;
    bool parsed = false;   // async loads take one frame to read, one to activate
};

struct SceneData {
    std::vector<std::string> buildList;
    SceneManager::Builders builders;
    // Owns the scenes. The active pointer below does not, so it must be cleared or moved when its
    // scene leaves this list.
    std::vector<std::unique_ptr<Scene>> loaded;
    std::unique_ptr<Scene> survivors;
    Scene* active = nullptr;
    std::vector<PendingOp> pending;
};

SceneData& S() {
    static SceneData s;
    return s;
}


bool SceneExists(std::string_view name) {
    auto& s = S();
    if (s.builders.count(name)) return true;
    // The error_code overload makes a file system failure count as "no such scene" instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::exists(Paths::assets() / "scenes" / (std::string(name) + ".scene.json"), ec);
}

}  // namespace

bool SceneManager::Exists(std::string_view name) {
    // The name is checked before SceneExists turns it into a path. Builder names skip the check,
    // as they never reach the disk.
    return (S().builders.count(name) || Paths::IsSafeFileName(name)) && SceneExists(name);
}

// Scene internals that need private access live in the manager.
class SceneOps {
public:
    static void Unload(Scene* scene) {
        // Each root is destroyed in order and stays in the list until all are: taking them out one
        // by one would shift the list for every root, quadratic in a city of thousands.
        scene->unloading_ = true;
        for (Object* r : scene->GetRootObjects()) Engine::DestroyNow(r);
        Engine::BuryRoots(scene->roots_);
        scene->unloading_ = false;
        scene->loaded_ = false;
        SceneTreeChanged();
        // Walks a copy of the list, so a system that adds or removes systems in its callback
        // cannot invalidate the loop.
        for (auto* sys : std::vector<EngineSystem*>(Engine::systems())) sys->OnSceneUnloaded(*scene);
        SceneManager::sceneUnloaded.Raise(scene);
    }
    static Scene* Build(std::string_view name, bool* ok) {
        auto& s = S();
        auto scene = std::make_unique<Scene>(std::string(name), SceneManager::BuildIndexOf(name));
        Scene* raw = scene.get();
        *ok = true;
        if (auto it = s.builders.find(name); it != s.builders.end()) {
            SceneTreeChanged();
            // Listed before it is filled, so a lookup by name already finds it; raw stays valid
            // because only the owning pointer moves.
            s.loaded.push_back(std::move(scene));
            // Objects the builder creates belong to the new scene.
            Scene* prevActive = s.active;
            s.active = raw;
            it->second(*raw);
            // The new scene is active only for the builder call; DoLoad decides whether it becomes
            // the active one.
            s.active = prevActive;
        } else {
            auto file = Paths::assets() / "scenes" / (std::string(name) + ".scene.json");
            std::string text;
            if (!ReadFile(file, text)) {
                Log::Error("scene '" + std::string(name) + "' not found (" + file.string() + ")");
                *ok = false;
                return nullptr;
            }
            SceneTreeChanged();
            s.loaded.push_back(std::move(scene));
            // The scene is passed in directly, so the active scene needs no switch here.
            SceneFile::BuildFromText(text, raw, nullptr, file.filename().string());
        }
        return raw;
    }
    static void Activate(Scene* scene) {
        // Set before the refresh, so code run as the objects start sees isLoaded() as true.
        scene->loaded_ = true;
        SceneTreeChanged();
        for (Object* r : scene->GetRootObjects()) Refresh(r);
    }
    static void Refresh(Object* r);
    static void MarkLoaded(Scene* sc) {
        sc->loaded_ = true;
        SceneTreeChanged();
    }
    static void RemoveLoaded(Scene* scene) {
        auto& s = S();
        std::erase_if(s.loaded, [&](auto& p) { return p.get() == scene; });
        SceneTreeChanged();
        // The erase destroyed the scene, so active must not keep pointing at it; the first one
        // left in the list takes over, or none.
        if (s.active == scene) s.active = s.loaded.empty() ? nullptr : s.loaded.front().get();
    }
};

}  // namespace km

namespace km {

// Made on first use and again after a Reset. It never enters the loaded list, so GetSceneByName
// and sceneCount do not see it.
static Scene* SurvivorScene() {
    auto& s = S();
    if (!s.survivors) {
        s.survivors = std::make_unique<Scene>("DontDestroyOnLoad", -1);
        SceneOps::MarkLoaded(s.survivors.get());
    }
    return s.survivors.get();
}

// Objects start their lifecycle when their scene becomes loaded.
void SceneOps::Refresh(Object* r) { r->UpdateActiveInHierarchy(true); }

void SceneManager::SetBuildList(std::vector<std::string> names) { S().buildList = std::move(names); }
const std::vector<std::string>& SceneManager::buildList() { return S().buildList; }

// With the list {"Menu", "City"}, "City" gives 1 and an unlisted name gives -1. Of two equal names
// the first counts.
int SceneManager::BuildIndexOf(std::string_view name) {
    auto& b = S().buildList;
    auto it = std::find(b.begin(), b.end(), name);
    return it == b.end() ? -1 : static_cast<int>(it - b.begin());
}

void SceneManager::RegisterBuilder(std::string name, std::function<void(Scene&)> builder) {
    S().builders[std::move(name)] = std::move(builder);
}

SceneManager::Builders SceneManager::SaveBuilders() { return S().builders; }

// Replaces the whole table, so builders registered since the save are gone afterwards.
void SceneManager::RestoreBuilders(Builders saved) { S().builders = std::move(saved); }

static bool DoLoad(std::string_view name, LoadMode mode) {
    auto& s = S();
    // A scene is named, never reached by a path: a name from a script, the command line or a
    // document cannot open a file outside the scenes folder.
    if (!s.builders.count(name) && !Paths::IsSafeFileName(name)) {
        Log::Error("LoadScene: '" + std::string(name) + "' is not a scene name (no folders, no \"..\")");
        return false;
    }
    // Checked before anything is unloaded, so a mistyped name leaves the current scenes running
    // even in Single mode.
    if (!SceneExists(name)) {
        Log::Error("LoadScene: no scene named '" + std::string(name) + "'");
        return false;
    }
    if (mode == LoadMode::Single) {
        // The list is emptied before the teardown, so callbacks run by Unload no longer find the
        // old scenes by name. The local list keeps them alive until every one has been unloaded.
        auto old = std::move(s.loaded);
        s.loaded.clear();
        SceneTreeChanged();
        s.active = nullptr;
        for (auto& sc : old) SceneOps::Unload(sc.get());
    }
    bool ok = false;
    Scene* scene = SceneOps::Build(name, &ok);
    if (!ok) return false;
    // An additive load takes over as active only when there is none. The event is raised before
    // Activate, so its listeners run before the scene's objects have started.
    if (mode == LoadMode::Single || !s.active) {
        Scene* prev = s.active;
        s.active = scene;
        SceneManager::activeSceneChanged.Raise(prev, scene);
    }
    SceneOps::Activate(scene);
    SceneManager::sceneLoaded.Raise(scene, mode);
    return true;
}

static void DoUnload(std::string_view name) {
    Scene* sc = SceneManager::GetSceneByName(name);
    if (!sc) {
        Log::Warning("UnloadScene: '" + std::string(name) + "' is not loaded");
        return;
    }
    // Unload comes first because its callbacks still receive the scene pointer; RemoveLoaded then
    // frees the scene.
    SceneOps::Unload(sc);
    SceneOps::RemoveLoaded(sc);
}

void SceneManager::LoadScene(std::string_view name, LoadMode mode) {
    // Only queued: a name that does not exist is reported when ProcessPending reaches it, not
    // here.
    S().pending.push_back({PendingOp::Load, std::string(name), mode, nullptr});
}

void SceneManager::LoadScene(int buildIndex, LoadMode mode) {
    auto& b = S().buildList;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(b.size())) {
        Log::Error("LoadScene: build index " + std::to_string(buildIndex) + " is out of range");
        return;
    }
    LoadScene(b[buildIndex], mode);
}

std::shared_ptr<LoadOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadMode mode) {
    auto op = std::make_shared<LoadOperation>();
    S().pending.push_back({PendingOp::Load, std::string(name), mode, op});
    return op;
}

std::shared_ptr<LoadOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadMode mode) {
    auto& b = S().buildList;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(b.size())) {
        Log::Error("LoadSceneAsync: build index " + std::to_string(buildIndex) + " is out of range");
        auto op = std::make_shared<LoadOperation>();
        op->isDone = true;  // nothing will load; a waiter must not hang on it
        return op;
    }
    return LoadSceneAsync(b[buildIndex], mode);
}

std::shared_ptr<LoadOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    auto op = std::make_shared<LoadOperation>();
    S().pending.push_back({PendingOp::Unload, std::string(name), LoadMode::Additive, op});
    return op;
}

bool SceneManager::LoadSceneNow(std::string_view name, LoadMode mode) { return DoLoad(name, mode); }

// Looks at the queue only. ProcessPending empties the queue before it works, so the request being
// carried out no longer counts.
bool SceneManager::IsLoading(std::string_view name) {
    for (auto& p : S().pending)
        if (p.kind == PendingOp::Load && p.name == name) return true;
    return false;
}

void SceneManager::ProcessPending() {
    auto& s = S();
    if (s.pending.empty()) return;
    // Taken out as a batch, so requests made by callbacks during this pass wait for the next one
    // instead of growing the list under the loop.
    auto ops = std::move(s.pending);
    s.pending.clear();
    for (auto& p : ops) {
        if (p.op && p.kind == PendingOp::Load && !p.parsed) {
            // First frame: reported as mostly read; activation follows next frame.
            p.parsed = true;
            p.op->progress = 0.9f;
            s.pending.push_back(std::move(p));
            continue;
        }
        // Held back for another pass for as long as the caller keeps activation off. Unload
        // requests with an operation obey the same flag.
        if (p.op && !p.op->allowSceneActivation) {
            s.pending.push_back(std::move(p));
            continue;
        }
        if (p.kind == PendingOp::Load) DoLoad(p.name, p.mode);
        else DoUnload(p.name);
        if (p.op) {
            p.op->progress = 1.f;
            // Done means the request has been carried out; a failed load also ends here, with its
            // reason in the log. The flag is set before the callback, so the callback sees a
            // finished operation.
            p.op->isDone = true;
            if (p.op->completed) p.op->completed();
        }
    }
}

Scene* SceneManager::GetActiveScene() {
    auto& s = S();
    if (!s.active) {
        // Objects created before any scene load go to an empty scene, as at start-up.
        if (s.loaded.empty()) {
            SceneTreeChanged();
            s.loaded.push_back(std::make_unique<Scene>("Untitled", -1));
            s.loaded.back()->loaded_ = true;
        }
        // Also reached when scenes are loaded but none was made active, as CreateScene leaves the
        // active pointer alone. The result is therefore never null.
        s.active = s.loaded.front().get();
    }
    return s.active;
}

bool SceneManager::SetActiveScene(Scene* sc) {
    // The survivors' scene is refused although it counts as loaded: new objects would otherwise
    // land among those that outlive every load.
    if (!sc || !sc->isLoaded() || sc == S().survivors.get()) return false;
    Scene* prev = S().active;
    S().active = sc;
    activeSceneChanged.Raise(prev, sc);
    return true;
}

Scene* SceneManager::CreateScene(std::string_view name) {
    if (name.empty() || GetSceneByName(name)) {
        Log::Error("scene '" + std::string(name) + "' cannot be created: the name is empty or loaded already");
        return nullptr;
    }
    auto& s = S();
    SceneTreeChanged();
    s.loaded.push_back(std::make_unique<Scene>(std::string(name), BuildIndexOf(name)));
    Scene* raw = s.loaded.back().get();
    SceneOps::MarkLoaded(raw);
    return raw;
}

bool SceneManager::MoveObjectToScene(Object* obj, Scene* to) {
    if (!obj || !obj->alive() || !to || !to->isLoaded()) return false;
    // Only roots can change lists, so a child is detached first. This happens even when the object
    // already is in the target scene.
    if (obj->transform().parent()) obj->transform().SetParent(nullptr, true);
    Scene* from = obj->scene_;
    if (from == to) return true;
    if (!from) return false;
    auto it = std::find_if(from->roots_.begin(), from->roots_.end(), [&](auto& p) { return p.get() == obj; });
    if (it == from->roots_.end()) return false;
    // The two lists differ here, so growing one leaves the iterator into the other valid. The
    // erase then removes the emptied slot.
    to->roots_.push_back(std::move(*it));
    from->roots_.erase(it);
    SceneTreeChanged();
    obj->SetSceneRecursive(to);
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (auto& sc : S().loaded)
        if (sc->name() == name) return sc.get();
    return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() {
    std::vector<Scene*> out;
    for (auto& sc : S().loaded) out.push_back(sc.get());
    return out;
}

int SceneManager::sceneCount() { return static_cast<int>(S().loaded.size()); }
Scene* SceneManager::survivors() { return SurvivorScene(); }

// Drops queued requests first so none runs against the cleared state. The build list and the
// builders are kept.
void SceneManager::Reset() {
    auto& s = S();
    s.pending.clear();
    auto old = std::move(s.loaded);
    s.loaded.clear();
    SceneTreeChanged();
    s.active = nullptr;
    for (auto& sc : old) SceneOps::Unload(sc.get());
    if (s.survivors) SceneOps::Unload(s.survivors.get());
    s.survivors.reset();
}

}  // namespace km
