// CRemoteConfigManagerBase: the hook for server-side configuration and A/B experiments. It keeps
// the built-in defaults, the values in force and a developer's simulated server answer, asks
// the remote-config implementor to load, and announces the values in force on the bus
// (RemoteConfigDataLoaded) once the publication gate is open.
#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "services/CRemoteConfigParamBase.h"
#include "services/IRemoteConfigImplementor.h"

/// Scene component; Instance is the last one created. With a provider set it survives scene
/// loads. The gate (CanPublishRemoteConfigData) is driven from outside: the scene manager
/// closes it at start-up and before every scene load, the application controller opens it
/// when it initialises a freshly loaded scene. A publication that finds the gate closed is
/// retried every frame and goes out, once, in the first frame the gate is open.
///
/// The base copies no parameters (CopyFromTo does nothing), loads by resetting to the
/// defaults and names every experiment with the empty text; a game's subclass overrides
/// those to put its own parameters and the implementor's answer into force.
class CRemoteConfigManagerBase : public engine::Component {
    SA_COMPONENT(CRemoteConfigManagerBase)
public:
    /// the last manager created; null before that and once it is destroyed
    static inline CRemoteConfigManagerBase* Instance = nullptr;

    /// set per scene: start a remote load at start-up
    bool RemoteConfingEnabled = false;
    /// Set per scene: the component implementing IRemoteConfigImplementor. When the
    /// referenced component does not implement it, the first one on its object that does is
    /// used. Without one the manager stays inert (no reset, no load, no surviving loads).
    engine::Ref<engine::Component> RemoteConfigProvider;
    /// a developer toggle: publish the simulated set once, then it clears itself
    bool SimulateConfigDataUpdate = false;
    /// the publication gate
    bool CanPublishRemoteConfigData = false;
    /// set per scene: the built-in defaults
    CRemoteConfigParamBase InitialRemoteConfigParam;
    /// the values in force
    CRemoteConfigParamBase CurrentRemoteConfigParam;
    /// set per scene: the developer's simulated server answer
    CRemoteConfigParamBase SimulatedRemoteConfigParam;
    /// a publication is pending until the gate opens
    bool EnableLateRemoteDataPublish = false;
    /// the implementor's experiment name as it answered at the last publication, for a
    /// subclass's GenerateExperimentName
    std::string ImplementorExperimentName;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Registers as Instance; with a provider: takes its interface, resets the parameters to
    /// the defaults and keeps the object across scene loads.
    void Awake() override;
    /// With RemoteConfingEnabled and an implementor: StartLoad, calling LoadRemoteData when done.
    void Start() override;
    /// The simulation toggle, then the pending publication.
    void Update() override;
    void OnDestroy() override;

    /// the implementor, or null (none set, not one, or its object is gone)
    IRemoteConfigImplementor* GetRemoteConfigImplementor() const;

    // --- overridable, in this order ---
    /// Copies a game's parameters from one set to the other; the base copies nothing.
    virtual void CopyFromTo(const CRemoteConfigParamBase& from, CRemoteConfigParamBase& to);
    /// CopyFromTo(Initial, Current), then CopyFromTo(Current, Simulated).
    virtual void ResetConfigParamsToDefaults();
    /// Runs when the implementor has loaded; the base resets to the defaults.
    virtual void LoadRemoteData();
    /// the values in force
    virtual CRemoteConfigParamBase& GetRemoteConfigParam();
    /// CopyFromTo(Simulated, Current).
    virtual void CopySimulatedConfigParamsToRemoteConfigParam();
    virtual CRemoteConfigParamBase& GetSimulatedRemoteConfigParam();
    /// the experiment name published with `param`; the base gives the empty text
    virtual std::string GenerateExperimentName(const CRemoteConfigParamBase& param);

    /// With the gate open: publishes the values in force on RemoteConfigDataLoaded and
    /// answers true. Otherwise false, and the publication stays pending.
    bool PublishRemoteData();
    /// Puts the simulated set in force, then PublishRemoteData().
    void PublishSimulatedData();
    void SetCanPublishRemoteConfigData(bool val) { CanPublishRemoteConfigData = val; }

private:
    IRemoteConfigImplementor* implementor_ = nullptr;
    engine::Ref<engine::Component> implementor_component_;
};
