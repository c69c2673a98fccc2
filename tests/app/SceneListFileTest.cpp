// The scene-list file "sceneinfo.xml" (written and read through the record accessor) and the
// XML helpers of CXmlUtil.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/CSceneManagerBase.h"
#include "app/CXmlUtil.h"
#include "engine/context/Context.h"
#include "engine/files/Files.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line ends arrive untranslated and texts can be compared
// byte for byte. A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first, because opening an output stream does not create them. An
// existing file is truncated.
void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text can be read back as soon as the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

/// A scene manager on a plain scene, with a content folder in a fresh temporary directory.
class SceneListFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together form the folder name, so tests running at the same
        // time in several processes do not share files.
        root = fs::path(::testing::TempDir()) / ("scene_list_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come up again, so a folder left by an earlier run is removed before
        // use.
        fs::remove_all(root);
        ctx.paths = engine::Paths::From((root / "data").string(), (root / "content").string());
        ctx.log.AddSink(&sink);
        e.CreateActiveScene("Startup", 0);
        manager = &e.ActiveScene().CreateObject("SceneManager").AddComponent<CSceneManagerBase>();
        // The scene manager drives this switch from its own LogEnabled field, so logging is turned
        // on after the component is added. Most tests here read the sink.
        ctx.log.SetEnabled(true);
        // The positions matter: later tests reach Level1 as entry 1 and Level2 as entry 2.
        manager->SceneConfigEntries = {Named("Startup"), Named("Level1"), Named("Level2")};
    }
    void TearDown() override { fs::remove_all(root); }

    // Sets the name alone. The tests rely on the remaining defaults: kind Regular, a maximum
    // show-up count of INT32_MAX, no text and no attempts.
    static CSceneConfigEntry Named(std::string name) {
        CSceneConfigEntry entry;
        entry.SceneName = std::move(name);
        return entry;
    }
    // Builds the expected path independently of the manager, so the path test compares two
    // separate results.
    std::string FilePath() const { return (root / "content" / "AppData" / "sceneinfo.xml").string(); }

    fs::path root;
    // Members are destroyed in reverse order, so the order here is a lifetime rule: the engine
    // goes first, then the scope, then the context, and the sink that the context's log points to
    // goes after them.
    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine e{ctx};
    // Points to the component inside the scene; the engine owns it, so it is not deleted here.
    CSceneManagerBase* manager = nullptr;
};

TEST_F(SceneListFile, PathIsTheStreamingAssetsParentPlusTheDataFolder) {
    EXPECT_EQ(manager->SceneInfoFilePath("sceneinfo.xml"), FilePath());
    manager->SaveLoadFolderPath = "/elsewhere";
    EXPECT_EQ(manager->SceneInfoFilePath("x.xml"), "/elsewhere/AppData/x.xml") << "a set folder is kept";
}

TEST_F(SceneListFile, WrittenListReadsBackIntoTheConfiguredEntries) {
    // A reference into the vector: the reassignment further down and the values filled in by the
    // load are both seen through it. It stays valid because nothing in this test adds or removes
    // entries.
    CSceneConfigEntry& bonus = manager->SceneConfigEntries[2];
    bonus.SceneType = ESceneType::Bonus;
    bonus.MaxShowupCount = 5;
    bonus.CurrentShowupCount = 2;
    // The ampersand must be written as an entity, otherwise the file would not be well-formed XML
    // and the load below would fail.
    bonus.HumanReadableName = "Bonus & Co";
    bonus.AttemptCount = 3;
    ASSERT_TRUE(manager->SaveSceneInfoToFile());
    EXPECT_TRUE(sink.Contains("SaveSceneInfoToFile Write Attempt: " + FilePath()));
    const std::string text = ReadText(FilePath());
    EXPECT_NE(text.find("<SceneType>Bonus</SceneType>"), std::string::npos) << text;
    EXPECT_EQ(text.find("SceneInd"), std::string::npos) << "the play-list position is not part of the file";

    // The file decides name, kind and show-ups; the attempt count and the text stay the list's.
    bonus = Named("Level2");
    // These two values differ on purpose from those in the file ("Bonus & Co" and 3). Finding
    // "kept" and 7 after the load shows that the list's side won.
    bonus.HumanReadableName = "kept";
    bonus.AttemptCount = 7;
    ASSERT_TRUE(manager->LoadSceneInfoFromFile());
    EXPECT_TRUE(sink.Contains("LoadSceneInfoFromFile Success: " + FilePath()));
    EXPECT_EQ(bonus.SceneType, ESceneType::Bonus);
    EXPECT_EQ(bonus.MaxShowupCount, 5);
    EXPECT_EQ(bonus.CurrentShowupCount, 2);
    EXPECT_EQ(bonus.HumanReadableName, "kept");
    EXPECT_EQ(bonus.AttemptCount, 7);
}

TEST_F(SceneListFile, HandWrittenFileUpdatesMatchesAndReportsStrangers) {
    // The first entry matches Level1 and carries a text and an attempt count that must be ignored;
    // the second names a scene that the list does not have.
    WriteText(FilePath(), R"(<?xml version="1.0" encoding="utf-8"?>
<CSceneInfoData xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <SceneConfigEntries>
    <CSceneConfigEntry>
      <SceneName>Level1</SceneName>
      <SceneType>Special</SceneType>
      <MaxShowupCount>3</MaxShowupCount>
      <CurrentShowupCount>1</CurrentShowupCount>
      <HumanReadableName>Boss</HumanReadableName>
      <AttemptCount>4</AttemptCount>
    </CSceneConfigEntry>
    <CSceneConfigEntry>
      <SceneName>Nowhere</SceneName>
      <SceneType>Regular</SceneType>
      <MaxShowupCount>2147483647</MaxShowupCount>
      <CurrentShowupCount>0</CurrentShowupCount>
      <HumanReadableName />
      <AttemptCount>0</AttemptCount>
    </CSceneConfigEntry>
  </SceneConfigEntries>
</CSceneInfoData>)");
    ASSERT_TRUE(manager->LoadSceneInfoFromFile());
    const CSceneConfigEntry& level1 = manager->SceneConfigEntries[1];
    EXPECT_EQ(level1.SceneType, ESceneType::Special);
    EXPECT_EQ(level1.MaxShowupCount, 3);
    EXPECT_EQ(level1.CurrentShowupCount, 1);
    // The file says "Boss" and 4, but the entry keeps its defaults, just as in the round trip
    // above.
    EXPECT_EQ(level1.HumanReadableName, "");
    EXPECT_EQ(level1.AttemptCount, 0);
    // The text is matched literally, including the two blanks after "Scene".
    EXPECT_TRUE(sink.ContainsError("Scene  Loaded from file not found on CurrentList Nowhere"));
    // The unknown scene is reported but not appended, so the list stays at three entries.
    EXPECT_EQ(manager->SceneConfigEntries.size(), 3u);
}

TEST_F(SceneListFile, MissingOrBrokenFileLeavesTheListAlone) {
    // The flag separates two kinds of failure: a file that does not exist is a normal state and
    // stays quiet, while a file that exists but cannot be used must log an error.
    struct Case {
        const char* what;
        const char* content;  // null: no file
        bool error_logged;
    };
    // The malformed text ends with two elements still open. The last text is well-formed and names
    // an existing scene, but "Boss" is not one of the scene kinds, so the failure comes from the
    // value and not from the parser.
    const Case cases[] = {
        {"no file", nullptr, false},
        {"malformed", "<CSceneInfoData><SceneConfigEntries>", true},
        {"unknown kind",
         "<CSceneInfoData><SceneConfigEntries><CSceneConfigEntry><SceneName>Level1</SceneName>"
         "<SceneType>Boss</SceneType></CSceneConfigEntry></SceneConfigEntries></CSceneInfoData>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the case before, so that each case sees its own content or none.
        fs::remove_all(root / "content");
        if (c.content) WriteText(FilePath(), c.content);
        sink.Clear();
        EXPECT_FALSE(manager->LoadSceneInfoFromFile());
        // In the unknown-kind case the name does match Level1, so this also shows that a kind that
        // cannot be read leaves the entry's old kind in place.
        EXPECT_EQ(manager->SceneConfigEntries[1].SceneType, ESceneType::Regular);
        EXPECT_FALSE(sink.Contains("LoadSceneInfoFromFile Success"));
        bool any_error = false;
        // Looks at the channel of each log entry and not at its wording, so a differently worded
        // error counts as well.
        for (const auto& entry : sink.Entries()) any_error |= entry.channel == engine::LogChannel::Error;
        EXPECT_EQ(any_error, c.error_logged);
    }
}

TEST_F(SceneListFile, SwitchesRunTheFileOperationOnce) {
    manager->EnableSaveSceneInfoToFile = true;
    manager->HandleSaveSceneInfoToFile();
    EXPECT_FALSE(manager->EnableSaveSceneInfoToFile);
    ASSERT_TRUE(engine::FileExists(FilePath()));
    // With the first file deleted, a second call can only bring it back by writing again. Since
    // the first call cleared the switch, the file must stay away.
    fs::remove(FilePath());
    manager->HandleSaveSceneInfoToFile();
    EXPECT_FALSE(engine::FileExists(FilePath()));

    manager->SaveSceneInfoToFile();
    // The saved file holds INT32_MAX for Level1. Changing the entry in memory to 9 makes the two
    // sides differ, so the value afterwards tells whether the file was read.
    manager->SceneConfigEntries[1].MaxShowupCount = 9;
    manager->HandleLoadSceneInfoFromFile();
    EXPECT_EQ(manager->SceneConfigEntries[1].MaxShowupCount, 9) << "switch off: nothing read";
    manager->EnableLoadSceneInfoFromFile = true;
    manager->HandleLoadSceneInfoFromFile();
    EXPECT_FALSE(manager->EnableLoadSceneInfoFromFile);
    EXPECT_EQ(manager->SceneConfigEntries[1].MaxShowupCount, INT32_MAX);
}

// ---- CXmlUtil ---------------------------------------------------------------------------------

TEST_F(SceneListFile, LoadXmlParsesATextResourceAndLogsItsName) {
    // The resource name passed to LoadXml is the path below the resources folder without the
    // ".xml" ending.
    WriteText(ctx.paths.resources + "/Languages/English.xml",
              "<?xml version=\"1.0\"?>\n<Texts><Text id=\"a\">Play</Text><Text>Next</Text></Texts>");
    engine::xml::Element doc = CXmlUtil::LoadXml("Languages/English");
    EXPECT_EQ(doc.name, "Texts");
    ASSERT_EQ(doc.children.size(), 2u);
    EXPECT_EQ(doc.children[1].text, "Next");
    EXPECT_TRUE(sink.Contains("Languages/English loaded"));
    EXPECT_FALSE(sink.ContainsError("Error loading"));
}

TEST_F(SceneListFile, LoadXmlReportsBrokenAndMissingResources) {
    // The closing Texts tag arrives while the inner Text element is still open, which is a parse
    // error.
    WriteText(ctx.paths.resources + "/Broken.xml", "<Texts><Text></Texts>");
    for (const char* name : {"Broken", "Missing"}) {
        SCOPED_TRACE(name);
        sink.Clear();
        engine::xml::Element doc = CXmlUtil::LoadXml(name);
        // A broken and a missing resource look the same to the caller: an element with an empty
        // name. The name is therefore what a caller can test.
        EXPECT_TRUE(doc.name.empty());
        EXPECT_TRUE(sink.ContainsError(std::string("Error loading ") + name + ":\n"));
        // The "loaded" line is logged after a failure too, so it does not prove success; the error
        // line does.
        EXPECT_TRUE(sink.Contains(std::string(name) + " loaded"));
    }
}

TEST_F(SceneListFile, WriteXmlReplacesOnlyAnExistingFile) {
    // The initialisers give name, text and children, in that order. The text contains markup
    // characters to exercise escaping, and the second child checks that an element without text
    // survives.
    engine::xml::Element doc{"Texts", "", {{"Text", "a < b & c", {}, {}}, {"Empty", "", {}, {}}}, {}};
    const std::string missing = (root / "none.xml").string();
    EXPECT_FALSE(CXmlUtil::WriteXml(missing, doc));
    EXPECT_FALSE(engine::FileExists(missing));
    EXPECT_FALSE(sink.ContainsError("CXmlUtil")) << "a missing file is not a fault";

    const std::string existing = (root / "texts.xml").string();
    // The old content is irrelevant; the file only has to exist, because WriteXml refuses to
    // create one.
    WriteText(existing, "old");
    ASSERT_TRUE(CXmlUtil::WriteXml(existing, doc));
    engine::Result<engine::xml::Element> back = engine::xml::ParseDocument(ReadText(existing));
    ASSERT_TRUE(back) << back.Message();
    EXPECT_EQ(back->name, "Texts");
    ASSERT_EQ(back->children.size(), 2u);
    EXPECT_EQ(back->children[0].text, "a < b & c");
    EXPECT_EQ(back->children[1].name, "Empty");
}

TEST_F(SceneListFile, ALoadedDocumentWrittenBackKeepsItsAttributes) {
    // The text is already in the writer's own layout, with two-space indents and a final line
    // break, so input and output can be compared byte for byte. The blank at the end of "LV. "
    // must survive both as an attribute and as element text.
    const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<items>
  <item key="LV. ">
    <lang name="English">
      <value>LV. </value>
    </lang>
    <lang name="German">
      <value>ST. </value>
    </lang>
  </item>
</items>
)";
    WriteText(ctx.paths.resources + "/Languages/Texts.xml", text);
    const engine::xml::Element doc = CXmlUtil::LoadXml("Languages/Texts");
    const std::string path = (root / "texts.xml").string();
    WriteText(path, "old");
    ASSERT_TRUE(CXmlUtil::WriteXml(path, doc));
    EXPECT_EQ(ReadText(path), text);
}

}  // namespace
