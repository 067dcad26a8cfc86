// The document-start scripts of a group of related web views. A view made for a page's
// window.open must share its opener's user content manager (WebKit gives it the opener's,
// whatever it is built with), so the group keeps one merged script list: scripts that every
// view of the group has run unguarded, the others only in the pages of the views that asked
// for them, told apart by the page id the web-process extension gives each page.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "shell/window.hpp"

namespace orlo::shell::gtk {

class ScriptGroup {
 public:
  ScriptGroup();
  ~ScriptGroup();
  ScriptGroup(const ScriptGroup&) = delete;
  ScriptGroup& operator=(const ScriptGroup&) = delete;

  WebKitUserContentManager* manager() const { return manager_; }

  // Adds a view's scripts in their order and rewrites the manager's script list. Takes
  // effect for documents created from now on.
  void add_view(uint64_t page_id, const std::string& label, const std::vector<UserScript>& scripts);

 private:
  struct Entry {
    UserScript script;
    std::set<uint64_t> pages;
  };
  void rebuild();

  WebKitUserContentManager* manager_;
  std::vector<std::pair<uint64_t, std::string>> labels_;
  std::vector<Entry> entries_;
};

}  // namespace orlo::shell::gtk
