// Entities on a headless engine: creation (processor, registration, markers), zone changes,
// lock states and unlocking, the container's queries by type and zone, marker timing and the
// routing of upgrades to processors.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CUpgradableObjectContainer.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CEntityContainer.h"
#include "framework/CEntityProcessorBase.h"
#include "framework/CEntityUnlocker.h"
#include "framework/CJobRunner.h"
#include "framework/CMarkerBase.h"
#include "framework/CProductSpecificEntity.h"
#include "framework/CSubjectCreator.h"

namespace {

using T = EEntityType;
using Q = EEntityQueryArg;
using UT = EUpgradeItemType;

/// Counts its zone changes.
class ProbeEntity : public CProductSpecificEntity {
    SA_COMPONENT(ProbeEntity)
public:
    std::vector<int32_t> zone_changes;  // previous zones, in order
    // Receives the zone being left. The new one can be read from the entity, so only the old one
    // is recorded.
    void OnZoneChanged(int32_t prev_zone) override { zone_changes.push_back(prev_zone); }
};

/// Records the upgradables it is told about, by item type.
class ProbeProcessor : public CEntityProcessorBase {
    SA_COMPONENT(ProbeProcessor)
public:
    std::vector<int32_t> inits, upgrades;
    // Keeps the item type and not the pointer, so the checks compare plain numbers and do not
    // depend on which object was passed.
    void OnUpgradableInit(CUpgradableObjectBase* u) override { inits.push_back(u->ItemType); }
    void OnUpgradableUpgraded(CUpgradableObjectBase* u) override { upgrades.push_back(u->ItemType); }
};

// Answers from plain fields, so a test can change the lock state or the costs at a chosen moment.
// Changing a field announces nothing; the test has to publish that itself.
class TestUnlocker : public CEntityUnlocker {
    SA_COMPONENT(TestUnlocker)
public:
    bool locked = true;
    float initial_cost = 0.0f;
    int32_t current_cost = 0;
    std::vector<CEntityBase*> resources;
    bool GetIsLocked() const override { return locked; }
    float GetInitialUnlockCost() const override { return initial_cost; }
    int32_t GetCurrentUnlockCost() const override { return current_cost; }
    void GetResources(std::vector<CEntityBase*>& out) const override {
        // Appends to the caller's list and leaves what is already in it.
        out.insert(out.end(), resources.begin(), resources.end());
    }
};

class TestMarker : public CMarkerBase {
    SA_COMPONENT(TestMarker)
public:
    // With both flags left false a marker is neither input nor output, a case the marker test
    // relies on.
    bool input = false, output = false;
    bool GetIsInputMarker() const override { return input; }
    bool GetIsOutputMarker() const override { return output; }
};

/// Designated initialisers name what a case needs; every field has a default.
struct EntitySetup {
    // Designated initialisers must follow the order of declaration, so moving a field here breaks
    // the calls that name it together with its neighbours.
    T type = T::None;
    int32_t zone = 0;
    engine::Vec3 position{};
    std::vector<UT> kinds{};
    TestUnlocker* unlocker = nullptr;
    bool with_processor = false;
};

class EntityTest : public ::testing::Test {
protected:
    // The creator comes first because the bus has no subjects before it runs. The container has to
    // exist before an entity is made, since entities register during their creation.
    void SetUp() override {
        ctx.log.AddSink(&sink);
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("s");
        engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
        engine.ActiveScene().CreateObject("runner").AddComponent<CJobRunner>();
        container = &engine.ActiveScene().CreateObject("container").AddComponent<CEntityContainer>();
    }
    // Runs before the fixture's members are destroyed, so the subjects disappear while the engine
    // and its components still exist.
    void TearDown() override { CSubjectCreator::ResetForTests(); }

    /// A copy of an authored template, as zombies are spawned: the whole hierarchy and its
    /// fields are in place before the copy's creation runs. `author` adds to the template.
    ProbeEntity& MakeEntity(const std::string& name, const EntitySetup& s,
                            const std::function<void(engine::SceneObject&)>& author = {}) {
        engine::SceneObject& t = engine.TemplateScene().CreateObject(name);
        // The processor is part of the template before the copy is made, so the entity can find it
        // on its own object during creation.
        if (s.with_processor) t.AddComponent<ProbeProcessor>().UpdateStartMode = EUpdateStartMode::Immediate;
        ProbeEntity& e = t.AddComponent<ProbeEntity>();
        e.EntityType = s.type;
        e.Zone = s.zone;
        e.UpgradeItemType = s.kinds;
        // The unlocker lives in the active scene, outside the template's hierarchy, so the copy
        // refers to this same object and sees later changes to its fields.
        e.EntityUnlocker = s.unlocker;
        if (author) author(t);
        engine::SceneObject& copy = engine.Instantiate(t, s.position, engine::Quat{});
        // Returns the entity of the copy. The template stays in its own scene and does not turn up
        // in the container's queries.
        return *copy.GetComponent<ProbeEntity>();
    }
    // Call it before making the entity: the lock state is read when the entity is filed, so an
    // unlocker set up later would leave it in the wrong set.
    TestUnlocker& MakeUnlocker(bool locked, float initial_cost = 0.0f, int32_t current_cost = 0) {
        auto& u = engine.ActiveScene().CreateObject("unlocker").AddComponent<TestUnlocker>();
        u.locked = locked;
        u.initial_cost = initial_cost;
        u.current_cost = current_cost;
        return u;
    }

    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    CEntityContainer* container = nullptr;
};

// ---- registration and queries -------------------------------------------------------------

TEST_F(EntityTest, QueriesSearchTheZoneOrEveryZoneByArgument) {
    // The order of creation matters, because a search over all zones returns the entity registered
    // first.
    CEntityBase& saw = MakeEntity("saw", {.type = T::SawPlayer, .zone = 0});
    CEntityBase& zombie1 = MakeEntity("z1", {.type = T::Zombie, .zone = 1});
    CEntityBase& zombie2 = MakeEntity("z2", {.type = T::Zombie, .zone = 2});
    MakeEntity("blue", {.type = T::ZombieBlue, .zone = 1});
    EXPECT_EQ(saw.GetEntityType(), static_cast<int32_t>(T::SawPlayer));

    struct Case {
        int32_t zone;
        T type;
        Q arg;
        CEntityBase* first;
    };
    // Zone -1 searches all zones and leaves the lock state out of account, so a Locked query there
    // finds a zombie that is unlocked. An argument outside the known values finds nothing.
    const Case cases[] = {
        {1, T::Zombie, Q::Unlocked, &zombie1},      {2, T::Zombie, Q::Unlocked, &zombie2},
        {5, T::Zombie, Q::Any, &zombie1},      // Any ignores the zone
        {5, T::Zombie, Q::Unlocked, nullptr},  // nothing was filed in zone 5
        {1, T::Zombie, Q::Locked, nullptr},         {-1, T::Zombie, Q::Locked, &zombie1},
        {0, T::Zombie, Q::Unlocked, nullptr},       {0, T::SawPlayer, Q::Unlocked, &saw},
        {1, T::Zombie, static_cast<Q>(7), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone << " type " << engine::EnumToName(c.type) << " arg "
                                        << static_cast<int>(c.arg));
        EXPECT_EQ(container->FindEntity(c.zone, c.type, c.arg), c.first);
    }

    // Entities from different zones come back in the order of their registration. The two last
    // checks separate an empty result, where the zone has a set without a match, from no result at
    // all.
    EXPECT_EQ(container->FindEntities(-1, T::Zombie, Q::Unlocked), (std::vector<CEntityBase*>{&zombie1, &zombie2}));
    EXPECT_EQ(container->FindEntities(1, T::Zombie, Q::Unlocked), (std::vector<CEntityBase*>{&zombie1}));
    EXPECT_EQ(container->FindEntities(0, T::Zombie, Q::Unlocked), std::vector<CEntityBase*>{});  // set, no match
    EXPECT_EQ(container->FindEntities(3, T::Zombie, Q::Unlocked), std::nullopt);                 // no set
}

TEST_F(EntityTest, LockedEntityIsFiledLockedAndFoundByAnUnlockedQueryOverAllZones) {
    // The two costs differ so that a mix-up of the initial price, 12.5, and the current cost, 7,
    // would be seen.
    TestUnlocker& unlocker = MakeUnlocker(true, 12.5f, 7);
    CEntityBase& gen = MakeEntity("gen", {.type = T::CoinGenerator, .zone = 2, .unlocker = &unlocker});
    EXPECT_TRUE(gen.GetIsLocked());
    EXPECT_FLOAT_EQ(gen.GetCostPrice(), 12.5f);
    EXPECT_EQ(gen.GetCurrentCost(), 7);
    EXPECT_EQ(container->FindEntity(2, T::CoinGenerator, Q::Locked), &gen);
    EXPECT_EQ(container->FindEntity(2, T::CoinGenerator, Q::Unlocked), nullptr);
    EXPECT_EQ(container->FindEntity(-1, T::CoinGenerator, Q::Unlocked), &gen);

    // Unlocked and announced: moves to the unlocked set of its zone. The container listens from
    // its first frame on.
    engine.Tick(0.02f);
    unlocker.locked = false;
    // The changed flag alone moves nothing. The container acts on the published record, which
    // leads through the unlocker to the entities listed here.
    unlocker.resources = {&gen};
    CUnlockableEntityObserverArgs args;
    args.Unlocker = &unlocker;
    CSOA::Publish(CGameSubjects::UnlockableEntityRegister, &args);
    EXPECT_EQ(container->FindEntity(2, T::CoinGenerator, Q::Locked), nullptr);
    EXPECT_EQ(container->FindEntity(2, T::CoinGenerator, Q::Unlocked), &gen);
}

TEST_F(EntityTest, EntityWithoutUnlockerIsUnlockedAndCostsNothing) {
    CEntityBase& e = MakeEntity("e", {.type = T::Zombie});
    EXPECT_FALSE(e.GetIsLocked());
    EXPECT_TRUE(e.GetIsUnlocked());
    EXPECT_EQ(e.GetCostPrice(), 0.0f);
    EXPECT_EQ(e.GetCurrentCost(), 0);
    EXPECT_EQ(e.GetResourceUnlocker(), nullptr);
}

TEST_F(EntityTest, ClosestAndCheapestPickTheBestAndTheFirstOnATie) {
    // From the origin the distances are 10, 3 and 3, and the tie goes to the one registered first.
    // From x = 9 the far one is only 1 away and wins. The SawPlayer stands on the origin itself
    // but is left out by its type.
    CEntityBase& far = MakeEntity("far", {.type = T::Zombie, .position = {10, 0, 0}});
    CEntityBase& near_a = MakeEntity("near_a", {.type = T::Zombie, .position = {0, 0, 3}});
    MakeEntity("near_b", {.type = T::Zombie, .position = {0, 3, 0}});  // as near as near_a, met later
    MakeEntity("other", {.type = T::SawPlayer, .position = {0, 0, 0}});
    EXPECT_EQ(container->FindClosestEntity(0, T::Zombie, Q::Unlocked, {0, 0, 0}), &near_a);
    EXPECT_EQ(container->FindClosestEntity(0, T::Zombie, Q::Unlocked, {9, 0, 0}), &far);
    EXPECT_EQ(container->FindClosestEntity(0, T::ZombieBlue, Q::Any, {0, 0, 0}), nullptr);

    // The prices are 30, 5 and 5, so the first of the two cheap ones must win although the
    // expensive one was registered before it. All three are locked, so the Unlocked query finds
    // none.
    TestUnlocker& pricey = MakeUnlocker(true, 30.0f);
    TestUnlocker& cheap_a = MakeUnlocker(true, 5.0f);
    TestUnlocker& cheap_b = MakeUnlocker(true, 5.0f);
    MakeEntity("p", {.type = T::HouseBuilder, .unlocker = &pricey});
    CEntityBase& a = MakeEntity("a", {.type = T::HouseBuilder, .unlocker = &cheap_a});
    MakeEntity("b", {.type = T::HouseBuilder, .unlocker = &cheap_b});
    EXPECT_EQ(container->FindCheapestEntity(0, T::HouseBuilder, Q::Locked), &a);
    EXPECT_EQ(container->FindCheapestEntity(0, T::HouseBuilder, Q::Unlocked), nullptr);
}

TEST(EntitySorter, ComparesByDistance) {
    struct Case {
        float a, b;
        int expected;
    };
    // The result is a three-way order, nearest first. Only the distances are compared, so the
    // entity pointers can be null.
    const Case cases[] = {{2.0f, 1.0f, 1}, {1.0f, 1.0f, 0}, {0.5f, 1.0f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CEntityContainer::EntitySorterFuncByDistance({nullptr, c.a}, {nullptr, c.b}), c.expected)
            << c.a << " vs " << c.b;
}

TEST_F(EntityTest, DestroyedEntityIsSkippedByQueries) {
    CEntityBase& first = MakeEntity("first", {.type = T::Zombie, .zone = 1});
    CEntityBase& second = MakeEntity("second", {.type = T::Zombie, .zone = 1});
    // A frame runs between the destruction and the queries. After it the container must pass over
    // the dead entry and return the next match, in the zone as well as over all zones.
    engine.Destroy(&first.GetSceneObject());
    engine.Tick(0.02f);
    EXPECT_EQ(container->FindEntity(1, T::Zombie, Q::Unlocked), &second);
    EXPECT_EQ(container->FindEntities(-1, T::Zombie, Q::Any), (std::vector<CEntityBase*>{&second}));
    EXPECT_EQ(container->FindClosestEntity(1, T::Zombie, Q::Unlocked, {}), &second);
}

TEST(EntityWithoutContainer, LogsAnErrorAndStaysUsable) {
    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    ctx.log.AddSink(&sink);
    engine::ScopedContext scope(ctx);
    engine::StandardEngine e(ctx);
    e.CreateActiveScene("s");
    // The instance is static, so this makes sure that no container from an earlier test is still
    // set before the missing one is tested.
    ASSERT_EQ(CEntityContainer::Instance, nullptr);
    auto& entity = e.ActiveScene().CreateObject("lonely").AddComponent<CProductSpecificEntity>();
    EXPECT_TRUE(sink.ContainsError("'lonely' is not registered"));
    entity.SetZone(2);  // re-filing without a container changes the zone only
    EXPECT_EQ(entity.GetZone(), 2);
}

// ---- zones ---------------------------------------------------------------------------------

TEST_F(EntityTest, ZoneSetBeforeCreationIsUsedAtRegistrationWithoutAZoneChange) {
    engine::SceneObject& o = engine.ActiveScene().CreateObject("e");
    o.SetActive(false);  // creation waits for activation
    ProbeEntity& e = o.AddComponent<ProbeEntity>();
    e.EntityType = T::Zombie;
    e.Zone = 1;
    // The object is inactive and not yet created, so the call only replaces the 1 set above.
    // Registration then files the entity straight under zone 4, and no change is reported.
    e.SetZone(4);
    o.SetActive(true);
    EXPECT_TRUE(e.zone_changes.empty());
    EXPECT_EQ(container->FindEntity(4, T::Zombie, Q::Unlocked), &e);
    EXPECT_EQ(container->FindEntity(1, T::Zombie, Q::Unlocked), nullptr);
}

TEST_F(EntityTest, ZoneChangeAfterCreationRefilesTheEntityOnce) {
    ProbeEntity& e = MakeEntity("e", {.type = T::Zombie, .zone = 1});
    ProbeEntity& other = MakeEntity("other", {.type = T::Zombie, .zone = 1});
    e.SetZone(1);  // the same zone: nothing to report
    EXPECT_TRUE(e.zone_changes.empty());
    e.SetZone(3);
    // Moving from 1 to 3 reports the zone left behind, once. The earlier call with the same zone
    // has added nothing.
    EXPECT_EQ(e.zone_changes, std::vector<int32_t>{1});
    EXPECT_EQ(container->FindEntities(1, T::Zombie, Q::Unlocked), (std::vector<CEntityBase*>{&other}));
    EXPECT_EQ(container->FindEntities(3, T::Zombie, Q::Unlocked), (std::vector<CEntityBase*>{&e}));
    // Refiling moves the entity between zone sets only; a second entry in the list of all entities
    // would make this 3.
    EXPECT_EQ(container->FindEntities(-1, T::Zombie, Q::Unlocked)->size(), 2u);  // still once in all
}

// ---- processor and markers -------------------------------------------------------------------

TEST_F(EntityTest, CreationFindsTheProcessorAndTheMarkersOnDirectChildren) {
    // The markers cover each outcome: one with no direction, one output, one input, and an input
    // marker one level too deep to be picked up.
    ProbeEntity& e = MakeEntity("e", {.type = T::SawPlayer, .with_processor = true}, [&](engine::SceneObject& o) {
        engine::Scene& scene = o.GetScene();
        scene.CreateObject("neither", &o).AddComponent<TestMarker>();
        scene.CreateObject("out", &o).AddComponent<TestMarker>().output = true;
        scene.CreateObject("in", &o).AddComponent<TestMarker>().input = true;
        engine::SceneObject& child = scene.CreateObject("child", &o);
        scene.CreateObject("nested", &child).AddComponent<TestMarker>().input = true;
    });
    // Looks the markers up by name under the copy, because the ones created in the lambda belong
    // to the template. The search also reaches the nested marker below the child.
    auto marker = [&](const char* name) { return e.GetTransform().Find(name)->GetComponent<TestMarker>(); };
    auto* processor = e.GetSceneObject().GetComponent<ProbeProcessor>();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(e.GetEntityProcessor(), processor);
    EXPECT_EQ(processor->GetOwnerEntity(), &e);

    ASSERT_EQ(e.InputMarkers.size(), 1u);
    ASSERT_EQ(e.OutputMarkers.size(), 1u);
    EXPECT_EQ(e.GetInputMarker(0), marker("in"));
    EXPECT_EQ(e.GetOutputMarker(0), marker("out"));
    EXPECT_EQ(marker("in")->GetOwnerEntity(), &e);
    EXPECT_EQ(marker("neither")->GetOwnerEntity(), &e);  // owned, though listed nowhere
    EXPECT_EQ(marker("nested")->GetOwnerEntity(), nullptr);
    // One input marker is listed, so index 1 is the first beyond the end and must throw instead of
    // returning null.
    EXPECT_THROW(e.GetInputMarker(1), std::out_of_range);
}

TEST_F(EntityTest, MarkerContactsReachTheProcessorAsGameTimes) {
    ProbeEntity& e = MakeEntity("e", {.type = T::SawPlayer, .with_processor = true});
    auto& p = *e.GetSceneObject().GetComponent<ProbeProcessor>();
    // Lets the clock move away from zero first, so an entry time that was never written cannot
    // pass for a correct one.
    for (int i = 0; i < 5; ++i) engine.Tick(0.1f);
    const float entered = ctx.time.GetTime();
    e.OnInputMarkerEnter(nullptr, nullptr);
    e.OnOutputMarkerEnter(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) engine.Tick(0.1f);
    e.OnInputMarkerStay(nullptr, nullptr);
    e.OnOutputMarkerStay(nullptr, nullptr);
    engine.Tick(0.1f);
    e.OnInputMarkerExit(nullptr, nullptr);
    e.OnOutputMarkerExit(nullptr, nullptr);
    for (float v : {p.InputMarkerEntryTimeSec, p.OutputMarkerEntryTimeSec}) EXPECT_FLOAT_EQ(v, entered);
    // The stay time is a duration measured from the entry, 0.3 s after three frames, while entry
    // and exit are points on the game clock. The sums of 0.1 s steps are not exact in floating
    // point, hence the tolerance.
    for (float v : {p.InputMarkerStayTimeSec, p.OutputMarkerStayTimeSec}) EXPECT_NEAR(v, 0.3f, 1e-4f);
    for (float v : {p.InputMarkerExitTimeSec, p.OutputMarkerExitTimeSec}) EXPECT_NEAR(v, entered + 0.4f, 1e-4f);

    // Without a processor the contacts go nowhere.
    CEntityBase& bare = MakeEntity("bare", {.type = T::Zombie});
    bare.OnInputMarkerEnter(nullptr, nullptr);
    bare.OnOutputMarkerExit(nullptr, nullptr);
}

// ---- upgrades ----------------------------------------------------------------------------------

class EntityUpgradeTest : public EntityTest {
protected:
    // The base set-up comes first because the upgradables need the bus. They are built as a
    // template and copied whole, so their fields are set before their creation runs.
    void SetUp() override {
        EntityTest::SetUp();
        engine::SceneObject& root = engine.TemplateScene().CreateObject("upgradables");
        root.AddComponent<CUpgradableObjectContainer>();
        for (UT kind : {UT::Damage, UT::Speed}) {
            const std::string name(engine::EnumToName(kind));
            auto& u = engine.TemplateScene().CreateObject(name, &root).AddComponent<CProductSpecificUpgradableObject>();
            u.UpgradeItemType = kind;
            u.PublicKey = name;
            u.MaxLevel = 5;
        }
        engine::SceneObject& copy = engine.Instantiate(root);
        // Collects the upgradables of the copy and not of the template, so raising one acts on the
        // object that is live in the scene.
        copy.GetComponentsInChildren(upgradables);
        ASSERT_EQ(upgradables.size(), 2u);
    }
    // Throws for a type that was not set up, so a mistake in a test ends it with a clear message
    // and no null reference.
    CUpgradableObjectBase& Upgradable(UT kind) {
        for (CUpgradableObjectBase* u : upgradables)
            if (u->ItemType == static_cast<int32_t>(kind)) return *u;
        throw std::logic_error("no upgradable");
    }
    std::vector<CUpgradableObjectBase*> upgradables;
};

TEST_F(EntityUpgradeTest, ProcessorIsInitialisedWithAndToldOfTheUpgradesItsEntityLists) {
    // Size is listed but has no upgradable: it is skipped, not an error.
    ProbeEntity& saw =
        MakeEntity("saw", {.type = T::SawPlayer, .kinds = {UT::Size, UT::Damage}, .with_processor = true});
    // Lists no upgrade types but has a processor, so it shows that notices depend on the entity's
    // list and not merely on having a processor.
    ProbeEntity& zombie = MakeEntity("zombie", {.type = T::Zombie, .with_processor = true});
    EXPECT_EQ(saw.GetUpgradableTypes(), (std::vector<int32_t>{103, 102}));
    auto& saw_p = *saw.GetSceneObject().GetComponent<ProbeProcessor>();
    auto& zombie_p = *zombie.GetSceneObject().GetComponent<ProbeProcessor>();
    EXPECT_TRUE(saw_p.inits.empty());  // at first enable, which comes with the first frame
    engine.Tick(0.02f);
    EXPECT_EQ(saw_p.inits, std::vector<int32_t>{static_cast<int32_t>(UT::Damage)});
    EXPECT_TRUE(zombie_p.inits.empty());

    // Speed exists but neither entity lists it, so raising it must reach no processor. Damage goes
    // to its maximum in one call and is reported to the saw's processor once.
    Upgradable(UT::Speed).SetToMax();
    Upgradable(UT::Damage).SetToMax();
    EXPECT_EQ(saw_p.upgrades, std::vector<int32_t>{static_cast<int32_t>(UT::Damage)});
    EXPECT_TRUE(zombie_p.upgrades.empty());

    // Other keys are ignored, even a record that names a listed upgradable.
    CUpgradableObserverArgs other;
    // The record is handed over directly, without the bus, so the key is the only thing that tells
    // it apart from a real upgrade notice. Neither it nor the null record may add to the single
    // entry.
    other.Upgradable = &Upgradable(UT::Damage);
    other.Key = CGameSubjects::UpgradableRegister;
    saw_p.UpdateObserver(&other);
    saw_p.UpdateObserver(nullptr);
    EXPECT_EQ(saw_p.upgrades.size(), 1u);
}

}  // namespace
