// Small UTF-8 helpers for texts that pages send: validity, Unicode white space, length in
// scalar values.
#pragma once

#include <cstddef>
#include <string_view>

namespace orlo {

bool is_valid_utf8(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing characters with the Unicode White_Space property. A byte that
// does not start a valid UTF-8 sequence counts as non-space.
std::string_view trim_unicode_whitespace(std::string_view text);

// The number of Unicode scalar values of a valid UTF-8 text.
size_t count_scalar_values(std::string_view text);

}  // namespace orlo
