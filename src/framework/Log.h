// The framework's switchable log (CLog), error reporting (CError), the unique-id counter
// (CUnique) and the generic lazily made singleton (CSingleton).
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/CNonvolatileAccessor.h"

/// One on/off switch over the engine's ordinary log channel. Process-wide, made on first use.
class CLog {
public:
    static CLog& GetInstance();

    /// Writes `val` to the engine's log when LogEn is set; nothing otherwise.
    void Log(std::string_view val);
    void SetLogEn(bool val) { LogEn = val; }

    /// true when made
    bool LogEn = true;

private:
    CLog() = default;
    static inline std::unique_ptr<CLog> Instance;
};

/// Error reporting. Process-wide, made on first use; holds no state.
class CError {
public:
    static CError& GetInstance();

    /// engine log line "Error: <code in decimal>"
    void ReportError(int code);
    /// engine log line "Error: <code>"
    void ReportError(std::string_view code);
    /// through CLog, so it obeys LogEn
    static void Log(std::string_view str);
    /// the engine's error channel, whatever LogEn says
    static void LogError(std::string_view str);

private:
    CError() = default;
    static inline std::unique_ptr<CError> Singleton;
};

/// Hands out ids unique within the run: 0, 1, 2, ...
class CUnique {
public:
    static CUnique& GetInstance();

    /// Returns ID, then increases it by one.
    int32_t GetUniqueID() { return ID++; }

    /// the next id to hand out
    int32_t ID = 0;

private:
    CUnique() = default;
    static inline std::unique_ptr<CUnique> Singleton;
};

/// A lazily made, process-wide instance of any default-constructible T. There is one
/// instance per T, however it was first obtained. The stored forms need T to be a reflected
/// record (engine/core/Reflect.h), kept as an XML file through CNonvolatileAccessor.
template <std::default_initializable T>
class CSingleton {
public:
    /// The instance, default-constructed on the first call.
    static T& GetInstance() {
        if (!Instance) Instance = std::make_unique<T>();
        return *Instance;
    }

    /// The instance, read from the file at `path` (absolute; join it to
    /// engine::Ctx().paths.persistent_data for a persistent record) on the first call, or
    /// default-constructed when the file is missing or unreadable; later calls return the
    /// same instance without reading.
    static T& GetSavedInstance(const std::string& path) {
        if (!Instance) {
            bool is_loaded = false;
            engine::Result<std::optional<T>> stored = CNonvolatileAccessor<T>::ReadAbsoulte(path, is_loaded);
            if (!stored) engine::Ctx().log.Error("CSingleton: " + stored.Message() + "; using defaults");
            Instance = stored && *stored ? std::make_unique<T>(std::move(**stored)) : std::make_unique<T>();
        }
        return *Instance;
    }

    /// Writes the current instance to the file at `path` (absolute). False when there is no
    /// instance yet, so a stored file is never overwritten with defaults nobody asked for, or
    /// when the write failed (logged by the accessor).
    static bool Save(const std::string& path) {
        return Instance ? CNonvolatileAccessor<T>::WriteAbsolute(*Instance, path) : false;
    }

    static bool HasInstance() { return Instance != nullptr; }

private:
    static inline std::unique_ptr<T> Instance;
};
