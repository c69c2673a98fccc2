// Physics components authored in content files: every field read, references to bodies
// resolved, and a bad value named with the file, the object and the field.
#include <gtest/gtest.h>

#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Loads scene files from the test's data folder and checks what arrives in the components, in the
// physics world and in the error text. SetUp registers the physics types first, because the loader
// is handed that registry to read the files with. The loader then fills the active scene and
// reports success or failure through a Status. One test follows a good file through to the world's
// statistics after a tick, the other expects a load to fail.
const std::string kDataDir = std::string(SA_SOURCE_DIR) + "/tests/engine/physics/data";

class PhysicsContent : public ::testing::Test {
protected:
    void SetUp() override { RegisterPhysicsComponents(registry); }
    TypeRegistry registry;
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
};

TEST_F(PhysicsContent, HalvesWithBodiesAndJointsLoadAndJoinTheWorld) {
    Scene& scene = engine.CreateActiveScene("test");
    ContentLoader loader(kDataDir, registry);
    Status s = loader.LoadSceneFile(engine, scene, "halves.json");
    // Stops here with the loader's own message, since the lines below dereference objects that
    // only a good load provides.
    ASSERT_TRUE(s.IsOk()) << s.Message();
    SceneObject* zombie = scene.Find("Zombie");
    ASSERT_NE(zombie, nullptr);
    auto* cap = zombie->GetComponent<CapsuleCollider>();
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->is_trigger);
    EXPECT_FLOAT_EQ(cap->radius, 0.4f);
    EXPECT_EQ(cap->center, (Vec3{0, 0.9f, 0}));
    SceneObject* upper = scene.Find("Upper");
    SceneObject* lower = scene.Find("Lower");
    auto* joint = upper->GetComponent<FixedJoint>();
    ASSERT_NE(joint, nullptr);
    // The reference has to end up at the very Rigidbody instance on Lower, so the pointers are
    // compared.
    EXPECT_EQ(joint->connected_body.Get(), lower->GetComponent<Rigidbody>());
    EXPECT_FLOAT_EQ(joint->break_force, 300);
    EXPECT_FLOAT_EQ(upper->GetComponent<Rigidbody>()->drag, 0.5f);
    EXPECT_EQ(lower->GetComponent<HingeJoint>()->anchor, (Vec3{0, 0.3f, 0}));
    // The statistics are read after a step, so that the loaded components have joined the world
    // and their trigger pairs are counted.
    engine.Tick(0.02f);
    PhysicsStats stats = engine.Get<engine::PhysicsWorld>().Stats();
    EXPECT_EQ(stats.colliders, 3);
    EXPECT_EQ(stats.bodies, 3);
    EXPECT_EQ(stats.trigger_pairs, 2) << "the zombie's trigger touches both of its halves";
}

TEST_F(PhysicsContent, AnUnknownCapsuleDirectionIsAnErrorNamingTheField) {
    Scene& scene = engine.CreateActiveScene("test");
    ContentLoader loader(kDataDir, registry);
    Status s = loader.LoadSceneFile(engine, scene, "bad_direction.json");
    ASSERT_FALSE(s.IsOk());
    EXPECT_NE(s.Message().find("bad_direction.json"), std::string::npos) << s.Message();
    // Looks only for the type and field joined by a dot, so the wording around them is free to
    // change.
    EXPECT_NE(s.Message().find("CapsuleCollider.direction"), std::string::npos) << s.Message();
}

}  // namespace
