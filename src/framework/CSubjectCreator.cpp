// Start-up of the bus: the first creator zeroes the clock and makes the subjects.
#include "framework/CSubjectCreator.h"

#include <memory>

#include "engine/scene/Engine.h"
#include "framework/CSOA.h"
#include "framework/Time.h"

void CSubjectCreator::Awake() {
    if (Instance) return;
    CTime::GetInstance().Zeroize();
    CSOA::Reset();
    for (int32_t key = 1; key <= LastSubjectKey; ++key) CSOA::AddSubject(key, std::make_unique<CSubject>());
    GetEngine().DontDestroyOnLoad(GetSceneObject());
    Instance = this;
}

// The creator lives in the persistent scene, so this runs only at shutdown (or when a test
// tears its engine down). The subjects stay: the bus outlives every scene.
void CSubjectCreator::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void CSubjectCreator::ResetForTests() {
    Instance = nullptr;
    CSOA::Reset();
}
