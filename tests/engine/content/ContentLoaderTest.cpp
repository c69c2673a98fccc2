// Content loading: the fixture scenes under tests/engine/content/data (every field kind, in-file,
// forward, component-typed and template references), template reuse across scenes, Awake after
// the whole file is read, the JSON dump round trip, and a table of bad files and their errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/ContentLoader.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/SceneFields.h"

using namespace engine;

namespace {

// Loads JSON scenes and templates into an engine and checks the objects, field values, references,
// wake order, dumps and error texts that come out. The component and record types here describe
// their fields through VisitFields, and a registry creates the components by the type name in the
// file. The Content fixture joins that registry, an engine and a loader over the fixture folder;
// Load makes a new active scene and fills it, while templates gather in the engine's separate
// template scene. Other tests write small files to a temporary folder and read those. The bad-file
// table pairs such files with fragments of the expected error.
enum class EMood { Calm, Angry, Berserk };

}  // namespace

// The unnamed namespace is closed around this line so that the macro expands at global scope,
// where EMood is still visible. The texts are the spellings a file uses; one outside the list,
// such as Furious, fails as an unknown enum name.
SA_ENUM_NAMES(EMood, {EMood::Calm, "Calm"}, {EMood::Angry, "Angry"}, {EMood::Berserk, "Berserk"});

namespace {

const std::string kDataDir = std::string(SA_SOURCE_DIR) + "/tests/engine/content/data";

// A nested record that is no component. Its field names extend the error path, so a stray key
// inside it is reported as CEverything.Limits.Maxx.
struct SLimits {
    [[maybe_unused]] static constexpr std::string_view kTypeName = "SLimits";
    float Min = 0, Max = 1;
    std::vector<int32_t> Steps;
    // A template, because a record has no base class to override from and accepts whichever
    // visitor type walks the component that holds it.
    template <class V>
    void VisitFields(V& v) {
        v("Min", Min);
        v("Max", Max);
        v("Steps", Steps);
    }
};

struct SPoolEntry {
    [[maybe_unused]] static constexpr std::string_view kTypeName = "SPoolEntry";
    std::string Tag;
    int32_t PoolCount = 0;
    Ref<SceneObject> Source;
    EMood Mood = EMood::Calm;
    template <class V>
    void VisitFields(V& v) {
        v("Tag", Tag);
        // The third argument is the lowest value accepted: 0 passes, while -5 is refused with
        // "must be at least 0, got -5".
        v("PoolCount", PoolCount, 0);
        v("Source", Source);
        v("Mood", Mood);
    }
};

class CMarker : public Component {
    SA_COMPONENT(CMarker)
public:
    int32_t Id = 0;
    void VisitFields(FieldVisitor& v) override { v("Id", Id); }
};

// One field of every kind the loader reads.
class CEverything : public Component {
    SA_COMPONENT(CEverything)
public:
    bool Flag = false;
    int32_t Count = 0;
    float Speed = 0;
    std::string Label = "default";
    Vec2 Size;
    Vec3 Offset;
    Color Tint;
    AnimationCurve Ramp;
    EMood Mood = EMood::Calm;
    SLimits Limits;
    std::vector<SPoolEntry> Entries;
    // A bool vector packs its elements and hands out proxies instead of bool references, so it is
    // a list kind of its own next to the other vectors.
    std::vector<bool> Switches;
    std::vector<std::string> Names;
    std::vector<Vec3> Points;
    Ref<SceneObject> Target;
    // The file names an object here, and the loader takes the CMarker found on it; an object
    // without one is an error.
    Ref<CMarker> Marker;
    Ref<SceneObject> Prefab;
    std::vector<Ref<SceneObject>> Targets;

    // The key strings are what the JSON must use. A key in the file that is not named here is an
    // unknown field, and a field the file leaves out keeps the initial value given above.
    void VisitFields(FieldVisitor& v) override {
        v("Flag", Flag);
        v("Count", Count);
        v("Speed", Speed);
        v("Label", Label);
        v("Size", Size);
        v("Offset", Offset);
        v("Tint", Tint);
        v("Ramp", Ramp);
        v("Mood", Mood);
        v("Limits", Limits);
        v("Entries", Entries);
        v("Switches", Switches);
        v("Names", Names);
        v("Points", Points);
        v("Target", Target);
        v("Marker", Marker);
        v("Prefab", Prefab);
        v("Targets", Targets);
    }
};

// Records what its Awake could see: a field of its own and a field reached through a reference.
class CAwakeProbe : public Component {
    SA_COMPONENT(CAwakeProbe)
public:
    int32_t Hp = 0;
    Ref<CMarker> Buddy;
    // Stays -1 if Awake never runs, so a skipped Awake cannot pass for a field value that was
    // read.
    int seen_hp = -1;
    int seen_buddy_id = -1;

    void VisitFields(FieldVisitor& v) override {
        v("Hp", Hp);
        v("Buddy", Buddy);
    }
    void Awake() override {
        seen_hp = Hp;
        // Gives -2 when the reference is unset, distinct from the -1 of an Awake that did not run.
        // Reading Id needs the marker's fields loaded, not its own Awake done.
        seen_buddy_id = Buddy ? Buddy->Id : -2;
    }
};

// The types a test file may name as components; another name, such as CFooo, fails as an unknown
// component type.
TypeRegistry MakeRegistry() {
    TypeRegistry r;
    r.Register<CMarker>();
    r.Register<CEverything>();
    r.Register<CAwakeProbe>();
    return r;
}

// Walks a slash-separated path one name at a time, starting from the scene's roots. For
// Controller/Panel/Button it finds Controller among the roots, then Panel among its children, then
// Button. A missing name gives null, and of siblings with the same name the last one wins, because
// the inner loop does not stop at a match.
SceneObject* FindPath(Scene& scene, const std::string& path) {
    std::vector<SceneObject*> level;
    scene.RootObjects(level);
    SceneObject* found = nullptr;
    size_t start = 0;
    // The bound is inclusive so that an empty path, or one ending in a slash, still gets a pass
    // with an empty name.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Cleared on each level; otherwise a name missing further down would return the parent
        // found before it.
        found = nullptr;
        for (SceneObject* o : level)
            if (o->GetName() == name) found = o;
        if (!found || slash == std::string::npos) return found;
        level = found->GetTransform().Children();
        start = slash + 1;
    }
    return found;
}

class Content : public ::testing::Test {
protected:
    Scene& Load(const std::string& file) {
        // A new active scene per call, in the same engine, so a second Load sees the templates the
        // first one brought in.
        Scene& scene = engine.CreateActiveScene("test");
        Status s = loader.LoadSceneFile(engine, scene, file);
        // EXPECT instead of ASSERT, since the ASSERT macros return without a value and this
        // function must return a scene.
        EXPECT_TRUE(s.IsOk()) << s.Message();
        return scene;
    }
    static CEverything* Everything(Scene& scene, const std::string& path) {
        SceneObject* o = FindPath(scene, path);
        return o ? o->GetComponent<CEverything>() : nullptr;
    }

    // Order matters here: the loader gets the registry and the engine gets the context, so both
    // have to exist first, and they are destroyed after their users.
    TypeRegistry registry = MakeRegistry();
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    ContentLoader loader{kDataDir, registry};
};

TEST(ContentTypeRegistry, CreatesRegisteredTypesByName) {
    TypeRegistry r = MakeRegistry();
    r.Register<CMarker>();  // again: no effect
    EXPECT_EQ(r.Size(), 3u);
    EXPECT_TRUE(r.Has("CMarker"));
    EXPECT_FALSE(r.Has("CMissing"));
    std::unique_ptr<Component> c = r.Create("CEverything");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TypeName(), "CEverything");
    EXPECT_EQ(r.Create("CMissing"), nullptr);
    EXPECT_EQ(r.NameOf(typeid(CMarker)), "CMarker");
    // A type that was never registered gives an empty name instead of failing.
    EXPECT_EQ(r.NameOf(typeid(int)), "");
}

TEST_F(Content, SceneFileBuildsHierarchyAndObjectProperties) {
    Scene& scene = Load("scenes/arena.json");
    std::vector<SceneObject*> roots;
    scene.RootObjects(roots);
    ASSERT_EQ(roots.size(), 2u);
    SceneObject& controller = *roots[0];
    EXPECT_EQ(controller.GetName(), "Controller");
    EXPECT_EQ(controller.GetTag(), "GameController");
    EXPECT_EQ(controller.GetLayer(), 5);
    EXPECT_EQ(controller.GetTransform().GetLocalPosition(), (Vec3{1, 2, 3}));
    EXPECT_EQ(controller.GetTransform().GetLocalScale(), (Vec3{2, 2, 2}));
    Vec3 euler = controller.GetTransform().GetLocalEulerAngles();
    EXPECT_NEAR(euler.y, 90.0f, 1e-3f);
    SceneObject* panel = FindPath(scene, "Controller/Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->GetActiveSelf());
    EXPECT_EQ(panel->GetTag(), "Untagged");
    EXPECT_EQ(panel->GetTransform().GetLocalScale(), Vec3::One());
    ASSERT_NE(FindPath(scene, "Controller/Panel/Button"), nullptr);
    EXPECT_TRUE(roots[1]->GetActiveSelf());
    EXPECT_FALSE(roots[1]->GetComponent<CEverything>()->GetEnabled());
}

TEST_F(Content, EveryFieldKindIsRead) {
    Scene& scene = Load("scenes/arena.json");
    CEverything* c_ptr = Everything(scene, "Controller");
    ASSERT_NE(c_ptr, nullptr);
    CEverything& c = *c_ptr;
    EXPECT_TRUE(c.Flag);
    EXPECT_EQ(c.Count, -42);
    EXPECT_FLOAT_EQ(c.Speed, 2.5f);
    EXPECT_EQ(c.Label, "hello");
    EXPECT_EQ(c.Size, (Vec2{3, 4}));
    EXPECT_EQ(c.Offset, (Vec3{0.5f, -1, 8}));
    EXPECT_EQ(c.Tint, (Color{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(c.Ramp, AnimationCurve({{0, 0, 0, 2}, {1, 2, 2, 0}}));
    EXPECT_EQ(c.Mood, EMood::Angry);
    EXPECT_FLOAT_EQ(c.Limits.Min, -1);
    EXPECT_FLOAT_EQ(c.Limits.Max, 10);
    EXPECT_EQ(c.Limits.Steps, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(c.Entries.size(), 2u);
    EXPECT_EQ(c.Entries[0].Tag, "saw");
    EXPECT_EQ(c.Entries[0].PoolCount, 4);
    EXPECT_EQ(c.Entries[0].Mood, EMood::Berserk);
    EXPECT_EQ(c.Entries[1].Mood, EMood::Calm) << "left out: keeps its default";
    EXPECT_EQ(c.Switches, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(c.Names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(c.Points, (std::vector<Vec3>{{1, 0, 0}, {0, 1, 0}}));

    CEverything* spawner_ptr = Everything(scene, "Spawner");
    ASSERT_NE(spawner_ptr, nullptr);
    CEverything& spawner = *spawner_ptr;
    EXPECT_EQ(spawner.Label, "default");
    EXPECT_FLOAT_EQ(spawner.Tint.r, 1.0f);
    EXPECT_FLOAT_EQ(spawner.Tint.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(spawner.Tint.b, 0.0f);
    EXPECT_FLOAT_EQ(spawner.Tint.a, 128.0f / 255.0f);
    // [time, value] pairs: straight segments, a flat end after the rise.
    EXPECT_EQ(spawner.Ramp, AnimationCurve({{0, 1, 2, 2}, {2, 5, 2, 0}, {4, 5, 0, 0}}));
    // Slopes come from the neighbours: (5 - 1) / (2 - 0) = 2 on the first segment and 0 on the
    // second, so the middle key enters with 2 and leaves with 0. The end keys use the slope of
    // their one segment on both sides. At time 1 the value is 1 + 2 x 1 = 3.
    EXPECT_FLOAT_EQ(spawner.Ramp.Evaluate(1.0f), 3.0f);
}

TEST_F(Content, ReferencesResolveInFileForwardToComponentsAndTemplates) {
    Scene& scene = Load("scenes/arena.json");
    CEverything* c_ptr = Everything(scene, "Controller");
    ASSERT_NE(c_ptr, nullptr);
    CEverything& c = *c_ptr;
    SceneObject* panel = FindPath(scene, "Controller/Panel");
    EXPECT_EQ(c.Target.Get(), FindPath(scene, "Spawner")) << "forward reference to a later root";
    EXPECT_EQ(c.Marker.Get(), FindPath(scene, "Controller/Panel/Button")->GetComponent<CMarker>());
    EXPECT_EQ(c.Marker->Id, 9);
    EXPECT_EQ(c.Entries[0].Source.Get(), panel);
    ASSERT_EQ(c.Targets.size(), 3u);
    EXPECT_EQ(c.Targets[0].Get(), panel);
    // A null in a reference list keeps its slot, so the entry after it stays at index 2.
    EXPECT_EQ(c.Targets[1].Get(), nullptr);
    EXPECT_EQ(c.Targets[2].Get(), FindPath(scene, "Spawner/Point"));

    // Templates live in their own scene, so a lookup in the active scene would not find them.
    SceneObject* zombie = engine.TemplateScene().Find("Zombie");
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(c.Prefab.Get(), zombie);
    EXPECT_EQ(c.Entries[1].Source.Get(), zombie);
    // A template may name another template of its file, and its own children by path.
    SceneObject* boss = engine.TemplateScene().Find("Boss");
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(Everything(scene, "Spawner"), nullptr);
    EXPECT_EQ(Everything(scene, "Spawner")->Prefab.Get(), boss);
    EXPECT_EQ(boss->GetComponent<CEverything>()->Prefab.Get(), zombie);
    CEverything* z = zombie->GetComponent<CEverything>();
    EXPECT_EQ(z->Target.Get(), zombie->GetTransform().Find("Saw"));
    EXPECT_FALSE(z->HasAwoken()) << "templates never run";
}

TEST_F(Content, InstantiatedTemplateCopiesFieldValuesAndInternalReferences) {
    Scene& scene = Load("scenes/arena.json");
    CEverything* c_ptr = Everything(scene, "Controller");
    ASSERT_NE(c_ptr, nullptr);
    CEverything& c = *c_ptr;
    ASSERT_TRUE(c.Prefab);
    // The source sits in the template scene, yet the copy goes to the active one, and as that
    // scene is running its components wake at once.
    SceneObject& clone = engine.Instantiate(*c.Prefab, Vec3{4, 0, 0}, Quat::Identity());
    EXPECT_EQ(&clone.GetScene(), &engine.ActiveScene());
    EXPECT_EQ(clone.GetTag(), "Enemy");
    CEverything* z = clone.GetComponent<CEverything>();
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(z->HasAwoken());
    EXPECT_EQ(z->Count, 7);
    EXPECT_EQ(z->Label, "zombie");
    EXPECT_EQ(z->Ramp, AnimationCurve({{0, 1, 0, 0}, {3, 4, 1, 1}}));
    SceneObject* saw = clone.GetTransform().Find("Saw");
    ASSERT_NE(saw, nullptr);
    EXPECT_EQ(z->Target.Get(), saw) << "points into the copy, not the template";
    EXPECT_EQ(z->Marker.Get(), saw->GetComponent<CMarker>());
    EXPECT_EQ(z->Marker->Id, 3);
}

TEST_F(Content, AnInstanceEntryCopiesATemplateAndAddsToIt) {
    Scene& scene = Load("scenes/instances.json");
    SceneObject* walker = scene.Find("Walker");
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->GetTag(), "Enemy") << "the template's own values stay unless overridden";
    EXPECT_EQ(walker->GetTransform().GetLocalPosition(), (Vec3{5, 0, 2}));
    CEverything* z = walker->GetComponent<CEverything>();
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->Count, 7);
    SceneObject* saw = walker->GetTransform().Find("Saw");
    ASSERT_NE(saw, nullptr);
    EXPECT_EQ(z->Target.Get(), saw) << "the copy's internal reference points into the copy";
    CAwakeProbe* probe = walker->GetComponent<CAwakeProbe>();
    ASSERT_NE(probe, nullptr);
    // Awake copied these values, so they show the state at that moment, not the state after the
    // load.
    EXPECT_EQ(probe->seen_hp, 12);
    EXPECT_EQ(probe->seen_buddy_id, 3) << "a reference into the instance was set before Awake";
    EXPECT_TRUE(z->HasAwoken());
    SceneObject* hat = walker->GetTransform().Find("Hat");
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(Everything(scene, "Pointer")->Target.Get(), hat);
    // Waking the copy must leave the template it came from untouched.
    EXPECT_EQ(engine.TemplateScene().Find("Zombie")->GetComponent<CEverything>()->HasAwoken(), false);
}

TEST_F(Content, TemplateFileLoadsOnceForTheRun) {
    Load("scenes/arena.json");
    SceneObject* zombie = engine.TemplateScene().Find("Zombie");
    // A second reading of the file would give four template roots, or an error for a name already
    // defined; the same pointer afterwards shows that the first objects were kept.
    Load("scenes/second.json");  // lists the same template file
    std::vector<SceneObject*> roots;
    engine.TemplateScene().RootObjects(roots);
    EXPECT_EQ(roots.size(), 2u);
    EXPECT_EQ(engine.TemplateScene().Find("Zombie"), zombie);
}

// ---------------------------------------------------------------------------------------------
// Through the engine: build list, scene loader, Awake order
// ---------------------------------------------------------------------------------------------

TEST(ContentBuildList, ReadsScenesInBuildOrder) {
    Result<std::vector<SceneEntry>> list = LoadBuildList(kDataDir);
    ASSERT_TRUE(list.IsOk()) << list.Message();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "Arena");
    EXPECT_EQ((*list)[0].path, "scenes/arena.json");
    EXPECT_EQ((*list)[1].name, "Second");
}

TEST(ContentBuildList, BadListsAreErrors) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"scenes": []})", "build.json: scenes: expected a non-empty list"},
        {R"({"scenes": [{"name": "A", "file": "a.json"}, {"name": "A", "file": "b.json"}]})",
         "build.json: scenes[1].name: scene \"A\" is listed twice"},
        {R"({"scenes": [{"name": "A"}]})", "build.json: scenes[0].file: expected a non-empty string, got nothing"},
        {R"({"scenes": [{"name": "A", "file": "a.json", "index": 0}]})",
         "build.json: scenes[0]: unknown key \"index\""},
        {R"({"scene": []})", "build.json: unknown key \"scene\""},
        {R"({"scenes": [)", "build.json: parse error at line 1, column 13"},
        {"{\"scenes\": [{\"name\": \"A\",\n \"file\": \"a.json\", \"name\": \"B\"}]}",
         "build.json: line 2: key \"name\" given twice"},
    };
    const std::string dir = ::testing::TempDir() + "content_build";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the list is read, and opening it again replaces the previous case's text.
        std::ofstream(dir + "/build.json") << c.text;
        Result<std::vector<SceneEntry>> list = LoadBuildList(dir);
        ASSERT_FALSE(list.IsOk()) << c.text;
        EXPECT_NE(list.Message().find(c.fragment), std::string::npos) << list.Message();
    }
    Result<std::vector<SceneEntry>> missing = LoadBuildList(dir + "/nowhere");
    ASSERT_FALSE(missing.IsOk());
    EXPECT_NE(missing.Message().find("build.json: cannot open"), std::string::npos) << missing.Message();
}

TEST_F(Content, EngineLoaderRunsAwakeAfterEveryFieldAndReferenceIsSet) {
    Result<std::vector<SceneEntry>> list = LoadBuildList(kDataDir);
    ASSERT_TRUE(list.IsOk()) << list.Message();
    // The build list and the loader must be set before a scene is loaded: the index is looked up
    // in the list, and the loader turns its entry into objects.
    engine.SetBuildList(*list);
    engine.SetSceneLoader(MakeContentSceneLoader(kDataDir, registry));
    // Comparing the message with an empty text, not just the status, prints the cause when a load
    // fails.
    ASSERT_EQ(engine.LoadSceneNow(engine.BuildIndexOf("Second")).Message(), "");
    SceneObject* hero = engine.ActiveScene().Find("Hero");
    ASSERT_NE(hero, nullptr);
    CAwakeProbe* probe = hero->GetComponent<CAwakeProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->HasAwoken());
    EXPECT_EQ(probe->seen_hp, 30);
    EXPECT_EQ(probe->seen_buddy_id, 5) << "the buddy is a later object: its fields were read before any Awake";
    // The same loader again: the scene's templates are still there, loaded once.
    ASSERT_EQ(engine.LoadSceneNow(engine.BuildIndexOf("Arena")).Message(), "");
    // Going Second, Arena, Second means the shared template file is listed by three loads, yet two
    // template roots remain.
    ASSERT_EQ(engine.LoadSceneNow(engine.BuildIndexOf("Second")).Message(), "");
    std::vector<SceneObject*> templates;
    engine.TemplateScene().RootObjects(templates);
    EXPECT_EQ(templates.size(), 2u);
}

TEST_F(Content, DirectLoadIntoARunningSceneAlsoWaitsForTheWholeFile) {
    // No LoadSceneNow around it: the loader itself must hold Awake back.
    Scene& scene = Load("scenes/second.json");
    // In a running scene a component would otherwise wake as soon as it is added, before its
    // fields are read.
    ASSERT_TRUE(scene.IsRunning());
    CAwakeProbe* probe = scene.Find("Hero")->GetComponent<CAwakeProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->HasAwoken());
    EXPECT_EQ(probe->seen_hp, 30);
    EXPECT_EQ(probe->seen_buddy_id, 5);
}

TEST_F(Content, EngineLogsAQueuedLoadThatFails) {
    CaptureLogSink sink;
    ctx.log.AddSink(&sink);
    engine.SetBuildList({{"Broken", "scenes/missing.json"}});
    engine.SetSceneLoader(MakeContentSceneLoader(kDataDir, registry));
    // LoadScene just queues the request, so it succeeds although the file is missing; the load is
    // tried, and fails, inside Tick.
    ASSERT_TRUE(engine.LoadScene("Broken"));
    engine.Tick(0.02f);
    EXPECT_TRUE(sink.ContainsError("Scene 'Broken' failed to load: scenes/missing.json: cannot open"));
    // The sink is a local and dies before the fixture's context, so the log must let go of it
    // here.
    ctx.log.RemoveSink(&sink);
}

// ---------------------------------------------------------------------------------------------
// Dump round trip
// ---------------------------------------------------------------------------------------------

/// Empty when every value of `expected` is in `actual` (numbers within 1e-4), else where not.
std::string Contains(const nlohmann::json& expected, const nlohmann::json& actual, const std::string& at) {
    // Numbers compare as doubles, so 5 and 5.0 match and rounding through float is forgiven. A
    // difference below 1e-4 counts as equal: 0.1 stored as float reads about 0.1000000015, which
    // passes.
    if (expected.is_number() && actual.is_number())
        return std::abs(expected.get<double>() - actual.get<double>()) < 1e-4 ? "" : at + ": " + actual.dump();
    if (expected.is_object() && actual.is_object()) {
        // Walks the expected keys and ignores extra ones on the other side. Expecting Id 9 passes
        // against Id 9 plus Label, but the other way round reports Label as missing.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (!actual.contains(it.key())) return at + "." + it.key() + ": missing";
            if (std::string d = Contains(*it, actual[it.key()], at + "." + it.key()); !d.empty()) return d;
        }
        return "";
    }
    if (expected.is_array() && actual.is_array()) {
        // Lists are matched by position, so a different length is an error even where the shared
        // part agrees.
        if (expected.size() != actual.size()) return at + ": size " + std::to_string(actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            if (std::string d = Contains(expected[i], actual[i], at + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
        return "";
    }
    // Text, bools, null and values of different kinds end up here and must be equal exactly.
    return expected == actual ? "" : at + ": " + actual.dump() + " instead of " + expected.dump();
}

TEST_F(Content, DumpWritesWhatWasLoadedAndReloadsToTheSameDump) {
    Scene& scene = Load("scenes/arena.json");
    // The file is also parsed without the loader, which gives an independent record of what was
    // written in it.
    std::ifstream in(kDataDir + "/scenes/arena.json");
    nlohmann::json source = nlohmann::json::parse(in);
    std::vector<SceneObject*> roots;
    scene.RootObjects(roots);
    nlohmann::json dumped = nlohmann::json::parse(DumpObject(*roots[0]));
    // The Controller subtree is authored in the dump's own forms, so it must come back whole.
    EXPECT_EQ(Contains(source["objects"][0], dumped, "Controller"), "");
    // Follows Controller, Panel and Button down to the marker, whose Id shows that nested children
    // are dumped as well.
    EXPECT_EQ(dumped["children"][0]["children"][0]["components"][0]["fields"]["Id"], 9);
    EXPECT_EQ(dumped["components"][0]["fields"]["Prefab"], (nlohmann::json{{"template", "Zombie"}}));

    // Dump every root into a scene file, load it, dump again: nothing may change.
    const std::string dir = ::testing::TempDir() + "content_roundtrip";
    std::filesystem::create_directories(dir + "/scenes");
    // The dump names templates instead of containing them, so their files must be in the new
    // folder. Overwriting lets the test run again over files left by an earlier run.
    std::filesystem::copy(kDataDir + "/templates", dir + "/templates",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    nlohmann::json file = {{"templates", {"templates/zombies.json"}}, {"objects", nlohmann::json::array()}};
    std::vector<std::string> first;
    // The text of this first dump is kept for the exact comparison at the end; the parsed form
    // goes into the new scene file.
    for (SceneObject* r : roots) {
        first.push_back(DumpObject(*r));
        file["objects"].push_back(nlohmann::json::parse(first.back()));
    }
    std::ofstream(dir + "/scenes/dump.json") << file.dump(2);

    // A second context and engine start with no templates, so the reload depends on the copied
    // files and not on objects already in memory.
    EngineContext ctx2;
    ScopedContext scope2{ctx2};
    StandardEngine engine2{ctx2};
    ContentLoader loader2(dir, registry);
    Scene& again = engine2.CreateActiveScene("again");
    Status s = loader2.LoadSceneFile(engine2, again, "scenes/dump.json");
    ASSERT_TRUE(s.IsOk()) << s.Message();
    std::vector<SceneObject*> roots2;
    again.RootObjects(roots2);
    ASSERT_EQ(roots2.size(), first.size());
    // Compares text, without the tolerance used above: once values have gone through a dump,
    // another round must change nothing.
    for (size_t i = 0; i < roots2.size(); ++i) EXPECT_EQ(DumpObject(*roots2[i]), first[i]);
}

// ---------------------------------------------------------------------------------------------
// Bad files
// ---------------------------------------------------------------------------------------------

/// A scene with CEverything on Controller/Pool, its fields as given.
std::string PoolScene(const std::string& fields, const std::string& extra_children = "") {
    // Extra children go in front of Pool as raw text, so a non-empty value has to end with a
    // comma, as the two Twin objects do; otherwise the JSON breaks.
    return R"({"objects": [{"name": "Controller", "children": [)" + extra_children +
           R"({"name": "Pool", "components": [{"type": "CEverything", "fields": )" + fields + "}]}]}]}";
}

// One bad content folder: the files to write, and the texts the error must contain. The default on
// the last member lets an entry leave it out.
struct BadCase {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // path under the content folder, text
    std::vector<std::string> fragments;                      // each must be in the error
    std::string preload = {};                                // a template file loaded first, as by an earlier scene
};

std::vector<BadCase> BadCases() {
    // The test loads this same path, so an entry without it, such as the missing scene file, fails
    // on opening.
    const std::string scene = "scenes/bad.json";
    return {
        {"unknown component type",
         {{scene,
           R"({"objects": [{"name": "Controller", "children": [{"name": "Panel", "components": [{"type": "CFooo"}]}]}]})"}},
         {"scenes/bad.json: Controller/Panel: unknown component type \"CFooo\""}},
        {"instance of a template the file does not list",
         {{scene, R"({"objects": [{"name": "Walker", "instance": "Zombie"}]})"},
          {"templates/zombies.json", R"({"objects": [{"name": "Zombie"}]})"}},
         {"scenes/bad.json: Walker: instance: template \"Zombie\" is defined in templates/zombies.json, which this file does not list"},
         "templates/zombies.json"},
        {"instance of an unknown template",
         {{scene, R"({"templates": ["templates/zombies.json"], "objects": [{"name": "W", "instance": "Ghost"}]})"},
          {"templates/zombies.json", R"({"objects": [{"name": "Zombie"}]})"}},
         {"scenes/bad.json: W: instance: missing template \"Ghost\""}},
        {"typo in a field name",
         {{scene, PoolScene(R"({"Limits": {"Max": 2, "Maxx": 3}})")}},
         {"scenes/bad.json: Controller/Pool: CEverything.Limits.Maxx: unknown field"}},
        {"typo in a top-level field name",
         {{scene, PoolScene(R"({"Cuont": 3})")}},
         {"Controller/Pool: CEverything.Cuont: unknown field"}},
        {"text for an integer in a list record",
         {{scene, PoolScene(R"({"Entries": [{"PoolCount": 1}, {"PoolCount": "ten"}]})")}},
         {"scenes/bad.json: Controller/Pool: CEverything.Entries[1].PoolCount: expected an integer, got \"ten\""}},
        {"negative count",
         {{scene, PoolScene(R"({"Entries": [{"PoolCount": 1}, {"PoolCount": -5}]})")}},
         {"Controller/Pool: CEverything.Entries[1].PoolCount: must be at least 0, got -5"}},
        {"key given twice in a component's fields",
         {{scene,
           "{\"objects\": [{\"name\": \"A\", \"components\": [\n"
           "  {\"type\": \"CEverything\", \"fields\": {\"Count\": 1,\n"
           "   \"Count\": 2}}]}]}"}},
         {"scenes/bad.json: line 3: key \"Count\" given twice"}},
        {"key given twice, once spelt with an escape",
         {{scene, R"({"objects": [{"name": "A", "n\u0061me": "B"}]})"}},
         {"scenes/bad.json: line 1: key \"name\" given twice"}},
        {"fraction for an integer",
         {{scene, PoolScene(R"({"Count": 2.5})")}},
         {"CEverything.Count: expected an integer, got 2.5"}},
        {"integer above int32",
         {{scene, PoolScene(R"({"Count": 2147483648})")}},
         {"CEverything.Count: integer 2147483648 is out of the int32 range"}},
        {"integer below int32",
         {{scene, PoolScene(R"({"Count": -2147483649})")}},
         {"CEverything.Count: integer -2147483649 is out of the int32 range"}},
        {"number for a bool in a bool list",
         {{scene, PoolScene(R"({"Switches": [true, 1]})")}},
         {"CEverything.Switches[1]: expected true or false, got 1"}},
        {"unknown enum name",
         {{scene, PoolScene(R"({"Entries": [{"Mood": "Furious"}]})")}},
         {"CEverything.Entries[0].Mood: unknown enum name \"Furious\""}},
        {"short vector",
         {{scene, PoolScene(R"({"Offset": [1, 2]})")}},
         {"CEverything.Offset: expected [x, y, z], got [1,2]"}},
        {"bad colour text", {{scene, PoolScene(R"({"Tint": "#12345G"})")}}, {"CEverything.Tint: expected [r, g, b]"}},
        {"curve keys out of order",
         {{scene, PoolScene(R"({"Ramp": [[1, 0], [0, 1]]})")}},
         {"CEverything.Ramp: key 1: time 0 is before the previous key's"}},
        {"object for a list", {{scene, PoolScene(R"({"Names": {"a": 1}})")}}, {"CEverything.Names: expected a list"}},
        {"unresolved reference",
         {{scene, PoolScene(R"({"Target": {"ref": "Controller/Nowhere"}})")}},
         {"Controller/Pool: CEverything.Target: no object \"Controller/Nowhere\" in this file"}},
        {"ambiguous reference",
         {{scene, PoolScene(R"({"Target": {"ref": "Controller/Twin"}})", R"({"name": "Twin"}, {"name": "Twin"}, )")}},
         {"CEverything.Target: object path \"Controller/Twin\" is ambiguous (2 objects)"}},
        {"component reference to an object without it",
         {{scene, PoolScene(R"({"Marker": {"ref": "Controller"}})")}},
         {"CEverything.Marker: \"Controller\" has no CMarker component"}},
        {"reference by bare name",
         {{scene, PoolScene(R"({"Targets": ["Controller"]})")}},
         {"CEverything.Targets[0]: expected null, {\"ref\": \"Path/To/Object\"} or {\"template\": \"Name\"}"}},
        {"missing template",
         {{scene, PoolScene(R"({"Prefab": {"template": "Ghost"}})")}},
         {"Controller/Pool: CEverything.Prefab: missing template \"Ghost\""}},
        {"unknown object key",
         {{scene, R"({"objects": [{"name": "Controller", "positon": [0, 0, 0]}]})"}},
         {"scenes/bad.json: Controller: unknown key \"positon\""}},
        {"unknown component key",
         {{scene, R"({"objects": [{"name": "A", "components": [{"type": "CMarker", "feilds": {}}]}]})"}},
         {"scenes/bad.json: A: components[0]: unknown key \"feilds\""}},
        {"layer out of range",
         {{scene, R"({"objects": [{"name": "A", "layer": 40}]})"}},
         {"A: layer: expected 0 to 31, got 40"}},
        {"name with a slash",
         {{scene, R"({"objects": [{"name": "A", "children": [{"name": "b/c"}]}]})"}},
         {"scenes/bad.json: A: children[0]: name: \"b/c\" must not contain '/'"}},
        {"not an object at the top", {{scene, "[1, 2]"}}, {"scenes/bad.json: expected an object"}},
        {"malformed JSON",
         {{scene, "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}"}},
         {"scenes/bad.json: parse error at line 3, column"}},
        {"missing scene file", {}, {"scenes/bad.json: cannot open", "No such file"}},
        {"missing template file",
         {{scene, R"({"templates": ["templates/none.json"], "objects": []})"}},
         {"templates/none.json: cannot open"}},
        {"error inside a template file",
         {{scene, R"({"templates": ["templates/t.json"]})"},
          {"templates/t.json",
           R"({"objects": [{"name": "Zombie", "components": [{"type": "CMarker", "fields": {"Id": "x"}}]}]})"}},
         {"templates/t.json: Zombie: CMarker.Id: expected an integer, got \"x\""}},
        {"template files listing each other",
         {{scene, R"({"templates": ["templates/a.json"]})"},
          {"templates/a.json", R"({"templates": ["templates/b.json"]})"},
          {"templates/b.json", R"({"templates": ["templates/a.json"]})"}},
         {"templates/b.json: templates[0]: \"templates/a.json\" is still loading"}},
        {"template defined twice",
         {{scene, R"({"templates": ["templates/a.json", "templates/b.json"]})"},
          {"templates/a.json", R"({"objects": [{"name": "Zombie"}]})"},
          {"templates/b.json", R"({"objects": [{"name": "Zombie"}]})"}},
         {"templates/b.json: Zombie: template \"Zombie\" is already defined in templates/a.json"}},
        {"template of an unlisted file",
         {{scene,
           R"({"templates": ["templates/a.json"], "objects": [{"name": "A", "components": [{"type": "CEverything", "fields": {"Prefab": {"template": "Imp"}}}]}]})"},
          {"templates/a.json", R"({"objects": [{"name": "Zombie"}]})"},
          {"templates/b.json", R"({"objects": [{"name": "Imp"}]})"}},
         {"A: CEverything.Prefab: template \"Imp\" is defined in templates/b.json, which this file does not list"},
         "templates/b.json"},
        {"nesting far too deep",
         {{scene, std::string(100000, '[')}},
         {"scenes/bad.json: line 1, column 65: nested deeper than 64 levels"}},
        {"deep nesting inside a field value",
         {{scene, PoolScene(R"({"Names": )" + std::string(70, '[') + std::string(70, ']') + "}")}},
         {"scenes/bad.json: line 1, column", "nested deeper than 64 levels"}},
    };
}

TEST(ContentBadFiles, EachFailsWithFileObjectAndField) {
    TypeRegistry registry = MakeRegistry();
    int n = 0;
    for (const BadCase& c : BadCases()) {
        // Adds the entry's description to a failure message, since the loop runs through one
        // shared body.
        SCOPED_TRACE(c.what);
        const std::string dir = ::testing::TempDir() + "content_bad_" + std::to_string(n++);
        // Files left by an earlier run would spoil entries that depend on a file being absent.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/scenes");
        std::filesystem::create_directories(dir + "/templates");
        for (const auto& [path, text] : c.files) std::ofstream(dir + "/" + path) << text;

        // Built anew per case, so a Zombie template from one case is not already defined in the
        // next.
        EngineContext ctx;
        ScopedContext scope{ctx};
        StandardEngine engine{ctx};
        ContentLoader loader(dir, registry);
        if (!c.preload.empty()) {
            // The loader can name the file that defines an unlisted template because it has read
            // that file before; without this step the name would be plainly missing.
            ASSERT_TRUE(loader.LoadTemplateFile(engine, c.preload).IsOk()) << c.preload;
        }
        Scene& scene = engine.CreateActiveScene("bad");
        Status s = loader.LoadSceneFile(engine, scene, "scenes/bad.json");
        ASSERT_FALSE(s.IsOk());
        // Each fragment is searched alone, so their order in the message is not checked.
        for (const std::string& f : c.fragments) EXPECT_NE(s.Message().find(f), std::string::npos) << s.Message();
        // A half-read file must not run: its roots stay inactive.
        for (const auto& o : scene.Objects()) EXPECT_FALSE(o->GetActiveInHierarchy()) << o->GetName();
    }
}

TEST(ContentBadFiles, FailedTemplateFileGivesItsErrorAgain) {
    const std::string dir = ::testing::TempDir() + "content_bad_again";
    std::filesystem::create_directories(dir + "/templates");
    // Layer -1 lies just below the allowed 0 to 31, so the file parses as JSON but fails while its
    // object is built.
    std::ofstream(dir + "/templates/t.json") << R"({"objects": [{"name": "Zombie", "layer": -1}]})";
    TypeRegistry registry = MakeRegistry();
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    ContentLoader loader(dir, registry);
    Status first = loader.LoadTemplateFile(engine, "templates/t.json");
    ASSERT_FALSE(first.IsOk());
    EXPECT_NE(first.Message().find("templates/t.json: Zombie: layer: expected 0 to 31"), std::string::npos)
        << first.Message();
    // The repeat must give the original cause, not a follow-on error such as the file still
    // loading or Zombie being already defined.
    Status second = loader.LoadTemplateFile(engine, "templates/t.json");
    EXPECT_EQ(second.Message(), first.Message());
}

}  // namespace
