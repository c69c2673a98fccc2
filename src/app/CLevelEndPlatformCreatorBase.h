// CLevelEndPlatformCreatorBase: lays out the multiplier platforms under it in a row at the end
// of a track, each one's value a step above the previous one's.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class CLevelEndPlatformCreatorBase : public engine::Component {
    SA_COMPONENT(CLevelEndPlatformCreatorBase)
public:
    /// value of the first platform
    float BeginningEndSectionValue = 0.0f;
    /// value step from one platform to the next; typically 0.2
    float IncrementCountBetweenSections = 0.2f;
    /// direction of the row, world space; normalised when used (zero length: no spacing)
    engine::Vec3 AlignDirection{};
    /// set to lay the row out again on the next frame (a designer aid); cleared then
    bool SetPlatformInEditmode = false;

    void VisitFields(engine::FieldVisitor& v) override {
        v("BeginningEndSectionValue", BeginningEndSectionValue);
        v("IncrementCountBetweenSections", IncrementCountBetweenSections);
        v("AlignDirection", AlignDirection);
        v("SetPlatformInEditmode", SetPlatformInEditmode);
    }

    void Start() override { SetEndSections(); }
    void Update() override;
    /// Values and places every platform among the children, in hierarchy order.
    virtual void SetEndSections();
};
