// CLocalFileRemoteConfigImplementor: a remote-config implementor over a local JSON file, in
// place of a remote-config service: the file names the experiment and gives the parameters.
//
// The file (UTF-8 JSON; every key optional):
//     {
//       "ExperimentName": "saw_speed_b",
//       "Parameters": {"CustomDimension1": 2, "CustomDimension2": 0, "BladeSpeed": 1.25}
//     }
// Parameter values are numbers, booleans or strings. Parameters that no field reads are kept
// for a game's own parameter set (TryGetParameter).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/Status.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "services/IRemoteConfigImplementor.h"

/// Scene component. StartLoad reads the file at once and calls back in the same call, whether
/// or not the file was good: a missing or malformed file is one error line naming the file and
/// the problem, and the defaults stay in force (no experiment name, no parameters).
class CLocalFileRemoteConfigImplementor : public engine::Component, public IRemoteConfigImplementor {
    SA_COMPONENT(CLocalFileRemoteConfigImplementor)
public:
    /// When not empty, the file to read instead of ConfigFile, as given (relative to the
    /// working folder or absolute). The program sets it from its command line before the
    /// first scene loads.
    static inline std::string ConfigFileOverride;

    /// set per scene: the file, relative to the content folder, e.g. "RemoteConfig/ab.json"
    std::string ConfigFile;

    void VisitFields(engine::FieldVisitor& v) override { v("ConfigFile", ConfigFile); }

    void StartLoad(RemoteConfigInitCallback callback) override;
    /// Fills CustomDimension1 .. 3 from the parameters of those names that are integers in
    /// the int32 range; a parameter of another type is an error line and leaves its field.
    void LoadRemoteConfigData(CRemoteConfigParamBase& existing_class) override;
    /// the file's "ExperimentName", or empty before a good load
    std::string GetImplementorSpecificExperimentName() override { return ExperimentName; }

    /// The loaded parameter `name`. False when it is absent, or (with an error line naming it)
    /// when it is not of the asked type: int32 takes integers in range, float any number.
    bool TryGetParameter(std::string_view name, int32_t& out) const;
    bool TryGetParameter(std::string_view name, float& out) const;
    bool TryGetParameter(std::string_view name, bool& out) const;
    bool TryGetParameter(std::string_view name, std::string& out) const;

    /// the file StartLoad reads: the override, else ConfigFile under the content folder
    std::string ResolveConfigPath() const;
    /// true after a load that read a good file
    bool HasLoadedData() const { return loaded_; }

    /// the loaded experiment name
    std::string ExperimentName;

private:
    using ParamValue = std::variant<bool, int64_t, double, std::string>;
    engine::Status ReadConfig(const std::string& path);
    const ParamValue* FindParameter(std::string_view name) const;

    std::map<std::string, ParamValue, std::less<>> parameters_;
    bool loaded_ = false;
};
