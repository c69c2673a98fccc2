// CAppReview: asks the player, at most once per install, to rate the game. The dialogue is the
// implementor's; this service only remembers in the preference store whether it asked.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"
#include "services/IAppReview.h"

/// Scene component; Instance is the last one created. Without an implementor it does nothing.
/// The application controller calls AskForReviewNow after a won level; Left Shift + O held
/// with a press of P calls AskForReview (a test shortcut kept in every build).
class CAppReview : public engine::Component, public IObserver {
    SA_COMPONENT(CAppReview)
public:
    /// the preference key: int, 0 = not asked yet, 1 = asked; written 0 at creation when absent
    static constexpr const char* AppRatedKey = "AppRatedKey";

    /// the last service created; null before that and once it is destroyed
    static inline CAppReview* Instance = nullptr;

    /// Set per scene: the component implementing IAppReview. When the referenced component
    /// does not implement it, the first one on the same object that does is used.
    engine::Ref<engine::Component> AppReviewComponent;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Registers as Instance, takes the implementor and writes "AppRatedKey" = 0 when absent.
    void Awake() override;
    /// Subscribes (scene-bound) to ResetAllNonvolatileData.
    void Start() override;
    void OnDestroy() override;
    /// The debug shortcut.
    void Update() override;
    /// ResetAllNonvolatileData: "AppRatedKey" = 0, so the question may be asked again.
    void UpdateObserver(CObserverArgs* obj) override;

    /// When "AppRatedKey" is stored as 0: the implementor's AskForReview, then the key = 1.
    virtual void AskForReview();
    /// When "AppRatedKey" is stored as 0: the implementor's AskForReviewNow, then the key = 1.
    virtual void AskForReviewNow();

    /// the implementor in use, or null (none set, not one, or its object is gone)
    IAppReview* GetAppReview() const;

private:
    /// true when there is an implementor and the key says the question was never asked
    bool MayAsk() const;

    IAppReview* app_review_ = nullptr;
    engine::Ref<engine::Component> app_review_component_;
};
