// The URL Pattern constructor string parser: splits "https://example.com/*" into components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo::shell::url_detail {

// A URLPatternInit: each component present or not.
struct PatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
      base_url;
};

Result<PatternInit> parse_constructor_string(std::string_view input);

}  // namespace orlo::shell::url_detail
