// Tests of CObjectTransformSaverLoader: pose snapshots of a small hierarchy written to and read
// from the persistent-data folder of a temporary engine context, and applied back by name.
#include "framework/CObjectTransformSaverLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

namespace {

using engine::Vec3;

// The fixture builds a four-object hierarchy in an engine whose data folder is a fresh temporary
// directory, so snapshot files of one test cannot be read by another. The saver sits on root and
// is driven only by key: the same number names the file when saving and finds it when loading or
// assigning.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, which is why it gets the string's own
        // buffer and why dir_ is copied only after the call has succeeded.
        std::string pattern = (std::filesystem::temp_directory_path() / "sa-snap-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ctx_.paths = engine::Paths::From(dir_, dir_);
        ctx_.log.AddSink(&log_);
        engine_.CreateActiveScene("s");

        // root -> (arm -> hand), leg; added so depth-first and breadth-first orders differ.
        engine::Scene& s = engine_.ActiveScene();
        root_ = &s.CreateObject("root");
        arm_ = &s.CreateObject("arm", root_);
        hand_ = &s.CreateObject("hand", arm_);
        leg_ = &s.CreateObject("leg", root_);
        arm_->GetTransform().SetLocalPosition({1, 2, 3});
        arm_->GetTransform().SetLocalEulerAngles({0, 90, 0});
        hand_->GetTransform().SetLocalScale({2, 2, 2});
        leg_->GetTransform().SetLocalPosition({0, -1, 0});

        // The component is added while root is inactive, so IsTargetObjectSelf is already set when
        // activation starts it up. The first test relies on this when it expects TargetObject to
        // be root without assigning it.
        root_->SetActive(false);
        saver_ = &root_->AddComponent<CObjectTransformSaverLoader>();
        saver_->IsTargetObjectSelf = true;
        root_->SetActive(true);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, so cleanup trouble
        // does not fail a test.
        std::filesystem::remove_all(dir_, ec);
    }

    std::string dir_;
    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
    // Declared last of the engine members, so it is destroyed before the scope and the context it
    // was built over.
    engine::StandardEngine engine_{ctx_};
    engine::SceneObject* root_ = nullptr;
    engine::SceneObject* arm_ = nullptr;
    engine::SceneObject* hand_ = nullptr;
    engine::SceneObject* leg_ = nullptr;
    CObjectTransformSaverLoader* saver_ = nullptr;
};

// Compares axis by axis as plain numbers. For Euler angles this means 90 and -270 count as
// different, although they are the same rotation.
void ExpectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(SnapshotTest, SnapshotIsBreadthFirstAndReadsBack) {
    EXPECT_EQ(saver_->TargetObject.Get(), root_);
    ASSERT_TRUE(saver_->TakeAndSaveSnapshot(3));
    EXPECT_EQ(saver_->Key, 3);
    const std::string file = ctx_.paths.persistent_data + "/ObjectHierarchySnapshot_3.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    // A plain list in the serializer form: an "ArrayOf..." root with one element per entry.
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<ArrayOfCObjectTransformEntry "), std::string::npos) << text;
    EXPECT_NE(text.find("  <CObjectTransformEntry>\n    <Name>root</Name>"), std::string::npos) << text;

    // Emptied first, so the entries checked below can only have come from the file.
    saver_->LastSnapshot.clear();
    ASSERT_TRUE(saver_->LoadSnapshot(3));
    ASSERT_EQ(saver_->LastSnapshot.size(), 4u);
    // Depth-first order would be root, arm, hand, leg, so the last two names are what tells the
    // two orders apart.
    const char* order[] = {"root", "arm", "leg", "hand"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(saver_->LastSnapshot[i].Name, order[i]);
    const CObjectTransformEntry& arm = saver_->LastSnapshot[1];
    ExpectNear(arm.Position, {1, 2, 3});
    ExpectNear(arm.EulerAnglesDeg, {0, 90, 0});
    ExpectNear(saver_->LastSnapshot[3].LocalScale, {2, 2, 2});
}

TEST_F(SnapshotTest, AssignAppliesOnlyTheChosenParts) {
    ASSERT_TRUE(saver_->TakeAndSaveSnapshot(1));
    // Every value changed here differs from the saved one, so whatever returns to its old value
    // was written by the assign call.
    arm_->GetTransform().SetLocalPosition({9, 9, 9});
    arm_->GetTransform().SetLocalEulerAngles({0, 0, 0});
    hand_->GetTransform().SetLocalScale({5, 5, 5});
    hand_->GetTransform().SetLocalPosition({4, 4, 4});

    // Rotation comes before position in the parameter list, hence the names beside the literals.
    // The hand's position was never set in SetUp, so it was recorded as zero and must go back from
    // 4 to 0.
    saver_->AssignHierarchyTransform(1, /*rotation=*/true, /*pos=*/true, /*scale=*/false);
    ExpectNear(arm_->GetTransform().GetLocalPosition(), {1, 2, 3});
    ExpectNear(arm_->GetTransform().GetLocalEulerAngles(), {0, 90, 0});
    ExpectNear(hand_->GetTransform().GetLocalPosition(), {0, 0, 0});
    ExpectNear(hand_->GetTransform().GetLocalScale(), {5, 5, 5});  // scale was not chosen

    saver_->AssignHierarchyTransform(1, false, false, true);
    ExpectNear(hand_->GetTransform().GetLocalScale(), {2, 2, 2});
}

TEST_F(SnapshotTest, FirstEntryOfANameWinsAndUnknownObjectsStay) {
    // Taken before the two extra objects exist, so the file holds four names and a single "arm".
    ASSERT_TRUE(saver_->TakeAndSaveSnapshot(2));
    // A second "arm" deeper down takes the pose of the first one recorded.
    engine::SceneObject& twin = engine_.ActiveScene().CreateObject("arm", leg_);
    engine::SceneObject& extra = engine_.ActiveScene().CreateObject("extra", leg_);
    extra.GetTransform().SetLocalPosition({7, 7, 7});
    saver_->AssignHierarchyTransform(2, true, true, true);
    // The pose is applied in local space. The twin hangs under leg at (0, -1, 0), so a world
    // position of (1, 2, 3) would read here as (1, 3, 3).
    ExpectNear(twin.GetTransform().GetLocalPosition(), {1, 2, 3});
    ExpectNear(extra.GetTransform().GetLocalPosition(), {7, 7, 7});
}

TEST_F(SnapshotTest, MissingFileOrTargetChangesNothing) {
    arm_->GetTransform().SetLocalPosition({9, 9, 9});
    EXPECT_FALSE(saver_->LoadSnapshot(42));
    EXPECT_TRUE(log_.Contains("LoadSnapshot Failed"));
    // No snapshot was taken in this test, so a failed load must leave the list as empty as it was.
    EXPECT_TRUE(saver_->LastSnapshot.empty());
    saver_->AssignHierarchyTransform(42, true, true, true);
    ExpectNear(arm_->GetTransform().GetLocalPosition(), {9, 9, 9});

    // With no target, assigning logs an error and taking a snapshot reports false; neither may
    // dereference the null.
    saver_->TargetObject = nullptr;
    saver_->AssignHierarchyTransform(42, true, true, true);
    EXPECT_TRUE(log_.ContainsError("PoseSaverLoader.GetAnimationTransformSaverLoader"));
    EXPECT_FALSE(saver_->TakeAndSaveSnapshot(42));
}

TEST_F(SnapshotTest, AFileThatDoesNotParseIsNotLoaded) {
    // Nothing has been saved yet in this test, and fopen does not create missing folders.
    std::filesystem::create_directories(ctx_.paths.persistent_data);
    {
        std::FILE* f = std::fopen((ctx_.paths.persistent_data + "/ObjectHierarchySnapshot_5.xml").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Both elements are left open, so the text starts like a real snapshot but is not
        // well-formed XML.
        std::fputs("<ArrayOfCObjectTransformEntry><CObjectTransformEntry>", f);
        std::fclose(f);
    }
    EXPECT_FALSE(saver_->LoadSnapshot(5));
    EXPECT_TRUE(log_.ContainsError("ObjectHierarchySnapshot_5.xml"));
}

}  // namespace
