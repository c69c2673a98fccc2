// The scene sequence: play-list building, stored progress, next-scene choice, level numbering,
// special scenes, resets and the scene-list file.
#include "app/CSceneManagerBase.h"
#include "services/CAdsManager.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CNonvolatileAccessor.h"
#include "framework/CPlayTimeStatistics.h"
#include "framework/CPrefKeyManager.h"
#include "services/CAnalyticsManager.h"
#include "services/CPerformanceAnalyzerBase.h"
#include "services/CRemoteConfigManagerBase.h"

namespace {

/// Stored counts are outside input: one that is already at the maximum stays there.
void SaturatingIncrement(int32_t& value) {
    if (value < std::numeric_limits<int32_t>::max()) ++value;
}

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string LevelCountKey(size_t build_index) {
    return std::string(CSceneManagerBase::SceneLevelCountsKeyPrefix) + std::to_string(build_index);
}

}  // namespace

void CSceneManagerBase::VisitFields(engine::FieldVisitor& v) {
    v("AppVersion", AppVersion);
    v("LogEnabled", LogEnabled);
    v("DataFolderNameInAssets", DataFolderNameInAssets);
    v("IsRandomSceneLoadAfterLevelLoop", IsRandomSceneLoadAfterLevelLoop);
    v("EnableSaveSceneInfoToFile", EnableSaveSceneInfoToFile);
    v("EnableLoadSceneInfoFromFile", EnableLoadSceneInfoFromFile);
    v("DefaultSceneInfoSaveFileName", DefaultSceneInfoSaveFileName);
    v("DefaultSceneInfoLoadFileName", DefaultSceneInfoLoadFileName);
    v("SceneConfigEntries", SceneConfigEntries);
    v("ResolutionScaleIsActive", ResolutionScaleIsActive);
    v("ResolutionScale", ResolutionScale);
    v("AppVersionKey", AppVersionKey);
    v("SpecialSceneIndex", SpecialSceneIndex);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------

void CSceneManagerBase::Awake() {
    engine::EngineContext& ctx = engine::Ctx();
    ctx.log.SetEnabled(LogEnabled);
    ScreenInitialWidth = ctx.screen.width;
    ScreenInitialHeight = ctx.screen.height;
    TimeScaleAtGameStartSec = ctx.time.GetTimeScale();
    FixedDeltaTimeAtGameStartSec = ctx.time.GetFixedDeltaTime();
    GetEngine().DontDestroyOnLoad(GetSceneObject());
    // A second manager would restart the sequence over the first one's progress.
    if (Instance) return;

    Instance = this;
    InstallSeams();
    CPlayTimeStatistics* stats = GetSceneObject().GetComponent<CPlayTimeStatistics>();
    if (!stats) stats = &GetSceneObject().AddComponent<CPlayTimeStatistics>();
    PlayTimeStatistics = stats;
    SceneLevelCounts.assign(GetEngine().BuildList().size(), 0);
    BuildSortedSceneList();
    LoadSceneLevelInfo();
}

void CSceneManagerBase::Start() {
    if (Instance != this || !engine::Ctx().is_playing) return;
    BlockRemoteConfigPublish();
    LoadStartupScene();
    if (ResolutionScaleIsActive) SetScreenResolutionPercent(ResolutionScale);
    ReportAppLaunched();
}

void CSceneManagerBase::Update() {
    if (Instance != this || !engine::Ctx().is_playing) return;
    const engine::Input& input = engine::Ctx().input;
    if (input.GetKey(engine::Key::LeftShift) && input.GetKeyDown(engine::Key::Backspace)) ResetAllGameData();
}

void CSceneManagerBase::OnDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    CAnalyticsManager::LevelContextProvider = nullptr;
    CAdsManager::LevelNumberProvider = nullptr;
}

void CSceneManagerBase::InstallSeams() {
    // The services a layer down ask the level flow through these; each reads the live manager.
    CAnalyticsManager::LevelContextProvider = [] {
        CAnalyticsManager::SLevelContext c;
        if (const CSceneManagerBase* scenes = Instance) {
            c.Level = scenes->GetLevelIndex();
            c.RealLevel = scenes->GetLastSceneInd();
            c.AttemptCount = scenes->GetLevelAttemptCount();
            if (scenes->GetIsCurrentSceneSpecialLevel()) c.SpecialLevelName = scenes->GetCurrentLevelName();
        }
        return c;
    };
    CAdsManager::LevelNumberProvider = [] { return Instance ? Instance->GetLevelIndex() : 0; };
}

// ---------------------------------------------------------------------------------------------
// Play list and stored progress
// ---------------------------------------------------------------------------------------------

void CSceneManagerBase::BuildSortedSceneList() {
    SortedSceneConfigEntries.clear();
    RegularSceneCount = 0;
    std::vector<int32_t> specials;
    for (size_t i = 0; i < SceneConfigEntries.size(); ++i) {
        CSceneConfigEntry& entry = SceneConfigEntries[i];
        const int32_t ind = static_cast<int32_t>(i);
        entry.SetSceneInd(ind);
        if (entry.GetIsSpecialScene()) {
            specials.push_back(ind);
        } else if (entry.GetIsLoadable()) {
            SortedSceneConfigEntries.push_back(ind);
            ++RegularSceneCount;
        }
    }
    SortedSceneConfigEntries.insert(SortedSceneConfigEntries.end(), specials.begin(), specials.end());
}

CSceneConfigEntry* CSceneManagerBase::GetSortedEntry(int32_t pos) {
    return const_cast<CSceneConfigEntry*>(std::as_const(*this).GetSortedEntry(pos));
}

const CSceneConfigEntry* CSceneManagerBase::GetSortedEntry(int32_t pos) const {
    if (pos < 0 || pos >= GetSortedSceneCount()) return nullptr;
    const int32_t configured = SortedSceneConfigEntries[static_cast<size_t>(pos)];
    if (configured < 0 || static_cast<size_t>(configured) >= SceneConfigEntries.size()) return nullptr;
    return &SceneConfigEntries[static_cast<size_t>(configured)];
}

int32_t CSceneManagerBase::ToSortedIndex(int32_t index) const {
    for (int32_t pos = 0; pos < GetSortedSceneCount(); ++pos) {
        const CSceneConfigEntry* entry = GetSortedEntry(pos);
        if (entry && entry->GetSceneInd() == index) return pos;
    }
    return -1;
}

void CSceneManagerBase::LoadSceneLevelInfo() {
    const bool has_current = CPrefKeyManager::GetKeyVal(CurrentSceneIndKey, CurrentSceneInd, 1);
    const int32_t build_scene_count = static_cast<int32_t>(GetEngine().BuildList().size());
    // Position 0 is the start-up scene the sequence never re-enters, so a stored 0 (or a
    // negative number) is as unusable as one past the build.
    if (has_current && (CurrentSceneInd >= build_scene_count || CurrentSceneInd < 1)) {
        CurrentSceneInd = 1;
        engine::Ctx().log.Error("Current Scene Ind maybe corrupted");
    }
    // The last scene defaults to the current one: they are the same until the sequence skips
    // or picks, and a store that has one but not the other must not resume elsewhere.
    if (!CPrefKeyManager::GetKeyVal(LastSceneIndKey, LastSceneInd, 1)) LastSceneInd = CurrentSceneInd;
    CPrefKeyManager::GetKeyVal(LastFoundSceneIndKey, LastFoundSceneInd, 1);
    CPrefKeyManager::GetKeyVal(LoopCountKey, LoopCount, 0);
    CPrefKeyManager::GetKeyVal(TotalUniqueLevelPlayedKey, TotalUniqueLevelPlayed, 0);
    CPrefKeyManager::GetKeyVal(IsPreviousSceneSpecialSceneKey, IsPreviousSceneSpecialScene, false);
    CPrefKeyManager::GetKeyVal(IsPreviousLevelCompletedKey, IsPreviousLevelCompleted, false);
    for (size_t i = 0; i < SceneLevelCounts.size(); ++i)
        CPrefKeyManager::GetKeyVal(LevelCountKey(i), SceneLevelCounts[i], 0);
    if (!has_current) SaveSceneLevelInfo();
    for (int32_t pos = 0; pos < GetSortedSceneCount(); ++pos) GetSortedEntry(pos)->Load();
}

void CSceneManagerBase::SaveSceneLevelInfo() const {
    engine::PrefBatch batch(*engine::Ctx().prefs);  // one commit: a kill keeps all of it or none
    CPrefKeyManager::SetKeyVal(CurrentSceneIndKey, CurrentSceneInd);
    CPrefKeyManager::SetKeyVal(LoopCountKey, LoopCount);
    CPrefKeyManager::SetKeyVal(LastSceneIndKey, LastSceneInd);
    CPrefKeyManager::SetKeyVal(LastFoundSceneIndKey, LastFoundSceneInd);
    CPrefKeyManager::SetKeyVal(TotalUniqueLevelPlayedKey, TotalUniqueLevelPlayed);
    CPrefKeyManager::SetKeyVal(IsPreviousSceneSpecialSceneKey, IsPreviousSceneSpecialScene);
    for (size_t i = 0; i < SceneLevelCounts.size(); ++i)
        CPrefKeyManager::SetKeyVal(LevelCountKey(i), SceneLevelCounts[i]);
    for (int32_t pos = 0; pos < GetSortedSceneCount(); ++pos) GetSortedEntry(pos)->Save();
}

// ---------------------------------------------------------------------------------------------
// The sequence
// ---------------------------------------------------------------------------------------------

bool CSceneManagerBase::LoadSortedScene(int32_t pos) {
    const CSceneConfigEntry* entry = GetSortedEntry(pos);
    if (!entry) {
        engine::Ctx().log.Error("No scene at play-list position " + std::to_string(pos));
        return false;
    }
    return GetEngine().LoadScene(entry->SceneName);
}

void CSceneManagerBase::LoadStartupScene() {
    engine::PrefBatch batch(*engine::Ctx().prefs);  // the move on and the cleared flag, together
    // A run resumes the scene the player was in, which is the one loaded last: CurrentSceneInd
    // is the sequence's place in the pass and names another scene after a random pick, a skipped
    // used-up entry or a special scene.
    const int32_t resume = GetResumePosition();
    CSceneConfigEntry* current = GetSortedEntry(resume);
    if (current && (current->GetIsLoadable() || current->GetIsSpecialScene())) {
        if (IsPreviousLevelCompleted) {
            LoadNextScene();
        } else {
            LastSceneInd = resume;
            LoadSortedScene(resume);
            SaturatingIncrement(current->CurrentShowupCount);
        }
        CPrefKeyManager::SetKeyVal(IsPreviousLevelCompletedKey, false);
        return;
    }
    bool is_found = false;
    int32_t pos = FindNextScene(CurrentSceneInd, is_found);
    if (!is_found) {
        // Nothing is left to play by the counts. Staying in the start-up scene would leave the
        // player with no menu at all, so the list starts over at its first regular scene.
        pos = GetFirstRegularPosition();
        const CSceneConfigEntry* first = GetSortedEntry(pos);
        if (!first) {
            engine::Ctx().log.Error("No regular scene in the scene list to start with");
            return;
        }
        engine::Ctx().log.Error("No loadable scene left; starting the first regular scene " + first->SceneName);
    }
    CSceneConfigEntry* entry = GetSortedEntry(pos);
    if (!entry) {
        LoadSortedScene(pos);  // logs the missing position
        return;
    }
    // Recorded as every other load is, so a restart, the level name and the attempt count
    // name the scene that is played.
    CurrentSceneInd = pos;
    LastSceneInd = pos;
    SaturatingIncrement(entry->CurrentShowupCount);
    // The finished level (if any) is left behind by this scene as much as by the next one.
    SetIsPreviousLevelCompleted(false);
    LoadSortedScene(pos);
    SaveSceneLevelInfo();
}

int32_t CSceneManagerBase::GetResumePosition() const {
    if (LastSceneInd >= 1 && LastSceneInd < GetSortedSceneCount()) return LastSceneInd;
    return CurrentSceneInd;
}

void CSceneManagerBase::ResumeFromLoadedScene(std::string_view loaded_scene) {
    int32_t pos = -1;
    for (int32_t p = 1; p < GetSortedSceneCount() && pos < 0; ++p)
        if (const CSceneConfigEntry* entry = GetSortedEntry(p); entry && entry->SceneName == loaded_scene) pos = p;
    if (pos < 0) pos = GetFirstRegularPosition();
    if (!GetSortedEntry(pos)) return;
    engine::PrefBatch batch(*engine::Ctx().prefs);  // the position and the cleared flag, together
    LastSceneInd = pos;
    // a finished level would otherwise move the next run on from the scene that failed
    SetIsPreviousLevelCompleted(false);
    SaveSceneLevelInfo();
}

int32_t CSceneManagerBase::GetFirstRegularPosition() const {
    for (int32_t p = 1; p < RegularSceneCount; ++p) {
        const CSceneConfigEntry* entry = GetSortedEntry(p);
        if (entry && entry->GetIsRegularScene()) return p;
    }
    // A list of bonus scenes only: the first of them.
    return RegularSceneCount > 1 ? 1 : -1;
}

int32_t CSceneManagerBase::FindNextScene(int32_t scene_ind, bool& is_found) {
    is_found = true;
    const int64_t count = GetSortedSceneCount();
    if (count == 0) return scene_ind;

    int64_t start = scene_ind;
    if (!IsRandomSceneLoadAfterLevelLoop) {
        // Also after a special scene: it did not move the sequence, so the scene after the last
        // one found (the one before the special scene) is next, not that scene again.
        start = static_cast<int64_t>(LastFoundSceneInd) + 1;
        // Below 1 only after a corrupt stored value; treated like running off the end.
        if (start >= RegularSceneCount || start < 1) start = 1;
    }
    for (int64_t i = 0; i < RegularSceneCount; ++i) {
        const int32_t pos = static_cast<int32_t>((((start + i) % count) + count) % count);
        if (pos == 0) continue;
        const CSceneConfigEntry* entry = GetSortedEntry(pos);
        if (entry && entry->GetIsLoadable()) {
            LastFoundSceneInd = pos;
            return pos;
        }
    }
    engine::Ctx().log.Error("No more level to to load, just picked next one");
    is_found = false;
    return scene_ind;
}

void CSceneManagerBase::LoadNextScene() {
    // The cleared flag and the new position in one commit: apart, a kill between them replays
    // the won level or loses the loop count.
    engine::PrefBatch batch(*engine::Ctx().prefs);
    SetIsPreviousLevelCompleted(false);
    if (CSceneConfigEntry* last = GetSortedEntry(LastSceneInd)) last->AttemptCount = 0;
    StopPerformanceMeasuring();
    BlockRemoteConfigPublish();
    if (LoadSpecialLevel()) return;

    SaturatingIncrement(TotalUniqueLevelPlayed);
    ShouldStartGamePlayImmediate = false;
    // A special scene left CurrentSceneInd on the scene before it, which was played: step on.
    SaturatingIncrement(CurrentSceneInd);
    if (CurrentSceneInd >= RegularSceneCount) {
        CurrentSceneInd = 1;
        SaturatingIncrement(LoopCount);
    }
    bool is_found = false;
    int32_t pos = FindNextScene(CurrentSceneInd, is_found);

    if (is_found && LoopCount > 0 && IsRandomSceneLoadAfterLevelLoop) {
        std::vector<int32_t> candidates;
        for (int32_t p = 1; p < RegularSceneCount; ++p) {
            const CSceneConfigEntry* entry = GetSortedEntry(p);
            if (GetSortedSceneCount() == 0 || (entry && entry->GetIsLoadable())) candidates.push_back(p);
        }
        // Playing the same scene twice in a row is what random order must avoid, unless it is
        // the only one left.
        if (candidates.size() > 1) std::erase(candidates, LastSceneInd);
        if (!candidates.empty()) {
            const int n = static_cast<int>(candidates.size());
            pos = candidates[static_cast<size_t>(engine::Ctx().random.Range(0, n))];
            LastFoundSceneInd = pos;
        }
    }

    LastSceneInd = pos;
    if (CSceneConfigEntry* entry = GetSortedEntry(pos)) SaturatingIncrement(entry->CurrentShowupCount);
    IsPreviousSceneSpecialScene = false;
    LoadSortedScene(pos);
    SaveSceneLevelInfo();
    SaturatingIncrement(TotalLevelPlayedInSession);
}

bool CSceneManagerBase::LoadSpecialLevel() {
    if (!LoadSpecialScene) return false;
    const int32_t requested = SpecialSceneIndex;
    const int32_t pos = ToSortedIndex(requested);
    LoadSpecialScene = false;
    SpecialSceneIndex = -1;
    CSceneConfigEntry* entry = GetSortedEntry(pos);
    if (!entry) {
        // The request names no entry of the play list: a configuration fault. The regular
        // sequence goes on so the player is not stuck.
        engine::Ctx().log.Error("Special scene index not in the scene list: " + std::to_string(requested));
        return false;
    }
    LoadSortedScene(pos);
    SaturatingIncrement(entry->CurrentShowupCount);
    LastSceneInd = pos;
    IsPreviousSceneSpecialScene = true;
    SaveSceneLevelInfo();
    ReportSpecialLevelStart(entry->SceneName);
    return true;
}

void CSceneManagerBase::ReloadCurrentScene(bool restart_imm) {
    BlockRemoteConfigPublish();
    ShouldStartGamePlayImmediate = restart_imm;
    LoadSortedScene(LastSceneInd);
    if (CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd)) SaturatingIncrement(entry->AttemptCount);
    SaveSceneLevelInfo();
    SaturatingIncrement(TotalLevelPlayedInSession);
}

void CSceneManagerBase::ReloadScene(int32_t /*level_index*/) {
    LoadSortedScene(LastSceneInd);
    SaveSceneLevelInfo();
    SaturatingIncrement(TotalLevelPlayedInSession);
}

void CSceneManagerBase::LoadPreviousScene() {
    BlockRemoteConfigPublish();
    const int32_t pos = CurrentSceneInd <= 1 ? GetSortedSceneCount() - 1 : CurrentSceneInd - 1;
    LastSceneInd = pos;
    CurrentSceneInd = pos;
    LoadSortedScene(pos);
}

void CSceneManagerBase::LoadSpecificScene(int32_t scene_ind) {
    BlockRemoteConfigPublish();
    LastSceneInd = scene_ind;
    CurrentSceneInd = scene_ind;
    GetEngine().LoadScene(static_cast<int>(scene_ind));
}

void CSceneManagerBase::SetSpecialSceneLoadRequestParams(bool enable_special_level_load, int32_t special_level_ind) {
    LoadSpecialScene = enable_special_level_load;
    SpecialSceneIndex = special_level_ind;
}

void CSceneManagerBase::GetSpecialLevelLoadRequestParams(bool& enable_special_level_load,
                                                         int32_t& special_level_ind) const {
    enable_special_level_load = LoadSpecialScene;
    special_level_ind = SpecialSceneIndex;
}

// ---------------------------------------------------------------------------------------------
// Level numbering and the last loaded scene
// ---------------------------------------------------------------------------------------------

void CSceneManagerBase::SetCurrentSceneLevelCount(int32_t level) {
    if (CurrentSceneInd < 0 || static_cast<size_t>(CurrentSceneInd) >= SceneLevelCounts.size()) {
        engine::Ctx().log.Error("Level count for a position outside the build: " + std::to_string(CurrentSceneInd));
        return;
    }
    SceneLevelCounts[static_cast<size_t>(CurrentSceneInd)] = level;
}

int32_t CSceneManagerBase::LevelsOfPosition(int32_t pos) const {
    if (pos < 0 || static_cast<size_t>(pos) >= SceneLevelCounts.size()) return 1;
    const int32_t count = SceneLevelCounts[static_cast<size_t>(pos)];
    // 0 is "not reported yet"; a negative one can only come from a corrupt store.
    return count > 0 ? count : 1;
}

int32_t CSceneManagerBase::GetLevelIndex() const {
    auto regular_levels_before = [this](int32_t end_pos) {
        int64_t sum = 0;
        for (int32_t p = 1; p < end_pos; ++p) {
            const CSceneConfigEntry* entry = GetSortedEntry(p);
            if (entry && entry->GetIsRegularScene()) sum += LevelsOfPosition(p);
        }
        return sum;
    };
    const int64_t levels_per_pass =
        (LoopCount > 0 && RegularSceneCount >= 2) ? regular_levels_before(RegularSceneCount) : 0;
    const int64_t before = regular_levels_before(CurrentSceneInd);
    const int64_t in_scene = LevelInSceneSource ? static_cast<int64_t>(LevelInSceneSource()) + 1 : 1;
    return ClampToInt32(before + in_scene + levels_per_pass * LoopCount);
}

bool CSceneManagerBase::GetIsLevelFailableOrWinable() const {
    const CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd);
    return entry && entry->GetIsRegularScene();
}

bool CSceneManagerBase::GetIsCurrentSceneSpecialLevel() const {
    const CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd);
    return entry && entry->GetIsSpecialScene();
}

bool CSceneManagerBase::GetIsCurrentSceneBonusLevel() const {
    const CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd);
    return entry && entry->GetIsBonusScene();
}

std::string CSceneManagerBase::GetCurrentLevelName() const {
    const CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd);
    return entry ? entry->SceneName : std::string();
}

std::string CSceneManagerBase::GetCurrentSceneHumanReadableName() const {
    const CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd);
    return entry ? entry->HumanReadableName : std::string();
}

int32_t CSceneManagerBase::GetLevelAttemptCount() const {
    const CSceneConfigEntry* entry = GetSortedEntry(LastSceneInd);
    return entry ? entry->AttemptCount : 0;
}

void CSceneManagerBase::SetIsPreviousLevelCompleted(bool val) {
    IsPreviousLevelCompleted = val;
    CPrefKeyManager::SetKeyVal(IsPreviousLevelCompletedKey, val);
}

// ---------------------------------------------------------------------------------------------
// Screen, reset, app version
// ---------------------------------------------------------------------------------------------

void CSceneManagerBase::SetScreenResolutionPercent(float val_percent) {
    ResolutionScale = val_percent;
    engine::Screen& screen = engine::Ctx().screen;
    screen.width = static_cast<int>(static_cast<float>(ScreenInitialWidth) * val_percent / 100.0f);
    screen.height = static_cast<int>(static_cast<float>(ScreenInitialHeight) * val_percent / 100.0f);
}

void CSceneManagerBase::ResetAllGameData() {
    engine::PrefBatch batch(*engine::Ctx().prefs);  // the reset and what its listeners store
    LoopCount = 0;
    TotalUniqueLevelPlayed = 0;
    LastSceneInd = 1;
    CurrentSceneInd = 1;
    LastFoundSceneInd = 1;
    for (int32_t pos = 0; pos < GetSortedSceneCount(); ++pos) GetSortedEntry(pos)->CurrentShowupCount = 0;
    SaveSceneLevelInfo();
    CObserverArgs args;
    CSOA::Publish(CGameSubjects::ResetAllNonvolatileData, &args);
}

void CSceneManagerBase::LoadAppVersion(int32_t /*level*/) {
    std::string stored;
    const bool was_stored = CPrefKeyManager::GetKeyVal(AppVersionKey, stored, std::string());
    if (was_stored && stored == AppVersion) return;
    if (was_stored) HandleDifferentAppVersion(AppVersion, stored);
    CPrefKeyManager::SetKeyVal(AppVersionKey, AppVersion);
}

void CSceneManagerBase::HandleDifferentAppVersion(const std::string& /*curr_version*/,
                                                  const std::string& /*prev_version*/) {}

// ---------------------------------------------------------------------------------------------
// Scene-list file
// ---------------------------------------------------------------------------------------------

void CSceneManagerBase::InitSaveLoadFolderPath() {
    if (!SaveLoadFolderPath.empty()) return;
    const std::string& streaming = engine::Ctx().paths.streaming_assets;
    const size_t cut = streaming.rfind('/');
    // A bare folder name has the working folder as its parent.
    SaveLoadFolderPath = cut == std::string::npos ? std::string(".") : streaming.substr(0, cut);
}

std::string CSceneManagerBase::SceneInfoFilePath(const std::string& file_name) {
    InitSaveLoadFolderPath();
    return SaveLoadFolderPath + "/" + DataFolderNameInAssets + "/" + file_name;
}

bool CSceneManagerBase::SaveSceneInfoToFile() {
    CSceneInfoData data;
    data.SceneConfigEntries = SceneConfigEntries;
    const std::string path = SceneInfoFilePath(DefaultSceneInfoSaveFileName);
    engine::Ctx().log.Info("SaveSceneInfoToFile Write Attempt: " + path);
    return CNonvolatileAccessor<CSceneInfoData>::WriteAbsolute(data, path);
}

bool CSceneManagerBase::LoadSceneInfoFromFile() {
    const std::string path = SceneInfoFilePath(DefaultSceneInfoLoadFileName);
    bool is_loaded = false;
    engine::Result<std::optional<CSceneInfoData>> data =
        CNonvolatileAccessor<CSceneInfoData>::ReadAbsoulte(path, is_loaded);
    if (!data) {
        // The configured list stays in force: a broken file must not take the scenes away.
        engine::Ctx().log.Error("LoadSceneInfoFromFile: " + data.Message());
        return false;
    }
    if (!is_loaded || !*data) return false;
    for (const CSceneConfigEntry& loaded : (*data)->SceneConfigEntries) {
        auto match = std::find_if(SceneConfigEntries.begin(), SceneConfigEntries.end(),
                                  [&](const CSceneConfigEntry& e) { return e.SceneName == loaded.SceneName; });
        if (match == SceneConfigEntries.end()) {
            engine::Ctx().log.Error("Scene  Loaded from file not found on CurrentList " + loaded.SceneName);
            continue;
        }
        match->CopyFrom(loaded);
    }
    engine::Ctx().log.Info("LoadSceneInfoFromFile Success: " + path);
    return true;
}

void CSceneManagerBase::HandleSaveSceneInfoToFile() {
    if (!EnableSaveSceneInfoToFile) return;
    EnableSaveSceneInfoToFile = false;
    SaveSceneInfoToFile();
}

void CSceneManagerBase::HandleLoadSceneInfoFromFile() {
    if (!EnableLoadSceneInfoFromFile) return;
    EnableLoadSceneInfoFromFile = false;
    LoadSceneInfoFromFile();
}

// ---------------------------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------------------------

void CSceneManagerBase::BlockRemoteConfigPublish() {
    if (CRemoteConfigManagerBase* remote = CRemoteConfigManagerBase::Instance)
        remote->SetCanPublishRemoteConfigData(false);
}

void CSceneManagerBase::StopPerformanceMeasuring() {
    if (CPerformanceAnalyzerBase* analyzer = CPerformanceAnalyzerBase::Instance)
        analyzer->SetPerformanceAnalyzerStart(false);
}

void CSceneManagerBase::ReportAppLaunched() {
    if (CAnalyticsManager* analytics = CAnalyticsManager::AnalyticsManagerInstance) analytics->LogAppLaunched();
}

void CSceneManagerBase::ReportSpecialLevelStart(const std::string& scene_name) {
    if (CAnalyticsManager* analytics = CAnalyticsManager::AnalyticsManagerInstance)
        analytics->LogSpecialLevelStart(scene_name);
}
