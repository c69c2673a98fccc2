// CEditorStoreImplementor: simulated purchases answered on the bus.
#include "services/CEditorStoreImplementor.h"

#include "engine/context/Context.h"
#include "framework/CSOA.h"
#include "services/StoreObserverArgs.h"

// Answers purchase requests by chance and reports through the bus, not a return value, so callers
// must subscribe to the given key before PurchaseProduct runs. IsProductPurchased reads a separate
// flag that purchases leave unchanged.
CEditorStoreImplementor::CEditorStoreImplementor(int32_t purchase_product_result_key)
    : PurchaseProductResultSOAKeyId(purchase_product_result_key) {}

void CEditorStoreImplementor::Init() {}

void CEditorStoreImplementor::PurchaseProduct(const CProductDescriber& product) {
    CPurchaseProductResultArgs result;
    result.Product = product;
    // A draw of 49 fails and 50 succeeds.
    result.IsSuccess = engine::Ctx().random.Range(0, 100) >= 50;
    // The record lives on this stack frame, so observers must copy what they keep.
    CSOA::Publish(PurchaseProductResultSOAKeyId, &result);
}

void CEditorStoreImplementor::RestorePurchase() {}

void CEditorStoreImplementor::SetStoreProductAccessor(IStoreProductAccessor* store_product_accessor) {
    StoreProductAccessor = store_product_accessor;
}

bool CEditorStoreImplementor::IsProductPurchased(const CProductDescriber& /*product*/) { return ProductPurchaseStat; }
