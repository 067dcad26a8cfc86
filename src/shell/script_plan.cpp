#include "shell/script_plan.hpp"

#include <algorithm>

#include "shell/json.hpp"

namespace orlo::shell {

namespace {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string stop_marker(uint64_t id) { return "__ORLO_SHELL_SKIP_" + std::to_string(id) + "__"; }

}  // namespace

void ScriptPlan::add_view(uint64_t page_id, const std::string& label,
                          const std::vector<UserScript>& scripts) {
  labels_.emplace_back(page_id, label);
  size_t position = 0;
  for (const auto& script : scripts) {
    size_t found = position;
    while (found < entries_.size() && !(entries_[found].script.source == script.source &&
                                        entries_[found].script.all_frames == script.all_frames))
      ++found;
    if (found < entries_.size()) {
      entries_[found].pages.insert(page_id);
      position = found + 1;
    } else {
      entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position),
                      Entry{script, {page_id}, next_id_++});
      ++position;
    }
  }
}

void ScriptPlan::remove_view(uint64_t page_id) {
  std::erase_if(labels_, [&](const auto& entry) { return entry.first == page_id; });
  for (auto& entry : entries_) entry.pages.erase(page_id);
  std::erase_if(entries_, [](const Entry& entry) { return entry.pages.empty(); });
}

std::vector<UserScript> ScriptPlan::scripts() const {
  std::vector<UserScript> out;
  if (labels_.empty()) return out;
  // First: each page learns its window's label.
  Json table = Json::object();
  for (const auto& [page, label] : labels_) table[std::to_string(page)] = label;
  out.push_back({"window.__ORLO_SHELL_SET_LABEL__&&window.__ORLO_SHELL_SET_LABEL__((" +
                     json_text(table) + ")[window.__ORLO_SHELL_PAGE_ID__]||'');",
                 true});

  // A script of some views only is not wrapped in a condition, which would make its top-level
  // let, const and class local to a block. Instead it declares a marker of its own at top
  // level, and in the other views' pages a non-configurable global property of that name is
  // defined first: a script whose top-level declaration meets such a property fails as a whole
  // before any of it runs or is declared.
  Json runs = Json::object();
  for (const auto& entry : entries_) {
    if (for_every_view(entry)) continue;
    Json pages = Json::array();
    for (auto page : entry.pages) pages.push_back(std::to_string(page));
    runs[stop_marker(entry.id)] = pages;
  }
  if (!runs.empty())
    out.push_back(
        {"(function(){var page=String(window.__ORLO_SHELL_PAGE_ID__),runs=" + json_text(runs) +
             ";for(var name in runs)if(runs[name].indexOf(page)<0)"
             "Object.defineProperty(window,name,{value:true});})();",
         true});

  for (const auto& entry : entries_) {
    if (for_every_view(entry)) {
      out.push_back(entry.script);
    } else {
      // After the script, so that a "use strict" directive stays the first statement.
      out.push_back(
          {entry.script.source + "\n;let " + stop_marker(entry.id) + ";", entry.script.all_frames});
    }
  }
  return out;
}

}  // namespace orlo::shell
