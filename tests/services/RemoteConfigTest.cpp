// Tests of the remote-config manager (creation, loading, the publication gate, the simulation
// toggle) and of the implementor over a local JSON file (good, missing and malformed files).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/ContentLoader.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "services/CLocalFileRemoteConfigImplementor.h"
#include "services/CRemoteConfigManagerBase.h"

namespace {

/// An implementor whose load completes when the test says so.
class FakeRemoteConfig : public engine::Component, public IRemoteConfigImplementor {
    SA_COMPONENT(FakeRemoteConfig)
public:
    // Keeps the callback without running it, so a test decides when the load completes, even after
    // the manager has been destroyed.
    void StartLoad(RemoteConfigInitCallback callback) override {
        ++start_loads;
        pending = std::move(callback);
    }
    // Sets a single field, to a value that differs from the default of -1, so a test can see
    // whether the implementor's data arrived.
    void LoadRemoteConfigData(CRemoteConfigParamBase& existing) override { existing.CustomDimension1 = 7; }
    std::string GetImplementorSpecificExperimentName() override { return "exp_b"; }

    int start_loads = 0;
    RemoteConfigInitCallback pending;
};

/// A game's manager: copies the three dimensions, takes the implementor's data and names the
/// experiment after it, the way a game's subclass puts remote values into force.
class GameRemoteConfigManager : public CRemoteConfigManagerBase {
    SA_COMPONENT(GameRemoteConfigManager)
public:
    // The base version copies nothing, so without this override neither a reset nor the simulation
    // would change the current set.
    void CopyFromTo(const CRemoteConfigParamBase& from, CRemoteConfigParamBase& to) override {
        to.CustomDimension1 = from.CustomDimension1;
        to.CustomDimension2 = from.CustomDimension2;
        to.CustomDimension3 = from.CustomDimension3;
    }
    void LoadRemoteData() override {
        ++loads;
        // The reset comes first, so that a field the implementor leaves alone holds its default
        // and not a value from an earlier load. Publishing comes last because listeners are handed
        // the finished set.
        ResetConfigParamsToDefaults();
        if (IRemoteConfigImplementor* i = GetRemoteConfigImplementor())
            i->LoadRemoteConfigData(CurrentRemoteConfigParam);
        // The result can be ignored: when the gate is closed the manager remembers the request and
        // publishes in a later frame.
        PublishRemoteData();
    }
    // The base publishes an empty experiment name; this subclass passes on the one taken from the
    // implementor.
    std::string GenerateExperimentName(const CRemoteConfigParamBase&) override { return ImplementorExperimentName; }

    int loads = 0;
};

// The values of one publication, copied out so that a check does not depend on the argument object
// after the call has returned.
struct Published {
    std::string experiment;
    int dim1, dim2, dim3;
};

class Listener : public IObserver {
public:
    Listener() { CSOA::Subscribe(CGameSubjects::RemoteConfigDataLoaded, this, false); }
    void UpdateObserver(CObserverArgs* obj) override {
        // The cast checks the record's real type. A failed ASSERT leaves the function, so neither
        // pointer below is used when null.
        auto* args = dynamic_cast<CRemoteConfigObserverArgs*>(obj);
        ASSERT_NE(args, nullptr);
        ASSERT_NE(args->RemoteConfigParamBase, nullptr);
        const CRemoteConfigParamBase& p = *args->RemoteConfigParamBase;
        got.push_back({args->ExperimentName, p.CustomDimension1, p.CustomDimension2, p.CustomDimension3});
    }
    std::vector<Published> got;
};

class RemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        ctx.paths = engine::Paths::From(dir.string() + "/data", dir.string() + "/content");
        // The bus is reset and created anew for each test before the listener subscribes, so
        // subscriptions of an earlier test do not carry over.
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("s").CreateObject("bus").AddComponent<CSubjectCreator>();
        listener = std::make_unique<Listener>();
    }
    void TearDown() override {
        // The override is static and would otherwise redirect the config file of whichever test
        // runs next in this process.
        CLocalFileRemoteConfigImplementor::ConfigFileOverride.clear();
        std::filesystem::remove_all(dir);
    }

    /// A manager of type M on its own object, awoken with `provider` (may be null).
    template <class M = CRemoteConfigManagerBase>
    M& AddManager(engine::Component* provider, bool enabled = true) {
        engine::SceneObject& o = engine.ActiveScene().CreateObject("remote");
        // The provider and the enabled flag must be set before activation awakens the manager,
        // which decides then whether to reset its parameters and move to the persistent scene.
        o.SetActive(false);
        M& m = o.AddComponent<M>();
        m.RemoteConfigProvider.Reset(provider);
        m.RemoteConfingEnabled = enabled;
        o.SetActive(true);
        return m;
    }
    FakeRemoteConfig& AddFake() {
        return engine.ActiveScene().CreateObject("provider").AddComponent<FakeRemoteConfig>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(0.02f);
    }
    std::string WriteContentFile(const std::string& relative, const std::string& text) {
        const std::filesystem::path p = dir / "content" / relative;
        std::filesystem::create_directories(p.parent_path());
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before any loader opens it.
        std::ofstream(p) << text;
        return p.string();
    }

    // The process id keeps test programs that run at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sa_remoteconfig_" + std::to_string(::getpid()));
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    std::unique_ptr<Listener> listener;
};

TEST_F(RemoteConfigTest, CreationWithoutProviderStaysInSceneAndNeverLoads) {
    // Without a provider the manager still registers as the instance, but it does nothing more:
    // the default of 3 set below never reaches the current set, which stays at -1.
    auto& m = AddManager<GameRemoteConfigManager>(nullptr);
    m.InitialRemoteConfigParam.CustomDimension1 = 3;
    Frames(2);
    EXPECT_EQ(CRemoteConfigManagerBase::Instance, &m);
    EXPECT_EQ(engine.PersistentScene().Find("remote"), nullptr) << "an inert manager does not survive loads";
    EXPECT_EQ(m.loads, 0);
    EXPECT_EQ(m.CurrentRemoteConfigParam.CustomDimension1, -1) << "no reset without a provider";
}

TEST_F(RemoteConfigTest, StartLoadOnlyWhenEnabledAndLoadRunsOnCallback) {
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Each pass gets its own fake, so the start count begins at zero.
        FakeRemoteConfig& fake = AddFake();
        auto& m = AddManager<GameRemoteConfigManager>(&fake, enabled);
        Frames(1);
        EXPECT_NE(engine.PersistentScene().Find("remote"), nullptr);
        EXPECT_EQ(fake.start_loads, enabled ? 1 : 0);
        EXPECT_EQ(m.loads, 0) << "nothing is loaded before the implementor calls back";
        if (enabled) {
            // The load runs inside the callback itself, so its effects can be checked without
            // another frame.
            fake.pending();
            EXPECT_EQ(m.loads, 1);
            EXPECT_EQ(m.CurrentRemoteConfigParam.CustomDimension1, 7);
        }
        // The manager lives in the persistent scene and would still be the instance in the second
        // pass. The extra frame completes the destruction.
        engine.Destroy(&m.GetSceneObject());
        Frames(1);
    }
}

TEST_F(RemoteConfigTest, LateCallbackAfterManagerIsGoneIsHarmless) {
    FakeRemoteConfig& fake = AddFake();
    auto& m = AddManager<GameRemoteConfigManager>(&fake);
    Frames(1);
    // The fake still holds the callback it was given, so calling it later is the case of a slow
    // load that outlives its manager.
    engine.Destroy(&m.GetSceneObject());
    Frames(1);
    EXPECT_EQ(CRemoteConfigManagerBase::Instance, nullptr);
    fake.pending();  // must not touch the destroyed manager
    EXPECT_TRUE(listener->got.empty());
}

TEST_F(RemoteConfigTest, PublicationWaitsForTheGateAndGoesOutOnce) {
    FakeRemoteConfig& fake = AddFake();
    auto& m = AddManager(&fake);
    Frames(1);
    m.SetCanPublishRemoteConfigData(false);  // the scene manager closes it before a load
    // With the gate closed the call returns false and sets the late-publish flag. The frames that
    // follow look at that flag, and they must stay silent until the gate opens.
    EXPECT_FALSE(m.PublishRemoteData());
    EXPECT_TRUE(m.EnableLateRemoteDataPublish);
    Frames(5);
    EXPECT_TRUE(listener->got.empty());

    m.SetCanPublishRemoteConfigData(true);  // the application controller initialised the scene
    Frames(1);
    ASSERT_EQ(listener->got.size(), 1u);
    // Sending the data clears the flag, and this is what keeps the later frames from publishing it
    // again.
    EXPECT_FALSE(m.EnableLateRemoteDataPublish);
    Frames(5);
    EXPECT_EQ(listener->got.size(), 1u) << "exactly once";
}

TEST_F(RemoteConfigTest, BaseManagerPublishesEmptyExperimentNameAndCopiesNothing) {
    FakeRemoteConfig& fake = AddFake();
    auto& m = AddManager(&fake);
    // The gate is open and the fake never calls back, so the one publication seen here comes from
    // the simulation toggle alone.
    m.SetCanPublishRemoteConfigData(true);
    m.SimulatedRemoteConfigParam.CustomDimension2 = 5;
    m.SimulateConfigDataUpdate = true;
    Frames(1);
    ASSERT_EQ(listener->got.size(), 1u);
    EXPECT_EQ(listener->got[0].experiment, "") << "the implementor's name is not the base's experiment name";
    // The base CopyFromTo is in use, so the simulated 5 does not get into the current set and -1
    // goes out.
    EXPECT_EQ(listener->got[0].dim2, -1);
    EXPECT_EQ(m.ImplementorExperimentName, "exp_b");
    EXPECT_FALSE(m.SimulateConfigDataUpdate);
}

TEST_F(RemoteConfigTest, SimulationToggleMakesTheSimulatedSetCurrentAndClearsItself) {
    FakeRemoteConfig& fake = AddFake();
    // Remote loading is disabled here; the simulation works regardless.
    auto& m = AddManager<GameRemoteConfigManager>(&fake, false);
    Frames(1);
    m.SimulatedRemoteConfigParam.CustomDimension1 = 11;
    m.SimulatedRemoteConfigParam.CustomDimension3 = 33;
    m.SimulateConfigDataUpdate = true;
    Frames(3);  // gate closed: pending
    EXPECT_TRUE(listener->got.empty());
    // The toggle clears in the frame that handles it, and the simulated values become current at
    // once. Only the publication waits for the gate, so it needs no second toggle.
    EXPECT_FALSE(m.SimulateConfigDataUpdate);
    EXPECT_EQ(m.CurrentRemoteConfigParam.CustomDimension1, 11);

    m.SetCanPublishRemoteConfigData(true);
    Frames(3);
    ASSERT_EQ(listener->got.size(), 1u);
    EXPECT_EQ(listener->got[0].dim1, 11);
    EXPECT_EQ(listener->got[0].dim3, 33);
    EXPECT_EQ(listener->got[0].experiment, "exp_b");
}

TEST_F(RemoteConfigTest, ResetCopiesDefaultsIntoCurrentAndSimulated) {
    FakeRemoteConfig& fake = AddFake();
    engine::SceneObject& o = engine.ActiveScene().CreateObject("remote");
    // AddManager is not used because the initial parameters, too, have to be set before
    // activation. The reset happens during activation, so no frame is needed before the checks.
    o.SetActive(false);
    auto& m = o.AddComponent<GameRemoteConfigManager>();
    m.RemoteConfigProvider.Reset(&fake);
    m.InitialRemoteConfigParam.CustomDimension2 = 4;
    o.SetActive(true);
    EXPECT_EQ(m.CurrentRemoteConfigParam.CustomDimension2, 4);
    EXPECT_EQ(m.SimulatedRemoteConfigParam.CustomDimension2, 4);
}

// ---- the local JSON file implementor --------------------------------------------------------

TEST_F(RemoteConfigTest, LocalFileGivesExperimentAndParametersEndToEnd) {
    WriteContentFile("RemoteConfig/ab.json",
                     R"({"ExperimentName": "saw_speed_b",
                         "Parameters": {"CustomDimension1": 2, "CustomDimension3": 0, "BladeSpeed": 1.25,
                                        "Boss": true, "Skin": "gold"}})");
    auto& impl = engine.ActiveScene().CreateObject("provider").AddComponent<CLocalFileRemoteConfigImplementor>();
    // The path can be set after the component was added, since it is read when the load starts.
    impl.ConfigFile = "RemoteConfig/ab.json";
    auto& m = AddManager<GameRemoteConfigManager>(&impl);
    m.SetCanPublishRemoteConfigData(true);
    // One frame covers the whole chain, because the file implementor calls back from within
    // StartLoad: load, reset, copy into the current set, and publication through the open gate.
    Frames(1);

    EXPECT_TRUE(impl.HasLoadedData());
    ASSERT_EQ(listener->got.size(), 1u);
    EXPECT_EQ(listener->got[0].experiment, "saw_speed_b");
    EXPECT_EQ(listener->got[0].dim1, 2);
    EXPECT_EQ(listener->got[0].dim2, -1) << "absent parameters keep the defaults";
    // Zero is a value like any other and replaces the default of -1; it must not be taken for an
    // absent parameter.
    EXPECT_EQ(listener->got[0].dim3, 0);
    float speed = 0;
    bool boss = false;
    std::string skin;
    // Parameters that are not among the three dimensions stay with the implementor and are read by
    // name into a variable of the matching type.
    EXPECT_TRUE(impl.TryGetParameter("BladeSpeed", speed));
    EXPECT_FLOAT_EQ(speed, 1.25f);
    EXPECT_TRUE(impl.TryGetParameter("Boss", boss));
    EXPECT_TRUE(boss);
    EXPECT_TRUE(impl.TryGetParameter("Skin", skin));
    EXPECT_EQ(skin, "gold");
    EXPECT_TRUE(log.Contains("Remote config: loaded experiment 'saw_speed_b' with 5 parameters"));
}

TEST_F(RemoteConfigTest, OverridePathWinsOverTheAuthoredFile) {
    WriteContentFile("authored.json", R"({"ExperimentName": "authored"})");
    // The override wins although the authored file exists and is valid. It is given as a full path
    // here, while the authored one is relative to the content directory.
    CLocalFileRemoteConfigImplementor::ConfigFileOverride =
        WriteContentFile("cli.json", R"({"ExperimentName": "cli"})");
    auto& impl = engine.ActiveScene().CreateObject("provider").AddComponent<CLocalFileRemoteConfigImplementor>();
    impl.ConfigFile = "authored.json";
    int calls = 0;
    impl.StartLoad([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(impl.GetImplementorSpecificExperimentName(), "cli");
}

TEST_F(RemoteConfigTest, BadConfigFilesAreClearErrorsAndKeepTheDefaults) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        const char* error;
    };
    // Ten million '[' once took about 400 MB of memory to refuse; the content limits stop it at once.
    const std::string deep = "{\"Parameters\": " + std::string(10'000'000, '[');
    const std::string huge = "{\"ExperimentName\": \"" + std::string(engine::kMaxContentBytes, 'x') + "\"}";
    // The column in the "deep" case follows from the text: the object is level 1, its prefix takes
    // 15 characters, and the first bracket at column 16 is level 2. Level 64 is then reached at
    // column 78, and the bracket at column 79 is one too many.
    const Case cases[] = {
        {"missing", nullptr, "missing.json"},
        {"deep", deep.c_str(), "not valid JSON: line 1, column 79: nested deeper than 64 levels"},
        {"huge", huge.c_str(), "bytes, more than the limit of 16777216"},
        {"duplicate", R"({"Parameters": {"A": 1, "A": 2}})", "key \"A\" given twice"},
        {"not json", "{\"ExperimentName\": ", "not valid JSON"},
        {"top level", "[1, 2]", "the top level must be an object"},
        {"name type", R"({"ExperimentName": 3})", "\"ExperimentName\" must be a string"},
        {"params type", R"({"Parameters": [1]})", "\"Parameters\" must be an object"},
        {"param value", R"({"ExperimentName": "x", "Parameters": {"CustomDimension1": 1, "Bad": {"a": 1}}})",
         "parameter 'Bad' must be a number, a boolean or a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, an error logged by an earlier case could satisfy the checks of this one.
        log.Clear();
        // The missing case needs a name that no case writes; the others overwrite one shared file.
        const std::string file = std::string(c.name) == "missing" ? "missing.json" : "bad.json";
        if (c.text) WriteContentFile(file, c.text);
        auto& impl = engine.ActiveScene().CreateObject("provider").AddComponent<CLocalFileRemoteConfigImplementor>();
        impl.ConfigFile = file;
        int calls = 0;
        impl.StartLoad([&] { ++calls; });
        EXPECT_EQ(calls, 1) << "a failed load still calls back, so the manager goes on with its defaults";
        EXPECT_FALSE(impl.HasLoadedData());
        EXPECT_TRUE(log.ContainsError(c.error));
        EXPECT_TRUE(log.ContainsError("the defaults stay in force"));
        EXPECT_EQ(impl.GetImplementorSpecificExperimentName(), "");
        CRemoteConfigParamBase p;
        // The "param value" case holds a valid CustomDimension1 of 1 ahead of the bad entry. That
        // 9 survives shows that a file is taken whole or not at all.
        p.CustomDimension1 = 9;
        impl.LoadRemoteConfigData(p);
        EXPECT_EQ(p.CustomDimension1, 9) << "nothing of a refused file is used";
    }
}

TEST_F(RemoteConfigTest, NoConfigFileSetIsAnError) {
    auto& impl = engine.ActiveScene().CreateObject("provider").AddComponent<CLocalFileRemoteConfigImplementor>();
    int calls = 0;
    // Neither the authored path nor the override is set. The callback must still come, or the
    // manager would wait forever for its load.
    impl.StartLoad([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.ContainsError("no config file set"));
}

TEST_F(RemoteConfigTest, ParameterOfTheWrongTypeLeavesItsFieldAndNamesIt) {
    // One value for each way to miss an integer field: a fraction, a string, and a number above
    // the 32-bit maximum of 2147483647. Unlike an object or array as a value, these do not refuse
    // the file; each is turned down when it is copied into its field.
    WriteContentFile("c.json", R"({"Parameters": {"CustomDimension1": 2.5, "CustomDimension2": "7",
                                                  "CustomDimension3": 3000000000}})");
    auto& impl = engine.ActiveScene().CreateObject("provider").AddComponent<CLocalFileRemoteConfigImplementor>();
    impl.ConfigFile = "c.json";
    // A null callback is accepted; the load runs all the same.
    impl.StartLoad(nullptr);
    ASSERT_TRUE(impl.HasLoadedData());
    CRemoteConfigParamBase p;
    impl.LoadRemoteConfigData(p);
    EXPECT_EQ(p.CustomDimension1, -1);
    EXPECT_EQ(p.CustomDimension2, -1);
    EXPECT_EQ(p.CustomDimension3, -1);
    for (const char* name : {"'CustomDimension1'", "'CustomDimension2'", "'CustomDimension3'"})
        EXPECT_TRUE(log.ContainsError(name)) << name;
}

TEST_F(RemoteConfigTest, AuthoredInContentTheManagerFindsTheFileImplementor) {
    WriteContentFile("RemoteConfig/ab.json", R"({"ExperimentName": "from_content"})");
    WriteContentFile("scenes/s.json", R"({"objects": [
        {"name": "RemoteConfig", "components": [
            {"type": "CLocalFileRemoteConfigImplementor", "fields": {"ConfigFile": "RemoteConfig/ab.json"}}]},
        {"name": "Remote", "components": [
            {"type": "CRemoteConfigManagerBase", "fields": {
                "RemoteConfingEnabled": true,
                "RemoteConfigProvider": {"ref": "RemoteConfig"},
                "InitialRemoteConfigParam": {"CustomDimension1": 4}}}]}]})");
    // The scene file names its components by type, so both types must be registered before it is
    // loaded.
    engine::TypeRegistry registry;
    registry.Register<CLocalFileRemoteConfigImplementor>();
    registry.Register<CRemoteConfigManagerBase>();
    engine::ContentLoader loader(ctx.paths.content_dir, registry);
    engine::Scene& scene = engine.CreateActiveScene("authored");
    ASSERT_TRUE(loader.LoadSceneFile(engine, scene, "scenes/s.json"));
    Frames(1);
    CRemoteConfigManagerBase* m = CRemoteConfigManagerBase::Instance;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->InitialRemoteConfigParam.CustomDimension1, 4);
    // The authored reference names only the object. The manager has to find the component on it
    // that implements the interface.
    ASSERT_NE(m->GetRemoteConfigImplementor(), nullptr);
    // The name is known only once the JSON file has been read, so this also proves that the load
    // ran.
    EXPECT_EQ(m->GetRemoteConfigImplementor()->GetImplementorSpecificExperimentName(), "from_content");
}

}  // namespace
