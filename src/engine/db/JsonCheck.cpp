// IsValidJson over nlohmann's acceptor (no document is built).
#include "engine/db/JsonCheck.h"

#include <nlohmann/json.hpp>

namespace engine::db {

bool IsValidJson(std::string_view text) { return nlohmann::json::accept(text.begin(), text.end()); }

}  // namespace engine::db
