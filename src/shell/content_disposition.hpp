// The Content-Disposition response header (RFC 6266): its type and the file name it gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlo::shell {

struct ContentDisposition {
  std::string type;                     // lower case: "attachment", "inline", ...
  std::optional<std::string> filename;  // UTF-8; "filename*" when it decodes, else "filename"
};

// None when the value does not start with a disposition type. Parameters that do not parse
// are skipped, so that a broken "filename*" still leaves "filename".
std::optional<ContentDisposition> parse_content_disposition(std::string_view value);

// Whether the header asks for the response to be saved (its type is "attachment", in any case).
bool is_attachment_disposition(std::string_view value);

}  // namespace orlo::shell
