// CAppReview: the ask-once rule over the "AppRatedKey" preference.
#include "services/CAppReview.h"

#include <cstdint>

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "framework/CGameSubjects.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"

namespace {

/// See CVibrationManager: the component itself, else the first on its object that implements it.
IAppReview* FindImplementor(engine::Component* component) {
    if (!component) return nullptr;
    if (auto* i = dynamic_cast<IAppReview*>(component)) return i;
    return component->GetSceneObject().GetComponent<IAppReview>();
}

}  // namespace

// The field name is the key under which scene data fills the reference, so renaming it here cuts
// off scenes already saved with it.
void CAppReview::VisitFields(engine::FieldVisitor& v) { v("AppReviewComponent", AppReviewComponent); }

// An empty reference is accepted silently, while one that leads to no implementor is logged. Both
// return early, so the preference is left untouched in those cases.
void CAppReview::Awake() {
    Instance = this;
    app_review_ = FindImplementor(AppReviewComponent.Get());
    if (!app_review_) {
        if (AppReviewComponent) engine::Ctx().log.Error("CAppReview: AppReviewComponent does not implement IAppReview");
        return;
    }
    // The reference is taken from the implementor found, which may be another component than the
    // scene's field names. The raw interface pointer cannot tell when its component is destroyed,
    // so GetAppReview checks this reference first.
    app_review_component_.Reset(dynamic_cast<engine::Component*>(app_review_));
    int32_t rated = 0;
    if (!CPrefKeyManager::GetKeyVal(AppRatedKey, rated, 0)) CPrefKeyManager::SetKeyVal(AppRatedKey, int32_t{0});
}

void CAppReview::Start() { CSOA::Subscribe(CGameSubjects::ResetAllNonvolatileData, this, true); }

void CAppReview::OnDestroy() {
    // A newer service may have replaced this one already, and destroying the older must not clear
    // the newer's registration.
    if (Instance == this) Instance = nullptr;
}

void CAppReview::Update() {
    const engine::Input& in = engine::Ctx().input;
    if (in.GetKey(engine::Key::LeftShift) && in.GetKey(engine::Key::O) && in.GetKeyDown(engine::Key::P)) AskForReview();
}

void CAppReview::UpdateObserver(CObserverArgs* obj) {
    // The only key listened to; publishers of a reset often send no record at all.
    if (!obj || obj->Key == CGameSubjects::ResetAllNonvolatileData) CPrefKeyManager::SetKeyVal(AppRatedKey, int32_t{0});
}

IAppReview* CAppReview::GetAppReview() const { return app_review_component_ ? app_review_ : nullptr; }

bool CAppReview::MayAsk() const {
    if (!GetAppReview()) return false;
    int32_t rated = 0;
    // A key that cannot be read counts as no permission: stored 0 gives true, stored 1 or an
    // absent key gives false.
    return CPrefKeyManager::GetKeyVal(AppRatedKey, rated, 0) && rated == 0;
}

void CAppReview::AskForReview() {
    if (!MayAsk()) return;
    GetAppReview()->AskForReview();
    // Written only after the implementor's call returns, whatever the player did with the
    // question.
    CPrefKeyManager::SetKeyVal(AppRatedKey, int32_t{1});
}

void CAppReview::AskForReviewNow() {
    if (!MayAsk()) return;
    GetAppReview()->AskForReviewNow();
    CPrefKeyManager::SetKeyVal(AppRatedKey, int32_t{1});
}
