// CNonvolatileAccessor<T>: how the game keeps a record of type T as an XML file in the
// persistent-data folder (engine::Ctx().paths.persistent_data), or at an absolute path.
#pragma once

#include <optional>
#include <string>

#include "engine/context/Context.h"
#include "engine/core/Status.h"
#include "engine/files/Files.h"
#include "engine/xml/Xml.h"

/// Stateless; every operation is static. T is a reflected record (see engine/core/Reflect.h).
/// Writes replace the file atomically, so a crash keeps either the old record or the new one.
template <class T>
class CNonvolatileAccessor {
public:
    static bool IsExist(const std::string& abs_path) { return engine::FileExists(abs_path); }

    /// `rel_path` is relative to the persistent-data folder.
    static bool IsExistRelative(const std::string& rel_path) {
        const std::string path = PersistentPath(rel_path);
        engine::Ctx().log.Info("Read Attempt: " + path);
        return IsExist(path);
    }

    static bool Write(const T& val, const std::string& file_name) {
        return WriteAbsolute(val, PersistentPath(file_name));
    }

    /// Creates missing folders. On failure logs an error naming the path and returns false.
    static bool WriteAbsolute(const T& val, const std::string& absolute_path) {
        engine::Status written = engine::xml::WriteXmlFile(absolute_path, val);
        if (!written) {
            engine::Ctx().log.Error("CNonvolatileAccessor: " + written.Message());
            return false;
        }
        return true;
    }

    /// ReadAbsoulte of `file_name` in the persistent-data folder.
    [[nodiscard]] static engine::Result<std::optional<T>> Read(const std::string& file_name, bool& is_loaded) {
        return ReadAbsoulte(PersistentPath(file_name), is_loaded);
    }

    /// A missing file is no error: no record and is_loaded false (a first start; the caller
    /// makes its defaults). A file that cannot be read or parsed is an error naming the path and
    /// the reason, handed to the caller (is_loaded false), who decides what the player sees and
    /// logs it; the accessor itself logs only the attempt.
    [[nodiscard]] static engine::Result<std::optional<T>> ReadAbsoulte(const std::string& absolute_path,
                                                                       bool& is_loaded) {
        engine::Ctx().log.Info("Read Attempt: " + absolute_path);
        is_loaded = false;
        if (!IsExist(absolute_path)) return std::optional<T>();
        engine::Result<T> record = engine::xml::ReadXmlFile<T>(absolute_path);
        if (!record) return engine::Result<std::optional<T>>::Error(record.AsStatus());
        is_loaded = true;
        return std::optional<T>(std::move(record).Value());
    }

    /// The desktop build has no separate streaming-asset store for records: they live in the
    /// persistent-data folder like every other record.
    [[nodiscard]] static engine::Result<std::optional<T>> ReadAbsoulteFromStreamingAsset(const std::string& file_name,
                                                                                         bool& is_loaded) {
        return Read(file_name, is_loaded);
    }

private:
    static std::string PersistentPath(const std::string& name) {
        return engine::Ctx().paths.persistent_data + "/" + name;
    }
};
