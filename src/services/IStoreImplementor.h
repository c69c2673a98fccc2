// IStoreImplementor: what the store manager needs from an in-app store. Results go out on
// the bus (a CPurchaseProductResultArgs on the implementor's result key), not as return values.
#pragma once

#include "services/CProductDescriber.h"
#include "services/IStoreProductAccessor.h"

class IStoreImplementor {
public:
    virtual ~IStoreImplementor() = default;
    virtual void Init() = 0;
    virtual void PurchaseProduct(const CProductDescriber& product) = 0;
    virtual void RestorePurchase() = 0;
    /// `store_product_accessor` is not owned and must outlive its use by the implementor.
    virtual void SetStoreProductAccessor(IStoreProductAccessor* store_product_accessor) = 0;
    virtual bool IsProductPurchased(const CProductDescriber& product) = 0;
};
