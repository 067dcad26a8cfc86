/*
 * Keeps the user's answers to site requests as a list, loaded once from a JSON file by the
 * constructor and looked up by exact match of origin, top origin and kind. find only reads the
 * list; remember changes it in memory first and then rewrites the whole file from it. Opaque
 * ("null") origins are refused on both paths.
 */
#include "shell/site_decisions.hpp"

#include "shell/json.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/url/url.hpp"

namespace orlo::shell {

namespace {

// Plain string equality on all three fields; no origin is normalised here.
bool same(const SiteAsking& a, const SiteAsking& b) {
  return a.origin == b.origin && a.top_origin == b.top_origin && a.kind == b.kind;
}

bool is_string(const Json& entry, const char* key) {
  return entry.contains(key) && entry[key].is_string();
}

}  // namespace

std::string origin_of(std::string_view url) {
  auto parsed = Url::parse(url);
  // An address that does not parse yields "null", which find and remember then treat as an opaque
  // origin.
  return parsed ? parsed->origin() : "null";
}

SiteDecisions::SiteDecisions(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  auto text = read_text_file(file_);
  if (!text) return;  // nothing answered yet
  Json state = Json::parse(*text, nullptr, false);
  // A file that is not an object with a "decisions" array is dropped as a whole.
  if (!state.is_object() || !state.contains("decisions") || !state["decisions"].is_array()) {
    log_line("[shell] " + file_ + " is damaged; earlier answers to sites are forgotten");
    return;
  }
  for (const Json& entry : state["decisions"]) {
    // A malformed entry, such as one with "allowed": "yes", is skipped while the others are kept.
    if (!entry.is_object() || !is_string(entry, "origin") || !is_string(entry, "top_origin") ||
        !is_string(entry, "kind") || !entry.contains("allowed") || !entry["allowed"].is_boolean())
      continue;
    entries_.push_back({{entry["origin"].get<std::string>(), entry["top_origin"].get<std::string>(),
                         entry["kind"].get<std::string>()},
                        entry["allowed"].get<bool>()});
  }
}

std::optional<bool> SiteDecisions::find(const SiteAsking& asking) const {
  // An opaque origin is no site: nothing said to one holds for another.
  if (asking.origin == "null" || asking.top_origin == "null") return std::nullopt;
  for (const Entry& entry : entries_)
    if (same(entry.asking, asking)) return entry.allowed;
  return std::nullopt;
}

Status SiteDecisions::remember(const SiteAsking& asking, bool allowed) {
  if (asking.origin == "null" || asking.top_origin == "null")
    return Error("an opaque origin has no answers remembered", ErrorKind::InvalidInput);
  bool found = false;
  // Every matching entry is updated, so duplicates read from the file all take the new answer.
  for (Entry& entry : entries_)
    if (same(entry.asking, asking)) {
      entry.allowed = allowed;
      found = true;
    }
  if (!found) entries_.push_back({asking, allowed});
  // The list is already updated here, so a failed write below still leaves the answer in force.
  if (file_.empty()) return ok();
  Json list = Json::array();
  for (const Entry& entry : entries_)
    list.push_back({{"origin", entry.asking.origin},
                    {"top_origin", entry.asking.top_origin},
                    {"kind", entry.asking.kind},
                    {"allowed", entry.allowed}});
  Json state = {{"decisions", std::move(list)}};
  return write_file_atomically(file_, state.dump(2), WriteOptions{.create_parents = true});
}

}  // namespace orlo::shell
