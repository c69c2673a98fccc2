// CStoreManager: bus keys to implementor calls.
#include "services/CStoreManager.h"

#include <string>

#include "engine/context/Context.h"
#include "framework/CSOA.h"
#include "services/StoreObserverArgs.h"

// Observes three bus keys and turns each purchase or restore record into a call on the owned
// implementor, picked by comparing the record's Key. Nothing is queued, so the implementor has to
// be in place before a request arrives. It must also be set before Init and
// SetStoreProductAccessor, which otherwise do nothing and are not replayed later.
CStoreManager::CStoreManager(int32_t purchase_key, int32_t products_retrieved_key, int32_t restore_key)
    : PurshaseProductSOAKeyId(purchase_key),
      StoreProductRetrivedSOAKeyId(products_retrieved_key),
      RestorePurchaseSOAKeyId(restore_key) {
    CSOA::Subscribe(PurshaseProductSOAKeyId, this, true);
    CSOA::Subscribe(StoreProductRetrivedSOAKeyId, this, true);
    CSOA::Subscribe(RestorePurchaseSOAKeyId, this, true);
}

void CStoreManager::Init() {
    if (StoreImplementor) StoreImplementor->Init();
}

// Destroys the previous implementor, so pointers taken from GetStoreImplementor go stale; the new
// one still needs Init and SetStoreProductAccessor called.
void CStoreManager::SetStoreImplementor(std::unique_ptr<IStoreImplementor> val) { StoreImplementor = std::move(val); }

void CStoreManager::SetStoreProductAccessor(IStoreProductAccessor* describer_manager) {
    if (StoreImplementor) StoreImplementor->SetStoreProductAccessor(describer_manager);
}

void CStoreManager::UpdateObserver(CObserverArgs* obj) {
    if (!obj) return;
    // A null record carries no key, so it cannot be told apart and is dropped.
    if (obj->Key == PurshaseProductSOAKeyId) {
        // A matching key does not prove the record's type, so the cast is checked before Product
        // is read.
        auto* request = dynamic_cast<CProductPurchaseArgs*>(obj);
        if (!request) {
            engine::Ctx().log.Error("CStoreManager: a purchase request on key " + std::to_string(obj->Key) +
                                    " carries no CProductPurchaseArgs; ignored");
            return;
        }
        if (StoreImplementor) StoreImplementor->PurchaseProduct(request->Product);
    } else if (obj->Key == RestorePurchaseSOAKeyId) {
        if (StoreImplementor) StoreImplementor->RestorePurchase();
    }
    // StoreProductRetrivedSOAKeyId: received and ignored.
}
