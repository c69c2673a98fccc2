// Tests of the engine file helpers: atomic replacement survives a kill, errors name the path,
// the data folder follows the XDG rules.
#include "engine/files/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a new temporary folder and removes it afterwards, so the checks for stray files
// see only what that test wrote.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sa-files-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer, so the pattern must be a
        // writable string, and it holds the real folder name only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not report a failed removal by throwing, so cleanup trouble
        // cannot fail a test.
        fs::remove_all(dir_, ec);
    }
    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
    /// Names in the folder other than `keep`, to spot stray temporary files.
    std::vector<std::string> OthersIn(const std::string& folder, const std::string& keep) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
        return names;
    }

    std::string dir_;
};

TEST_F(FilesTest, WriteCreatesFoldersAndReplacesContentsExactly) {
    const std::string path = PathOf("a/b/c/record.bin");
    // The explicit length carries the text past the embedded zero byte, where a plain C string
    // would end; 39 also takes in the literal's own closing zero.
    const std::string first("long first contents\0with a zero byte\r\n", 39);
    ASSERT_TRUE(engine::WriteFileAtomic(path, first)) << "folders are created";
    EXPECT_TRUE(engine::FileExists(path));
    EXPECT_EQ(engine::ReadFile(path).Value(), first);

    // A shorter replacement must not keep the old tail.
    ASSERT_TRUE(engine::WriteFileAtomic(path, "short"));
    EXPECT_EQ(engine::ReadFile(path).Value(), "short");
    ASSERT_TRUE(engine::WriteFileAtomic(path, ""));
    EXPECT_EQ(engine::ReadFile(path).Value(), "");

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "not the private mode of the temporary file";
    EXPECT_TRUE(OthersIn(dir_ + "/a/b/c", "record.bin").empty()) << "no temporary file left";
}

TEST_F(FilesTest, FileExistsOnlyForRegularFiles) {
    ASSERT_TRUE(engine::WriteFileAtomic(PathOf("file"), "x"));
    ASSERT_TRUE(engine::CreateDirectories(PathOf("folder")));
    EXPECT_TRUE(engine::FileExists(PathOf("file")));
    EXPECT_FALSE(engine::FileExists(PathOf("folder")));
    EXPECT_FALSE(engine::FileExists(PathOf("missing")));
    EXPECT_FALSE(engine::FileExists(""));
}

// A child rewrites a large file with alternating contents as fast as it can; the parent kills it
// at a different point of the cycle each round. A writer that truncates and rewrites in place
// leaves a partial file here.
TEST_F(FilesTest, KillDuringWriteLeavesOldOrNewFileWhole) {
    const std::string path = PathOf("big.xml");
    // Different sizes, so a mix of the two or a cut-off copy cannot pass for either.
    const std::string a(3 << 20, 'A');
    const std::string b(5 << 20, 'B');
    ASSERT_TRUE(engine::WriteFileAtomic(path, a));

    for (int round = 0; round < 6; ++round) {
        // The child sends one byte through this pipe for each finished write, which lets the
        // parent count writes without looking at the file.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            for (int i = 0;; ++i) {
                // The child is a copy of the test process, so it leaves through _exit: returning
                // would run the rest of the test and TearDown, which deletes the folder the parent
                // is still using. Codes 1 and 2 tell a failed file write from a failed pipe write.
                if (!engine::WriteFileAtomic(path, i % 2 ? b : a)) ::_exit(1);
                char c = 1;
                if (::write(done[1], &c, 1) != 1) ::_exit(2);
            }
        }
        ::close(done[1]);
        // Wait for `round` finished writes, then kill during the next one.
        for (int k = 0; k < round; ++k) {
            char c;
            // The parent has closed its own write end, so if the child ends early this read
            // returns 0 and the test fails; with that end open it would wait forever.
            ASSERT_EQ(::read(done[0], &c, 1), 1) << "the writer failed";
        }
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child to be gone ensures that nothing is still writing when the file is
        // read below.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(done[0]);
        // Only death by signal counts: a normal exit means a write failed in the child, and the
        // round would then prove nothing about the kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;

        engine::Result<std::string> contents = engine::ReadFile(path);
        ASSERT_TRUE(contents) << contents.Message();
        // Either content is right, because the kill may land before or after the replacement; what
        // may not appear is a mix or a shorter file. In round 0 the child may die before its first
        // write, which leaves the file from before.
        EXPECT_TRUE(*contents == a || *contents == b)
            << "round " << round << ": partial file of " << contents->size() << " bytes";
    }
}

TEST_F(FilesTest, ErrorsNameThePath) {
    ASSERT_TRUE(engine::WriteFileAtomic(PathOf("blocker"), "a file where a folder should be"));
    ASSERT_TRUE(engine::CreateDirectories(PathOf("folder")));

    struct Case {
        const char* what;
        std::string path;
        // A plain function pointer is enough because the lambdas capture nothing; reads are turned
        // into a Status so that all cases share one signature.
        engine::Status (*run)(const std::string&);
    };
    const Case cases[] = {
        {"write under a file", PathOf("blocker/record.xml"),
         [](const std::string& p) { return engine::WriteFileAtomic(p, "x"); }},
        {"write over a folder", PathOf("folder"), [](const std::string& p) { return engine::WriteFileAtomic(p, "x"); }},
        {"write to a folder name", PathOf("folder/"),
         [](const std::string& p) { return engine::WriteFileAtomic(p, "x"); }},
        {"read a missing file", PathOf("missing.xml"),
         [](const std::string& p) { return engine::ReadFile(p).AsStatus(); }},
        {"read a folder", PathOf("folder"), [](const std::string& p) { return engine::ReadFile(p).AsStatus(); }},
        {"create a folder over a file", PathOf("blocker"),
         [](const std::string& p) { return engine::CreateDirectories(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Status status = c.run(c.path);
        EXPECT_FALSE(status);
        EXPECT_NE(status.Message().find(c.path), std::string::npos) << status.Message();
    }
    // "folder" and "blocker" were made on purpose, so any further name would be a leftover. The
    // next check looks inside "folder", where the path with the trailing slash could have left
    // one.
    EXPECT_TRUE(OthersIn(dir_, "blocker") == std::vector<std::string>{"folder"})
        << "a failed write removes its temporary file";
    EXPECT_TRUE(fs::is_empty(PathOf("folder")));
}

// Environment variables belong to the whole process, so they are saved and put back around each
// test to keep later tests in the same program unaffected.
class DataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        Save("XDG_DATA_HOME", xdg_);
        Save("HOME", home_);
    }
    void TearDown() override {
        Restore("XDG_DATA_HOME", xdg_);
        Restore("HOME", home_);
    }
    static void Set(const char* name, const char* value) {
        // Null removes the variable while "" sets it to empty; the cases below need the two kept
        // apart.
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }

private:
    static void Save(const char* name, std::optional<std::string>& slot) {
        // The value is copied at once, since a later setenv may invalidate the pointer from
        // getenv. A variable that was not set leaves the slot empty, and Restore then unsets it
        // again.
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        Set(name, slot ? slot->c_str() : nullptr);
    }
    std::optional<std::string> xdg_, home_;
};

TEST_F(DataDirTest, FollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Only an absolute XDG_DATA_HOME is used; unset, empty and relative values all fall back to
    // .local/share under HOME. The application name is added in either case.
    const Case cases[] = {
        {"/data/xdg", "/home/ann", "/data/xdg/SawArena"},
        {nullptr, "/home/ann", "/home/ann/.local/share/SawArena"},
        {"", "/home/ann", "/home/ann/.local/share/SawArena"},
        {"relative/dir", "/home/ann", "/home/ann/.local/share/SawArena"},  // invalid by the rules
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Set("XDG_DATA_HOME", c.xdg);
        Set("HOME", c.home);
        EXPECT_EQ(engine::DefaultDataDir("SawArena"), c.expected);
    }
}

}  // namespace
