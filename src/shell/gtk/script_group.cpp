#include "shell/gtk/script_group.hpp"

namespace orlo::shell::gtk {

namespace {

// The engine's own viewer of PDF documents is no page of a site: the page scripts stay out of
// it (their commands would be refused there, their keys, menu and routing would act on the
// viewer), and the window takes its keys (see browser_keys).
const char* const kEngineViewerPages[] = {"webkit-pdfjs-viewer://*/*", nullptr};

void add_script(WebKitUserContentManager* manager, const UserScript& script) {
  WebKitUserScript* user_script = webkit_user_script_new(
      script.source.c_str(),
      script.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                        : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, kEngineViewerPages);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
}

}  // namespace

ScriptGroup::ScriptGroup() : manager_(adopt_gref(webkit_user_content_manager_new())) {}

void ScriptGroup::add_view(uint64_t page_id, const std::string& label,
                           const std::vector<UserScript>& scripts) {
  plan_.add_view(page_id, label, scripts);
  rebuild();
}

void ScriptGroup::remove_view(uint64_t page_id) {
  plan_.remove_view(page_id);
  rebuild();
}

void ScriptGroup::rebuild() {
  webkit_user_content_manager_remove_all_scripts(manager_.get());
  for (const auto& script : plan_.scripts()) add_script(manager_.get(), script);
}

}  // namespace orlo::shell::gtk
