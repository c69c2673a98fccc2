// IRemoteConfigImplementor: what the remote-config manager needs from a remote-config service.
#pragma once

#include <functional>
#include <string>

#include "services/CRemoteConfigParamBase.h"

/// Called once by the implementor when its data is loaded (or its load has failed and only
/// the defaults are there); no arguments, no result.
using RemoteConfigInitCallback = std::function<void()>;

class IRemoteConfigImplementor {
public:
    /// Begins loading; calls `callback` once when done, now or in a later frame. An
    /// implementor that never calls back leaves the defaults in force (there is no time-out).
    virtual void StartLoad(RemoteConfigInitCallback callback) = 0;
    /// Fills the parameters the loaded data holds into `existing_class`; the others keep
    /// their values. A game's implementor may dynamic_cast to the game's own set.
    virtual void LoadRemoteConfigData(CRemoteConfigParamBase& existing_class) = 0;
    /// the experiment (A/B group) the loaded data belongs to; empty when none
    virtual std::string GetImplementorSpecificExperimentName() = 0;

protected:
    ~IRemoteConfigImplementor() = default;
};
