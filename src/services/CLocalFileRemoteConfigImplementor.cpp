// CLocalFileRemoteConfigImplementor: reading the JSON file and handing out its parameters.
#include "services/CLocalFileRemoteConfigImplementor.h"

#include <cmath>
#include <limits>

#include "engine/content/Json.h"
#include "engine/context/Context.h"
#include "engine/files/Files.h"

namespace {

// Called only for a parameter that exists with an unsuitable type or range; an absent one is
// reported by the getters' false alone.
void LogTypeError(std::string_view name, std::string_view wanted) {
    engine::Ctx().log.Error("Remote config: parameter '" + std::string(name) + "' is not " + std::string(wanted) +
                            "; ignored");
}

}  // namespace

// The override is used exactly as given, while ConfigFile is taken relative to the content
// directory. An empty result makes StartLoad report an error without trying to read.
std::string CLocalFileRemoteConfigImplementor::ResolveConfigPath() const {
    if (!ConfigFileOverride.empty()) return ConfigFileOverride;
    if (ConfigFile.empty()) return {};
    return engine::Ctx().paths.content_dir + "/" + ConfigFile;
}

void CLocalFileRemoteConfigImplementor::StartLoad(RemoteConfigInitCallback callback) {
    // Results of an earlier load are dropped first, so parameters missing from the new file do not
    // survive from the old one.
    ExperimentName.clear();
    parameters_.clear();
    loaded_ = false;
    const std::string path = ResolveConfigPath();
    engine::Status status =
        path.empty() ? engine::Status::Error("no config file set (ConfigFile is empty)") : ReadConfig(path);
    if (status) {
        loaded_ = true;
        engine::Ctx().log.Info("Remote config: loaded experiment '" + ExperimentName + "' with " +
                               std::to_string(parameters_.size()) + " parameters from " + path);
    } else {
        // ReadConfig fills the members as it goes, so a failure can leave part of the file behind.
        // If the third parameter is an array, the first two are already stored and are removed
        // here.
        ExperimentName.clear();
        parameters_.clear();
        engine::Ctx().log.Error("Remote config: " + status.Message() + "; the defaults stay in force");
    }
    // Runs before StartLoad returns, on failure as well as success, and gets no result, so loaded_
    // and the parameters must be final by now.
    if (callback) callback();
}

// Writes straight into ExperimentName and parameters_, and relies on StartLoad to empty them
// beforehand and again after an error.
engine::Status CLocalFileRemoteConfigImplementor::ReadConfig(const std::string& path) {
    engine::Result<std::string> text = engine::ReadFile(path);
    if (!text) return text.AsStatus();
    // The content files' limits: a hostile file is refused before it takes any memory.
    const engine::Result<engine::json::Value> parsed = engine::json::Parse(*text);
    if (!parsed) return engine::Status::Error(path + ": not valid JSON: " + parsed.Message());
    const engine::json::Value& doc = *parsed;
    if (!doc.IsObject()) return engine::Status::Error(path + ": the top level must be an object");

    if (const engine::json::Value* name = doc.Find("ExperimentName")) {
        if (!name->IsString()) return engine::Status::Error(path + ": \"ExperimentName\" must be a string");
        ExperimentName = name->AsString();
    }
    const engine::json::Value* params = doc.Find("Parameters");
    // Both members are optional: an empty object {} loads successfully with no name and no
    // parameters.
    if (!params) return engine::Status::Ok();
    if (!params->IsObject()) return engine::Status::Error(path + ": \"Parameters\" must be an object");
    for (const auto& [name, value] : params->Members()) {
        // Integers beyond int64 read as doubles: no int32 field can take them anyway.
        if (value.IsBool()) {
            parameters_[name] = value.AsBool();
        } else if (value.IsInteger()) {
            // Integers are tested before numbers in general so that they stay int64, the only
            // stored type the int32 getter accepts.
            parameters_[name] = value.AsInt();
        } else if (value.IsNumber()) {
            parameters_[name] = value.AsDouble();
        } else if (value.IsString()) {
            parameters_[name] = value.AsString();
        } else {
            // One null, array or nested object rejects the whole file, not just that parameter.
            return engine::Status::Error(path + ": parameter '" + name + "' must be a number, a boolean or a string");
        }
    }
    return engine::Status::Ok();
}

// The pointer refers into parameters_ and is valid only until the next StartLoad clears the map.
const CLocalFileRemoteConfigImplementor::ParamValue* CLocalFileRemoteConfigImplementor::FindParameter(
    std::string_view name) const {
    auto it = parameters_.find(name);
    return it == parameters_.end() ? nullptr : &it->second;
}

// On false, `out` keeps its old value, so callers can pass a field that already holds its default.
// The other overloads keep the same rule.
bool CLocalFileRemoteConfigImplementor::TryGetParameter(std::string_view name, int32_t& out) const {
    const ParamValue* v = FindParameter(name);
    if (!v) return false;
    const int64_t* i = std::get_if<int64_t>(v);
    // The range is checked in 64 bits before narrowing: 2147483647 passes, while 2147483648 is
    // refused instead of wrapping.
    if (!i || *i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) {
        LogTypeError(name, "an integer in the int32 range");
        return false;
    }
    out = static_cast<int32_t>(*i);
    return true;
}

bool CLocalFileRemoteConfigImplementor::TryGetParameter(std::string_view name, float& out) const {
    const ParamValue* v = FindParameter(name);
    if (!v) return false;
    // A whole number is a valid float value, so a stored 3 reads as 3.0; very large integers are
    // rounded to the nearest float.
    if (const int64_t* i = std::get_if<int64_t>(v)) {
        out = static_cast<float>(*i);
        return true;
    }
    const double* d = std::get_if<double>(v);
    // The negated comparison also refuses NaN, for which every ordered comparison is false. A
    // value such as 1e39 is beyond the float maximum and is refused too.
    if (!d || !(std::fabs(*d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        LogTypeError(name, "a number in the float range");
        return false;
    }
    out = static_cast<float>(*d);
    return true;
}

bool CLocalFileRemoteConfigImplementor::TryGetParameter(std::string_view name, bool& out) const {
    const ParamValue* v = FindParameter(name);
    if (!v) return false;
    // Only a JSON true or false matches; the numbers 0 and 1 are not converted.
    const bool* b = std::get_if<bool>(v);
    if (!b) {
        LogTypeError(name, "a boolean");
        return false;
    }
    out = *b;
    return true;
}

bool CLocalFileRemoteConfigImplementor::TryGetParameter(std::string_view name, std::string& out) const {
    const ParamValue* v = FindParameter(name);
    if (!v) return false;
    // Numbers and booleans are not turned into text, so a stored 5 is refused here.
    const std::string* s = std::get_if<std::string>(v);
    if (!s) {
        LogTypeError(name, "a string");
        return false;
    }
    out = *s;
    return true;
}

// The results are ignored on purpose: each dimension is overwritten only when its own parameter is
// present and fits the field's type, and otherwise keeps the value the caller set.
void CLocalFileRemoteConfigImplementor::LoadRemoteConfigData(CRemoteConfigParamBase& existing_class) {
    TryGetParameter("CustomDimension1", existing_class.CustomDimension1);
    TryGetParameter("CustomDimension2", existing_class.CustomDimension2);
    TryGetParameter("CustomDimension3", existing_class.CustomDimension3);
}
