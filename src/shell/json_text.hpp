// Reading JSON text that comes from a file or a page. Copying, comparing and writing a value
// recurse once per level of nesting, so a document nested thousands of levels deep would run a
// thread out of stack long after it was read; such text is refused when it is read.
#pragma once

#include <cstddef>
#include <string_view>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo::shell {

// Arrays and objects inside one another, the outermost counting as 1.
inline constexpr size_t kMaxJsonDepth = 128;

// True when brackets outside strings nest deeper than the limit (counted without building
// anything; text that is not JSON may count wrongly, and is refused by the parser anyway).
bool json_nests_too_deep(std::string_view text);

// The value of a whole JSON text. Errors: "nested deeper than 128 levels", "not valid JSON".
Result<Json> parse_json(std::string_view text);

}  // namespace orlo::shell
