// The bus records of the store: a purchase request, a purchase result and a product list.
#pragma once

#include <vector>

#include "framework/CObserverArgs.h"
#include "services/CProductDescriber.h"

/// A purchase request, published on the store manager's purchase key.
class CProductPurchaseArgs : public CObserverArgs {
public:
    CProductDescriber Product;
};

/// A purchase result, published by the store implementor on its result key.
class CPurchaseProductResultArgs : public CObserverArgs {
public:
    bool IsSuccess = false;
    CProductDescriber Product;
};

/// The products a store answered with, published on the products-retrieved key.
class CStoreRetrivedProductsObserverArgs : public CObserverArgs {
public:
    std::vector<CProductDescriber> Products;
};
