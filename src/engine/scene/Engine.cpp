// The engine frame and the lifecycle plumbing of scenes, objects and components.
#include "engine/scene/Engine.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

#include "engine/scene/SceneFields.h"

namespace engine {

namespace {
// Runs the engine frame and carries objects and components from creation through their hooks to
// release. Activation puts a component in the per-frame hook lists and the start queue; Tick walks
// those lists by index, since hooks may change them at any point. Disabling leaves a null in the
// list, which CompactLists closes once the stages are over. Destroy and LoadScene only record a
// request, and the end of the frame carries it out. Builds that raise defer_awake_ hold hooks back
// until whole object trees are linked.
constexpr int kUpdate = 0, kFixed = 1, kLate = 2;
// Indexed like lists_ and Component::list_index_: entry i is the HookMask bit that puts a
// component in list i.
constexpr uint32_t kListBits[3] = {kHookUpdate, kHookFixedUpdate, kHookLateUpdate};

// Appends root and its descendants breadth-first, parents before children. The output doubles as
// the work queue, so it is read by index while it grows; starting at its old size leaves earlier
// contents alone.
void CollectSubtree(SceneObject& root, std::vector<SceneObject*>& out) {
    size_t first = out.size();
    out.push_back(&root);
    for (size_t i = first; i < out.size(); ++i)
        for (SceneObject* child : out[i]->GetTransform().Children()) out.push_back(child);
}

/// Source to copy, for every object and component of a copied subtree.
using CopyMap = std::unordered_map<const Object*, Object*>;

/// Re-points references that target objects (or their components) of a copied subtree at the
/// corresponding copies; references to anything outside the subtree are kept.
class RemapVisitor final : public FieldVisitor {
public:
    explicit RemapVisitor(const CopyMap& map) : map_(map) {}
    void Visit(std::string_view, bool&) override {}
    void Visit(std::string_view, int32_t&) override {}
    void Visit(std::string_view, float&) override {}
    void Visit(std::string_view, std::string&) override {}
    void Visit(std::string_view, Vec2&) override {}
    void Visit(std::string_view, Vec3&) override {}
    void Visit(std::string_view, Color&) override {}
    void Visit(std::string_view, AnimationCurve&) override {}
    void VisitEnum(std::string_view, int64_t&, const EnumNames&) override {}
    // A target found in the map belongs to the copied subtree and is swapped for its copy. A null
    // reference, or one that points outside the subtree, stays as it is.
    void VisitRef(std::string_view, const RefField& ref) override {
        if (!ref.target) return;
        auto it = map_.find(ref.target);
        if (it != map_.end()) ref.Assign(it->second);
    }
    bool BeginRecord(std::string_view) override { return true; }
    void EndRecord() override {}
    bool BeginList(std::string_view, size_t&) override { return true; }
    void BeginElement(size_t) override {}
    void EndElement() override {}
    void EndList() override {}

private:
    const CopyMap& map_;
};
}  // namespace

Engine::Engine(EngineContext& ctx)
    : ctx_(ctx),
      persistent_(std::make_unique<Scene>(*this, "DontDestroyOnLoad", -1, true)),
      templates_(std::make_unique<Scene>(*this, "Templates", -1, false)),
      active_(std::make_unique<Scene>(*this, "Empty", -1, true)) {
    for (auto& l : lists_) l.items.reserve(1024);
    // Both vectors get room because RunStarts swaps them, so each takes its turn as the queue
    // being filled.
    start_queue_.reserve(256);
    start_running_.reserve(256);
}

// Quit comes first so that the last hooks still find their scenes and systems. If it already ran,
// the call returns at once and only the release is left.
Engine::~Engine() {
    Quit();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnEngineDestroying();
    active_.reset();
    persistent_.reset();
    templates_.reset();
    assert(objects_.TakenCount() == 0 && "every object of an engine dies with its scenes");
    // The owned systems go last, newest first, after everything that could call them.
    while (!owned_.empty()) {
        // Leaves the step list before it is freed, so systems_ does not keep a pointer to a dead
        // system.
        RemoveSystem(owned_.back().system.get());
        owned_.pop_back();
    }
}

// ---------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------

void Engine::Tick(float unscaled_dt) {
    if (quitting_) return;
    // 1. platform events into the input state
    ctx_.input.BeginFrame();
    if (pump_) pump_(ctx_.input);
    // 2. clocks: unscaled and scaled delta, frame count
    ctx_.time.BeginFrame(unscaled_dt);
    // 3. Start of components enabled since the last frame, before any of their updates
    RunStarts();
    // 4. fixed steps: FixedUpdate, then the physics step and its trigger events; game time
    //    reads each step's own time, so it moves from step to step within the frame
    while (ctx_.time.NextFixedStep()) {
        // Runs zero, one or several times in a frame, as the clock decides. Every FixedUpdate of a
        // step finishes before any system takes that step.
        RunHookList(kFixed);
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(ctx_.time.GetFixedDeltaTime());
    }
    ctx_.time.EndFixedSteps();
    // 5. Start of components enabled during the fixed steps
    RunStarts();
    // 6. Update
    RunHookList(kUpdate);
    // 7.-9. the systems after Update, in the order they joined: routines resumed, tweens and
    //    delayed calls, then nav-mesh crowd and animation (index loops throughout: a routine or
    //    a tween's callback may add a system)
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PostUpdate(ctx_.time.GetDeltaTime());
    // 10. LateUpdate
    RunHookList(kLate);
    // 11. render and UI
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render();
    // 12. end of frame: destroys, then a queued scene load
    FlushDestroys();
    // Runs after the flush, so objects destroyed during this frame are gone before the old scene
    // is torn down.
    ProcessSceneLoad();
    // Moves entries and rewrites their indices, so it has to wait until no stage is walking the
    // lists.
    CompactLists();
}

void Engine::RunHookList(int which) {
    // Only the components present when the stage began run in it; ones enabled meanwhile are
    // appended and run from the next frame. Disabled ones leave a null hole, never a shift.
    HookList& list = lists_[which];
    // The count is fixed here: with 3 entries, a fourth enabled by an Update lands at index 3 and
    // is not reached. A component disabled and enabled again within the stage also moves past n,
    // so it loses a turn it has not yet had.
    const size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        if (!c) continue;
        switch (which) {
            case kUpdate: c->Update(); break;
            case kFixed: c->FixedUpdate(); break;
            default: c->LateUpdate(); break;
        }
    }
}

// Starts one batch. Components enabled by a Start go into the other vector and wait for the next
// call, so a chain of enables cannot prolong this one.
void Engine::RunStarts() {
    if (start_queue_.empty()) return;
    start_running_.swap(start_queue_);
    for (size_t i = 0; i < start_running_.size(); ++i) {
        Component* c = start_running_[i];
        // RetireComponent nulls the entry of a component that goes away before its turn.
        if (!c) continue;
        // Cleared before the checks below, so a component skipped here can be queued again by its
        // next enable.
        c->start_queued_ = false;
        // Disabled before its Start: Start waits for the next enable.
        if (!c->live_ || c->started_) continue;
        // Set before the call, so a Start that disables and re-enables its own component does not
        // queue a second Start.
        c->started_ = true;
        c->Start();
    }
    start_running_.clear();
}

// Closes the holes while keeping the call order. For {A, null, B}, B moves from 2 to 1 and its
// list_index_ follows. The write position never passes the read position, so this works in place.
void Engine::CompactLists() {
    for (HookList& list : lists_) {
        if (list.holes == 0) continue;
        // The list's offset in the array is also its slot in list_index_.
        int which = static_cast<int>(&list - lists_);
        size_t out = 0;
        for (Component* c : list.items) {
            if (!c) continue;
            c->list_index_[which] = static_cast<int32_t>(out);
            list.items[out++] = c;
        }
        list.items.resize(out);
        list.holes = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Component lifecycle
// ---------------------------------------------------------------------------------------------

void Engine::OnComponentAttached(Component& c) {
    SceneObject& o = c.GetSceneObject();
    // Whatever is turned away here is activated later: by AwakeObjects after a deferred build, or
    // when its object becomes active.
    if (defer_awake_ > 0 || !o.GetScene().IsRunning() || !o.GetActiveInHierarchy()) return;
    ActivateComponent(c);
}

// Brings a component up as far as its state allows. Awake depends only on the object being active,
// so a disabled component still gets it; OnEnable and Start also need the component's own switch.
void Engine::ActivateComponent(Component& c) {
    if (c.IsDestroyPending()) return;
    if (!c.awoken_) {
        // Set before the call, so an activation triggered from within Awake does not run it again.
        c.awoken_ = true;
        c.Awake();
        // Awake may have destroyed the component or deactivated its object; in either case it must
        // not go live.
        if (c.IsDestroyPending() || !c.GetSceneObject().GetActiveInHierarchy()) return;
    }
    // Checked after Awake, which may have turned the component off or already brought it live
    // through a nested activation.
    if (!c.enabled_ || c.live_) return;
    c.live_ = true;
    Enlist(c);
    if (!c.started_ && !c.start_queued_) {
        c.start_queued_ = true;
        start_queue_.push_back(&c);
    }
    // Comes last, when the component is fully registered: if OnEnable disables it again,
    // DeactivateComponent finds it live and undoes everything.
    c.OnEnable();
}

// Pairs each OnDisable with an earlier activation, since a component that is not live returns at
// once. A queued Start is left in place; RunStarts drops it if the component is still off by then.
void Engine::DeactivateComponent(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    Delist(c);
    c.OnDisable();
}

// Adds the component to the list of each hook it overrides. A mask of kHookUpdate |
// kHookLateUpdate is 5, which selects lists 0 and 2. An index of 0 or more means it is already
// listed, so it cannot be called twice in a stage.
void Engine::Enlist(Component& c) {
    uint32_t mask = c.HookMask();
    for (int i = 0; i < 3; ++i) {
        if (!(mask & kListBits[i]) || c.list_index_[i] >= 0) continue;
        c.list_index_[i] = static_cast<int32_t>(lists_[i].items.size());
        lists_[i].items.push_back(&c);
    }
}

void Engine::Delist(Component& c) {
    for (int i = 0; i < 3; ++i) {
        int32_t idx = c.list_index_[i];
        if (idx < 0) continue;
        assert(lists_[i].items[static_cast<size_t>(idx)] == &c);
        // Nulled rather than erased: a stage may be walking this list, and the indices held by
        // later components must stay right.
        lists_[i].items[static_cast<size_t>(idx)] = nullptr;
        ++lists_[i].holes;
        c.list_index_[i] = -1;
    }
}

void Engine::ObjectDeactivated(SceneObject& object) {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnObjectDeactivated(object);
}

void Engine::AwakeSubtree(SceneObject& root) {
    std::vector<SceneObject*> subtree;
    CollectSubtree(root, subtree);
    AwakeObjects(subtree);
}

void Engine::AwakeObjects(const std::vector<SceneObject*>& objects) {
    // Index loops throughout: Awake and OnEnable may create objects and components.
    for (SceneObject* o : objects) {
        // Tested when the object's turn comes, since the Awake of an earlier one may have
        // deactivated or destroyed it. The pointers stay usable because Destroy only queues.
        if (!o->GetActiveInHierarchy() || o->IsDestroyPending()) continue;
        for (size_t i = 0; i < o->Components().size(); ++i) ActivateComponent(*o->Components()[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------

void Engine::Destroy(SceneObject* object) {
    // The whole subtree is marked at once, but only its root is queued, as DestroyNow collects the
    // descendants again. Destroying a child after its parent therefore does nothing.
    if (!object || object->IsDestroyPending()) return;
    std::vector<SceneObject*> subtree;
    CollectSubtree(*object, subtree);
    for (SceneObject* o : subtree) {
        o->MarkDestroyPending();
        for (const auto& c : o->Components()) c->MarkDestroyPending();
    }
    destroy_objects_.emplace_back(object);
}

void Engine::Destroy(Component* component) {
    if (!component || component->IsDestroyPending()) return;
    component->MarkDestroyPending();
    // Queued as a Ref, so the flush can tell when the component has already gone along with its
    // object.
    destroy_components_.emplace_back(component);
}

void Engine::FlushDestroys() {
    // OnDestroy handlers may destroy more: loop until nothing is queued.
    while (!destroy_objects_.empty() || !destroy_components_.empty()) {
        // The size is read again on each pass, so components queued by an OnDestroy in this loop
        // are handled before the clear. Those queued by the object loop below wait for the next
        // outer round.
        for (size_t i = 0; i < destroy_components_.size(); ++i)
            if (Component* c = destroy_components_[i].Get()) DestroyComponentNow(*c);
        destroy_components_.clear();
        for (size_t i = 0; i < destroy_objects_.size(); ++i)
            if (SceneObject* o = destroy_objects_[i].Get()) DestroyNow(*o);
        destroy_objects_.clear();
    }
}

// Cuts the component off from everything that could still call it: the hook lists, the systems and
// a pending Start. It does not run OnDestroy, so callers can retire a whole group before the first
// OnDestroy.
void Engine::RetireComponent(Component& c) {
    DeactivateComponent(c);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnComponentRetired(c);
    if (c.start_queued_) {
        // The component may be in the waiting queue or in the batch RunStarts is working through,
        // so both are searched. Nulling keeps the positions that RunStarts counts on.
        std::replace(start_queue_.begin(), start_queue_.end(), &c, static_cast<Component*>(nullptr));
        std::replace(start_running_.begin(), start_running_.end(), &c, static_cast<Component*>(nullptr));
        c.start_queued_ = false;
    }
}

void Engine::CallOnDestroy(Component& c) {
    // A component that never awoke, for example on an object that was never active, gets no
    // OnDestroy.
    if (!c.awoken_ || c.destroyed_) return;
    c.destroyed_ = true;
    c.OnDestroy();
}

void Engine::DestroyComponentNow(Component& c) {
    RetireComponent(c);
    CallOnDestroy(c);
    // Removal comes last, as both calls above still use the component and its owner.
    c.GetSceneObject().RemoveComponent(&c);
}

// Works in three passes: retire everything, call OnDestroy on everything, then free. An OnDestroy
// can thus still reach the other objects of the subtree, and by then the components collected here
// have been disabled.
void Engine::DestroyNow(SceneObject& root) {
    std::vector<SceneObject*> subtree;
    CollectSubtree(root, subtree);
    // Children go first (reverse breadth-first), as their parents may still be read.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
        for (const auto& c : (*it)->Components()) RetireComponent(*c);
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
        for (size_t i = 0; i < (*it)->Components().size(); ++i) CallOnDestroy(*(*it)->Components()[i]);
    if (SceneObject* parent = root.GetTransform().GetParent()) {
        auto& siblings = parent->GetTransform().children_;
        // Only the root has a parent that outlives this call, so only that parent's child list
        // needs an entry taken out.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
        root.GetTransform().parent_ = nullptr;
    }
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        SceneObject* o = *it;
        // Links are cut before the free, so no Transform is left pointing at an object that is
        // already gone.
        o->GetTransform().children_.clear();
        o->GetTransform().parent_ = nullptr;
        o->GetScene().Free(o);
    }
}

SceneObject& Engine::Instantiate(const SceneObject& source, SceneObject* parent) {
    // The copy follows its parent's scene; without a parent it goes to the active scene, wherever
    // the source lives.
    return Instantiate(source, parent ? parent->GetScene() : *active_, parent);
}

SceneObject& Engine::Instantiate(const SceneObject& source, Scene& dest, SceneObject* parent) {
    assert((!parent || &parent->GetScene() == &dest) && "parent must be in the destination scene");
    assert(dest.IsRunning() && "copies go into running scenes");
    // Each clone is mapped to its source as it is made, so components left out of the copy
    // (waiting to be destroyed) cannot shift the pairing of the rest.
    CopyMap map;
    std::vector<SceneObject*> copies;
    // Holds hooks back while copies are attached; otherwise an Awake could see missing children
    // and references that still point at the source.
    ++defer_awake_;
    // Breadth-first copy: each source object's copy goes under its parent's copy.
    std::vector<const SceneObject*> work{&source};
    for (size_t i = 0; i < work.size(); ++i) {
        const SceneObject* src = work[i];
        // Breadth-first order guarantees that a parent is mapped before its children are reached,
        // so the lookup succeeds. Only the first object takes the caller's parent.
        SceneObject* copy_parent = i == 0 ? parent : static_cast<SceneObject*>(map.at(src->GetTransform().GetParent()));
        SceneObject& copy = dest.CreateObject(src->GetName(), copy_parent);
        copy.tag_ = src->tag_;
        copy.layer_ = src->layer_;
        copy.active_self_ = src->active_self_;
        // The parent's copy already has its final state, so one step is enough: an active child
        // under an inactive copy becomes inactive in the hierarchy.
        copy.active_in_hierarchy_ = copy.active_self_ && (!copy_parent || copy_parent->GetActiveInHierarchy());
        copy.GetTransform().local_position_ = src->GetTransform().local_position_;
        copy.GetTransform().local_rotation_ = src->GetTransform().local_rotation_;
        copy.GetTransform().local_scale_ = src->GetTransform().local_scale_;
        copy.GetTransform().Written();
        for (const auto& c : src->Components())
            if (!c->IsDestroyPending()) map.emplace(c.get(), &copy.AttachComponent(c->CloneComponent()));
        map.emplace(src, &copy);
        copies.push_back(&copy);
        for (const SceneObject* child : src->GetTransform().Children())
            if (!child->IsDestroyPending()) work.push_back(child);
    }
    // Needs the complete map, as a reference may point to an object copied later than the one that
    // holds it.
    RemapVisitor remap(map);
    for (SceneObject* copy : copies)
        for (const auto& c : copy->Components()) c->VisitFields(remap);
    --defer_awake_;
    // Only the outermost build wakes objects; inside another deferred build, whoever opened that
    // one does it.
    if (dest.IsRunning() && defer_awake_ == 0) AwakeObjects(copies);
    return *copies.front();
}

SceneObject& Engine::Instantiate(const SceneObject& source, Vec3 position, Quat rotation, SceneObject* parent) {
    // Placed before Awake runs, so the copy's components see their final pose.
    ++defer_awake_;
    SceneObject& copy = Instantiate(source, parent);
    copy.GetTransform().SetPosition(position);
    copy.GetTransform().SetRotation(rotation);
    --defer_awake_;
    if (copy.GetScene().IsRunning() && defer_awake_ == 0) AwakeSubtree(copy);
    return copy;
}

SceneObject* Engine::FindWithTag(std::string_view tag) const {
    if (SceneObject* o = active_->FindWithTag(tag)) return o;
    return persistent_->FindWithTag(tag);
}

void Engine::FindObjectsWithTag(std::string_view tag, std::vector<SceneObject*>& out) const {
    active_->FindObjectsWithTag(tag, out);
    persistent_->FindObjectsWithTag(tag, out);
}

SceneObject* Engine::Find(std::string_view name) const {
    if (SceneObject* o = active_->Find(name)) return o;
    return persistent_->Find(name);
}

void Engine::DontDestroyOnLoad(SceneObject& object) {
    // Climbs to the top, so passing a child moves the whole tree it belongs to.
    SceneObject* root = &object;
    while (root->GetTransform().GetParent()) root = root->GetTransform().GetParent();
    if (&root->GetScene() == persistent_.get()) return;
    assert(root->GetScene().IsRunning() && "templates cannot be kept across loads");
    // Owns the objects between the two scenes, so they are moved and not destroyed: no hooks run
    // here.
    std::vector<std::unique_ptr<SceneObject>> moved;
    root->GetScene().TakeSubtree(*root, moved);
    persistent_->Adopt(moved);
}

// ---------------------------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------------------------

int Engine::BuildIndexOf(std::string_view scene_name) const {
    // With duplicate names, the first entry wins.
    for (size_t i = 0; i < build_list_.size(); ++i)
        if (build_list_[i].name == scene_name) return static_cast<int>(i);
    return -1;
}

bool Engine::LoadScene(std::string_view name) {
    int index = BuildIndexOf(name);
    if (index < 0) {
        ctx_.log.Error("Scene '" + std::string(name) + "' is not in the build list");
        return false;
    }
    // Only notes the index. A later request in the same frame replaces it, while a failed one
    // leaves it unchanged.
    pending_load_ = index;
    return true;
}

bool Engine::LoadScene(int build_index) {
    if (build_index < 0 || build_index >= static_cast<int>(build_list_.size())) {
        ctx_.log.Error("Scene index " + std::to_string(build_index) + " is not in the build list");
        return false;
    }
    pending_load_ = build_index;
    return true;
}

void Engine::ProcessSceneLoad() {
    if (pending_load_ < 0 || quitting_) return;
    int index = pending_load_;
    // Cleared before loading, so a LoadScene call from an Awake of the new scene is kept for the
    // end of the next frame.
    pending_load_ = -1;
    if (Status loaded = LoadSceneNow(index); !loaded) ctx_.log.Error(loaded.Message());
}

// Runs the closing hooks but frees nothing; the caller releases the scene afterwards. Systems hear
// of it first, while the components are still live.
void Engine::TearDownScene(Scene& scene) {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneUnloading(scene);
    // OnDisable for everything first, then OnDestroy, both in creation order.
    const auto& objects = scene.Objects();
    for (size_t i = 0; i < objects.size(); ++i)
        for (const auto& c : objects[i]->Components()) RetireComponent(*c);
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t k = 0; k < objects[i]->Components().size(); ++k) CallOnDestroy(*objects[i]->Components()[k]);
}

Status Engine::LoadSceneNow(int build_index) {
    if (build_index < 0 || build_index >= static_cast<int>(build_list_.size()))
        return Status::Error("Scene index " + std::to_string(build_index) + " is not in the build list");
    const SceneEntry& entry = build_list_[static_cast<size_t>(build_index)];
    // The old scene is still the active one during its closing hooks, and is freed only after they
    // have run.
    TearDownScene(*active_);
    active_.reset();
    FlushDestroys();  // requests made during teardown for persistent objects
    CompactLists();
    active_ = std::make_unique<Scene>(*this, entry.name, build_index, true);
    // Recorded before the loader runs, so a load that fails is in the history too.
    load_history_.push_back(entry.name);
    Status loaded = Status::Ok();
    if (loader_) {
        // Objects built by the loader stay asleep until all of them exist, so an Awake can find
        // any other object of the scene.
        ++defer_awake_;
        loaded = loader_(*this, *active_, entry);
        --defer_awake_;
    }
    // A snapshot, since Awake may add objects to the scene and grow its list. Those additions are
    // activated as their components are attached.
    std::vector<SceneObject*> all;
    for (const auto& o : active_->Objects()) all.push_back(o.get());
    AwakeObjects(all);
    // Reported only after waking, so a scene that loaded in part still runs. Without a loader the
    // scene is empty and the load succeeds.
    if (!loaded) return Status::Error("Scene '" + entry.name + "' failed to load: " + loaded.Message());
    return Status::Ok();
}

// Replaces the scene as LoadSceneNow does, but calls no loader and does not check the index
// against the build list. The returned reference lasts until the active scene is replaced again.
Scene& Engine::CreateActiveScene(std::string name, int build_index) {
    TearDownScene(*active_);
    active_.reset();
    FlushDestroys();
    CompactLists();
    active_ = std::make_unique<Scene>(*this, std::move(name), build_index, true);
    load_history_.push_back(active_->GetName());
    return *active_;
}

// ---------------------------------------------------------------------------------------------
// Application events
// ---------------------------------------------------------------------------------------------

void Engine::SendApplicationPause(bool paused) {
    for (Scene* s : {persistent_.get(), active_.get()}) {
        const auto& objects = s->Objects();
        for (size_t i = 0; i < objects.size(); ++i)
            for (size_t k = 0; k < objects[i]->Components().size(); ++k) {
                Component& c = *objects[i]->Components()[k];
                // Disabled components and those on inactive objects are passed over.
                if (c.live_) c.OnApplicationPause(paused);
            }
    }
    // Synced after the hooks, so preferences they wrote are included; resuming does not sync.
    if (paused) ctx_.prefs->Sync();
}

void Engine::SendApplicationFocus(bool focused) {
    for (Scene* s : {persistent_.get(), active_.get()}) {
        const auto& objects = s->Objects();
        for (size_t i = 0; i < objects.size(); ++i)
            for (size_t k = 0; k < objects[i]->Components().size(); ++k) {
                Component& c = *objects[i]->Components()[k];
                if (c.live_) c.OnApplicationFocus(focused);
            }
    }
}

void Engine::Quit() {
    if (quitting_) return;
    for (Scene* s : {persistent_.get(), active_.get()}) {
        const auto& objects = s->Objects();
        for (size_t i = 0; i < objects.size(); ++i)
            for (size_t k = 0; k < objects[i]->Components().size(); ++k) {
                Component& c = *objects[i]->Components()[k];
                if (c.live_) c.OnApplicationQuit();
            }
    }
    // Set between the two phases: IsQuitting() is still false in OnApplicationQuit but true in the
    // OnDisable and OnDestroy calls that follow.
    quitting_ = true;
    TearDownScene(*active_);
    TearDownScene(*persistent_);
    FlushDestroys();
    // Comes after the last hooks, so preferences written in OnDestroy are synced too.
    ctx_.prefs->Sync();
}

// Only takes the pointer out of the step list and frees nothing; a system that is not listed
// changes nothing.
void Engine::RemoveSystem(IEngineSystem* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

}  // namespace engine
