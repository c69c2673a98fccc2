// Tests of CNonvolatileAccessor: records kept as XML files in the persistent-data folder of a
// temporary engine context.
#include "framework/CNonvolatileAccessor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Writes, reads and probes a small record through the accessor, with each test working in its own
// temporary folder. SetUp makes that folder the context's root, and relative names are resolved
// below the persistent-data path derived from it. Reading has three outcomes: a record, an empty
// optional for a missing file, or an error for a file that does not parse. Writing reports only
// success or failure and logs the failure itself, whereas a read error is left to the caller.
struct SSaveRecord {
    static constexpr std::string_view kTypeName = "SSaveRecord";
    int32_t Coins = 0;
    std::string Name = "nobody";
    std::vector<int32_t> Levels;

    template <class V>
    void VisitFields(V& v) {
        v("Coins", Coins);
        v("Name", Name);
        v("Levels", Levels);
    }
    // Compares all the fields, so one EXPECT_EQ covers the whole record, including fields added
    // later.
    bool operator==(const SSaveRecord&) const = default;
};

using Accessor = CNonvolatileAccessor<SSaveRecord>;

class NonvolatileAccessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards pattern holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "sa-nva-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ctx_.paths = engine::Paths::From(dir_, dir_);
        ctx_.log.AddSink(&log_);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed cleanup there instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Persistent(const std::string& name) const { return ctx_.paths.persistent_data + "/" + name; }

    std::string dir_;
    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
};

TEST_F(NonvolatileAccessorTest, WriteThenReadGivesTheRecordBack) {
    const SSaveRecord saved{120, "Ann", {1, 2, 5}};
    ASSERT_TRUE(Accessor::Write(saved, "save.xml")) << "the persistent folder is created";
    EXPECT_TRUE(Accessor::IsExist(Persistent("save.xml")));
    // The file holds exactly the serializer's output, with nothing added around it.
    EXPECT_EQ(engine::ReadFile(Persistent("save.xml")).Value(), engine::xml::ToXmlString(saved));

    bool is_loaded = false;
    engine::Result<std::optional<SSaveRecord>> read = Accessor::Read("save.xml", is_loaded);
    EXPECT_TRUE(is_loaded);
    // Two layers are checked before the double dereference: the Result must hold no error, and the
    // optional inside it must hold a record.
    ASSERT_TRUE(read && *read) << read.Message();
    EXPECT_EQ(**read, saved);
    EXPECT_TRUE(log_.Contains("Read Attempt: " + Persistent("save.xml")));

    // Replacing keeps nothing of the old record.
    ASSERT_TRUE(Accessor::Write(SSaveRecord{}, "save.xml"));
    read = Accessor::ReadAbsoulte(Persistent("save.xml"), is_loaded);
    ASSERT_TRUE(read && *read) << read.Message();
    EXPECT_EQ(**read, SSaveRecord{});
    // Every text contains the empty string, so this asserts that no error at all was logged.
    EXPECT_FALSE(log_.ContainsError(""));
}

TEST_F(NonvolatileAccessorTest, StreamingAssetReadsComeFromThePersistentFolder) {
    ASSERT_TRUE(Accessor::WriteAbsolute(SSaveRecord{7, "s", {}}, Persistent("scenes.xml")));
    bool is_loaded = false;
    // The record was written only under the persistent path, so finding Coins 7 shows that this
    // read looks there.
    engine::Result<std::optional<SSaveRecord>> read = Accessor::ReadAbsoulteFromStreamingAsset("scenes.xml", is_loaded);
    EXPECT_TRUE(is_loaded);
    ASSERT_TRUE(read && *read) << read.Message();
    EXPECT_EQ((*read)->Coins, 7);
}

TEST_F(NonvolatileAccessorTest, MissingFileIsNotLoadedAndNotAnError) {
    // Starts as true so that the false expected below proves Read sets the flag even when there is
    // no file.
    bool is_loaded = true;
    engine::Result<std::optional<SSaveRecord>> read = Accessor::Read("none.xml", is_loaded);
    ASSERT_TRUE(read) << "a missing file is no error";
    EXPECT_FALSE(*read);
    EXPECT_FALSE(is_loaded);
    EXPECT_TRUE(log_.Contains("Read Attempt: " + Persistent("none.xml")));
    EXPECT_FALSE(log_.ContainsError(""));
}

TEST_F(NonvolatileAccessorTest, IsExistRelativeLogsTheAttemptAndLooksInThePersistentFolder) {
    EXPECT_FALSE(Accessor::IsExistRelative("sub/later.xml"));
    // The attempt is logged with the full path, even though the file does not exist yet.
    EXPECT_TRUE(log_.Contains("Read Attempt: " + Persistent("sub/later.xml")));
    // Write also creates the missing "sub" folder, which the folder check at the end relies on.
    ASSERT_TRUE(Accessor::Write(SSaveRecord{}, "sub/later.xml"));
    EXPECT_TRUE(Accessor::IsExistRelative("sub/later.xml"));
    // A relative name given to IsExist is resolved against the process's working directory, not
    // the persistent folder.
    EXPECT_FALSE(Accessor::IsExist("sub/later.xml")) << "IsExist takes an absolute path";
    EXPECT_FALSE(Accessor::IsExistRelative("sub")) << "a folder is not a record file";
}

TEST_F(NonvolatileAccessorTest, UnreadableFileGivesTheCallerAnErrorWithPathAndReason) {
    struct Case {
        const char* contents;
        const char* reason;
    };
    // One case for each stage that can fail: text that is not complete XML, a field with a value
    // of the wrong type, and a well-formed document with another root element. Each reason is
    // matched as a part of the message.
    const Case cases[] = {
        {"<SSaveRecord><Coins>", "malformed XML"},
        {"<SSaveRecord><Coins>lots</Coins></SSaveRecord>", "SSaveRecord/Coins: not an integer: 'lots'"},
        {"<OtherRecord />", "expected root element 'SSaveRecord'"},
    };
    const std::string path = Persistent("bad.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        // Drops the lines of the previous case, so the final check of each pass concerns this case
        // alone.
        log_.Clear();
        ASSERT_TRUE(engine::WriteFileAtomic(path, c.contents));
        bool is_loaded = true;
        engine::Result<std::optional<SSaveRecord>> read = Accessor::Read("bad.xml", is_loaded);
        ASSERT_FALSE(read) << "a file that does not parse is not a missing one";
        EXPECT_FALSE(is_loaded);
        EXPECT_NE(read.Message().find(path), std::string::npos) << "the error names the file: " << read.Message();
        EXPECT_NE(read.Message().find(c.reason), std::string::npos) << read.Message();
        EXPECT_FALSE(log_.ContainsError("")) << "reporting it is the caller's choice";
    }
}

TEST_F(NonvolatileAccessorTest, FailedWriteIsLoggedAndReturnsFalse) {
    // A folder already occupies the target name, so the file cannot be put in its place and the
    // write has to fail.
    ASSERT_TRUE(engine::CreateDirectories(Persistent("taken.xml")));
    EXPECT_FALSE(Accessor::Write(SSaveRecord{}, "taken.xml"));
    EXPECT_TRUE(log_.ContainsError(Persistent("taken.xml")));
}

}  // namespace
