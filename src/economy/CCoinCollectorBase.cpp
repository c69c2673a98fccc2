// CCoinCollectorBase: the magnet scale and the coin attraction.
#include "economy/CCoinCollectorBase.h"

#include "economy/CCollectableCoinBase.h"
#include "economy/CUpgradableObjectContainer.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/EUpgradeItemType.h"

// Scales the collector by the Magnet value and sends entering coins towards it. Start stores the
// authored scale before applying a magnet, since ApplyMagnet, used here and on every Magnet
// upgrade, multiplies that stored scale.
void CCoinCollectorBase::Start() {
    InitialScale = GetTransform().GetLocalScale();
    CSOA::Subscribe(CGameSubjects::UpgradableUpgraded, this, true);
    if (const CUpgradableObjectContainer* container = CUpgradableObjectContainer::Instance)
        if (const CUpgradableObjectBase* magnet = container->GetUpgradable(EUpgradeItemType::Magnet))
            ApplyMagnet(*magnet);
}

void CCoinCollectorBase::UpdateObserver(CObserverArgs* obj) {
    auto* args = dynamic_cast<CUpgradableObserverArgs*>(obj);
    // The cast gives null for other argument types, so those notifications are ignored, as are
    // other keys.
    if (!args || args->Key != CGameSubjects::UpgradableUpgraded || !args->Upgradable) return;
    if (args->Upgradable->GetItemType() == static_cast<int32_t>(EUpgradeItemType::Magnet))
        ApplyMagnet(*args->Upgradable);
}

void CCoinCollectorBase::OnTriggerEnterObject(engine::SceneObject& other) {
    if (CCollectableCoinBase* coin = other.GetComponent<CCollectableCoinBase>())
        coin->ApplyForceTowards(GetSceneObject());
}

void CCoinCollectorBase::ApplyMagnet(const CUpgradableObjectBase& magnet) {
    // Works from the stored scale, not the current one, so a value of 1.5 followed by 2 gives
    // twice the authored size, not three times.
    GetTransform().SetLocalScale(InitialScale * magnet.GetValue());
}
