// Links and forms that leave the site the user is on for a third site, decided natively: on a
// page that is not the application's own (the main window after a redirect, a pop-up on a
// sign-in provider) the page scripts cannot open the system browser, and a form asking for a new
// window may never reach them. Such an address goes to the system browser, as the page scripts'
// link routing sends it from the site's own pages.
#pragma once

#include "app/navigation/internal_address.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace orlo {

// Whether the user's navigation goes to the system browser: an http(s) address that belongs
// neither to the configured site nor to the site of the page, asked for a new window, or by a
// link click on a page that is not of the configured site. `force_internal_navigation` keeps
// every such address inside.
bool goes_to_system_browser(const SiteRule& site, bool force_internal,
                            const shell::UserNavigation& navigation);

// The window's user-navigation handler: the decision above, the address handed to the system.
shell::UserNavigationHandler leaving_link_handler(shell::App& app, SiteRule site,
                                                  bool force_internal);

}  // namespace orlo
