// The allowed-command table: what the gate consults for each call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/url/url_pattern.hpp"

namespace orlo::shell {

enum class OriginKind { Local, Remote };

struct AllowedCommandEntry {
  OriginKind origin = OriginKind::Local;
  std::vector<std::string> remote_urls;  // pattern texts, for a remote origin
  std::vector<std::string> windows;      // window label globs
  std::vector<std::string> webviews;     // web-view label globs
  std::optional<uint64_t> scope_id;
  // `remote_urls` compiled; filled together with them, so not compared.
  std::vector<UrlPattern> compiled_urls;

  bool operator==(const AllowedCommandEntry& other) const {
    return origin == other.origin && remote_urls == other.remote_urls && windows == other.windows &&
           webviews == other.webviews && scope_id == other.scope_id;
  }
};

// Command key -> entries, sorted by key. The denied table has the same form.
using AllowedCommandTable = std::map<std::string, std::vector<AllowedCommandEntry>>;

}  // namespace orlo::shell
