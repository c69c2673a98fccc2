// CObjectPoolingSystem: pool set-up from the authored table, first-in first-out hand-out,
// growth of an empty pool, the fallbacks and their log lines, returns (reset, re-pool, destroy)
// and refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "util/CObjectPoolingSystem.h"

using namespace engine;
using Tag = CObjectPoolingSystem::CPooledObjectTag;

namespace {

// Counts resets, as blades and zombies reset their state when they go back.
class Resettable : public Component, public IObjectPoolable {
    // The saw template is left without this component, so the tests can compare a return that has
    // something to reset with one that has nothing.
    SA_COMPONENT(Resettable)
public:
    void OnRepooled(SceneObject& obj) override {
        ++repooled;
        seen = &obj;
        was_active = obj.GetActiveSelf();
    }
    int repooled = 0;
    SceneObject* seen = nullptr;
    // Starts true so that the later check for false passes only if OnRepooled really ran and found
    // the object already switched off.
    bool was_active = true;
};

class ObjectPoolTest : public ::testing::Test {
protected:
    // The sink is attached before a pool exists, so log lines written while a pool wakes are
    // captured too; the duplicate-entry test depends on that.
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.CreateActiveScene("arena");
        zombie.AddComponent<Resettable>();
    }

    // Authored before it is switched on, as a loaded scene would have it, so Awake sees the table.
    CObjectPoolingSystem& MakePool(std::vector<CSourceObjectInfo> table) {
        SceneObject& holder = engine.ActiveScene().CreateObject("Pool");
        holder.SetActive(false);
        auto& pool = holder.AddComponent<CObjectPoolingSystem>();
        pool.SourceObjectInfo = std::move(table);
        holder.SetActive(true);
        return pool;
    }
    // By default an entry may grow by ten copies whenever its pool runs dry; passing false for
    // repool fixes its size. The entry keeps a pointer to the template, which therefore has to
    // stay alive in the template scene for as long as the pool uses it.
    static CSourceObjectInfo Entry(SceneObject& src, int32_t count, bool repool = true, int32_t repool_count = 10) {
        CSourceObjectInfo info;
        info.Name = src.GetName();
        info.SourceObject = &src;
        info.PoolCount = count;
        info.Repool = repool;
        info.RepoolCount = repool_count;
        return info;
    }
    // Counts only the copies waiting in the queue of one template, found by the template's
    // instance id. Copies that have been handed out are not in it.
    size_t Idle(CObjectPoolingSystem& pool, const SceneObject& src) {
        return pool.ObjectsPool.at(src.GetInstanceId()).Size();
    }

    // Declaration order matters here: the scope and the engine are built from ctx, and the two
    // templates below from the engine. C++ initialises members from top to bottom and destroys
    // them in reverse, so moving ctx down would hand out a context that is not yet constructed.
    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink log;
    StandardEngine engine{ctx};
    SceneObject& zombie = engine.TemplateScene().CreateObject("Zombie");
    SceneObject& saw = engine.TemplateScene().CreateObject("Saw");
};

TEST_F(ObjectPoolTest, InitMakesInactiveTaggedCopiesAndSetsTheInstance) {
    auto& pool = MakePool({Entry(zombie, 3)});
    EXPECT_EQ(CObjectPoolingSystem::Instance, &pool);
    EXPECT_EQ(Idle(pool, zombie), 3u);
    SceneObject* copy = pool.GetObjectFromPool(&zombie);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "cloned Zombie");
    EXPECT_FALSE(copy->GetActiveSelf()) << "handed out still inactive";
    ASSERT_NE(copy->GetComponent<Tag>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Tag>()->SourceObject.Get(), &zombie);
    EXPECT_EQ(&copy->GetScene(), &engine.ActiveScene());

    engine.Destroy(&pool.GetSceneObject());
    // The tick gives the requested destruction its frame. After it the static Instance must be
    // null, or later code would reach a pool that is gone.
    engine.Tick(0.02f);
    EXPECT_EQ(CObjectPoolingSystem::Instance, nullptr);
}

TEST_F(ObjectPoolTest, TemplateRegisteredTwiceKeepsTheFirstEntry) {
    // The third entry is dropped as a whole. Its 5 copies are not added, so 2 are idle and not 7,
    // and its true and 3 do not overwrite the settings of the first.
    auto& pool = MakePool({Entry(zombie, 2, false, 10), Entry(saw, 1), Entry(zombie, 5, true, 3)});
    EXPECT_EQ(log.Count("Multiple Object Pool Entry, Only one entry is enough Zombie"), 1);
    EXPECT_EQ(Idle(pool, zombie), 2u);
    EXPECT_EQ(Idle(pool, saw), 1u) << "entries after the duplicate still count";
    const SPoolInfo& info = pool.ObjectSource.at(zombie.GetInstanceId());
    EXPECT_EQ(info.InitialPoolCount, 2);
    EXPECT_FALSE(info.IsRepool);
}

TEST_F(ObjectPoolTest, HandsOutTheOldestIdleCopyAndReturnsGoToTheBack) {
    auto& pool = MakePool({Entry(zombie, 2)});
    SceneObject* a = pool.GetObjectFromPool(&zombie);
    pool.ReturnObject(a, true);
    // With copies x, y idle, a is x; returning it leaves y, x, so this call must give y and the
    // next one a. A last-in, first-out pool would hand a straight back.
    SceneObject* b = pool.GetObjectFromPool(&zombie);
    EXPECT_NE(b, a);
    EXPECT_EQ(pool.GetObjectFromPool(&zombie), a);
}

TEST_F(ObjectPoolTest, EmptyPoolThatMayGrowAddsABatch) {
    auto& pool = MakePool({Entry(zombie, 2, true, 10)});
    SceneObject* first = pool.GetObjectFromPool(&zombie);
    SceneObject* second = pool.GetObjectFromPool(&zombie);
    SceneObject* third = pool.GetObjectFromPool(&zombie);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_NE(third->GetComponent<Tag>(), nullptr);
    // The third request finds the queue empty, adds the batch of 10 and hands out one of them,
    // which leaves 9.
    EXPECT_EQ(Idle(pool, zombie), 9u);
    EXPECT_FALSE(log.ContainsError("No Cached object"));
}

TEST_F(ObjectPoolTest, EmptyPoolThatMayNotGrowFallsBackToAPlainClone) {
    auto& pool = MakePool({Entry(zombie, 2, false)});
    // These two requests drain the pool, so the next one meets an empty queue that may not grow.
    pool.GetObjectFromPool(&zombie);
    pool.GetObjectFromPool(&zombie);
    SceneObject* extra = pool.GetObjectFromPool(&zombie);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(log.ContainsError("No Cached object: Zombie"));
    EXPECT_EQ(extra->GetComponent<Tag>(), nullptr);
    EXPECT_TRUE(extra->GetActiveSelf()) << "active as the template";
    EXPECT_EQ(extra->GetName(), "cloned Zombie");

    // Without a tag the object cannot be matched to a queue. It is still switched off and reset,
    // but it is not queued, so the idle count stays at 0.
    pool.ReturnObject(extra, true);
    EXPECT_TRUE(log.ContainsError("Returning nonpooled object: cloned Zombie"));
    EXPECT_FALSE(extra->GetActiveSelf()) << "left inactive in the scene";
    EXPECT_EQ(extra->GetComponent<Resettable>()->repooled, 1);
    EXPECT_EQ(Idle(pool, zombie), 0u);
}

TEST_F(ObjectPoolTest, MissingTemplateOrPool) {
    auto& pool = MakePool({Entry(zombie, 1)});
    EXPECT_EQ(pool.GetObjectFromPool(nullptr), nullptr);
    EXPECT_EQ(pool.GetObjectFromPool(nullptr, Vec3{}, Quat::Identity()), nullptr);
    // Both overloads write the same line, one for each call above.
    EXPECT_EQ(log.Count("Null Object"), 2);

    // Cleared so that the check for an empty log covers the next request alone.
    log.Clear();
    SceneObject* plain = pool.GetObjectFromPool(&saw);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetComponent<Tag>(), nullptr);
    EXPECT_TRUE(log.Entries().empty()) << "a template without a pool is cloned silently";

    // In the same situation the overload with a pose does log an error, yet it still returns a
    // clone at the requested position.
    SceneObject* placed = pool.GetObjectFromPool(&saw, Vec3{1, 2, 3}, Quat::Identity());
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(log.ContainsError("No Cached objectSaw"));
    EXPECT_EQ(placed->GetTransform().GetPosition(), (Vec3{1, 2, 3}));
}

TEST_F(ObjectPoolTest, PlacedRequestMovesThePooledCopy) {
    auto& pool = MakePool({Entry(zombie, 1)});
    const Quat turn = Quat::Euler(0, 45, 0);
    SceneObject* copy = pool.GetObjectFromPool(&zombie, Vec3{4, 0, -2}, turn);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetComponent<Tag>(), nullptr);
    EXPECT_FALSE(copy->GetActiveSelf());
    EXPECT_EQ(copy->GetTransform().GetPosition(), (Vec3{4, 0, -2}));
    // Compares directions instead of quaternions, since q and -q are the same rotation. The dot
    // product of two unit vectors is 1 when they point the same way.
    EXPECT_NEAR(Dot(copy->GetTransform().Forward(), turn * Vec3::Forward()), 1.0f, 1e-5f);
}

TEST_F(ObjectPoolTest, ReturnForRepoolResetsTheObjectOnce) {
    auto& pool = MakePool({Entry(zombie, 1)});
    SceneObject* copy = pool.GetObjectFromPool(&zombie);
    // Switched on first, so that finding it inactive during the reset can only be the work of
    // ReturnObject.
    copy->SetActive(true);
    pool.ReturnObject(copy, true);
    auto* reset = copy->GetComponent<Resettable>();
    EXPECT_EQ(reset->repooled, 1);
    EXPECT_EQ(reset->seen, copy);
    EXPECT_FALSE(reset->was_active) << "reset after deactivation";
    EXPECT_EQ(Idle(pool, zombie), 1u);

    // Two hits in one frame may both hand the same object back: it must not be pooled twice,
    // or two users would get it.
    pool.ReturnObject(copy, true);
    EXPECT_EQ(Idle(pool, zombie), 1u);
    EXPECT_EQ(pool.GetObjectFromPool(&zombie), copy);
    // The only idle copy was taken by the line before, so this request makes the pool grow. Had
    // the second return queued the object again, copy would come out here a second time.
    EXPECT_NE(pool.GetObjectFromPool(&zombie), copy);
}

// The resetting components have to be looked up when the object is returned. A list gathered at
// creation would miss the one added later, and would keep pointing at it after its destruction.
TEST_F(ObjectPoolTest, ResetFollowsComponentsAddedOrRemovedAfterCreation) {
    auto& pool = MakePool({Entry(saw, 1)});  // the saw template has no resetting component
    SceneObject* copy = pool.GetObjectFromPool(&saw);
    pool.ReturnObject(copy, true);
    // Besides checking, this takes the copy out again, so that the next return is a real one and
    // not a repeat.
    ASSERT_EQ(pool.GetObjectFromPool(&saw), copy);
    auto& reset = copy->AddComponent<Resettable>();
    pool.ReturnObject(copy, true);
    EXPECT_EQ(reset.repooled, 1);

    ASSERT_EQ(pool.GetObjectFromPool(&saw), copy);
    engine.Destroy(&reset);
    engine.Tick(0.02f);
    pool.ReturnObject(copy, true);  // must not reach the destroyed component
    EXPECT_EQ(Idle(pool, saw), 1u);
}

TEST_F(ObjectPoolTest, ReturnForDestructionWaitsForDestroyAllReturnedObjects) {
    auto& pool = MakePool({Entry(zombie, 1)});
    SceneObject* copy = pool.GetObjectFromPool(&zombie);
    copy->SetActive(true);
    // The handle turns false once the object is destroyed, so the test can ask whether it still
    // lives without touching the raw pointer afterwards.
    Ref<SceneObject> handle(copy);
    pool.ReturnObject(copy, false);
    EXPECT_FALSE(copy->GetActiveSelf());
    // An object bound for destruction is switched off but not reset.
    EXPECT_EQ(copy->GetComponent<Resettable>()->repooled, 0);
    engine.Tick(0.02f);
    EXPECT_TRUE(handle) << "kept until asked";

    pool.DestroyAllReturnedObjects();
    // The list is emptied at once, while the objects are checked for being gone after the
    // following tick.
    EXPECT_TRUE(pool.DestroyedObjects.empty());
    engine.Tick(0.02f);
    EXPECT_FALSE(handle);
    EXPECT_EQ(Idle(pool, zombie), 0u);
}

TEST_F(ObjectPoolTest, CopiesDestroyedWhileIdleAreSkippedAndRefilled) {
    auto& pool = MakePool({Entry(zombie, 3, false)});
    SceneObject* a = pool.GetObjectFromPool(&zombie);
    SceneObject* b = pool.GetObjectFromPool(&zombie);
    pool.ReturnObject(a, true);
    pool.ReturnObject(b, true);  // idle now: c, a, b
    engine.Destroy(a);
    engine.Tick(0.02f);

    SceneObject* c = pool.GetObjectFromPool(&zombie);
    EXPECT_NE(c, b);
    EXPECT_EQ(pool.GetObjectFromPool(&zombie), b) << "the dead a is skipped";

    // Refilling looks at idle copies only: b and c are still in use, yet the empty queue is
    // brought back to its authored 3. It does so although this entry may not grow on demand.
    pool.RefillPool();
    EXPECT_EQ(Idle(pool, zombie), 3u);
    pool.RefillPool();
    EXPECT_EQ(Idle(pool, zombie), 3u) << "a full pool gets nothing";
}

TEST_F(ObjectPoolTest, ContainsAndCreatePool) {
    auto& pool = MakePool({Entry(zombie, 1, false)});
    EXPECT_FALSE(pool.Contains(nullptr));
    EXPECT_FALSE(pool.Contains(&saw));
    EXPECT_TRUE(log.Contains("Object isn't poolled"));
    EXPECT_TRUE(pool.Contains(&zombie));
    pool.GetObjectFromPool(&zombie);
    // Contains tells whether a copy is idle right now, not whether the template has a pool. Once
    // the single copy is out, the answer changes to false.
    EXPECT_FALSE(pool.Contains(&zombie));
    EXPECT_TRUE(log.Contains("All Poolled Object cloned: Zombie"));

    // The zombie's pool is drained but still registered, so a second pool for it is refused.
    EXPECT_FALSE(pool.CreatePool(zombie, 4));
    EXPECT_TRUE(pool.CreatePool(saw, 2));
    EXPECT_EQ(Idle(pool, saw), 2u);
}

}  // namespace
