// The scene list's records: one configured scene (CSceneConfigEntry), the scene-list file's
// record (CSceneInfoData) and the kinds of scene (ESceneType).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Reflect.h"
#include "framework/CPrefKeyManager.h"

/// The numbers are stored and compared; keep them.
enum class ESceneType : int32_t {
    Regular = 0,  ///< counted in the level number, can be failed and won
    Special = 1,  ///< played only on request, never by the sequence
    Bonus = 2,    ///< in the sequence, but not counted
};

SA_ENUM_NAMES(ESceneType, {ESceneType::Regular, "Regular"}, {ESceneType::Special, "Special"},
              {ESceneType::Bonus, "Bonus"});

/// One scene of the scene manager's list, set per scene in play order. The same record is
/// authored in scene content and written to / read from the scene-list file; SceneInd is
/// neither (it is worked out at start-up).
class CSceneConfigEntry {
public:
    static constexpr std::string_view kTypeName = "CSceneConfigEntry";

    /// the engine scene to load (a build-list name)
    std::string SceneName;
    ESceneType SceneType = ESceneType::Regular;
    /// how often the sequence may enter the scene; the maximum means "no limit"
    int32_t MaxShowupCount = std::numeric_limits<int32_t>::max();
    /// how often the sequence has entered it (stored)
    int32_t CurrentShowupCount = 0;
    /// the level text shown for special and bonus scenes; may be empty
    std::string HumanReadableName;
    /// restarts since the scene was last left for the next one (stored)
    int32_t AttemptCount = 0;
    /// position in the configured list; -1 until the scene manager places it
    int32_t SceneInd = -1;

    template <class V>
    void VisitFields(V& v) {
        v("SceneName", SceneName);
        v("SceneType", SceneType);
        v("MaxShowupCount", MaxShowupCount);
        v("CurrentShowupCount", CurrentShowupCount);
        v("HumanReadableName", HumanReadableName);
        v("AttemptCount", AttemptCount);
    }

    bool GetIsRegularScene() const { return SceneType == ESceneType::Regular; }
    bool GetIsSpecialScene() const { return SceneType == ESceneType::Special; }
    bool GetIsBonusScene() const { return SceneType == ESceneType::Bonus; }
    /// The sequence may enter it: show-ups left (always, with the "no limit" maximum) and not a
    /// special scene. A count that has reached the maximum (stored counts saturate there) must
    /// not end a scene that has no limit.
    bool GetIsLoadable() const {
        const bool unlimited = MaxShowupCount == std::numeric_limits<int32_t>::max();
        return (unlimited || CurrentShowupCount < MaxShowupCount) && !GetIsSpecialScene();
    }

    void SetSceneInd(int32_t ind) { SceneInd = ind; }
    int32_t GetSceneInd() const { return SceneInd; }

    std::string CurrentShowupCountKey() const { return "scene_name_" + SceneName + "_CurrentShowupCount"; }
    std::string AttemptCountKey() const { return "scene_name_" + SceneName + "_AttemptCount"; }

    /// Stores the two counts under keys named after the scene.
    void Save() const {
        CPrefKeyManager::SetKeyVal(CurrentShowupCountKey(), CurrentShowupCount);
        CPrefKeyManager::SetKeyVal(AttemptCountKey(), AttemptCount);
    }
    /// Loads the two counts; an absent key reads as 0.
    void Load() {
        CPrefKeyManager::GetKeyVal(CurrentShowupCountKey(), CurrentShowupCount, 0);
        CPrefKeyManager::GetKeyVal(AttemptCountKey(), AttemptCount, 0);
    }

    /// Takes what the scene-list file decides: name, kind and show-up counts. The attempt
    /// count and the level text stay this entry's.
    void CopyFrom(const CSceneConfigEntry& loaded_entry) {
        SceneName = loaded_entry.SceneName;
        SceneType = loaded_entry.SceneType;
        MaxShowupCount = loaded_entry.MaxShowupCount;
        CurrentShowupCount = loaded_entry.CurrentShowupCount;
    }
};

/// The scene-list file ("sceneinfo.xml"): the configured list as one record.
class CSceneInfoData {
public:
    static constexpr std::string_view kTypeName = "CSceneInfoData";

    std::vector<CSceneConfigEntry> SceneConfigEntries;

    template <class V>
    void VisitFields(V& v) {
        v("SceneConfigEntries", SceneConfigEntries);
    }
};
