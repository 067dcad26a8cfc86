// What the user answered when a site asked for something (a device, the clipboard, opening
// another application): kept per site and kind of request in a small file of the profile, so
// the same question is not asked again, also after a restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell {

// Who asks for what. A frame embedded in a page of another origin asks as itself within that
// page: an answer given to it there does not hold when another site embeds it.
struct SiteAsking {
  std::string origin;      // the origin of the document that asks
  std::string top_origin;  // the origin of the page the window shows
  std::string kind;        // "microphone", "camera", "geolocation", "open:zoommtg", ...

  bool embedded() const { return origin != top_origin; }
};

// The serialised origin of an address ("scheme://host[:port]"), or "null" when it has none.
std::string origin_of(std::string_view url);

class SiteDecisions {
 public:
  // Kept in `file` (written whole, readable by the user only); an empty name keeps the
  // answers in memory only, as a private profile does. The file is read once, here.
  explicit SiteDecisions(std::string file);

  // The remembered answer: true allowed, false denied, none never answered.
  std::optional<bool> find(const SiteAsking& asking) const;
  // Remembers an answer and writes the file whole. The answer holds in memory even when the
  // write fails; the error says why it will not survive a restart.
  Status remember(const SiteAsking& asking, bool allowed);

 private:
  struct Entry {
    SiteAsking asking;
    bool allowed = false;
  };
  std::string file_;
  std::vector<Entry> entries_;
};

}  // namespace orlo::shell
