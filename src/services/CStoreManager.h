// CStoreManager: routes purchase and restore requests from the bus to the store implementor.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/CSubject.h"
#include "services/IStoreImplementor.h"
#include "services/IStoreProductAccessor.h"

/// A plain object owned by whoever builds the store (the game builds none). It subscribes to
/// its three keys at construction, scene-bound, so its subscriptions end with the scene (and
/// with it, whichever comes first). Requests that arrive while no implementor is set are dropped.
class CStoreManager : public IObserver {
public:
    /// The three bus keys, each 1 .. 256: purchase requests (CProductPurchaseArgs), product
    /// lists (received and ignored), restore requests (any record, a plain CObserverArgs will
    /// do; a null record is dropped, as it carries no key).
    CStoreManager(int32_t purchase_key, int32_t products_retrieved_key, int32_t restore_key);
    ~CStoreManager() override = default;
    CStoreManager(const CStoreManager&) = delete;
    CStoreManager& operator=(const CStoreManager&) = delete;

    /// The implementor's Init, when one is set.
    void Init();
    void SetStoreImplementor(std::unique_ptr<IStoreImplementor> val);
    /// the implementor, or null
    IStoreImplementor* GetStoreImplementor() const { return StoreImplementor.get(); }
    /// Forwarded to the implementor when one is set; not owned.
    void SetStoreProductAccessor(IStoreProductAccessor* describer_manager);

    void UpdateObserver(CObserverArgs* obj) override;

    std::unique_ptr<IStoreImplementor> StoreImplementor;
    int32_t PurshaseProductSOAKeyId = 0;
    int32_t StoreProductRetrivedSOAKeyId = 0;
    int32_t RestorePurchaseSOAKeyId = 0;
};
