// CRemoteConfigManagerBase: creation, loading, the publication gate and the simulation toggle.
#include "services/CRemoteConfigManagerBase.h"

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"

namespace {

/// See CVibrationManager: the component itself, else the first on its object that implements it.
IRemoteConfigImplementor* FindImplementor(engine::Component* component) {
    // An unset or vanished component gives null, which Awake reports as a provider without the
    // interface.
    if (!component) return nullptr;
    if (auto* i = dynamic_cast<IRemoteConfigImplementor*>(component)) return i;
    return component->GetSceneObject().GetComponent<IRemoteConfigImplementor>();
}

}  // namespace

void CRemoteConfigManagerBase::VisitFields(engine::FieldVisitor& v) {
    v("RemoteConfingEnabled", RemoteConfingEnabled);
    v("RemoteConfigProvider", RemoteConfigProvider);
    v("SimulateConfigDataUpdate", SimulateConfigDataUpdate);
    v("InitialRemoteConfigParam", InitialRemoteConfigParam);
    v("CurrentRemoteConfigParam", CurrentRemoteConfigParam);
    v("SimulatedRemoteConfigParam", SimulatedRemoteConfigParam);
}

void CRemoteConfigManagerBase::Awake() {
    // Registered before the provider test, so a manager without a provider still replaces the
    // previous Instance.
    Instance = this;
    if (!RemoteConfigProvider) return;
    implementor_ = FindImplementor(RemoteConfigProvider.Get());
    if (!implementor_) {
        engine::Ctx().log.Error(
            "CRemoteConfigManagerBase: RemoteConfigProvider does not implement IRemoteConfigImplementor");
        return;
    }
    // The interface pointer cannot tell when its object is gone. The Ref to the component behind
    // it can, and that component may be another one than RemoteConfigProvider.
    implementor_component_.Reset(dynamic_cast<engine::Component*>(implementor_));
    ResetConfigParamsToDefaults();
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

void CRemoteConfigManagerBase::Start() {
    if (!RemoteConfingEnabled) return;
    IRemoteConfigImplementor* implementor = GetRemoteConfigImplementor();
    if (!implementor) return;
    // The implementor may call back in a later frame, after this manager is gone.
    engine::Ref<CRemoteConfigManagerBase> self(this);
    // The callback may also run inside StartLoad, as with CLocalFileRemoteConfigImplementor, so
    // LoadRemoteData can finish before this call returns.
    implementor->StartLoad([self] {
        if (CRemoteConfigManagerBase* manager = self.Get()) manager->LoadRemoteData();
    });
}

void CRemoteConfigManagerBase::Update() {
    // Runs before the pending check: a successful publication clears EnableLateRemoteDataPublish,
    // so the same values do not go out twice in one frame.
    if (SimulateConfigDataUpdate) {
        PublishSimulatedData();
        // Cleared even if the gate was closed; the pending flag then carries the retry.
        SimulateConfigDataUpdate = false;
    }
    if (EnableLateRemoteDataPublish) PublishRemoteData();
}

void CRemoteConfigManagerBase::OnDestroy() {
    // A newer manager may already have taken Instance, and destroying the older one must not clear
    // it.
    if (Instance == this) Instance = nullptr;
}

IRemoteConfigImplementor* CRemoteConfigManagerBase::GetRemoteConfigImplementor() const {
    // The raw pointer is handed out only while the Ref still finds its component, so callers
    // should ask again rather than keep the result.
    return implementor_component_ ? implementor_ : nullptr;
}

void CRemoteConfigManagerBase::CopyFromTo(const CRemoteConfigParamBase& /*from*/, CRemoteConfigParamBase& /*to*/) {}

void CRemoteConfigManagerBase::ResetConfigParamsToDefaults() {
    // The order matters, because the second copy reads what the first wrote. With a CopyFromTo
    // that copies, the simulated set also ends up with the defaults.
    CopyFromTo(InitialRemoteConfigParam, CurrentRemoteConfigParam);
    CopyFromTo(CurrentRemoteConfigParam, SimulatedRemoteConfigParam);
}

// The base neither reads the implementor's parameters nor publishes; an override has to do both
// itself.
void CRemoteConfigManagerBase::LoadRemoteData() { ResetConfigParamsToDefaults(); }

CRemoteConfigParamBase& CRemoteConfigManagerBase::GetRemoteConfigParam() { return CurrentRemoteConfigParam; }

void CRemoteConfigManagerBase::CopySimulatedConfigParamsToRemoteConfigParam() {
    CopyFromTo(SimulatedRemoteConfigParam, CurrentRemoteConfigParam);
}

CRemoteConfigParamBase& CRemoteConfigManagerBase::GetSimulatedRemoteConfigParam() { return SimulatedRemoteConfigParam; }

std::string CRemoteConfigManagerBase::GenerateExperimentName(const CRemoteConfigParamBase& /*param*/) { return {}; }

bool CRemoteConfigManagerBase::PublishRemoteData() {
    bool published = false;
    if (CanPublishRemoteConfigData) {
        CRemoteConfigObserverArgs args;
        const CRemoteConfigParamBase& param = GetRemoteConfigParam();
        // Both the args and this pointer are lent for the Publish call: args is a local, so a
        // subscriber must copy what it wants to keep.
        args.RemoteConfigParamBase = &param;
        // Must come before GenerateExperimentName, whose override may read this field. Without an
        // implementor the earlier name stays.
        if (IRemoteConfigImplementor* implementor = GetRemoteConfigImplementor())
            ImplementorExperimentName = implementor->GetImplementorSpecificExperimentName();
        args.ExperimentName = GenerateExperimentName(param);
        CSOA::Publish(CGameSubjects::RemoteConfigDataLoaded, &args);
        published = true;
    }
    // A closed gate arms the retry in Update and a publication disarms it. Several refused calls
    // still lead to a single late one, carrying the values in force by then.
    EnableLateRemoteDataPublish = !published;
    return published;
}

void CRemoteConfigManagerBase::PublishSimulatedData() {
    // The copy happens even with the gate closed, so the simulated values are in force before they
    // are announced.
    CopySimulatedConfigParamsToRemoteConfigParam();
    PublishRemoteData();
}
