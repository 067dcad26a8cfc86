#include "shell/gtk/script_group.hpp"

#include "shell/json.hpp"

namespace orlo::shell::gtk {

namespace {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void add_script(WebKitUserContentManager* manager, const std::string& source, bool all_frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(),
      all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

ScriptGroup::ScriptGroup() : manager_(webkit_user_content_manager_new()) {}

ScriptGroup::~ScriptGroup() { g_object_unref(manager_); }

void ScriptGroup::add_view(uint64_t page_id, const std::string& label,
                           const std::vector<UserScript>& scripts) {
  labels_.emplace_back(page_id, label);
  // Merge keeping each list's order: a script equal to a later entry joins it, any other is
  // inserted after the last one matched.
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
                      Entry{script, {page_id}});
      ++position;
    }
  }
  rebuild();
}

void ScriptGroup::rebuild() {
  webkit_user_content_manager_remove_all_scripts(manager_);
  // First: each page learns its window's label.
  Json table = Json::object();
  for (const auto& [page, label] : labels_) table[std::to_string(page)] = label;
  add_script(manager_,
             "window.__ORLO_SHELL_SET_LABEL__&&window.__ORLO_SHELL_SET_LABEL__((" +
                 json_text(table) + ")[window.__ORLO_SHELL_PAGE_ID__]||'');",
             true);
  for (const auto& entry : entries_) {
    if (entry.pages.size() == labels_.size()) {
      add_script(manager_, entry.script.source, entry.script.all_frames);
      continue;
    }
    Json pages = Json::array();
    for (auto page : entry.pages) pages.push_back(std::to_string(page));
    add_script(manager_,
               "if (" + json_text(pages) +
                   ".indexOf(String(window.__ORLO_SHELL_PAGE_ID__)) >= 0) {\n" +
                   entry.script.source + "\n}",
               entry.script.all_frames);
  }
}

}  // namespace orlo::shell::gtk
