// The document-start scripts of a group of web views that must share one script list (a view
// made for a page's window.open gets its opener's). Scripts that every view of the group has
// run as they are; a script only some views have runs as it is in their pages and is stopped
// in the others before any of it is set up, told apart by the page id the web-process
// extension gives each page. A view's scripts leave the list with the view.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/window.hpp"

namespace orlo::shell {

class ScriptPlan {
 public:
  // Merges a view's scripts in their order: a script equal to a later entry joins it, any other
  // is inserted after the last one matched.
  void add_view(uint64_t page_id, const std::string& label, const std::vector<UserScript>& scripts);
  void remove_view(uint64_t page_id);
  bool empty() const { return labels_.empty(); }

  // What the group's script list holds now, in injection order.
  std::vector<UserScript> scripts() const;

 private:
  struct Entry {
    UserScript script;
    std::set<uint64_t> pages;
    uint64_t id;  // names the entry's stop marker; never reused
  };
  bool for_every_view(const Entry& entry) const { return entry.pages.size() == labels_.size(); }

  std::vector<std::pair<uint64_t, std::string>> labels_;
  std::vector<Entry> entries_;
  uint64_t next_id_ = 1;
};

}  // namespace orlo::shell
