// CLog, CError and CUnique over the engine's log channels.
#include "framework/Log.h"

#include <string>

#include "engine/context/Context.h"

// Routes framework messages to the engine's info and error channels through singletons made on
// first use; only text passing through CLog::Log can be switched off, and the engine context must
// exist by then.
CLog& CLog::GetInstance() {
    if (!Instance) Instance.reset(new CLog());
    return *Instance;
}

void CLog::Log(std::string_view val) {
    if (LogEn) engine::Ctx().log.Info(val);
}

CError& CError::GetInstance() {
    if (!Singleton) Singleton.reset(new CError());
    return *Singleton;
}

// Goes straight to the info channel, so LogEn does not silence it.
void CError::ReportError(int code) { engine::Ctx().log.Info("Error: " + std::to_string(code)); }

void CError::ReportError(std::string_view code) {
    std::string line = "Error: ";
    line += code;
    engine::Ctx().log.Info(line);
}

void CError::Log(std::string_view str) { CLog::GetInstance().Log(str); }

void CError::LogError(std::string_view str) { engine::Ctx().log.Error(str); }

CUnique& CUnique::GetInstance() {
    if (!Singleton) Singleton.reset(new CUnique());
    return *Singleton;
}
