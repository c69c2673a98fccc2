// IStoreProductAccessor: the game's product catalogue as a store implementor reads it.
#pragma once

#include <string_view>

#include "services/CProductDescriber.h"

class IStoreProductAccessor {
public:
    /// The product with that store identifier, or null when the catalogue has none. The
    /// pointer stays valid as long as the catalogue is unchanged.
    virtual const CProductDescriber* FindProductDescriber(std::string_view product_identifier) const = 0;

protected:
    ~IStoreProductAccessor() = default;
};
