// Capabilities: which permissions apply to which pages and web views.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell {

struct CapabilityGrant {
  std::string identifier;
  std::string description;
  // Local pages (served by the shell) when true; else remote pages matching `remote_urls`.
  bool local = true;
  std::optional<std::vector<std::string>> remote_urls;  // URL Pattern constructor strings
  std::vector<std::string> windows;                     // window label globs
  std::vector<std::string> webviews;                    // web-view label globs
  std::vector<std::string> permissions;                 // permission and set names, in order
  bool operator==(const CapabilityGrant&) const = default;
};

// Reads a capability document. Fed text from outside, so any input gives a grant or an error.
Result<CapabilityGrant> parse_capability(std::string_view text);

}  // namespace orlo::shell
