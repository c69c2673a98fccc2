// CRemoteConfigParamBase: the remote-config parameter set shared by every game. A game derives
// its own set with the parameters it controls remotely.
#pragma once

#include <cstdint>
#include <string_view>

class CRemoteConfigParamBase {
public:
    static constexpr std::string_view kTypeName = "CRemoteConfigParamBase";

    CRemoteConfigParamBase() = default;
    virtual ~CRemoteConfigParamBase() = default;
    CRemoteConfigParamBase(const CRemoteConfigParamBase&) = default;
    CRemoteConfigParamBase& operator=(const CRemoteConfigParamBase&) = default;

    /// Analytics custom-dimension numbers an experiment may set; -1 = not set. Nothing in
    /// this game reads them.
    int32_t CustomDimension1 = -1;
    int32_t CustomDimension2 = -1;
    int32_t CustomDimension3 = -1;

    template <class V>
    void VisitFields(V& v) {
        v("CustomDimension1", CustomDimension1);
        v("CustomDimension2", CustomDimension2);
        v("CustomDimension3", CustomDimension3);
    }
};
