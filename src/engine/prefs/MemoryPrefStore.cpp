// The memory-only preference store: the cache with nothing behind it.
#include <memory>

#include "engine/prefs/CachedPrefStore.h"

namespace engine {

namespace {

class MemoryPrefStore final : public CachedPrefStore {
public:
    bool Sync() override { return true; }

protected:
    bool StoreValue(std::string_view, const PrefValue&) override { return true; }
    bool StoreErase(std::string_view) override { return true; }
    bool StoreEraseAll() override { return true; }
};

}  // namespace

std::unique_ptr<PrefStore> MakeMemoryPrefStore() { return std::make_unique<MemoryPrefStore>(); }

}  // namespace engine
