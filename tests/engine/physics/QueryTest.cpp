// Ray casts (first hit, all hits, layer masks, triggers left out) and sphere overlap queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Puts questions to a small fixed scene and compares the answers with its geometry. SetUp builds a
// floor, a wall and a trigger sphere on layers 0, 2 and 4, then ticks once so that the physics
// world knows them before the first query. Each test asks the world directly for rays or sphere
// overlaps and turns colliders into object names, which makes the expected results easy to read.
// The expected distances follow from the positions and sizes in SetUp, so a change there means
// working them out again.
class Queries : public ::testing::Test {
protected:
    void SetUp() override {
        engine.CreateActiveScene("test");
        // The top face lies at y = 0.
        floor = &Box("floor", {0, -0.5f, 0}, {20, 1, 20}, 0);
        // Spans y from 0 to 2 and z from 4.5 to 5.5, so a ray along +z meets it at 4.5.
        wall = &Box("wall", {0, 1, 5}, {10, 2, 1}, 2);
        auto& t = engine.ActiveScene().CreateObject("zone");
        // With radius 1 the sphere covers z from 1 to 3, right in the path of rays towards the
        // wall.
        t.GetTransform().SetPosition({0, 1, 2});
        t.SetLayer(4);
        auto& s = t.AddComponent<SphereCollider>();
        s.is_trigger = true;
        s.radius = 1;
        zone = &t;
        engine.Tick(0.02f);
    }
    SceneObject& Box(const char* name, Vec3 pos, Vec3 size, int layer) {
        auto& o = engine.ActiveScene().CreateObject(name);
        o.GetTransform().SetPosition(pos);
        o.SetLayer(layer);
        o.AddComponent<BoxCollider>().size = size;
        return o;
    }
    // Gives a missing collider the same word that the case table uses for a miss.
    static std::string NameOf(const Collider* c) { return c ? c->GetSceneObject().GetName() : "none"; }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    SceneObject* floor = nullptr;
    SceneObject* wall = nullptr;
    SceneObject* zone = nullptr;
};

TEST_F(Queries, RaycastFindsTheNearestSolidColliderOnTheMask) {
    // The first direction has length 3 but still expects 5, so distances are in world units and
    // not in multiples of the direction. The second ray starts at z = -5 and meets the wall at
    // 4.5, which gives 9.5. The third ends at z = 3, inside the zone's reach but short of the
    // wall, so only the trigger could be hit.
    struct Case {
        const char* what;
        Vec3 origin, direction;
        float max_distance;
        uint32_t mask;
        std::string hit;  // object name, or "none"
        float distance;
    } cases[] = {
        {"down onto the floor", {0, 5, 0}, {0, -3, 0}, kMaxRayDistance, kAllLayers, "floor", 5},
        {"the wall is nearer", {0, 1, -5}, {0, 0, 1}, kMaxRayDistance, kAllLayers, "wall", 9.5f},
        {"the trigger is not hit", {0, 1, 0}, {0, 0, 1}, 3, kAllLayers, "none", 0},
        {"the wall's layer is masked out", {0, 1, -5}, {0, 0, 1}, kMaxRayDistance, ~(1u << 2), "none", 0},
        {"too short", {0, 5, 0}, {0, -1, 0}, 4.9f, kAllLayers, "none", 0},
        {"no direction", {0, 5, 0}, {0, 0, 0}, kMaxRayDistance, kAllLayers, "none", 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = engine.Get<engine::PhysicsWorld>().Raycast(c.origin, c.direction, hit, c.max_distance, c.mask);
        EXPECT_EQ(got ? NameOf(hit.collider) : "none", c.hit) << c.what;
        if (got) {
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
            // The normal points back against the ray, so its dot product with the unit direction
            // is -1; without normalizing, the first case would give -3.
            EXPECT_NEAR(Dot(hit.normal, c.direction.Normalized()), -1.0f, 1e-3f) << c.what;
        }
    }
}

TEST_F(Queries, RaycastAllListsEveryHitNearestFirst) {
    std::vector<RaycastHit> hits;
    // Cast straight down through the wall: its top at y = 2 is 8 m away and the floor's at y = 0
    // is 10 m.
    engine.Get<engine::PhysicsWorld>().RaycastAll({0, 10, 5}, Vec3::Down(), hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(NameOf(hits[0].collider), "wall");
    EXPECT_EQ(NameOf(hits[1].collider), "floor");
    EXPECT_NEAR(hits[0].distance, 8.0f, 1e-3f);
    EXPECT_NEAR(hits[1].distance, 10.0f, 1e-3f);
    // Passes the filled vector again; a size of 1 shows that old results are replaced and not
    // added to.
    engine.Get<engine::PhysicsWorld>().RaycastAll({0, 10, 5}, Vec3::Down(), hits, kMaxRayDistance, 1u << 0);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(NameOf(hits[0].collider), "floor");
}

TEST_F(Queries, RaycastNamesTheColliderOfABodyThatWasHit) {
    auto& o = engine.ActiveScene().CreateObject("half");
    o.GetTransform().SetPosition({5, 3, 0});
    auto& head = o.AddComponent<SphereCollider>();
    // The centre is relative to the object, so the head sits at y = 4 and spans 3.7 to 4.3, clear
    // of the torso's 2.5 to 3.5. Each ray below can meet only one of them.
    head.center = {0, 1, 0};
    head.radius = 0.3f;
    auto& torso = o.AddComponent<BoxCollider>();
    torso.size = {1, 1, 1};
    // Both colliders now belong to one body, and a hit still has to name the right one. Kinematic,
    // so that the tick doesn't let it drop.
    o.AddComponent<Rigidbody>().is_kinematic = true;
    engine.Tick(0.02f);
    RaycastHit hit;
    ASSERT_TRUE(engine.Get<engine::PhysicsWorld>().Raycast({5, 3, -5}, Vec3::Forward(), hit));
    EXPECT_EQ(hit.collider, &torso);
    ASSERT_TRUE(engine.Get<engine::PhysicsWorld>().Raycast({5, 4, -5}, Vec3::Forward(), hit));
    EXPECT_EQ(hit.collider, &head);
}

TEST_F(Queries, OverlapSphereFindsTouchingCollidersOnTheMask) {
    std::vector<Collider*> out;
    // Reaches z = 4.7, just past the wall's face at 4.5. The zone ends at z = 3 and the floor is 1
    // m below, both out of reach.
    engine.Get<engine::PhysicsWorld>().OverlapSphere({0, 1, 4.2f}, 0.5f, out);
    std::vector<std::string> names;
    for (Collider* c : out) names.push_back(NameOf(c));
    EXPECT_EQ(names, (std::vector<std::string>{"wall"}));
    // The floor is 0.5 below, within the radius of 0.6; the zone's centre is 0.71 away, less than
    // the two radii together; the wall is 2 m off.
    engine.Get<engine::PhysicsWorld>().OverlapSphere({0, 0.5f, 2.5f}, 0.6f, out);
    names.clear();
    for (Collider* c : out) names.push_back(NameOf(c));
    EXPECT_EQ(names, (std::vector<std::string>{"floor", "zone"}));
    // The last argument leaves triggers out, so of the two only the floor remains.
    engine.Get<engine::PhysicsWorld>().OverlapSphere({0, 0.5f, 2.5f}, 0.6f, out, kAllLayers, false);
    ASSERT_EQ(out.size(), 1u);
    // ~1u clears the bit of layer 0, which drops the floor and keeps the zone on layer 4.
    engine.Get<engine::PhysicsWorld>().OverlapSphere({0, 0.5f, 2.5f}, 0.6f, out, ~1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(NameOf(out[0]), "zone");
    zone->SetActive(false);
    // No tick comes between the switch and the query: deactivating has to take effect at once.
    engine.Get<engine::PhysicsWorld>().OverlapSphere({0, 0.5f, 2.5f}, 0.6f, out, ~1u);
    EXPECT_TRUE(out.empty()) << "inactive objects are out of the world";
}

}  // namespace
