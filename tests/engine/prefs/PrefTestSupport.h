// Helpers shared by the preference store tests: a scratch folder and exact value comparison.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace engine::test {

/// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "saw-prefs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// The store at `path`, or nullptr with the failure logged as an error line on `log`, as the
/// program does before it falls back to memory.
inline std::unique_ptr<PrefStore> OpenOrNull(const std::string& path, Log& log) {
    Result<std::unique_ptr<PrefStore>> opened = OpenSqlitePrefStore(path, log);
    if (!opened) {
        log.Error(opened.Message());
        return nullptr;
    }
    return std::move(opened).Value();
}

/// Equal type and value; floats compare by bit pattern so NaN and -0 count as themselves.
inline bool SameValue(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

/// Stores `value` through the setter of its own type.
inline bool SetValue(PrefStore& store, std::string_view key, const PrefValue& value) {
    if (const int* i = std::get_if<int>(&value)) return store.SetInt(key, *i);
    if (const float* f = std::get_if<float>(&value)) return store.SetFloat(key, *f);
    return store.SetString(key, std::get<std::string>(value));
}

}  // namespace engine::test
