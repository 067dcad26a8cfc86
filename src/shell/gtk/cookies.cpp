// Reading a window's cookies for an address.
#include <libsoup/soup.h>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"

namespace orlo::shell::gtk {

namespace {

// Carries the caller's callback through the user-data pointer of the asynchronous fetch. It is
// allocated when the fetch starts and freed by on_cookies, which wraps it in a unique_ptr on entry
// so that every exit frees it.
struct CookieCall {
  std::function<void(Result<std::vector<Cookie>>)> done;
};

// Strict and Lax carry across unchanged; every other policy value, the explicit None included,
// becomes SameSite::None.
SameSite same_site_of(SoupCookie* cookie) {
  switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_STRICT:
      return SameSite::Strict;
    case SOUP_SAME_SITE_POLICY_LAX:
      return SameSite::Lax;
    default:
      return SameSite::None;
  }
}

void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CookieCall> call(static_cast<CookieCall*>(data));
  GErrorHolder error;
  GList* list =
      webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, error.out());
  // On failure the callback gets the GLib error's message, and no list is read.
  if (error) {
    call->done(Error(error->message));
    return;
  }
  std::vector<Cookie> cookies;
  for (GList* item = list; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    cookies.push_back(
        Cookie{soup_cookie_get_name(cookie), soup_cookie_get_value(cookie), same_site_of(cookie)});
  }
  // The list and each SoupCookie in it are freed here, after the loop above has read them into the
  // vector.
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  call->done(std::move(cookies));
}

}  // namespace

void GtkShellWindow::cookies_for_url(const std::string& url,
                                     std::function<void(Result<std::vector<Cookie>>)> done) {
  if (!done) return;
  // The window is checked twice. The first check lets a dead window fail at once. The second, on
  // the UI thread, catches a window destroyed after the task was posted.
  if (auto status = alive(); !status) {
    done(status.error());
    return;
  }
  auto self = handle();
  app_.post_to_ui_thread([self, url, done = std::move(done)]() mutable {
    auto* window = static_cast<GtkShellWindow*>(self.get());
    if (window->destroyed()) {
      done(Error("the window \"" + window->label() + "\" is destroyed"));
      return;
    }
    WebKitWebContext* context = webkit_web_view_get_context(window->view());
    WebKitCookieManager* manager = webkit_web_context_get_cookie_manager(context);
    webkit_cookie_manager_get_cookies(manager, url.c_str(), nullptr, on_cookies,
                                      new CookieCall{std::move(done)});
  });
}

}  // namespace orlo::shell::gtk
