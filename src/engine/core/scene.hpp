#pragma once
// Scenes: named sets of root objects, loaded singly or additively from scene files.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/object.hpp"

namespace km {

enum class LoadMode { Single, Additive };

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    std::vector<Object*> GetRootObjects() const;
    int rootCount() const { return static_cast<int>(roots_.size()); }
    // "/A/B" or "A/B": a root by name, then children by name.
    Object* FindPath(std::string_view path) const;

private:
    friend class Object;
    friend class Transform;
    friend class SceneManager;
    friend class Engine;
    friend Object* CreateObject(std::string, Object*);
    friend void DontDestroyOnLoad(Object*);
    friend class SceneOps;
    friend class SceneFile;
    friend class ObjectBuilder;
    std::string name_;
    int buildIndex_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<Object>> roots_;
    bool unloading_ = false;   // its roots are being destroyed together
};

// Progress of an asynchronous load; a routine can co_await it.
class LoadOperation {
public:
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;
    std::function<void()> completed;

    bool await_ready() const noexcept { return isDone; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

class SceneManager {
public:
    // The build list: scene names in build-index order. A name's file is
    // assets/scenes/<Name>.scene.json unless a builder was registered for it.
    static void SetBuildList(std::vector<std::string> names);
    static const std::vector<std::string>& buildList();
    static int BuildIndexOf(std::string_view name);
    // Scenes made by code (tests, generated content). The builder fills the new scene's objects.
    static void RegisterBuilder(std::string name, std::function<void(Scene&)> builder);
    // Every registered builder, to be put back later: a builder registered under a real scene's
    // name hides that scene's file for as long as it stays registered.
    using Builders = std::map<std::string, std::function<void(Scene&)>, std::less<>>;
    static Builders SaveBuilders();
    static void RestoreBuilders(Builders saved);

    // Single loads replace every loaded scene (survivors stay); the load happens at the start of
    // the next frame, as scene changes never happen under a running Update.
    // A scene of that name can be loaded (a registered builder or a scene file).
    static bool Exists(std::string_view name);
    static void LoadScene(std::string_view name, LoadMode mode = LoadMode::Single);
    static void LoadScene(int buildIndex, LoadMode mode = LoadMode::Single);
    static std::shared_ptr<LoadOperation> LoadSceneAsync(std::string_view name, LoadMode mode = LoadMode::Single);
    static std::shared_ptr<LoadOperation> LoadSceneAsync(int buildIndex, LoadMode mode = LoadMode::Single);
    static std::shared_ptr<LoadOperation> UnloadSceneAsync(std::string_view name);
    static void UnloadScene(std::string_view name) { UnloadSceneAsync(name); }
    // Loads now, outside the frame loop (start-up, tests, the driver). False if no such scene.
    static bool LoadSceneNow(std::string_view name, LoadMode mode = LoadMode::Single);

    // A new empty scene, loaded at once; null (one log line) when a loaded scene has the name.
    static Scene* CreateScene(std::string_view name);
    // Moves an object with its children to the top of another loaded scene (a child is taken
    // from its parent first). False when either is missing or the scene is not loaded.
    static bool MoveObjectToScene(Object* obj, Scene* to);

    static Scene* GetActiveScene();
    static bool SetActiveScene(Scene* s);
    static Scene* GetSceneByName(std::string_view name);
    static std::vector<Scene*> LoadedScenes();   // without the survivors' scene
    static int sceneCount();
    static Scene* survivors();                  // holds the objects marked to survive loads
    static bool IsLoading(std::string_view name);

    static inline Event<Scene*, LoadMode> sceneLoaded;
    static inline Event<Scene*> sceneUnloaded;
    static inline Event<Scene*, Scene*> activeSceneChanged;

    // Engine internals.
    static void ProcessPending();
    static void Reset();
};

}  // namespace km
