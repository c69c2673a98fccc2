// Tests of the translation table: lookups by language and key, the fallbacks to the key, the
// file's errors, the shipped translation file, and the game's pass-through text manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/context/Context.h"
#include "services/CLanguageManager.h"
#include "services/CTextManager.h"

namespace {

// Two languages, with the German text of "Retry" left empty on purpose to reach the fallback for
// an empty translation.
constexpr const char* kTexts = R"(<?xml version="1.0" encoding="utf-8"?>
<items>
  <item key="Play">
    <lang name="English"><value>Play</value></lang>
    <lang name="German"><value>Spielen</value></lang>
  </item>
  <item key="Retry">
    <lang name="English"><value>Retry</value></lang>
    <lang name="German"><value></value></lang>
  </item>
</items>
)";

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        // Both directories lie under the temporary one, so WriteLanguageFile and the manager's
        // Load work on the same resources path without touching real content.
        ctx.paths = engine::Paths::From(dir.string() + "/data", dir.string() + "/content");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void WriteLanguageFile(const std::string& name, const std::string& text) {
        const std::filesystem::path p = std::filesystem::path(ctx.paths.resources) / "Languages" / name;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test calls Load.
        std::ofstream(p) << text;
    }

    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share the name, which is why TearDown removes the directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sa_language_" + std::to_string(::getpid()));
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    CLanguageManager lang;
};

TEST_F(LanguageTest, TextFollowsTheCurrentLanguageAndFallsBackToTheKey) {
    WriteLanguageFile("Texts.xml", kTexts);
    lang.SetTranslationXML("Texts.xml");
    ASSERT_TRUE(lang.Load()) << "see log";
    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"German", "Play", "Spielen"}, {"English", "Play", "Play"},
        {"French", "Play", "Play"},    // a language the file does not hold
        {"German", "Quit", "Quit"},    // a key the file does not hold
        {"German", "Retry", "Retry"},  // an empty translation
    };
    // Load ran once, before any language was set. Switching needs no second Load, because the
    // table holds every language of the file.
    for (const Case& c : cases) {
        lang.SetLanguage(c.language);
        EXPECT_EQ(lang.GetLanguage(), c.language);
        // For German, "Play" gives "Spielen", while "Quit" is missing and "Retry" is empty, so
        // both give the key. French has no table at all and gives the key as well.
        EXPECT_EQ(lang.GetText(c.key), c.expected) << c.language << " / " << c.key;
    }
    EXPECT_EQ(lang.LangModel.Items.at("German").Lang, "German");
}

TEST_F(LanguageTest, ResourceNameWithoutExtensionFindsTheXmlFile) {
    WriteLanguageFile("Texts.xml", kTexts);
    lang.SetTranslationXML("Texts");
    // Here the language is set before Load, the other way round from the test above. Both orders
    // give the translation.
    lang.SetLanguage("German");
    ASSERT_TRUE(lang.Load());
    EXPECT_EQ(lang.GetText("Play"), "Spielen");
}

TEST_F(LanguageTest, UnreadableFilesAddNothingAndSayWhy) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* error;
    };
    const Case cases[] = {
        {"absent.xml", nullptr, "absent.xml"},
        {"broken.xml", "<items><item key=\"a\">", "not a valid XML document"},
        {"other.xml", "<texts><item key=\"a\"/></texts>", "the root element is 'texts', not 'items'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // A null text writes nothing, so Load meets a file that does not exist.
        if (c.text) WriteLanguageFile(c.name, c.text);
        lang.SetTranslationXML(c.name);
        const engine::Status s = lang.Load();
        EXPECT_FALSE(s);
        // The reason must arrive twice, in the returned status for the caller and as an error in
        // the log.
        EXPECT_NE(s.Message().find(c.error), std::string::npos) << s.Message();
        EXPECT_TRUE(log.ContainsError(c.error));
        // One manager goes through all cases, so the table must still be empty after each failure
        // in turn.
        EXPECT_TRUE(lang.LangModel.Items.empty());
    }
}

TEST_F(LanguageTest, BadEntriesAreSkippedAndTheRestLoads) {
    WriteLanguageFile("T.xml", R"(<items>
      <item key="A"><lang name="English"><value>first</value></lang></item>
      <item key="A"><lang name="English"><value>second</value></lang></item>
      <item><lang name="English"><value>keyless</value></lang></item>
      <item key="B"><lang><value>nameless</value></lang><lang name="English"><value>b</value></lang></item>
    </items>)");
    lang.SetTranslationXML("T.xml");
    lang.SetLanguage("English");
    const engine::Status s = lang.Load();
    // The status reports failure although good entries were loaded, so a false result does not
    // mean an empty table.
    EXPECT_FALSE(s);
    EXPECT_NE(s.Message().find("duplicate text key 'A' in language 'English'"), std::string::npos) << s.Message();
    EXPECT_TRUE(log.ContainsError("an item has no key attribute"));
    EXPECT_TRUE(log.ContainsError("a lang of item 'B' has no name attribute"));
    // The second "A" is dropped and does not overwrite the first.
    EXPECT_EQ(lang.GetText("A"), "first") << "the first translation stays";
    // The nameless lang is skipped alone. The English one after it in the same item still loads.
    EXPECT_EQ(lang.GetText("B"), "b");
}

TEST_F(LanguageTest, ShippedTranslationFileLoadsCleanly) {
    // Only the content directory moves to the source tree, where the shipped file lies. The data
    // directory stays in the temporary one.
    ctx.paths = engine::Paths::From(dir.string() + "/data", std::string(SA_SOURCE_DIR) + "/content");
    lang.SetTranslationXML("Texts.xml");
    ASSERT_TRUE(lang.Load()) << "see log";
    // No entry on any channel is allowed, which is stricter than Load returning success.
    EXPECT_TRUE(log.Entries().empty());
    lang.SetLanguage("English");
    // Trimming the value while parsing would give "LV." and fail here.
    EXPECT_EQ(lang.GetText("LV. "), "LV. ") << "the level label keeps its trailing space";
}

// No fixture is needed: GetText is called on the class and works without a context, a file or a
// chosen language. An empty key gives an empty text.
TEST(TextManager, GivesTheKeyBack) {
    EXPECT_EQ(CTextManager::GetText("LV. "), "LV. ");
    EXPECT_EQ(CTextManager::GetText(""), "");
}

}  // namespace
