// The player manager base: dispatch of trigger contacts by the other object's tag.
#include "app/CPlayerManagerBase.h"

#include "app/CGateBase.h"
#include "app/CItemTags.h"
#include "economy/CCoin.h"

void CPlayerManagerBase::OnTriggerContact(engine::SceneObject& other) {
    if (CItemTags::GetIsFinish(other)) OnFinishLineCrossed();
    else if (CItemTags::GetIsGate(other)) OnGateCrossed(other.GetComponent<CGateBase>());
    else if (CItemTags::GetIsCoin(other)) OnCoinTouched(other.GetComponent<CCoin>());
}
