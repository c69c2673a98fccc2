// The JSON check of stored text (the analytics queue's event bodies), kept to one call so it can
// move to the content module's JSON reader without touching its callers.
#pragma once

#include <string_view>

namespace engine::db {

/// True when `text` is one whole JSON text (RFC 8259). Checks without building a document, so a
/// deep or long text costs no memory beyond the parser's nesting stack.
bool IsValidJson(std::string_view text);

}  // namespace engine::db
