// A small arena built in code for the gameplay tests: an engine with the bus, a job runner, an
// object pool and a data container, and helpers that make saws, zombies and a nav-mesh floor.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/context/Context.h"
#include "engine/core/Log.h"
#include "engine/nav/NavComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "framework/CEntityContainer.h"
#include "framework/CGameSubjects.h"
#include "framework/CJobRunner.h"
#include "framework/CProductSpecificEntity.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieController.h"
#include "gameplay/ExperiencePickups.h"
#include "util/CObjectPoolingSystem.h"

namespace arena_test {

/// Counts publications of one key and keeps the time of each (game and real seconds).
class KeyCounter : public IObserver {
public:
    // The subscription lasts exactly as long as the counter: the destructor unsubscribes with the
    // same key, so the bus is not left holding a dead observer. The context is kept by reference
    // and must outlive the counter.
    KeyCounter(int32_t key, engine::EngineContext& ctx) : key_(key), ctx_(ctx) { CSOA::Subscribe(key, this, false); }
    ~KeyCounter() override { CSOA::Unsubscribe(key_, this); }
    void UpdateObserver(CObserverArgs* obj) override {
        // Null arguments and other keys are dropped before anything is stored. The two vectors
        // therefore grow together, and index i in each describes the same publication.
        if (!obj || obj->Key != key_) return;
        game_times.push_back(ctx_.time.GetTime());
        real_times.push_back(ctx_.time.GetUnscaledTime());
    }
    size_t Count() const { return game_times.size(); }
    std::vector<double> game_times;
    std::vector<double> real_times;

private:
    int32_t key_;
    engine::EngineContext& ctx_;
};

class ArenaFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;

    // The sink goes in first so that errors logged during the setup are captured too. The reset is
    // static, so it has to run before a new CSubjectCreator joins the scene.
    void SetUp() override {
        ctx.log.AddSink(&log);
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("arena");
        Scene().CreateObject("creator").AddComponent<CSubjectCreator>();
        Scene().CreateObject("runner").AddComponent<CJobRunner>();
        Scene().CreateObject("entities").AddComponent<CEntityContainer>();
    }
    // The context is declared before the sink and so outlives it; without this call it would keep
    // a pointer to a destroyed sink.
    void TearDown() override { ctx.log.RemoveSink(&log); }

    engine::Scene& Scene() { return engine.ActiveScene(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    // Adding 0.5 rounds to the nearest frame. For 0.3 s the quotient is about 15, and float error
    // just below that would otherwise truncate to 14.
    void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }

    /// An object switched off while it is filled, so its components wake with their fields set.
    engine::SceneObject& Inactive(const char* name, engine::SceneObject* parent = nullptr) {
        engine::SceneObject& o = Scene().CreateObject(name);
        // The object is returned switched off; the caller adds components, sets their fields and
        // then calls SetActive(true).
        o.SetActive(false);
        if (parent) o.GetTransform().SetParent(parent, false);
        return o;
    }

    // Non-owning pointers to components on the saw and its blade, usable only while those objects
    // exist.
    struct SawParts {
        CSawController* controller;
        CSaw* blade;
        CSawReddening* heat;
    };
    /// A saw whose blade heats by `increase` per touching zombie and cools by `decrease`.
    SawParts MakeSaw(float increase, float decrease) {
        engine::SceneObject& saw = Inactive("Saw");
        saw.SetTag("MainPlayer");
        auto& controller = saw.AddComponent<CSawController>();
        engine::SceneObject& blade_obj = Scene().CreateObject("Blade");
        // The blade is created active, so it is hung under the inactive saw before it gets
        // components. They then wake together with the controller, once MainSaw is set.
        blade_obj.GetTransform().SetParent(&saw, false);
        auto& heat = blade_obj.AddComponent<CSawReddening>();
        heat.IncreaseSpeedPerSec = increase;
        heat.DecreaseSpeedPerSec = decrease;
        auto& blade = blade_obj.AddComponent<CSaw>();
        blade.UseSawReddening = true;
        blade.UseShake = false;
        auto& trigger = blade_obj.AddComponent<engine::SphereCollider>();
        trigger.is_trigger = true;
        trigger.radius = 1.0f;
        controller.MainSaw = &blade;
        saw.SetActive(true);
        return {&controller, &blade, &heat};
    }

    /// A zombie of kind Zombie with a trigger capsule, on its own or as a pool template.
    engine::SceneObject& MakeZombie(engine::Scene& scene, float health, engine::Vec3 at = {}) {
        // The zombie is returned inactive in either use: a template stays off, and one made
        // directly in a scene needs SetActive(true) from the caller.
        engine::SceneObject& z = scene.CreateObject("Zombie");
        z.SetActive(false);
        z.SetTag("Zombie");
        z.SetLayer(9);
        auto& entity = z.AddComponent<CProductSpecificEntity>();
        entity.EntityType = EEntityType::Zombie;
        auto& capsule = z.AddComponent<engine::CapsuleCollider>();
        capsule.is_trigger = true;
        capsule.radius = 0.4f;
        z.AddComponent<CZombieController>().MaxHealth = health;
        z.GetTransform().SetPosition(at);
        return z;
    }

    /// The pool and the data container, with one effect template of each kind. With
    /// `xp_pickups` the experience template is a real pickup (tag, trigger, CCollectableXP);
    /// `also_pooled` is pooled beside them.
    void MakePoolAndTable(engine::SceneObject* zombie_template, bool xp_pickups = false,
                          engine::SceneObject* also_pooled = nullptr) {
        hit_fx = &engine.TemplateScene().CreateObject("HitFx");
        death_fx = &engine.TemplateScene().CreateObject("DeathFx");
        xp = &engine.TemplateScene().CreateObject("XP");
        if (xp_pickups) {
            xp->SetTag(CCollectableXP::Tag);
            xp->AddComponent<engine::SphereCollider>().is_trigger = true;
            xp->AddComponent<CCollectableXP>();
        }
        engine::SceneObject& table_obj = Inactive("DataContainer");
        auto& table = table_obj.AddComponent<CProductSpecificDataContainerManager>();
        CEnemyObjectContainerEntity e;
        e.EnemyType = EEntityType::Zombie;
        e.EnemyTemplate = zombie_template;
        e.TakeDamageParticle = hit_fx;
        e.ExplosionParticle = death_fx;
        e.CollectableXP = xp;
        table.EnemyObjectContainerEntities.push_back(e);
        table_obj.SetActive(true);

        engine::SceneObject& pool_obj = Inactive("Pool");
        auto& pool = pool_obj.AddComponent<CObjectPoolingSystem>();
        for (engine::SceneObject* t : {zombie_template, hit_fx, death_fx, xp, also_pooled}) {
            if (!t) continue;
            CSourceObjectInfo info;
            info.Name = t->GetName();
            info.SourceObject = t;
            info.PoolCount = 20;
            pool.SourceObjectInfo.push_back(info);
        }
        pool_obj.SetActive(true);
        this->pool = &pool;
    }

    size_t ActiveCopiesOf(const std::string& name) {
        size_t n = 0;
        for (const auto& o : Scene().Objects())
            if (o->GetName() == "cloned " + name && o->GetActiveSelf()) ++n;
        return n;
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::CaptureLogSink log;
    engine::StandardEngine engine{ctx};
    // These stay null until MakePoolAndTable runs.
    engine::SceneObject* hit_fx = nullptr;
    engine::SceneObject* death_fx = nullptr;
    engine::SceneObject* xp = nullptr;
    CObjectPoolingSystem* pool = nullptr;
};

}  // namespace arena_test
