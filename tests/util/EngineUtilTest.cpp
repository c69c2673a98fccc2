// CEngineUtil: inclusive random ranges and the shaped draws, null-safe activation, clone names,
// the pool-aware clone / destroy forms, hierarchy walk orders, enum decoding and the strict
// on-screen test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/MeshBounds.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

using namespace engine;

namespace {

// Checks the utility functions against a fresh engine, context and scene for each test. Random
// helpers are tested in two ways: queued draws fix the result where an exact value or an end of a
// range matters, and repeated real draws show that results stay in range or reach every choice.
// Object tests build small hierarchies in the active scene, and tick the engine where a
// destruction has to take effect before the check. This enum leaves value 1 unused on purpose, for
// the decoding test.
enum class EGapped { First = 0, Third = 2, Fourth = 3 };

}  // namespace

// The names are registered at global scope, so the anonymous namespace closes before this line and
// reopens after it.
SA_ENUM_NAMES(EGapped, {EGapped::First, "First"}, {EGapped::Third, "Third"}, {EGapped::Fourth, "Fourth"});

namespace {

// Keeps the order of the input, so that a comparison of names also checks the order of a walk. The
// pointers must not be null.
std::vector<std::string> Names(const std::vector<SceneObject*>& objects) {
    std::vector<std::string> out;
    for (const SceneObject* o : objects) out.push_back(o->GetName());
    return out;
}

// Member order matters: the scope and the engine need the context built first, and the log sink,
// declared before the engine, outlives it and can still receive lines during its teardown.
class EngineUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.CreateActiveScene("test");
    }
    SceneObject& Make(const char* name, SceneObject* parent = nullptr, const char* tag = "Untagged") {
        auto& o = engine.ActiveScene().CreateObject(name, parent);
        o.SetTag(tag);
        return o;
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink log;
    StandardEngine engine{ctx};
};

// ---- random numbers -----------------------------------------------------------------------

TEST_F(EngineUtilTest, IntegerRangeIncludesItsUpperBound) {
    // Comparing whole sets checks both directions: nothing outside 2 to 5 was drawn, and each of
    // the four values came up. With 400 draws, missing one by chance is practically impossible.
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(CEngineUtil::GetRandomRange(0, 0), 0);
        seen.insert(CEngineUtil::GetRandomRange(2, 5));
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4, 5}));
}

TEST_F(EngineUtilTest, FloatRangeReachesBothEnds) {
    // Queued values are handed to the next draws in order, as fractions of the range: 0 gives -2,
    // and 1 gives -2 + 1 * 5 = 3.
    ctx.random.QueueValue(0.0f);
    ctx.random.QueueValue(1.0f);
    EXPECT_EQ(CEngineUtil::GetRandomRange(-2.0f, 3.0f), -2.0f);
    EXPECT_EQ(CEngineUtil::GetRandomRange(-2.0f, 3.0f), 3.0f);
}

TEST_F(EngineUtilTest, RandomPercentPassesWhenTheDrawIsAtMostThePercent) {
    struct Case {
        float percent;
        float draw;
        bool pass;
    };
    // The draw counts as a fraction of 100 percent: 0.25 is 25 and passes at 50, while 0.75 is 75
    // and fails. Equality passes, so 0 percent still succeeds on a draw of exactly 0, but not on
    // 0.0001.
    const Case cases[] = {
        {100, 1.0f, true}, {0, 0.0f, true}, {0, 0.0001f, false}, {50, 0.25f, true}, {50, 0.75f, false},
    };
    for (const Case& c : cases) {
        ctx.random.QueueValue(c.draw);
        EXPECT_EQ(CEngineUtil::IsWithinRandomPercent(c.percent), c.pass) << c.percent << "% vs " << c.draw;
    }
}

TEST_F(EngineUtilTest, PickRandomObjectInList) {
    const std::vector<int> ints{4, 8, 15};
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(CEngineUtil::PickRandomObjectInList(ints));
    EXPECT_EQ(seen, (std::set<int>{4, 8, 15})) << "every index, the last one included";

    // Only 8 satisfies the filter, so each draw must return it; picking first and filtering
    // afterwards would fail on some of the rounds.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(CEngineUtil::PickRandomObjectInList(ints, [](int v) { return v > 5 && v < 10; }), 8);
    // With no match the result is the element type's default: 0 here, which is not in the list and
    // so cannot be a real pick, and null for the pointers below.
    EXPECT_EQ(CEngineUtil::PickRandomObjectInList(ints, [](int) { return false; }), 0);

    SceneObject& a = Make("a");
    const std::vector<SceneObject*> objects{&a};
    EXPECT_EQ(CEngineUtil::PickRandomObjectInList(objects, [](SceneObject*) { return false; }), nullptr);
}

TEST_F(EngineUtilTest, ShapedVectorsStayInTheirZones) {
    for (int i = 0; i < 200; ++i) {
        // The arguments are the inner and outer radius; the small tolerances allow for float
        // rounding in the length.
        const Vec3 ring = CEngineUtil::GetRandomVectorInsideCirclarZone(2, 3);
        EXPECT_EQ(ring.y, 0.0f);
        EXPECT_GE(ring.Length(), 2 - 1e-4f);
        EXPECT_LE(ring.Length(), 3 + 1e-4f);

        const Vec3 shell = CEngineUtil::GetRandomVectorInsideSphereZone(2, 3);
        EXPECT_GE(shell.Length(), 2 - 1e-4f);
        EXPECT_LE(shell.Length(), 3 + 1e-4f);

        // The arguments are full edge lengths centred on the origin, so 2, 4 and 6 allow at most
        // 1, 2 and 3 to either side.
        const Vec3 box = CEngineUtil::GetRandomVectorInsideRectangularPrism(2, 4, 6);
        EXPECT_LE(std::fabs(box.x), 1.0f);
        EXPECT_LE(std::fabs(box.y), 2.0f);
        EXPECT_LE(std::fabs(box.z), 3.0f);

        // Bounds given in either order per axis.
        const Vec3 between = CEngineUtil::GetRandomVectorInBetween({1, 5, -1}, {2, 4, -3});
        EXPECT_TRUE(between.x >= 1 && between.x <= 2 && between.y >= 4 && between.y <= 5 && between.z >= -3 &&
                    between.z <= -1);

        const Vec3 disc = CEngineUtil::GetRandomVectorInsideUnitCircle();
        EXPECT_EQ(disc.y, 0.0f);
        EXPECT_LE(disc.Length(), 1.0f + 1e-5f);
    }
}

TEST_F(EngineUtilTest, RandomPositionWithinBoundsSpansTheScaledBoxAroundItsCentre) {
    SceneObject& ground = Make("ground");
    ground.GetTransform().SetPosition({10, 2, -4});
    ground.GetTransform().SetLocalScale({2, 1, 3});
    auto& box = ground.AddComponent<MeshBounds>();
    // The centre offset is added as it is, while the size is multiplied by the object's scale: the
    // half-width in x is 10 * 2 / 2 = 10 around 10 + 1. A scaled centre would shift the expected
    // corners.
    box.center = {1, 0, 0.5f};
    box.size = {10, 4, 6};

    // Each call takes three draws, one per axis. The first gets the three zeros and lands on the
    // lowest corner; the second gets the ones and lands on the highest.
    for (float draw : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) ctx.random.QueueValue(draw);
    // x: 10 + [1 - 10, 1 + 10]; y: 2 + [-2, 2]; z: -4 + [0.5 - 9, 0.5 + 9]
    EXPECT_EQ(CEngineUtil::GetRandomPositionWithinBounds(ground), (Vec3{1, 0, -12.5f}));
    EXPECT_EQ(CEngineUtil::GetRandomPositionWithinBounds(ground), (Vec3{21, 4, 5.5f}));

    // This form takes two draws, x before z: 1 gives the far x, 21, and 0 the near z, -12.5. The
    // top of the box comes back through the height argument, not in the position.
    ctx.random.QueueValue(1.0f);
    ctx.random.QueueValue(0.0f);
    float height = 0;
    EXPECT_EQ(CEngineUtil::GetRandomPositionWithinBounds(ground, height), (Vec3{21, 0, -12.5f}));
    EXPECT_EQ(height, 4.0f) << "top of the box: 2 + 1 * 4 / 2";

    // An object without bounds falls back to its own position and logs an error that names it.
    SceneObject& bare = Make("bare");
    bare.GetTransform().SetPosition({3, 1, 3});
    EXPECT_EQ(CEngineUtil::GetRandomPositionWithinBounds(bare), (Vec3{3, 1, 3}));
    EXPECT_TRUE(log.ContainsError("bare"));
}

// ---- scene objects ------------------------------------------------------------------------

TEST_F(EngineUtilTest, SetActiveSkipsMissingObjects) {
    CEngineUtil::SetActive(static_cast<SceneObject*>(nullptr), true);
    SceneObject& kept = Make("kept");
    SceneObject& gone = Make("gone");
    std::vector<Ref<SceneObject>> list{&kept, &gone};
    engine.Destroy(&gone);
    // The tick completes the destruction, so the list now holds an emptied reference that the call
    // must step over. The object must not be used through its C++ reference after this.
    engine.Tick(0.02f);
    CEngineUtil::SetActive(list, false);
    EXPECT_FALSE(kept.GetActiveSelf());
}

TEST_F(EngineUtilTest, ClonesAreNamedAfterTheirSourceAndPlaced) {
    SceneObject& src = Make("Zombie");
    EXPECT_EQ(CEngineUtil::Clone(src).GetName(), "cloned Zombie");

    const Quat turn = Quat::Euler(0, 90, 0);
    SceneObject& placed = CEngineUtil::Clone(src, Vec3{1, 2, 3}, turn);
    EXPECT_EQ(placed.GetName(), "cloned Zombie");
    EXPECT_EQ(placed.GetTransform().GetPosition(), (Vec3{1, 2, 3}));

    SceneObject& marker = Make("marker");
    marker.GetTransform().SetPositionAndRotation({4, 0, 4}, turn);
    SceneObject& at_marker = CEngineUtil::Clone(src, marker.GetTransform());
    EXPECT_EQ(at_marker.GetName(), "cloned Zombie");
    EXPECT_EQ(at_marker.GetTransform().GetPosition(), (Vec3{4, 0, 4}));
    // Comparing forward directions by their dot product avoids comparing quaternions, where
    // opposite signs describe the same rotation.
    EXPECT_NEAR(Dot(at_marker.GetTransform().Forward(), marker.GetTransform().Forward()), 1.0f, 1e-5f);
}

TEST_F(EngineUtilTest, PoolFormsTakeFromAndReturnToThePool) {
    SceneObject& zombie = engine.TemplateScene().CreateObject("Zombie");
    SceneObject& holder = Make("pool");
    auto& pool = holder.AddComponent<CObjectPoolingSystem>();
    // Two copies are pooled and the two clones below take both, so the sizes checked later count
    // only what was given back. The pool is looked up by the template's instance id.
    pool.CreatePool(zombie, 2);

    SceneObject* copy = CEngineUtil::Clone(&zombie, pool, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetActiveSelf());
    EXPECT_EQ(copy->GetName(), "cloned Zombie") << "pooled copies keep their names";

    // The last argument sets the active state of the copy handed out: false leaves it inactive but
    // still placed.
    SceneObject* placed = CEngineUtil::Clone(&zombie, Vec3{5, 0, 5}, Quat::Identity(), pool, false);
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(placed->GetActiveSelf());
    EXPECT_EQ(placed->GetTransform().GetPosition(), (Vec3{5, 0, 5}));

    // Passing true puts the copy back for reuse, switched off, and the pool goes from 0 to 1.
    // Without it, the next call records the object as destroyed and the pool stays at 1.
    CEngineUtil::Destroy(copy, pool, true);
    EXPECT_FALSE(copy->GetActiveSelf());
    EXPECT_EQ(pool.ObjectsPool.at(zombie.GetInstanceId()).Size(), 1u);

    CEngineUtil::Destroy(placed, pool);
    ASSERT_EQ(pool.DestroyedObjects.size(), 1u) << "the two-argument form does not re-pool";
    EXPECT_EQ(pool.DestroyedObjects[0].Get(), placed);
    EXPECT_EQ(pool.ObjectsPool.at(zombie.GetInstanceId()).Size(), 1u);

    Ref<SceneObject> plain(&Make("plain"));
    CEngineUtil::Destroy(plain.Get());
    CEngineUtil::Destroy(nullptr);
    // Destruction without a pool is complete only after a tick; then the reference reads as empty.
    // The null call before it must do nothing.
    engine.Tick(0.02f);
    EXPECT_FALSE(plain);
}

TEST_F(EngineUtilTest, HierarchyWalks) {
    // The root carries the tag too, to show that the tag search leaves it out. b has no tag but
    // its child b1 does, so the search must go on below objects that do not match.
    SceneObject& root = Make("root", nullptr, "Hit");
    SceneObject& a = Make("a", &root, "Hit");
    SceneObject& b = Make("b", &root);
    Make("a1", &a, "Hit");
    Make("a2", &a);
    SceneObject& b1 = Make("b1", &b, "Hit");
    Make("b1x", &b1, "Hit");

    EXPECT_EQ(Names(CEngineUtil::GetAllChilds(root)),
              (std::vector<std::string>{"root", "a", "b", "a1", "a2", "b1", "b1x"}))
        << "breadth-first";

    std::vector<SceneObject*> tagged;
    CEngineUtil::GetChildObjectWithTag(root, "Hit", tagged);
    EXPECT_EQ(Names(tagged), (std::vector<std::string>{"a", "a1", "b1", "b1x"}))
        << "depth-first, a match before its descendants, the parent itself left out";
}

TEST_F(EngineUtilTest, ArrayToListAndDecodeEnum) {
    const std::array<int, 3> arr{3, 1, 2};
    EXPECT_EQ(CEngineUtil::ArrayToList(arr), (std::vector<int>{3, 1, 2}));

    using E = CEngineUtil::SEnumEntry;
    // The argument is an exclusive upper limit on the numeric value, not a count: 3 covers 0, 1
    // and 2, where 1 has no name and is skipped. Only a limit of 4 brings in Fourth.
    EXPECT_EQ(CEngineUtil::DecodeEnum<EGapped>(3), (std::vector<E>{{"First", 0}, {"Third", 2}}))
        << "value 1 is a gap; the maximum is excluded";
    EXPECT_EQ(CEngineUtil::DecodeEnum<EGapped>(4).size(), 3u);
}

// ---- camera and platform ------------------------------------------------------------------

TEST_F(EngineUtilTest, InCameraViewIsStrictInsideTheViewport) {
    SceneObject& target = Make("target");
    // This must run before the camera below is created, since it checks the result without one.
    EXPECT_FALSE(CEngineUtil::CheckIfObjectIsInCameraView(target)) << "no main camera";

    ctx.screen.width = ctx.screen.height = 800;  // aspect 1: the edges come out exact
    SceneObject& cam_obj = Make("cam", nullptr, "MainCamera");
    auto& cam = cam_obj.AddComponent<Camera>();
    // Half the view's height at depth 1, and with a square screen half its width too. A target at
    // edge * 0.99 lands at viewport x 0.5 + 0.495 = 0.995 and is in view; one at edge lands on
    // exactly 1 and is not.
    const float edge = std::tan(cam.field_of_view * kDegToRad * 0.5f);  // at depth 1
    struct Case {
        Vec3 pos;
        bool in_view;
    };
    const Case cases[] = {
        {{0, 0, 1}, true},      {{edge * 0.99f, 0, 1}, true}, {{edge, 0, 1}, false},  // x = 1
        {{-edge, 0, 1}, false},                                                       // x = 0
        {{0, edge, 1}, false},                                                        // y = 1
        {{0, -edge, 1}, false},                                                       // y = 0
        {{0, 0, -5}, true},                                                           // behind: depth is not tested
    };
    for (const Case& c : cases) {
        target.GetTransform().SetPosition(c.pos);
        EXPECT_EQ(CEngineUtil::CheckIfObjectIsInCameraView(target), c.in_view)
            << c.pos.x << "," << c.pos.y << "," << c.pos.z;
    }

    struct Front {
        Vec3 target;
        bool in_front;
    };
    // Unlike the view test, this one does depend on depth: the target must be strictly ahead along
    // the camera's forward axis. A point directly to the side, or at the camera itself, has zero
    // depth and fails.
    const Front fronts[] = {{{0, 0, 3}, true}, {{0, 0, -3}, false}, {{4, 0, 0}, false}, {{0, 0, 0}, false}};
    for (const Front& f : fronts)
        EXPECT_EQ(CEngineUtil::IsInFrontOfCam(cam, f.target), f.in_front) << f.target.x << "," << f.target.z;
}

TEST_F(EngineUtilTest, EditModeAndPlatform) {
    EXPECT_FALSE(CEngineUtil::IsEditMode());
    // Edit mode is simply the context not playing. It is separate from the platform checks:
    // IsEditor stays false even now.
    ctx.is_playing = false;
    EXPECT_TRUE(CEngineUtil::IsEditMode());
    EXPECT_FALSE(CEngineUtil::IsMobile());
    EXPECT_FALSE(CEngineUtil::IsEditor());
}

}  // namespace
