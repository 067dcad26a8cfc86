/*
 * Decides natively which user navigations go to the system browser and builds the window handler
 * that sends them there. The handler runs goes_to_system_browser and hands a matching address to
 * the app's opener; returning true tells the window the navigation was taken, false lets the page
 * carry on with it.
 */
#include "app/navigation/leaving_links.hpp"

#include "app/navigation/start_url.hpp"
#include "shell/log.hpp"

namespace orlo {

bool goes_to_system_browser(const SiteRule& site, bool force_internal,
                            const shell::UserNavigation& navigation) {
  if (force_internal) return false;
  const auto scheme = url_scheme_of(navigation.url);
  // Addresses that do not parse or are not http(s) are not sent out and stay with the web view.
  if (!scheme || !is_http_scheme(*scheme)) return false;
  if (is_site_address(site, navigation.url)) return false;
  // An address of the current page's own site stays too, judged by the configured pattern when
  // there is one, else by host name and root domain.
  if (is_internal_address(navigation.url, navigation.page_url, site.internal_url_regex))
    return false;
  if (navigation.new_window) return true;
  // Past this point only a link click on a page outside the configured site goes out; a form, or a
  // link on the site's own pages, stays for the page scripts to route.
  return !navigation.form && !is_site_address(site, navigation.page_url);
}

shell::UserNavigationHandler leaving_link_handler(shell::App& app, SiteRule site,
                                                  bool force_internal) {
  // The weak reference keeps the handler from holding the app alive; once the app is gone the
  // navigation is left to the page.
  std::weak_ptr<shell::App> weak_app = app.handle();
  return
      [weak_app, site = std::move(site), force_internal](const shell::UserNavigation& navigation) {
        if (!goes_to_system_browser(site, force_internal, navigation)) return false;
        auto app = weak_app.lock();
        if (!app) return false;
        if (auto opened = app->opener().open_url(navigation.url); !opened) {
          // The page follows the link itself rather than lose the click.
          shell::log_line("[Orlo] Failed to open " + navigation.url +
                          " in the browser: " + opened.error().text);
          return false;
        }
        return true;
      };
}

}  // namespace orlo
