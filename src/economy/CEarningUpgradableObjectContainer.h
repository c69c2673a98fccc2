// CEarningUpgradableObjectContainer: names the upgradable whose value multiplies coin earnings
// (the coin factory reads it for every payment).
#pragma once

#include "economy/CUpgradableObjectBase.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CEarningUpgradableObjectContainer : public engine::Component {
    SA_COMPONENT(CEarningUpgradableObjectContainer)
public:
    ~CEarningUpgradableObjectContainer() override {
        if (Instance == this) Instance = nullptr;
    }

    void VisitFields(engine::FieldVisitor& v) override { v("EarningUpgradableObject", EarningUpgradableObject); }
    void Awake() override { Instance = this; }

    /// the earnings upgradable, or nullptr when the scene names none
    CUpgradableObjectBase* GetEarningUpgradableObject() const { return EarningUpgradableObject.Get(); }

    /// set per scene; its value is the earnings multiplier (1 = no bonus)
    engine::Ref<CUpgradableObjectBase> EarningUpgradableObject;

    /// the last one created; null once it is destroyed
    static inline CEarningUpgradableObjectContainer* Instance = nullptr;
};
