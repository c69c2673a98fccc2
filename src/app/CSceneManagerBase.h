// CSceneManagerBase: the run-wide owner of the scene list. It picks the scene played next,
// numbers the levels shown to the player, remembers progress across runs and loops the list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/SceneInfo.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CPlayTimeStatistics;

/// Lives in the start-up scene (play-list position 0) and survives every scene load. The first
/// one created becomes Instance, builds the play list and loads the stored progress; in its
/// first frame it loads the first gameplay scene. Later copies (a scene manager placed in a
/// gameplay scene to play it directly) only keep their object across loads and stay idle.
///
/// Positions: "configured" positions index SceneConfigEntries (an entry's SceneInd); "play-list"
/// positions index SortedSceneConfigEntries. The sequence runs over play-list positions
/// 1 .. RegularSceneCount - 1; special entries sit after them and are only entered on request.
class CSceneManagerBase : public engine::Component {
    SA_COMPONENT(CSceneManagerBase)
public:
    // Preference keys of the progress.
    static constexpr std::string_view CurrentSceneIndKey = "CurrentSceneInd";
    static constexpr std::string_view LastSceneIndKey = "LastSceneInd";
    static constexpr std::string_view LastFoundSceneIndKey = "LastFoundSceneInd";
    static constexpr std::string_view LoopCountKey = "LoopCount";
    static constexpr std::string_view TotalUniqueLevelPlayedKey = "TotalUniqueLevelPlayed";
    static constexpr std::string_view IsPreviousSceneSpecialSceneKey = "IsPreviousSceneSpecialScene";
    static constexpr std::string_view IsPreviousLevelCompletedKey = "IsPreviousLevelCompleted";
    /// followed by the build index: "SceneLevelCounts0", "SceneLevelCounts1", ...
    static constexpr std::string_view SceneLevelCountsKeyPrefix = "SceneLevelCounts";

    /// the scene manager of the run; null before the first one is created and after it is gone
    static inline CSceneManagerBase* Instance = nullptr;
    /// The level manager's LevelInScene (0-based level inside the current scene); set by the
    /// level manager while it exists. Empty means no level manager: the scene's first level.
    static inline std::function<int32_t()> LevelInSceneSource;

    // --- set per scene ------------------------------------------------------------------------

    /// version text remembered under AppVersionKey, e.g. "1.0.0"
    std::string AppVersion = "1.0.0";
    /// the engine log's switch for the whole run
    bool LogEnabled = false;
    /// folder of the scene-list file, under SaveLoadFolderPath
    std::string DataFolderNameInAssets = "AppData";
    /// after the first pass through the list, regular scenes are picked at random
    bool IsRandomSceneLoadAfterLevelLoop = false;
    /// one-shot switches of HandleSaveSceneInfoToFile / HandleLoadSceneInfoFromFile
    bool EnableSaveSceneInfoToFile = false;
    bool EnableLoadSceneInfoFromFile = false;
    std::string DefaultSceneInfoSaveFileName = "sceneinfo.xml";
    std::string DefaultSceneInfoLoadFileName = "sceneinfo.xml";
    /// the scene list in play order; entry 0 is the start-up scene
    std::vector<CSceneConfigEntry> SceneConfigEntries;
    /// apply ResolutionScale when the first frame starts
    bool ResolutionScaleIsActive = false;
    /// screen resolution in percent of the one at creation; typically 50 .. 100
    float ResolutionScale = 100.0f;
    /// preference key of the version text
    std::string AppVersionKey = "AppVersionKey";
    /// the pending special scene, as a configured position; -1 once a request was served
    int32_t SpecialSceneIndex = 1;

    // --- run-time state -----------------------------------------------------------------------

    /// The play list: configured positions of the loadable non-special entries in configured
    /// order, then of the special entries. Holds positions rather than pointers so the entries
    /// have one home (SceneConfigEntries) and a copied component cannot point into another.
    std::vector<int32_t> SortedSceneConfigEntries;
    /// non-special entries of the play list (the start-up scene included)
    int32_t RegularSceneCount = 0;
    /// play-list position of the current place in the sequence (what the level number counts)
    int32_t CurrentSceneInd = 1;
    /// play-list position of the scene loaded last; -1 before the first
    int32_t LastSceneInd = -1;
    /// play-list position the sequence chose last
    int32_t LastFoundSceneInd = 1;
    /// completed passes through the list
    int32_t LoopCount = 0;
    /// levels found in each scene, indexed by build index; 0 = not known yet
    std::vector<int32_t> SceneLevelCounts;
    int32_t TotalUniqueLevelPlayed = 0;
    /// scene loads in this run
    int32_t TotalLevelPlayedInSession = 0;
    bool IsPreviousLevelCompleted = false;
    bool IsPreviousSceneSpecialScene = false;
    /// a special scene is pending (see SetSpecialSceneLoadRequestParams)
    bool LoadSpecialScene = false;
    bool ShouldStartGamePlayImmediate = false;
    bool IsRestart = false;
    /// pixels, at creation
    int32_t ScreenInitialWidth = 0;
    int32_t ScreenInitialHeight = 0;
    /// the engine's time scale and fixed step (seconds) at creation
    float TimeScaleAtGameStartSec = 1.0f;
    float FixedDeltaTimeAtGameStartSec = 0.02f;
    /// folder holding DataFolderNameInAssets; empty until InitSaveLoadFolderPath
    std::string SaveLoadFolderPath;
    engine::Ref<CPlayTimeStatistics> PlayTimeStatistics;

    void VisitFields(engine::FieldVisitor& v) override;

    // --- lifecycle ----------------------------------------------------------------------------

    /// Log switch and start values for every copy; play list and stored progress for the first.
    void Awake() override;
    /// The first manager loads the first gameplay scene (while the application is playing).
    void Start() override;
    /// Left Shift + Backspace resets the game data.
    void Update() override;
    void OnDestroy() override;

    // --- the sequence -------------------------------------------------------------------------

    /// Leaves the current scene for the next one: a pending special scene, else the next
    /// loadable scene of the sequence (wrapping into the next pass after the last one).
    virtual void LoadNextScene();
    /// Restart: the last loaded scene again, with one more attempt.
    virtual void ReloadCurrentScene(bool restart_imm);
    /// The last loaded scene again, without counting an attempt (`level_index` is unused).
    void ReloadScene(int32_t level_index);
    /// Debug: one step back in the play list, wrapping from position 1 to the last one.
    void LoadPreviousScene();
    /// Debug: the engine build scene `scene_ind`, taken as the current play-list position too.
    void LoadSpecificScene(int32_t scene_ind);
    /// `special_level_ind` is a configured position (an entry's SceneInd).
    void SetSpecialSceneLoadRequestParams(bool enable_special_level_load, int32_t special_level_ind);
    void GetSpecialLevelLoadRequestParams(bool& enable_special_level_load, int32_t& special_level_ind) const;

    /// The level manager's report of how many level objects the current scene holds.
    void SetCurrentSceneLevelCount(int32_t level);
    /// The 1-based level number shown to the player and sent to analytics and ads: the levels
    /// of every regular scene passed, plus the place in the current scene. A scene whose level
    /// count is not known yet counts as one level; bonus and special scenes count none.
    virtual int32_t GetLevelIndex() const;

    // --- the last loaded scene ----------------------------------------------------------------

    bool GetIsLevelFailableOrWinable() const;
    bool GetIsCurrentSceneSpecialLevel() const;
    bool GetIsCurrentSceneBonusLevel() const;
    /// empty when no scene has been loaded
    std::string GetCurrentLevelName() const;
    std::string GetCurrentSceneHumanReadableName() const;
    int32_t GetLevelAttemptCount() const;

    // --- counters and flags -------------------------------------------------------------------

    int32_t GetLastSceneInd() const { return LastSceneInd; }
    int32_t GetTotalUniqueLevelPlayed() const { return TotalUniqueLevelPlayed; }
    int32_t GetTotalLevelPlayedInSession() const { return TotalLevelPlayedInSession; }
    /// no scene has been loaded by the sequence in this run
    bool GetIsSessionStart() const { return TotalLevelPlayedInSession == 0; }
    /// Also stored, so a run that ends on the result screen resumes with the next scene.
    void SetIsPreviousLevelCompleted(bool val);
    bool GetIsPreviousLevelCompleted() const { return IsPreviousLevelCompleted; }
    void SetIsRestart(bool val) { IsRestart = val; }
    bool GetIsRestart() const { return IsRestart; }
    void SetShouldStartGamePlayImmediate(bool val) { ShouldStartGamePlayImmediate = val; }
    bool GetShouldStartGamePlayImmediate() const { return ShouldStartGamePlayImmediate; }
    float GetTimeScaleAtGameStartSec() const { return TimeScaleAtGameStartSec; }
    float GetFixedDeltaTimeAtGameStartSec() const { return FixedDeltaTimeAtGameStartSec; }

    /// Resizes the screen to `val_percent` of the resolution at creation (each side truncated).
    void SetScreenResolutionPercent(float val_percent);
    /// Back to the first scene of a first pass with no show-ups, stored, and publishes
    /// ResetAllNonvolatileData so every other keeper of stored data resets too.
    virtual void ResetAllGameData();

    // --- scene-list file (designer aids; nothing in the flow calls them) ----------------------

    /// Writes SceneConfigEntries to the save file. False (logged) when it cannot be written.
    bool SaveSceneInfoToFile();
    /// Copies name, kind and show-up counts from the load file into the configured entries of
    /// the same name. The play list is not rebuilt. False when no file was read.
    bool LoadSceneInfoFromFile();
    void HandleSaveSceneInfoToFile();
    void HandleLoadSceneInfoFromFile();
    /// Sets SaveLoadFolderPath, while it is empty, to the streaming-assets folder's parent.
    void InitSaveLoadFolderPath();
    /// SaveLoadFolderPath + "/" + DataFolderNameInAssets + "/" + file_name (after InitSaveLoadFolderPath).
    std::string SceneInfoFilePath(const std::string& file_name);

    // --- app version --------------------------------------------------------------------------

    /// Stores AppVersion under AppVersionKey when nothing or another text is stored there;
    /// another text is first handed to HandleDifferentAppVersion. `level` is unused.
    void LoadAppVersion(int32_t level);
    /// Called with the running and the stored version when they differ; empty here.
    virtual void HandleDifferentAppVersion(const std::string& curr_version, const std::string& prev_version);

    // --- the sequence's steps (public for the debug menu and tests) ---------------------------

    /// The first gameplay scene of the run: the one the player was in (LastSceneInd), or the
    /// next one when the last run stopped after its level had ended. When the stored scene is
    /// used up, the next loadable one; when none is, the first regular scene (an error line).
    virtual void LoadStartupScene();
    /// The play-list position a run resumes: LastSceneInd when it names an entry after the
    /// start-up scene, else CurrentSceneInd.
    int32_t GetResumePosition() const;
    /// The first regular play-list position after the start-up scene (a bonus one when there is
    /// no regular one); -1 when the sequence has none.
    int32_t GetFirstRegularPosition() const;
    /// A scene that failed to load must not be the one the next run resumes: the resume position
    /// goes back to `loaded_scene` (the last scene that did load) when it is on the play list,
    /// else to the first regular scene, and is stored at once. The progress counts stay as they are.
    void ResumeFromLoadedScene(std::string_view loaded_scene);
    /// The next loadable play-list position from the sequence's last choice (or from
    /// `scene_ind` in random mode). When none is loadable: an error line, is_found false and
    /// `scene_ind` back.
    int32_t FindNextScene(int32_t scene_ind, bool& is_found);
    /// Serves a pending special-scene request. False when none is pending or it names no entry.
    bool LoadSpecialLevel();
    /// The play-list position of the entry with configured position `index`, or -1.
    int32_t ToSortedIndex(int32_t index) const;
    void LoadSceneLevelInfo();
    void SaveSceneLevelInfo() const;
    /// Fills SortedSceneConfigEntries and RegularSceneCount from SceneConfigEntries.
    void BuildSortedSceneList();
    /// The entry at a play-list position, or null outside the play list.
    CSceneConfigEntry* GetSortedEntry(int32_t pos);
    const CSceneConfigEntry* GetSortedEntry(int32_t pos) const;
    int32_t GetSortedSceneCount() const { return static_cast<int32_t>(SortedSceneConfigEntries.size()); }

private:
    void InstallSeams();
    /// Asks the engine for the scene at a play-list position. False (logged) outside the list.
    bool LoadSortedScene(int32_t pos);
    /// SceneLevelCounts at a play-list position, with unknown (or unusable) counts as 1.
    int32_t LevelsOfPosition(int32_t pos) const;
    // The services this manager talks to (remote config, analytics, performance analyzer);
    // each call is skipped while the service is absent.
    /// Remote config must not publish while a scene change is under way.
    void BlockRemoteConfigPublish();
    void ReportAppLaunched();
    void ReportSpecialLevelStart(const std::string& scene_name);
    /// A measurement must not run on into the next scene.
    void StopPerformanceMeasuring();
};
