#include "app/navigation/leaving_links.hpp"

#include <gtest/gtest.h>

namespace orlo {
namespace {

TEST(LeavingLinks, ThirdSitesFromForeignPagesAndNewWindowsGoToTheBrowser) {
  const SiteRule site{"https://app.example/start", ""};
  const char* const own = "https://www.app.example/inbox";
  const char* const provider = "https://login.provider.example/authorize";
  struct Case {
    const char* url;
    const char* page;
    bool new_window;
    bool form;
    bool browser;
  } cases[] = {
      // On a foreign page a link to a third site leaves; the provider's own links and the way
      // back to the application stay.
      {"https://help.third.example/", provider, false, false, true},
      {"https://accounts.provider.example/reset", provider, false, false, false},
      {"https://app.example/callback?code=1", provider, false, false, false},
      // Forms in the page are the page's business (a sign-in form posts on).
      {"https://help.third.example/search?q=1", provider, false, true, false},
      // On the site's own pages the page scripts route in-page links.
      {"https://help.third.example/", own, false, false, false},
      // A new window for a third site, from any page, by a link or a GET form.
      {"https://search.third.example/?q=a", own, true, true, true},
      {"https://help.third.example/", provider, true, false, true},
      {"https://mail.app.example/", own, true, true, false},
      {"mailto:x@example.com", provider, false, false, false},
      {"about:blank", provider, true, false, false},
  };
  for (const auto& c : cases) {
    const shell::UserNavigation navigation{c.url, c.page, c.new_window, c.form};
    EXPECT_EQ(goes_to_system_browser(site, false, navigation), c.browser)
        << c.url << " from " << c.page << " new window " << c.new_window << " form " << c.form;
    EXPECT_FALSE(goes_to_system_browser(site, true, navigation)) << "force_internal_navigation";
  }
}

TEST(LeavingLinks, APatternDecidesWhatIsTheSite) {
  const SiteRule site{"https://app.example/", "^https://(app|login)\\.example/"};
  const shell::UserNavigation back{"https://login.example/x", "https://elsewhere.example/", false,
                                   false};
  EXPECT_FALSE(goes_to_system_browser(site, false, back));
  const shell::UserNavigation away{"https://third.example/", "https://elsewhere.example/", false,
                                   false};
  EXPECT_TRUE(goes_to_system_browser(site, false, away));
}

}  // namespace
}  // namespace orlo
