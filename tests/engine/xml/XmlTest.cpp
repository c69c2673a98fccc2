// Tests of the XML records: the exact text written, reading what other serializers write,
// round trips of every field type, and errors that name the element.
#include "engine/xml/Xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/files/Files.h"

namespace {

// Shaped like the game's scene-list file.
enum class ESceneType { Regular = 0, Special = 1, Bonus = 2 };

// The members are filled by position in braced lists further down, so reordering them changes what
// those lists mean, and a swap of two fields of the same type would still compile.
struct CSceneConfigEntry {
    static constexpr std::string_view kTypeName = "CSceneConfigEntry";
    std::string SceneName;
    ESceneType SceneType = ESceneType::Regular;
    // The default is the largest int32_t, so an entry that leaves this element out reads back as
    // 2147483647 and not as zero.
    int32_t MaxShowupCount = 2147483647;
    int32_t CurrentShowupCount = 0;
    std::string HumanReadableName;
    int32_t AttemptCount = 0;

    // One visitor function serves writing and reading. The order of the calls is the order of the
    // elements in the written text, while reading matches by name and takes them in any order. A
    // member not listed here is neither written nor read.
    template <class V>
    void VisitFields(V& v) {
        v("SceneName", SceneName);
        v("SceneType", SceneType);
        v("MaxShowupCount", MaxShowupCount);
        v("CurrentShowupCount", CurrentShowupCount);
        v("HumanReadableName", HumanReadableName);
        v("AttemptCount", AttemptCount);
    }
    bool operator==(const CSceneConfigEntry&) const = default;
};

// It has no equality operator, so tests compare the entry lists instead.
struct CSceneInfoData {
    static constexpr std::string_view kTypeName = "CSceneInfoData";
    std::vector<CSceneConfigEntry> SceneConfigEntries;

    template <class V>
    void VisitFields(V& v) {
        v("SceneConfigEntries", SceneConfigEntries);
    }
};

// Every supported field type once, with defaults that differ from zero so that "missing keeps
// the default" is visible.
struct SInner {
    static constexpr std::string_view kTypeName = "SInner";
    // Not zero, so a partly filled SInner shows whether the default survived: reading only a Label
    // must still give Level 7.
    int32_t Level = 7;
    std::string Label = "inner";
    template <class V>
    void VisitFields(V& v) {
        v("Level", Level);
        v("Label", Label);
    }
    bool operator==(const SInner&) const = default;
};

// The edge case of a record without fields, where the root element itself has nothing to hold.
struct SEmpty {
    static constexpr std::string_view kTypeName = "SEmpty";
    template <class V>
    void VisitFields(V&) {}
};

// There is no equality operator here either: the round-trip test compares member by member, so a
// new field needs its own line there as well as in VisitFields.
struct SAllTypes {
    static constexpr std::string_view kTypeName = "SAllTypes";
    int32_t Int = -5;
    float Float = 1.5f;
    double Double = 2.25;
    bool Bool = true;
    std::string Text = "default";
    ESceneType Kind = ESceneType::Bonus;
    engine::Vec3 Position{1, 2, 3};
    SInner Inner;
    // The only list with default items, which lets tests tell a missing list, which keeps 1 and 2,
    // from an empty one, which replaces them.
    std::vector<int32_t> Ints{1, 2};
    std::vector<float> Floats;
    std::vector<double> Doubles;
    // std::vector<bool> hands out proxy objects and not bool references, so it exercises a path
    // the other lists do not.
    std::vector<bool> Bools;
    std::vector<std::string> Texts;
    std::vector<ESceneType> Kinds;
    std::vector<engine::Vec3> Points;
    std::vector<SInner> Inners;

    template <class V>
    void VisitFields(V& v) {
        v("Int", Int);
        v("Float", Float);
        v("Double", Double);
        v("Bool", Bool);
        v("Text", Text);
        v("Kind", Kind);
        v("Position", Position);
        v("Inner", Inner);
        v("Ints", Ints);
        v("Floats", Floats);
        v("Doubles", Doubles);
        v("Bools", Bools);
        v("Texts", Texts);
        v("Kinds", Kinds);
        v("Points", Points);
        v("Inners", Inners);
    }
};

}  // namespace

// These are the exact spellings in the text. Matching is case-sensitive, so 'regular' is refused
// as an unknown value.
SA_ENUM_NAMES(ESceneType, {ESceneType::Regular, "Regular"}, {ESceneType::Special, "Special"},
              {ESceneType::Bonus, "Bonus"});

// An explicit specialization must stand in a namespace that encloses the primary template, so the
// unnamed namespace is closed before this and opened again after it.
template <>
struct engine::xml::EnumXmlName<ESceneType> {
    // Names the element of each item when the enum is stored in a list, as in Kinds; a single enum
    // field uses its field name.
    static constexpr std::string_view kName = "ESceneType";
};

namespace {

using engine::xml::FromXmlString;
using engine::xml::ToXmlString;

// The first entry carries characters that must be escaped and the second an empty string, so one
// sample covers both special forms of text.
CSceneInfoData TwoScenes() {
    CSceneInfoData data;
    data.SceneConfigEntries.push_back({"Arena_01", ESceneType::Regular, 2147483647, 3, "Rusty <Saw> & Co", 12});
    data.SceneConfigEntries.push_back({"Bonus_01", ESceneType::Bonus, 1, 0, "", 0});
    return data;
}

// The exact text expected for TwoScenes: two spaces for each level, a self-closed element for the
// empty string and no line break after the root. The two must be changed together.
constexpr const char* kTwoScenesXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<CSceneInfoData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
    "  <SceneConfigEntries>\n"
    "    <CSceneConfigEntry>\n"
    "      <SceneName>Arena_01</SceneName>\n"
    "      <SceneType>Regular</SceneType>\n"
    "      <MaxShowupCount>2147483647</MaxShowupCount>\n"
    "      <CurrentShowupCount>3</CurrentShowupCount>\n"
    "      <HumanReadableName>Rusty &lt;Saw&gt; &amp; Co</HumanReadableName>\n"
    "      <AttemptCount>12</AttemptCount>\n"
    "    </CSceneConfigEntry>\n"
    "    <CSceneConfigEntry>\n"
    "      <SceneName>Bonus_01</SceneName>\n"
    "      <SceneType>Bonus</SceneType>\n"
    "      <MaxShowupCount>1</MaxShowupCount>\n"
    "      <CurrentShowupCount>0</CurrentShowupCount>\n"
    "      <HumanReadableName />\n"
    "      <AttemptCount>0</AttemptCount>\n"
    "    </CSceneConfigEntry>\n"
    "  </SceneConfigEntries>\n"
    "</CSceneInfoData>";

TEST(XmlWrite, SceneListIsWrittenInTheStandardForm) {
    EXPECT_EQ(ToXmlString(TwoScenes()), kTwoScenesXml);

    // Reading starts from the fixed text and not from the writer's output, so a mistake shared by
    // writer and reader cannot hide.
    auto back = FromXmlString<CSceneInfoData>(kTwoScenesXml);
    ASSERT_TRUE(back) << back.Message();
    EXPECT_EQ(back->SceneConfigEntries, TwoScenes().SceneConfigEntries);
}

TEST(XmlWrite, EmptyContainersAreSelfClosed) {
    // An empty list still gets its element. Leaving it out would make a reader keep the default
    // items instead of clearing them.
    EXPECT_EQ(ToXmlString(CSceneInfoData{}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<CSceneInfoData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
              "  <SceneConfigEntries />\n"
              "</CSceneInfoData>");
    // With no fields at all the root closes itself but still carries both namespace attributes.
    EXPECT_EQ(ToXmlString(SEmpty{}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<SEmpty xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" />");
    EXPECT_TRUE(FromXmlString<SEmpty>(ToXmlString(SEmpty{})));
}

// A list has no type name of its own, so its root is "ArrayOf" plus the item name with a capital
// first letter: int items give ArrayOfInt, although each item is still written as <int>.
TEST(XmlWrite, ATopLevelListIsAnArrayOfItsItems) {
    const std::vector<CSceneConfigEntry> entries = TwoScenes().SceneConfigEntries;
    const std::string xml = ToXmlString(entries);
    // Calling rfind with position 0 can only match at the very start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfCSceneConfigEntry xmlns:xsi=", 0), 0u)
        << xml;
    // The items stand directly under the root, one level in, without a wrapping list element.
    EXPECT_NE(xml.find("\n  <CSceneConfigEntry>\n    <SceneName>"), std::string::npos) << xml;
    auto back = FromXmlString<std::vector<CSceneConfigEntry>>(xml);
    ASSERT_TRUE(back) << back.Message();
    EXPECT_EQ(*back, entries);

    EXPECT_EQ(ToXmlString(std::vector<int32_t>{1, 2}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<ArrayOfInt xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
              "  <int>1</int>\n  <int>2</int>\n</ArrayOfInt>");
    // The text is well formed, so the refusal comes from the root name alone: a list of integers
    // does not accept a scene record.
    auto wrong_root = FromXmlString<std::vector<int32_t>>(kTwoScenesXml);
    ASSERT_FALSE(wrong_root);
    EXPECT_NE(wrong_root.Message().find("expected root element 'ArrayOfInt'"), std::string::npos);
}

TEST(XmlWrite, VectorItemsAndVec3UseTheSchemaNames) {
    // Every list gets exactly one item so its element name can be seen; the fields left alone
    // supply the default values expected in Position, Inner, Bool, Text and Kind.
    SAllTypes all;
    all.Ints = {4};
    all.Floats = {0.5f};
    all.Doubles = {0.25};
    all.Bools = {false};
    all.Texts = {"t"};
    all.Kinds = {ESceneType::Special};
    all.Points = {{1, -2, 0.5f}};
    all.Inners = {SInner{}};
    const std::string xml = ToXmlString(all);
    // Each fragment includes its indentation and line breaks, so nesting is checked as well as
    // names. Points are written as Vector3 although the C++ type is Vec3. The order of the
    // fragments in the document is not checked here.
    for (const char* part : {
             "  <Position>\n    <x>1</x>\n    <y>2</y>\n    <z>3</z>\n  </Position>\n",
             "  <Inner>\n    <Level>7</Level>\n    <Label>inner</Label>\n  </Inner>\n",
             "  <Ints>\n    <int>4</int>\n  </Ints>\n",
             "  <Floats>\n    <float>0.5</float>\n  </Floats>\n",
             "  <Doubles>\n    <double>0.25</double>\n  </Doubles>\n",
             "  <Bools>\n    <boolean>false</boolean>\n  </Bools>\n",
             "  <Texts>\n    <string>t</string>\n  </Texts>\n",
             "  <Kinds>\n    <ESceneType>Special</ESceneType>\n  </Kinds>\n",
             "  <Points>\n    <Vector3>\n      <x>1</x>\n      <y>-2</y>\n      <z>0.5</z>\n"
             "    </Vector3>\n  </Points>\n",
             "  <Inners>\n    <SInner>\n      <Level>7</Level>\n",
             "  <Bool>true</Bool>\n  <Text>default</Text>\n  <Kind>Bonus</Kind>\n",
         }) {
        EXPECT_NE(xml.find(part), std::string::npos) << "missing:\n" << part << "in:\n" << xml;
    }
}

TEST(XmlRoundTrip, EveryFieldTypeReadsBackEqual) {
    SAllTypes all;
    // The lowest int32_t has no positive counterpart, so a reader that parses the digits as
    // int32_t first and negates afterwards would fail on it.
    all.Int = std::numeric_limits<int32_t>::min();
    all.Float = 0.1f;
    // A third has no finite binary or decimal form, so it reads back equal only if enough digits
    // are written.
    all.Double = 1.0 / 3.0;
    all.Bool = false;
    all.Text = "x";
    all.Kind = ESceneType::Special;
    all.Position = {-0.0f, 1e-7f, 3.4e38f};
    all.Inner = {-1, ""};
    all.Ints = {};
    // The extremes of float, both infinities, and two values that test the digits. 16777217 is
    // 2^24 + 1, which float cannot hold, so the literal is already 16777216 and that is what must
    // come back.
    all.Floats = {std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(),
                  16777217.0f,
                  123.456f};
    // The last two are the smallest and the largest positive double.
    all.Doubles = {0.1, 5e-324, 1.7976931348623157e308};
    all.Bools = {true, false, true};
    // An empty item and one of two spaces must both survive, so the reader may neither drop blank
    // items nor trim strings.
    all.Texts = {"", "a", "  "};
    all.Kinds = {ESceneType::Bonus, ESceneType::Regular};
    all.Points = {{1, 2, 3}, {}};
    all.Inners = {{1, "one"}, {2, "two"}};

    const std::string xml = ToXmlString(all);
    auto back = FromXmlString<SAllTypes>(xml);
    ASSERT_TRUE(back) << back.Message() << "\n" << xml;
    EXPECT_EQ(back->Int, all.Int);
    // Exact comparison is intended for the floating-point fields: the text must lead back to the
    // same value, not to a near one.
    EXPECT_EQ(back->Float, all.Float);
    EXPECT_EQ(back->Double, all.Double);
    EXPECT_EQ(back->Bool, all.Bool);
    EXPECT_EQ(back->Text, all.Text);
    EXPECT_EQ(back->Kind, all.Kind);
    EXPECT_EQ(back->Position, all.Position);
    // Equality cannot see this, because -0.0f == 0.0f is true.
    EXPECT_TRUE(std::signbit(back->Position.x)) << "negative zero keeps its sign";
    EXPECT_EQ(back->Inner, all.Inner);
    EXPECT_TRUE(back->Ints.empty()) << "an empty list replaces the default items";
    EXPECT_EQ(back->Floats, all.Floats);
    EXPECT_EQ(back->Doubles, all.Doubles);
    EXPECT_EQ(back->Bools, all.Bools);
    EXPECT_EQ(back->Texts, all.Texts);
    EXPECT_EQ(back->Kinds, all.Kinds);
    EXPECT_EQ(back->Points, all.Points);
    EXPECT_EQ(back->Inners, all.Inners);
    // Shortest form, not the 9 digits a fixed precision would give.
    EXPECT_NE(xml.find("<Float>0.1</Float>"), std::string::npos) << xml;
    // These are the third and fourth items of Floats, next to each other; the spelling is the one
    // XML Schema uses.
    EXPECT_NE(xml.find("<float>INF</float>\n    <float>-INF</float>"), std::string::npos) << xml;
}

// Kept apart from the other round trips because NaN is not equal to itself, so a plain comparison
// would fail even on a correct result.
TEST(XmlRoundTrip, NotANumberStaysNotANumber) {
    SAllTypes all;
    all.Float = std::numeric_limits<float>::quiet_NaN();
    const std::string xml = ToXmlString(all);
    EXPECT_NE(xml.find("<Float>NaN</Float>"), std::string::npos);
    auto back = FromXmlString<SAllTypes>(xml);
    ASSERT_TRUE(back) << back.Message();
    EXPECT_TRUE(std::isnan(back->Float));
}

TEST(XmlRoundTrip, StringsKeepEveryCharacter) {
    // An XML reader turns a raw CR or CR LF into LF, so carriage returns survive only if written
    // as references. The sequence ]]> may not stand unescaped in text. The control characters are
    // outside what XML 1.0 allows, so that row depends on this writer and reader agreeing.
    const std::string cases[] = {
        "",
        " ",
        "  leading and trailing  ",
        "line\nbreaks\r\nand\rreturns",
        "<tag attr=\"v\">&amp;</tag> ]]> 'quotes'",
        "\ttab",
        std::string("control \x01\x1f chars"),
        "UTF-8: Zombi\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\xA7\x9F",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        SAllTypes all;
        all.Text = text;
        // Sends the same text through the list path too, where two equal neighbours must stay two
        // items.
        all.Texts = {text, text};
        auto back = FromXmlString<SAllTypes>(ToXmlString(all));
        ASSERT_TRUE(back) << back.Message();
        EXPECT_EQ(back->Text, text);
        EXPECT_EQ(back->Texts, all.Texts);
    }
}

// What another program writes: a byte-order mark, CR LF line ends, tab indentation, fields
// in another order, elements and attributes this build does not know, comments, missing fields.
TEST(XmlRead, AcceptsWhatOtherSerializersWrite) {
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<!-- written by the level tool -->\r\n"
        "<CSceneInfoData xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
        "\t<Version>3</Version>\r\n"
        "\t<SceneConfigEntries>\r\n"
        "\t\t<CSceneConfigEntry>\r\n"
        "\t\t\t<AttemptCount> 4 </AttemptCount>\r\n"
        "\t\t\t<SceneType>Special</SceneType>\r\n"
        "\t\t\t<SceneName>Arena_02</SceneName>\r\n"
        "\t\t\t<Unlocked>true</Unlocked>\r\n"
        "\t\t\t<HumanReadableName><![CDATA[Saw & <Blood>]]></HumanReadableName>\r\n"
        "\t\t</CSceneConfigEntry>\r\n"
        "\t\t<SomethingElse><SceneName>ignored</SceneName></SomethingElse>\r\n"
        "\t\t<CSceneConfigEntry xsi:type=\"CSceneConfigEntry\">\r\n"
        "\t\t\t<SceneName>Arena_03</SceneName>\r\n"
        "\t\t\t<MaxShowupCount>+5</MaxShowupCount>\r\n"
        "\t\t\t<CurrentShowupCount>-1</CurrentShowupCount>\r\n"
        "\t\t</CSceneConfigEntry>\r\n"
        "\t</SceneConfigEntries>\r\n"
        "</CSceneInfoData>\r\n";
    // Version and Unlocked are unknown fields and are skipped, and so is SomethingElse inside the
    // list, which is why two entries are expected below and not three.
    auto data = FromXmlString<CSceneInfoData>(text);
    ASSERT_TRUE(data) << data.Message();
    ASSERT_EQ(data->SceneConfigEntries.size(), 2u);
    // " 4 " is read as 4, so blanks around numbers are ignored, while the CDATA text is taken
    // literally. The two counts missing from the first entry have their defaults.
    const CSceneConfigEntry first{"Arena_02", ESceneType::Special, 2147483647, 0, "Saw & <Blood>", 4};
    // A leading plus sign is accepted, so +5 gives 5, and the missing SceneType stays Regular.
    const CSceneConfigEntry second{"Arena_03", ESceneType::Regular, 5, -1, "", 0};
    EXPECT_EQ(data->SceneConfigEntries[0], first);
    EXPECT_EQ(data->SceneConfigEntries[1], second);
}

TEST(XmlRead, MissingElementsKeepDefaultsAndOtherBoolSpellings) {
    // This text has no XML declaration, which is accepted too. A boolean may be written as 0 and 1
    // or as false and true.
    auto all = FromXmlString<SAllTypes>(
        "<SAllTypes><Bool>0</Bool><Position><y>9</y></Position><Inner><Label>x</Label></Inner>"
        "<Bools><boolean>1</boolean><boolean>false</boolean></Bools></SAllTypes>");
    ASSERT_TRUE(all) << all.Message();
    const SAllTypes defaults;
    EXPECT_EQ(all->Int, defaults.Int);
    EXPECT_EQ(all->Text, defaults.Text);
    EXPECT_EQ(all->Kind, defaults.Kind);
    EXPECT_EQ(all->Ints, defaults.Ints) << "a missing list keeps its default items";
    EXPECT_FALSE(all->Bool);
    // A nested record is filled over its default and not reset first: {1, 2, 3} with only y given
    // becomes {1, 9, 3}.
    EXPECT_EQ(all->Position, engine::Vec3(1, 9, 3));
    EXPECT_EQ(all->Inner, (SInner{7, "x"}));
    EXPECT_EQ(all->Bools, (std::vector<bool>{true, false}));
}

TEST(XmlRead, BadInputIsAnErrorNamingTheElement) {
    // A valid entry goes in front of the faulty one, so the [2] in the messages proves that items
    // are counted, starting from 1.
    const std::string entry_ok = "<CSceneConfigEntry><SceneName>a</SceneName></CSceneConfigEntry>";
    auto scenes = [&](const std::string& second_entry_fields) {
        return "<CSceneInfoData><SceneConfigEntries>" + entry_ok + "<CSceneConfigEntry>" + second_entry_fields +
               "</CSceneConfigEntry></SceneConfigEntries></CSceneInfoData>";
    };
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {scenes("<SceneType>Foo</SceneType>"),
         "CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[2]/SceneType: unknown value 'Foo'"},
        {scenes("<SceneType>regular</SceneType>"),
         "CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[2]/SceneType: unknown value 'regular'"},
        {scenes("<MaxShowupCount>12x</MaxShowupCount>"),
         "CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[2]/MaxShowupCount: not an integer: '12x'"},
        {scenes("<AttemptCount/>"),
         "CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[2]/AttemptCount: not an integer: ''"},
        {scenes("<AttemptCount>2147483648</AttemptCount>"),
         "CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[2]/AttemptCount: integer out of range: "
         "'2147483648'"},
        {scenes("<AttemptCount>1.5</AttemptCount>"), "AttemptCount: not an integer: '1.5'"},
        {scenes("<AttemptCount>+-1</AttemptCount>"), "AttemptCount: not an integer: '+-1'"},
        {"<CSceneInfoData><SceneConfigEntries>", "malformed XML at line 1"},
        {"<CSceneInfoData>\n  <SceneConfigEntries>\n</CSceneInfoData>", "malformed XML at line 3"},
        {"", "malformed XML"},
        {"just text", "malformed XML"},
        {"<OtherRecord />", "expected root element 'CSceneInfoData', found 'OtherRecord'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto data = FromXmlString<CSceneInfoData>(c.text);
        ASSERT_FALSE(data);
        // A substring is enough here, because several rows give only the end of the path or the
        // start of the parser's message.
        EXPECT_NE(data.Message().find(c.message), std::string::npos) << data.Message();
    }
}

TEST(XmlRead, BadScalarsOfEveryTypeAreErrors) {
    // Here the messages are compared whole. Only list items carry an index; a plain field such as
    // Position/z does not. 1e50 is a proper number but beyond the range of float. In the last row
    // the empty <SInner/> is a valid first item, so the bad one is number 2.
    const std::pair<const char*, const char*> cases[] = {
        {"<SAllTypes><Float>1,5</Float></SAllTypes>", "SAllTypes/Float: not a number: '1,5'"},
        {"<SAllTypes><Float>1e50</Float></SAllTypes>", "SAllTypes/Float: number out of range: '1e50'"},
        {"<SAllTypes><Double>abc</Double></SAllTypes>", "SAllTypes/Double: not a number: 'abc'"},
        {"<SAllTypes><Bool>yes</Bool></SAllTypes>", "SAllTypes/Bool: not a boolean: 'yes'"},
        {"<SAllTypes><Position><z>-</z></Position></SAllTypes>", "SAllTypes/Position/z: not a number: '-'"},
        {"<SAllTypes><Kinds><ESceneType>Bonus</ESceneType><ESceneType>X</ESceneType></Kinds></SAllTypes>",
         "SAllTypes/Kinds/ESceneType[2]: unknown value 'X'"},
        {"<SAllTypes><Inners><SInner/><SInner><Level>q</Level></SInner></Inners></SAllTypes>",
         "SAllTypes/Inners/SInner[2]/Level: not an integer: 'q'"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        auto all = FromXmlString<SAllTypes>(text);
        ASSERT_FALSE(all);
        EXPECT_EQ(all.Message(), message);
    }
}

std::string Nested(int depth) {
    std::string text;
    // Each level takes seven characters, three for <a> and four for </a>.
    text.reserve(static_cast<size_t>(depth) * 7);
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

TEST(XmlRead, NestingDeeperThanTheLimitIsRefused) {
    // The limit itself is still allowed, and one level more is the first depth refused.
    EXPECT_TRUE(engine::xml::ParseDocument(Nested(engine::xml::kMaxDepth)));
    // The second depth is far past the limit, so that a check made only after recursing to the
    // bottom would risk running out of stack.
    for (int depth : {engine::xml::kMaxDepth + 1, 100000}) {
        SCOPED_TRACE(depth);
        auto root = engine::xml::ParseDocument(Nested(depth));
        ASSERT_FALSE(root);
        EXPECT_NE(root.Message().find("nested deeper than 64"), std::string::npos) << root.Message();
    }
    // Unclosed as well: the parser must not recurse either.
    std::string open_only;
    for (int i = 0; i < 100000; ++i) open_only += "<a>";
    EXPECT_FALSE(engine::xml::ParseDocument(open_only));
}

// Gives each test a directory of its own, so files from one test cannot affect another.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards the string holds the real directory name.
        std::string pattern = (std::filesystem::temp_directory_path() / "sa-xml-XXXXXX").string();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test writes
        // files without its directory.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // This overload reports file system errors through ec and does not throw, so a failed
        // clean-up does not fail the test.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(XmlFileTest, WritesAndReadsFiles) {
    const std::string path = dir_ + "/persistent/SceneInfo.xml";
    // The directory "persistent" does not exist yet, so writing has to create it.
    ASSERT_TRUE(engine::xml::WriteXmlFile(path, TwoScenes()));
    // The file must hold the same bytes as the in-memory form, with nothing added at the end.
    EXPECT_EQ(engine::ReadFile(path).Value(), kTwoScenesXml);
    auto back = engine::xml::ReadXmlFile<CSceneInfoData>(path);
    ASSERT_TRUE(back) << back.Message();
    EXPECT_EQ(back->SceneConfigEntries, TwoScenes().SceneConfigEntries);
}

TEST_F(XmlFileTest, FileErrorsNameThePathAndTheElement) {
    auto missing = engine::xml::ReadXmlFile<CSceneInfoData>(dir_ + "/none.xml");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Message().find(dir_ + "/none.xml"), std::string::npos) << missing.Message();

    const std::string broken = dir_ + "/broken.xml";
    // The text is cut off in the middle of a tag name, as a half-written file would be.
    ASSERT_TRUE(engine::WriteFileAtomic(broken, "<CSceneInfoData><Scene"));
    auto malformed = engine::xml::ReadXmlFile<CSceneInfoData>(broken);
    ASSERT_FALSE(malformed);
    EXPECT_NE(malformed.Message().find("cannot read '" + broken + "': malformed XML"), std::string::npos)
        << malformed.Message();

    const std::string bad_enum = dir_ + "/bad_enum.xml";
    ASSERT_TRUE(
        engine::WriteFileAtomic(bad_enum,
                                "<CSceneInfoData><SceneConfigEntries><CSceneConfigEntry><SceneType>Foo</SceneType>"
                                "</CSceneConfigEntry></SceneConfigEntries></CSceneInfoData>"));
    auto wrong = engine::xml::ReadXmlFile<CSceneInfoData>(bad_enum);
    ASSERT_FALSE(wrong);
    // Each part of the message has its own source: the path of the file, then the element path,
    // then the reason. The index is 1 because the faulty entry is the only one.
    EXPECT_EQ(wrong.Message(), "cannot read '" + bad_enum +
                                   "': CSceneInfoData/SceneConfigEntries/CSceneConfigEntry[1]/SceneType: "
                                   "unknown value 'Foo'");

    // The file written above now stands where a directory would be needed, so the write must fail
    // and name the full target path.
    auto unwritable = engine::xml::WriteXmlFile(broken + "/under_a_file.xml", TwoScenes());
    ASSERT_FALSE(unwritable);
    EXPECT_NE(unwritable.Message().find(broken + "/under_a_file.xml"), std::string::npos);
}

// ---- documents with attributes -----------------------------------------------------------------

TEST(XmlDocument, AttributesAreReadInOrderWithReferencesResolved) {
    // Covers both kinds of quotes around a value, the named references and a numeric one: &#x41;
    // is the letter A.
    auto doc = engine::xml::ParseDocument(
        "<items a=\"1\"><item key=\"LV. \" note='x &amp; &lt;y&gt; &quot;z&quot; &#x41;'/></items>");
    ASSERT_TRUE(doc) << doc.Message();
    EXPECT_EQ(doc->attributes, (std::vector<engine::xml::Attribute>{{"a", "1"}}));
    const engine::xml::Element& item = doc->children.at(0);
    // Attr returns a pointer that is null for an absent attribute, so each one is checked before
    // it is dereferenced.
    ASSERT_NE(item.Attr("key"), nullptr);
    EXPECT_EQ(*item.Attr("key"), "LV. ") << "the trailing space is part of the value";
    ASSERT_NE(item.Attr("note"), nullptr);
    EXPECT_EQ(*item.Attr("note"), "x & <y> \"z\" A");
    EXPECT_EQ(item.Attr("missing"), nullptr);
}

TEST(XmlDocument, WrittenDocumentsReadBackWithEveryAttribute) {
    // The braces give name, text, children and attributes in that order.
    engine::xml::Element root{"items", "", {}, {{"version", "2"}}};
    engine::xml::Element item{"item", "", {}, {}};
    item.SetAttr("key", "a \"quoted\" <key> & more");
    item.SetAttr("lines", "one\ntwo\tthree\r");  // normalised to spaces unless written as references
    item.SetAttr("empty", "");
    // Setting a key again replaces the value where it stands: the attribute stays first and is not
    // added twice, which would make the document malformed.
    item.SetAttr("key", "replaced & kept first");
    item.children.push_back({"value", "Spielen", {}, {}});
    // push_back stores a copy, so the item has to be complete before this line; later changes to
    // it would not reach the root.
    root.children.push_back(item);
    root.children.push_back({"lang", "", {}, {{"name", "German"}}});

    // Unlike the record form, this one adds no namespace attributes to the root and ends with a
    // line break.
    const std::string text = engine::xml::WriteDocument(root);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<items version=\"2\">\n"
              "  <item key=\"replaced &amp; kept first\" lines=\"one&#xA;two&#x9;three&#xD;\" empty=\"\">\n"
              "    <value>Spielen</value>\n"
              "  </item>\n"
              "  <lang name=\"German\" />\n"
              "</items>\n");
    auto back = engine::xml::ParseDocument(text);
    ASSERT_TRUE(back) << back.Message();
    // The whole trees are compared, so the line breaks and indentation the writer put between
    // elements must not come back as text of items or item.
    EXPECT_EQ(*back, root);
}

}  // namespace
