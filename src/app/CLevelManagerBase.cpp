// The level manager: gathering and sorting the level objects, activating one at a time, and
// moving on to the next level or scene.
#include "app/CLevelManagerBase.h"

#include <algorithm>
#include <cctype>

#include "app/CGameManagerBase.h"
#include "app/CLevelObject.h"
#include "app/CSceneManagerBase.h"
#include "engine/context/Context.h"
#include "engine/scene/Scene.h"
#include "framework/CUserPersistentData.h"
#include "services/CAnalyticsManager.h"

namespace {

// Collation of one byte: its class (punctuation and symbols, digits, letters, then anything
// beyond ASCII), its primary weight within the class, and its case (lower before upper).
struct SCollationKey {
    int Class;
    int Primary;
    int Case;
};

// The cast to unsigned char comes first because the cctype functions are undefined for negative
// values, which a plain char can hold for bytes beyond ASCII; those bytes return before isalpha
// sees them. 'B' gives {3, 98, 1} and 'b' gives {3, 98, 0}, so the two differ in Case alone.
SCollationKey KeyOf(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return {4, c, 0};
    if (std::isalpha(c)) return {3, std::tolower(c), std::isupper(c) ? 1 : 0};
    if (std::isdigit(c)) return {2, c, 0};
    return {1, c, 0};
}

}  // namespace

// Two passes, so that case decides only between names that are otherwise equal: "level2" sorts
// after "Level1", because '2' against '1' settles it before the case of the first letter is looked
// at.
int CLevelManagerBase::CompareLevelNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    // Primary level: characters without regard to case.
    for (size_t i = 0; i < n; ++i) {
        const SCollationKey ka = KeyOf(a[i]), kb = KeyOf(b[i]);
        if (ka.Class != kb.Class) return ka.Class < kb.Class ? -1 : 1;
        if (ka.Primary != kb.Primary) return ka.Primary < kb.Primary ? -1 : 1;
    }
    // One name is a prefix of the other here, and the shorter goes first: "Level" before "Level1".
    // Past this line the lengths are equal, so the case pass covers both names in full.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Case level: the first case difference decides.
    for (size_t i = 0; i < n; ++i) {
        const int ca = KeyOf(a[i]).Case, cb = KeyOf(b[i]).Case;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

void CLevelManagerBase::Awake() {
    Instance = this;
    // The scene manager numbers levels by the position inside the scene.
    CSceneManagerBase::LevelInSceneSource = [] { return Instance ? Instance->GetLevelInScene() : 0; };
    GameManager = GetSceneObject().GetComponent<CGameManagerBase>();
    LevelObjects.clear();
    InitLevels();
}

void CLevelManagerBase::OnDestroy() {
    // When a newer manager has already awoken, Instance and the level source belong to it, and an
    // older one going away must leave both alone.
    if (Instance != this) return;
    Instance = nullptr;
    CSceneManagerBase::LevelInSceneSource = nullptr;
}

void CLevelManagerBase::InitLevels() {
    LoadAllLevels();
    if (CSceneManagerBase* sm = CSceneManagerBase::Instance)
        sm->SetCurrentSceneLevelCount(static_cast<int>(LevelObjects.size()));
}

void CLevelManagerBase::LoadAllLevels() {
    std::vector<engine::SceneObject*> found;
    GetScene().FindObjectsWithTag(LevelTag, found);
    // The sort is stable, so objects whose names compare equal keep the order in which the tag
    // search returned them.
    std::stable_sort(found.begin(), found.end(), [](const engine::SceneObject* a, const engine::SceneObject* b) {
        return CompareLevelNames(a->GetName(), b->GetName()) < 0;
    });

    Levels.clear();
    LevelObjects.clear();
    // Levels takes every tagged object but LevelObjects only those with the component, so their
    // indices can differ. With three tagged objects, the second lacking a component, LevelInScene
    // 1 means Levels[2] and MaxLevelCount is 2.
    for (engine::SceneObject* o : found) {
        Levels.emplace_back(o);
        CLevelObject* level = o->GetComponent<CLevelObject>();
        if (!level) {
            // Content error: a tagged object that is no level. Left out, so indices stay playable.
            engine::Ctx().log.Error("LoadAllLevels: " + o->GetName() + " is tagged " + LevelTag +
                                    " but has no level object component");
        } else {
            level->LoadLevelObjects();
            LevelObjects.emplace_back(level);
        }
        o->SetActive(false);
    }
    MaxLevelCount = static_cast<int32_t>(LevelObjects.size());
}

CLevelObject* CLevelManagerBase::GetCurrentLevelObject() const {
    if (LevelInScene < 0 || LevelInScene >= static_cast<int32_t>(LevelObjects.size())) return nullptr;
    return LevelObjects[static_cast<size_t>(LevelInScene)].Get();
}

void CLevelManagerBase::LoadLevel() {
    if (LevelInScene < 0) {
        engine::Ctx().log.Error("LoadLevel: LevelInScene " + std::to_string(LevelInScene) + " is negative, using 0");
        LevelInScene = 0;
    }
    // Also covers a scene without level objects: index 0 is not below size 0.
    if (LevelInScene >= static_cast<int32_t>(LevelObjects.size())) {
        AskForNextScene();
        return;
    }
    CLevelObject* level = GetCurrentLevelObject();
    if (!level) {
        engine::Ctx().log.Error("LoadLevel: level object " + std::to_string(LevelInScene) + " is gone");
        AskForNextScene();
        return;
    }
    // Leftovers of an earlier play are dropped first, then the game manager is served, and only
    // then is the object switched on.
    level->DisposeAllLevelSpecificGarbage();
    level->MakeActive(GameManager.Get());
    level->GetSceneObject().SetActive(true);
}

// Only retires the old level and advances the index; switching on the new one is left to
// LoadLevel. With three levels, leaving index 2 makes it 3, which requests the next scene, and
// GetCurrentLevelObject returns null from then on.
void CLevelManagerBase::NextLevel() {
    if (CAnalyticsManager* am = CAnalyticsManager::AnalyticsManagerInstance) {
        CUserPersistentData* user = CUserPersistentData::Instance;
        am->LogIngameCurrency(user ? user->GetTotalCoins() : 0);
    }
    if (CLevelObject* level = GetCurrentLevelObject()) {
        level->DisposeAllLevelSpecificGarbage();
        level->GetSceneObject().SetActive(false);
    }
    LevelInScene += 1;
    if (LevelInScene >= MaxLevelCount) AskForNextScene();
}

// Moves the index only: no object is switched on or off. An index out of range is stored as given
// and logged with an empty name.
void CLevelManagerBase::ChangeLevelInScene(int32_t level) {
    LevelInScene = level;
    const CLevelObject* obj = GetCurrentLevelObject();
    const std::string name = obj ? obj->GetSceneObject().GetName() : std::string();
    engine::Ctx().log.Info("Next Level: " + name + " and Level Number: " + std::to_string(level));
}

bool CLevelManagerBase::ShouldReleadSceneAtRestart() const {
    const CLevelObject* level = GetCurrentLevelObject();
    return level ? level->RequireSceneReloadAtRestart : true;
}

void CLevelManagerBase::AskForNextScene() {
    if (CSceneManagerBase* sm = CSceneManagerBase::Instance) sm->LoadNextScene();
    else engine::Ctx().log.Error("CLevelManagerBase: no scene manager to load the next scene");
}
