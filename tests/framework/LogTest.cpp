// The log switch, error reports and their channels, unique ids and the generic singleton.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/context/Context.h"
#include "framework/Log.h"

namespace {

// Sends messages through the process-wide log and error objects and checks what reaches a capture
// sink attached to the test's own engine context. The context and sink are new for each test,
// while the log switch, the id counter and the singleton instances outlive a test. Tests therefore
// put the switch back, compare ids relative to a first draw, and use a separate record type per
// instance. The singleton tests add a scratch directory, through which settings are saved and read
// back as XML.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.log.AddSink(&sink); }
    // CLog is process-wide: leave it switched on for the tests that follow.
    void TearDown() override { CLog::GetInstance().SetLogEn(true); }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::CaptureLogSink sink;
};

TEST_F(LogTest, LogObeysTheSwitch) {
    CLog& log = CLog::GetInstance();
    EXPECT_TRUE(log.LogEn);
    log.Log("first");
    log.SetLogEn(false);
    log.Log("second");
    CError::Log("third");
    log.SetLogEn(true);
    // CError::Log obeys the same switch as CLog::Log, so "third" was dropped and "fourth" passes.
    // Of four messages, two remain.
    CError::Log("fourth");

    ASSERT_EQ(sink.Entries().size(), 2u);
    EXPECT_EQ(sink.Entries()[0].message, "first");
    EXPECT_EQ(sink.Entries()[0].channel, engine::LogChannel::Info);
    EXPECT_EQ(sink.Entries()[1].message, "fourth");
}

TEST_F(LogTest, LogErrorGoesToTheErrorChannelEvenWhenLoggingIsOff) {
    // LogError has to get through while the switch is off; the fixture's TearDown turns it on
    // again for later tests.
    CLog::GetInstance().SetLogEn(false);
    CError::LogError("broken");
    ASSERT_EQ(sink.Entries().size(), 1u);
    EXPECT_EQ(sink.Entries()[0].channel, engine::LogChannel::Error);
    EXPECT_EQ(sink.Entries()[0].message, "broken");
}

TEST_F(LogTest, ReportErrorWritesCodeOrText) {
    CError& error = CError::GetInstance();
    // Numbers and text share the "Error: " prefix, and the sign of a negative code is kept.
    // Despite that prefix the reports arrive on the Info channel, unlike those of LogError.
    error.ReportError(42);
    error.ReportError(-7);
    error.ReportError("no saw");
    ASSERT_EQ(sink.Entries().size(), 3u);
    EXPECT_EQ(sink.Entries()[0].message, "Error: 42");
    EXPECT_EQ(sink.Entries()[1].message, "Error: -7");
    EXPECT_EQ(sink.Entries()[2].message, "Error: no saw");
    EXPECT_EQ(sink.Entries()[2].channel, engine::LogChannel::Info);
}

TEST(UniqueTest, IdsCountUpByOne) {
    CUnique& unique = CUnique::GetInstance();
    // The counter belongs to the process, so the first value depends on earlier draws. Only the
    // steps from it are fixed.
    const int32_t first = unique.GetUniqueID();
    EXPECT_GE(first, 0);
    EXPECT_EQ(unique.GetUniqueID(), first + 1);
    EXPECT_EQ(unique.GetUniqueID(), first + 2);
    // ID holds the next id to hand out: after first, first + 1 and first + 2 were drawn, it stands
    // at first + 3.
    EXPECT_EQ(unique.ID, first + 3);
    EXPECT_EQ(&CUnique::GetInstance(), &unique);
}

// One record type per test: a CSingleton instance lives for the whole process.
struct SPlainSingleton {
    int Value = 3;
};

// N only makes the types distinct, so each gets its own CSingleton instance. Type name and fields
// stay the same, which lets a file saved by one instantiation be read by another.
template <int N>
struct SStoredSettings {
    static constexpr std::string_view kTypeName = "SStoredSettings";
    int32_t Level = 1;
    std::string Name = "default";
    template <class V>
    void VisitFields(V& v) {
        v("Level", Level);
        v("Name", Name);
    }
};

class SingletonTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        // Process id and test name keep the directories of different tests and of parallel test
        // processes apart.
        dir =
            std::filesystem::temp_directory_path() / ("sa_singleton_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an earlier run that had the same process id; remove_all accepts a
        // path that doesn't exist.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        // The base TearDown must still run, since it restores the log switch.
        LogTest::TearDown();
    }
    std::string PathOf(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

TEST_F(SingletonTest, GetInstanceMakesOneDefaultInstance) {
    // Holds only while nothing earlier in the process has asked for this type's instance, so keep
    // SPlainSingleton to this test.
    EXPECT_FALSE(CSingleton<SPlainSingleton>::HasInstance());
    SPlainSingleton& a = CSingleton<SPlainSingleton>::GetInstance();
    EXPECT_EQ(a.Value, 3);
    a.Value = 9;
    EXPECT_EQ(CSingleton<SPlainSingleton>::GetInstance().Value, 9);
    EXPECT_EQ(&CSingleton<SPlainSingleton>::GetInstance(), &a);
}

TEST_F(SingletonTest, SaveAndReadBackThroughTheAccessor) {
    using Settings = SStoredSettings<1>;
    using Reloaded = SStoredSettings<2>;  // same XML form, an instance not yet made
    const std::string path = PathOf("settings.xml");

    EXPECT_FALSE(CSingleton<Settings>::Save(path)) << "nothing to save before an instance exists";
    EXPECT_FALSE(std::filesystem::exists(path));

    Settings& s = CSingleton<Settings>::GetInstance();
    s.Level = 7;
    s.Name = "arena";
    ASSERT_TRUE(CSingleton<Settings>::Save(path));

    // Reloaded has no instance yet, so this call reads the file. 7 and "arena" differ from the
    // defaults 1 and "default", which proves the values came from it.
    Reloaded& r = CSingleton<Reloaded>::GetSavedInstance(path);
    EXPECT_EQ(r.Level, 7);
    EXPECT_EQ(r.Name, "arena");

    // Later calls return the instance made first, without reading again.
    r.Level = 8;
    // 8 is neither the saved 7 nor the default 1, so a second read or a new instance would show
    // here.
    EXPECT_EQ(CSingleton<Reloaded>::GetSavedInstance(PathOf("other.xml")).Level, 8);
    EXPECT_EQ(&CSingleton<Reloaded>::GetInstance(), &r);
}

TEST_F(SingletonTest, MissingOrBrokenFileGivesADefaultInstance) {
    using Missing = SStoredSettings<3>;
    using Broken = SStoredSettings<4>;
    EXPECT_EQ(CSingleton<Missing>::GetSavedInstance(PathOf("absent.xml")).Level, 1);

    const std::string broken = PathOf("broken.xml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(broken) << "<SStoredSettings><Level>not a number</Level></SStoredSettings>";
    Broken& b = CSingleton<Broken>::GetSavedInstance(broken);
    EXPECT_EQ(b.Level, 1);
    EXPECT_EQ(b.Name, "default");
    EXPECT_TRUE(sink.ContainsError("broken.xml")) << "an unreadable file is reported, naming it";
}

}  // namespace
