// Engine: owns the scenes and runs the frame. `Tick` is the whole frame, stage by stage;
// structural changes made during a stage (destroy, scene load) are applied at its end.
#pragma once

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/context/Context.h"
#include "engine/core/Status.h"
#include "engine/scene/EngineSystem.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene.h"

namespace engine {

class Camera;
class Canvas;
class MeshRenderer;

/// Components of one kind between their OnEnable and OnDisable, in enable order: the engine's
/// cameras and canvases. Each engine keeps its own, so two engines never see each other's.
template <class T>
class LiveList {
public:
    /// at the end; already listed: unchanged
    void Add(T* item) {
        for (T* i : items_)
            if (i == item) return;
        items_.push_back(item);
        ++revision_;
    }
    void Remove(T* item) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item) {
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                ++revision_;
                return;
            }
    }
    const std::vector<T*>& Items() const { return items_; }
    /// changes with every Add and Remove that changed the list
    uint64_t Revision() const { return revision_; }

private:
    std::vector<T*> items_;
    uint64_t revision_ = 0;
};
struct SceneEntry {
    std::string name;  ///< the scene's name, as loads and the scene list name it
    std::string path;  ///< its content file
};

/// Fills a freshly created scene from its entry; an error names what was wrong in the content.
using SceneLoader = std::function<Status(Engine&, Scene&, const SceneEntry&)>;

class Engine {
public:
    explicit Engine(EngineContext& ctx);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    EngineContext& Context() const { return ctx_; }

    /// One frame of `unscaled_dt` seconds.
    void Tick(float unscaled_dt);
    /// Sends OnApplicationQuit, tears every scene down and stops the loop. Idempotent.
    void Quit();
    bool IsQuitting() const { return quitting_; }
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);

    // --- scenes ---
    void SetBuildList(std::vector<SceneEntry> entries) { build_list_ = std::move(entries); }
    const std::vector<SceneEntry>& BuildList() const { return build_list_; }
    int BuildIndexOf(std::string_view scene_name) const;
    void SetSceneLoader(SceneLoader loader) { loader_ = std::move(loader); }
    /// Queues a load for the end of the frame. An unknown scene is an error line and false.
    bool LoadScene(std::string_view name);
    bool LoadScene(int build_index);
    /// Loads at once, outside the frame (start-up, tests). An error names the scene and carries
    /// the loader's message; the scene is then as far as the loader got, and running.
    [[nodiscard]] Status LoadSceneNow(int build_index);
    /// A new empty running scene replaces the active one at once (tests, tools).
    Scene& CreateActiveScene(std::string name, int build_index = -1);
    Scene& ActiveScene() const { return *active_; }
    Scene& PersistentScene() const { return *persistent_; }
    Scene& TemplateScene() const { return *templates_; }
    /// scenes loaded so far, in order (names)
    const std::vector<std::string>& LoadHistory() const { return load_history_; }

    /// Moves a root object (with its subtree) to the persistent scene.
    void DontDestroyOnLoad(SceneObject& object);

    // --- objects ---
    /// Destroys at the end of the frame: OnDisable, OnDestroy, then the object is freed.
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    /// A deep copy of `source` (any scene, including templates) in the active scene, or under
    /// `parent`. References between objects of the copied subtree point into the copy.
    SceneObject& Instantiate(const SceneObject& source, SceneObject* parent = nullptr);
    /// The same into a given running scene (a content file being loaded); `parent` must be in it.
    SceneObject& Instantiate(const SceneObject& source, Scene& scene, SceneObject* parent);
    SceneObject& Instantiate(const SceneObject& source, Vec3 position, Quat rotation, SceneObject* parent = nullptr);
    /// While one lives, new objects and components get no hooks; whoever opened it wakes them
    /// afterwards (by activating them). The content loader fills objects this way before they wake.
    class DeferAwakeScope {
    public:
        explicit DeferAwakeScope(Engine& engine) : engine_(engine) { ++engine_.defer_awake_; }
        ~DeferAwakeScope() { --engine_.defer_awake_; }
        DeferAwakeScope(const DeferAwakeScope&) = delete;
        DeferAwakeScope& operator=(const DeferAwakeScope&) = delete;

    private:
        Engine& engine_;
    };

    bool IsDeferringAwake() const { return defer_awake_ > 0; }
    /// Runs the hooks a deferred build held back (Awake, OnEnable) for the active objects of the
    /// subtree, in order; what already ran is not run again.
    void WakeSubtree(SceneObject& root) { AwakeSubtree(root); }

    /// first object active in the hierarchy with the tag, in the active then the persistent scene
    SceneObject* FindWithTag(std::string_view tag) const;
    void FindObjectsWithTag(std::string_view tag, std::vector<SceneObject*>& out) const;
    /// first object with this name in the active then the persistent scene
    SceneObject* Find(std::string_view name) const;
    /// every live component of type T in the running scenes (active objects only unless asked)
    template <class T>
    void FindObjectsOfType(std::vector<T*>& out, bool include_inactive = false) const {
        for (Scene* s : {active_.get(), persistent_.get()})
            for (const auto& o : s->Objects())
                if (include_inactive || o->GetActiveInHierarchy()) o->GetComponents(out);
    }

    // --- registries and modules (one set per engine) ---
    /// the slots of this engine's objects, behind Ref<T>
    const ObjectTable& Objects() const { return objects_; }
    /// enabled cameras on active objects (Camera::Main reads it)
    LiveList<Camera>& Cameras() { return cameras_; }
    const LiveList<Camera>& Cameras() const { return cameras_; }
    /// enabled canvases on active objects (the UI system lays them out)
    LiveList<Canvas>& Canvases() { return canvases_; }
    const LiveList<Canvas>& Canvases() const { return canvases_; }
    /// enabled mesh renderers on active objects (the renderer draws these without searching
    /// every object of the scenes each frame)
    LiveList<MeshRenderer>& MeshRenderers() { return mesh_renderers_; }
    const LiveList<MeshRenderer>& MeshRenderers() const { return mesh_renderers_; }
    /// Adds a system the engine owns (one of each type), stepped after the systems that joined
    /// before it, and found by `Get<T>()`; it lives until every scene of the engine is freed.
    template <class T>
    T& Install(std::unique_ptr<T> system) {
        static_assert(std::is_base_of_v<IEngineSystem, T>);
        assert(!Find<T>() && "one system of each type per engine");
        T& installed = *system;
        owned_.push_back({SystemKey<T>(), std::move(system)});
        AddSystem(&installed);
        return installed;
    }
    /// the installed system of type T, or nullptr
    template <class T>
    T* Find() const {
        for (const OwnedSystem& o : owned_)
            if (o.key == SystemKey<T>()) return static_cast<T*>(o.system.get());
        return nullptr;
    }
    /// the installed system of type T (engine/runtime's StandardEngine installs routines,
    /// tweens, physics and nav); asserts when there is none
    template <class T>
    T& Get() const {
        T* system = Find<T>();
        assert(system && "system not installed in this engine");
        return *system;
    }
    /// A system someone else owns (the renderer, the UI system); it leaves before it dies.
    void AddSystem(IEngineSystem* system) { systems_.push_back(system); }
    void RemoveSystem(IEngineSystem* system);
    /// Called at the start of every frame to feed platform events into the input state.
    void SetEventPump(std::function<void(Input&)> pump) { pump_ = std::move(pump); }

    /// Number of components called in each per-frame stage (diagnostics, benchmarks).
    size_t UpdateListSize() const { return lists_[0].items.size(); }

private:
    friend class SceneObject;
    friend class Component;
    struct HookList {
        std::vector<Component*> items;
        size_t holes = 0;
    };
    // Lifecycle plumbing used by SceneObject.
    void JoinObject(Object& o) { o.JoinTable(objects_, next_instance_id_++); }
    void OnComponentAttached(Component& c);
    void ActivateComponent(Component& c);    // Awake if needed, then OnEnable
    void DeactivateComponent(Component& c);  // OnDisable
    void Enlist(Component& c);
    void Delist(Component& c);
    void RunHookList(int which);
    void RunStarts();
    void CompactLists();
    void FlushDestroys();
    void ProcessSceneLoad();
    void AwakeScene(Scene& scene);
    void TearDownScene(Scene& scene);
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& c);
    void ObjectDeactivated(SceneObject& object);
    void CallOnDestroy(Component& c);    // once, and only for awoken components
    void RetireComponent(Component& c);  // OnDisable, stop its routines, drop a pending Start
    void AwakeSubtree(SceneObject& root);
    void AwakeObjects(const std::vector<SceneObject*>& objects);

    EngineContext& ctx_;
    // Declared before everything that holds objects, so it is destroyed after them.
    ObjectTable objects_;
    int64_t next_instance_id_ = 1;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> templates_;
    std::unique_ptr<Scene> active_;
    std::vector<SceneEntry> build_list_;
    SceneLoader loader_;
    int pending_load_ = -1;
    std::vector<std::string> load_history_;
    HookList lists_[3];
    std::vector<Component*> start_queue_;
    std::vector<Component*> start_running_;
    int defer_awake_ = 0;  // > 0 while a load or a copy builds objects: hooks run after
    std::vector<Ref<SceneObject>> destroy_objects_;
    std::vector<Ref<Component>> destroy_components_;
    LiveList<Camera> cameras_;
    LiveList<Canvas> canvases_;
    LiveList<MeshRenderer> mesh_renderers_;
    struct OwnedSystem {
        const void* key;
        std::unique_ptr<IEngineSystem> system;
    };
    /// one address per system type: the registry's key
    template <class T>
    static const void* SystemKey() {
        static const char key = 0;
        return &key;
    }
    std::vector<OwnedSystem> owned_;
    std::vector<IEngineSystem*> systems_;
    std::function<void(Input&)> pump_;
    bool quitting_ = false;
};

}  // namespace engine
