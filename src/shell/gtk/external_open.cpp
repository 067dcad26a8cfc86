/*
 * Sends an address the web view cannot show to the desktop's default application for its scheme,
 * and decides first whether the user must confirm. hand_to_application lower-cases the scheme,
 * looks up the default handler, and drops the address when there is none. It then compares the
 * frame that a click announced with the top page's origin. A click on the top page's own origin
 * launches at once, and a click whose site and scheme already have a stored allow launches too.
 * Anything else gets a PromptDialog, held on the view under kPromptKey until its callback clears
 * the key, which deletes the dialog.
 */
#include "shell/gtk/external_open.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/app.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/prompt_dialog.hpp"
#include "shell/gtk/site_permissions.hpp"
#include "shell/log.hpp"
#include "shell/ui_language.hpp"

namespace orlo::shell::gtk {

namespace {

// Object-data key on the view that holds the open prompt; while it is set, any further request
// from that view is dropped.
constexpr const char* kPromptKey = "orlo-open-prompt";

// A launch that fails is only logged: the navigation has already been taken over, so the page
// stays where it is either way.
void launch(GtkShellWindow& window, const std::string& uri) {
  if (auto opened = window.app().opener().open_url(uri); !opened)
    log_line("[shell] could not hand " + uri + " to the system: " + opened.error().text);
}

}  // namespace

void hand_to_application(GtkShellWindow& window, WebKitNavigationAction* action, const char* uri) {
  WebKitWebView* view = window.view();
  GOwned<gchar> scheme_text(g_uri_parse_scheme(uri));
  // Schemes compare case-insensitively, so the handler is looked up by the lower-case form, for
  // example "MailTo" becomes "mailto"; an address with no scheme looks up the empty name.
  GOwned<gchar> lower(g_ascii_strdown(scheme_text ? scheme_text.get() : "", -1));
  const std::string scheme = lower.get();
  GRef<GAppInfo> handler = adopt_gref(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!handler) {
    log_line("[shell] no application opens " + scheme + ": addresses; " + uri + " is dropped");
    return;
  }
  const char* page = webkit_web_view_get_uri(view);
  const std::string top = origin_of(page ? page : "");
  // Only a user's click announces its frame; a script's navigation names none.
  const std::optional<std::string> clicked = take_announcement(view, "open-link");
  // The announcement is the document's own: a trusted click on a link for another application.
  const bool user_click = clicked.has_value();
  (void)action;
  // The asker is the clicked frame's origin when a click announced one, else the top page's; the
  // key "open:<scheme>", for example "open:mailto", keeps one decision per site and scheme.
  const SiteAsking asking{clicked.value_or(top), top, "open:" + scheme};
  if (user_click && *clicked == top && top != "null") {
    launch(window, uri);  // the user's own click on the site's page is the consent
    return;
  }
  // Only a stored allow counts here; a stored refusal or no entry falls through to the prompt.
  if (user_click && site_decisions_of(window).find(asking) == true) {
    log_line("[shell] opening " + scheme + ": link of " + asking.origin + " (always allowed)");
    launch(window, uri);
    return;
  }
  if (g_object_get_data(G_OBJECT(view), kPromptKey)) {
    log_line("[shell] dropped " + std::string(uri) + ": a question to open an application is open");
    return;
  }
  PromptText text =
      open_application_prompt(prompt_language(user_default_ui_language()),
                              g_app_info_get_display_name(handler.get()), scheme, asking);
  // Only a proven asker (a click in that frame) can be always allowed.
  if (!user_click) text.remember.clear();
  log_line("[shell] asking the user: " + text.question + " " + text.detail);
  // The empty holder goes into the view's data before the dialog is made, so the key is already
  // set; g_object_set_data_full deletes the holder, and with it the dialog, when the key is
  // cleared or the view is finalised.
  auto* prompt = new std::unique_ptr<PromptDialog>();
  g_object_set_data_full(G_OBJECT(view), kPromptKey, prompt, [](gpointer data) {
    delete static_cast<std::unique_ptr<PromptDialog>*>(data);
  });
  *prompt = std::make_unique<PromptDialog>(
      window.native_window(), text, PromptDefault::Refuse,
      [keep = window.handle(), asking, target = std::string(uri)](PromptAnswer answer,
                                                                  bool remember) {
        // The handle keeps the window object alive while the prompt is open; a window destroyed in
        // the meantime is left alone.
        auto* window = static_cast<GtkShellWindow*>(keep.get());
        if (window->destroyed()) return;
        const bool open = answer == PromptAnswer::Accept;
        log_line("[shell] the user chose to " + std::string(open ? "open " : "not open ") + target);
        // A choice is kept only when the user accepted and ticked remember, which is offered only
        // for a click; if saving fails, this launch still goes ahead.
        if (open && remember)
          if (auto kept = site_decisions_of(*window).remember(asking, true); !kept)
            log_line("[shell] the choice is not kept for the next start: " + kept.error().text);
        if (open) launch(*window, target);
        // Last: this drops the prompt whose callback this is, which touches nothing after.
        g_object_set_data(G_OBJECT(window->view()), kPromptKey, nullptr);
      });
}

}  // namespace orlo::shell::gtk
