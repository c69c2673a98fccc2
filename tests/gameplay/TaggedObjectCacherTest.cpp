// CTaggedObjectCacher: what gets cached (active-self descendants, depth-first, appended on every
// call), the typed reads and their failures, dead entries, and the bulk activate / destroy /
// clone operations.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "util/CTaggedObjectCacher.h"

using namespace engine;

namespace {

// Sits on only some of the tagged objects, and its id tells which one a read came from. That lets
// the tests separate a missing component from a wrong one.
class Lens : public Component {
    SA_COMPONENT(Lens)
public:
    int id = 0;
};

// A null pointer becomes the text <dead>, so a destroyed entry shows up in the comparison instead
// of being dereferenced.
std::vector<std::string> Names(const std::vector<SceneObject*>& objects) {
    std::vector<std::string> out;
    for (const SceneObject* o : objects) out.push_back(o ? o->GetName() : "<dead>");
    return out;
}

// level
// |- camA        CMCamera, Lens 1
// |  `- camA1    CMCamera
// |- camB        CMCamera, inactive itself, Lens 2
// |- off         inactive
// |  `- camC     CMCamera, Lens 3 (active itself under an inactive parent)
// `- prop
class TaggedObjectCacherTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.CreateActiveScene("level");
        level = &Make("level", nullptr, "Untagged");
        camA = &Make("camA", level, "CMCamera");
        camA1 = &Make("camA1", camA, "CMCamera");
        camB = &Make("camB", level, "CMCamera");
        off = &Make("off", level, "Untagged");
        camC = &Make("camC", off, "CMCamera");
        Make("prop", level, "Untagged");
        camA->AddComponent<Lens>().id = 1;
        camB->AddComponent<Lens>().id = 2;
        camC->AddComponent<Lens>().id = 3;
        camA->GetTransform().SetPosition({1, 2, 3});
        camB->SetActive(false);
        // Only off's own flag changes; camC keeps its own flag on. This tells a test of an
        // object's own flag from a test of the whole chain of parents.
        off->SetActive(false);
    }
    SceneObject& Make(const char* name, SceneObject* parent, const char* tag) {
        auto& o = engine.ActiveScene().CreateObject(name, parent);
        o.SetTag(tag);
        return o;
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    CTaggedObjectCacher cache;
    // Borrowed pointers: the scene owns the objects, and a test that destroys one must not use its
    // pointer as an object afterwards.
    SceneObject *level = nullptr, *camA = nullptr, *camA1 = nullptr, *camB = nullptr, *off = nullptr, *camC = nullptr;
};

TEST_F(TaggedObjectCacherTest, CachesActiveSelfDescendantsAndAppendsOnEveryCall) {
    EXPECT_TRUE(cache.GetObjectsOfGivenTag("CMCamera").empty());
    EXPECT_TRUE(cache.ObjectsMap.contains("CMCamera")) << "registered on first use";

    cache.CacheChildObjectsForGivenTag(*level, "CMCamera");
    EXPECT_EQ(Names(cache.GetAll<SceneObject>("CMCamera")), (std::vector<std::string>{"camA", "camA1", "camC"}));
    // The second call does not look for entries that are already there, so indices 0 and 3 now
    // both name camA.
    cache.CacheChildObjectsForGivenTag(*level, "CMCamera");
    EXPECT_EQ(Names(cache.GetAll<SceneObject>("CMCamera")),
              (std::vector<std::string>{"camA", "camA1", "camC", "camA", "camA1", "camC"}));
}

TEST_F(TaggedObjectCacherTest, TypedReads) {
    cache.CacheChildObjectsForGivenTag(*level, "CMCamera");
    EXPECT_EQ(cache.GetObjectAtForGivenTag("CMCamera", 1), camA1);
    EXPECT_EQ(cache.GetComponentOfObjectAtForGivenTag<Lens>("CMCamera", 0)->id, 1);
    EXPECT_EQ(cache.GetComponentOfObjectAtForGivenTag<Lens>("CMCamera", 1), nullptr);
    const std::vector<Lens*> lenses = cache.GetComponentsOfObjectAtForGivenTag<Lens>("CMCamera");
    // One slot per cached object, with null where the component is missing, so an index here means
    // the same object as in GetObjectAtForGivenTag.
    ASSERT_EQ(lenses.size(), 3u);
    EXPECT_EQ(lenses[0]->id, 1);
    EXPECT_EQ(lenses[1], nullptr);
    EXPECT_EQ(lenses[2]->id, 3);

    EXPECT_THROW(cache.GetObjectAtForGivenTag("CMCamera", 3), std::out_of_range);
    // GetAt reads an entry as the type it was stored with and does not go from an object to its
    // component; GetComponentOfObjectAtForGivenTag does that.
    EXPECT_THROW(cache.GetAt<Lens>("CMCamera", 0), std::bad_cast) << "the entries are objects";

    cache.CacheChildComponentsForGivenTag<Lens>(*level, "Lenses");  // nothing tagged "Lenses"
    EXPECT_TRUE(cache.GetAll<Lens>("Lenses").empty());
    // Appends to the three objects already under this tag. Only camA and camC qualify, as camB is
    // inactive itself, so their lenses land at indices 3 and 4.
    cache.CacheChildComponentsForGivenTag<Lens>(*level, "CMCamera");
    EXPECT_EQ(cache.GetAt<Lens>("CMCamera", 3)->id, 1) << "camA1 has no Lens and adds nothing";
    EXPECT_EQ(cache.GetAt<Lens>("CMCamera", 4)->id, 3);
    // A single entry of another type makes the whole read fail; the entries that would match are
    // not returned on their own.
    EXPECT_THROW(cache.GetAll<Lens>("CMCamera"), std::bad_cast) << "objects and components mixed";
}

TEST_F(TaggedObjectCacherTest, DestroyedEntriesReadAsNullAndAreSkipped) {
    cache.CacheChildObjectsForGivenTag(*level, "CMCamera");
    engine.Destroy(camA1);
    engine.Tick(0.02f);
    // The dead entry keeps its place, so the entries behind it do not shift to lower indices.
    EXPECT_EQ(cache.GetObjectAtForGivenTag("CMCamera", 1), nullptr);
    EXPECT_EQ(cache.GetComponentOfObjectAtForGivenTag<Lens>("CMCamera", 1), nullptr);
    cache.SetActiveAllObjectForGivenTag("CMCamera", false);
    EXPECT_FALSE(camA->GetActiveSelf());
    EXPECT_FALSE(camC->GetActiveSelf());
    // Two of the three entries are still alive. Both were switched off just above and are cloned
    // all the same: the flag counts when objects are cached, not when the cached entries are used.
    EXPECT_EQ(cache.CloneAllObjectsForGivenTag("CMCamera", true, false).size(), 2u);
}

TEST_F(TaggedObjectCacherTest, SetActiveOverCachedComponentsSwitchesTheirObjects) {
    cache.CacheChildComponentsForGivenTag<Lens>(*level, "CMCamera");
    cache.SetActiveAllComponentForGivenTag("CMCamera", false);
    EXPECT_FALSE(camA->GetActiveSelf());
    EXPECT_FALSE(camC->GetActiveSelf());
    EXPECT_TRUE(camA1->GetActiveSelf()) << "not cached: no Lens";
    // Works from the stored entries. A fresh search would pass over camA and camC, which are
    // inactive by now, and could not switch them on again.
    cache.SetActiveAllComponentForGivenTag("CMCamera", true);
    EXPECT_TRUE(camA->GetActiveSelf());
}

TEST_F(TaggedObjectCacherTest, DestroySearchesAfreshForActiveSelfObjects) {
    // Static, so it needs no earlier caching call. The own flag decides here as well: camC goes
    // although its parent is off, and camB stays.
    CTaggedObjectCacher::DestroyAllActiveChildsObjectsForGivenTag(*level, "CMCamera");
    engine.Tick(0.02f);
    EXPECT_EQ(engine.ActiveScene().Find("camA"), nullptr);
    EXPECT_EQ(engine.ActiveScene().Find("camC"), nullptr);
    EXPECT_EQ(engine.ActiveScene().Find("camB"), camB) << "inactive itself: kept";
    EXPECT_NE(engine.ActiveScene().Find("prop"), nullptr);
}

TEST_F(TaggedObjectCacherTest, ClonesKeepPoseAndOptionallyTheParent) {
    cache.CacheChildObjectsForGivenTag(*level, "CMCamera");
    // The first flag sets whether the clones are active, the second whether they go under the
    // parent of their original.
    const std::vector<SceneObject*> siblings = cache.CloneAllObjectsForGivenTag("CMCamera", false, true);
    EXPECT_EQ(Names(siblings), (std::vector<std::string>{"cloned camA", "cloned camA1", "cloned camC"}));
    EXPECT_FALSE(siblings[0]->GetActiveSelf());
    EXPECT_EQ(siblings[0]->GetTransform().GetParent(), level);
    // The parent is the original camA, not the clone of camA made in the same call.
    EXPECT_EQ(siblings[1]->GetTransform().GetParent(), camA);
    EXPECT_EQ(siblings[0]->GetTransform().GetPosition(), (Vec3{1, 2, 3}));

    const std::vector<SceneObject*> roots = cache.CloneAllObjectsForGivenTag("CMCamera", true, false);
    EXPECT_TRUE(roots[0]->GetActiveSelf());
    EXPECT_EQ(roots[0]->GetTransform().GetParent(), nullptr);
    // Dropping the parent must not move the clone.
    EXPECT_EQ(roots[0]->GetTransform().GetPosition(), (Vec3{1, 2, 3}));

    CTaggedObjectCacher lens_cache;
    // The clones parented above lie under level again, but they were made inactive, so this search
    // passes over them; the root clones are outside level. That leaves camA and camC, hence the
    // two lenses below.
    lens_cache.CacheChildComponentsForGivenTag<Lens>(*level, "CMCamera");
    const std::vector<Lens*> lenses = lens_cache.CloneAllComponentForGivenTag<Lens>("CMCamera", true, true);
    ASSERT_EQ(lenses.size(), 2u);
    EXPECT_EQ(lenses[0]->id, 1);
    EXPECT_EQ(lenses[0]->GetSceneObject().GetName(), "cloned camA");
    EXPECT_EQ(lenses[1]->GetSceneObject().GetTransform().GetParent(), off);
}

}  // namespace
