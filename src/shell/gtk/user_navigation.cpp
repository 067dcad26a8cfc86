#include "shell/gtk/user_navigation.hpp"

#include "shell/gtk/gtk_window.hpp"

namespace orlo::shell::gtk {

bool hand_user_navigation(GtkShellWindow& window, WebKitPolicyDecisionType type,
                          WebKitNavigationAction* action) {
  const auto& handler = window.description().user_navigation_handler;
  if (!handler) return false;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return false;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return false;

  UserNavigation navigation;
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      break;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: {
      // A form sent by a script long after the user's input is not the user's; a POST form's
      // body would be lost on the way to another program.
      const char* method = webkit_uri_request_get_http_method(request);
      if (method && g_ascii_strcasecmp(method, "GET") != 0) return false;
      if (!window.recent_input().allows_popup(Clock::now())) return false;
      navigation.form = true;
      break;
    }
    default:
      return false;
  }
  navigation.url = uri;
  const char* page = webkit_web_view_get_uri(window.view());
  navigation.page_url = page ? page : "";
  navigation.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  return handler(navigation);
}

}  // namespace orlo::shell::gtk
