// The user content manager of a group of related web views, holding the group's script plan
// (see shell/script_plan.hpp).
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/gtk/gref.hpp"
#include "shell/script_plan.hpp"

namespace orlo::shell::gtk {

class ScriptGroup {
 public:
  ScriptGroup();
  ScriptGroup(const ScriptGroup&) = delete;
  ScriptGroup& operator=(const ScriptGroup&) = delete;

  WebKitUserContentManager* manager() const { return manager_.get(); }

  // Add or remove a view's scripts and rewrite the manager's script list. Takes effect for
  // documents created from now on.
  void add_view(uint64_t page_id, const std::string& label, const std::vector<UserScript>& scripts);
  void remove_view(uint64_t page_id);

 private:
  void rebuild();

  GRef<WebKitUserContentManager> manager_;
  ScriptPlan plan_;
};

}  // namespace orlo::shell::gtk
