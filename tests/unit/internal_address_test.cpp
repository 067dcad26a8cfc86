/*
 * Checks root_domain, which cuts a host to its registrable part, and is_internal_address, which
 * decides from the start address and an optional pattern whether a link stays inside the site.
 */
#include "app/navigation/internal_address.hpp"

#include <gtest/gtest.h>

namespace orlo {
namespace {

TEST(InternalAddress, RootDomainKeepsTheRegistrablePart) {
  // Public suffixes such as co.uk and github.io are kept whole, so a personal github.io host is
  // its own site.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"localhost", "localhost"},
      {"Mail.Example.COM", "example.com"},
      {"a.b.example.co.uk", "example.co.uk"},
      {"co.uk", "co.uk"},
      {"alice.github.io", "alice.github.io"},
      {"127.0.0.1", "0.1"},  // as the page scripts read it
      {"example.com.", "example.com"},
  };
  for (const auto& [host, root] : cases) EXPECT_EQ(root_domain(host), root) << host;
}

TEST(InternalAddress, SameSiteOrThePatternDecides) {
  struct Case {
    const char* url;
    const char* pattern;
    bool internal;
  } cases[] = {
      {"https://site.example/x", "", true},
      {"http://mail.site.example:8080/x", "", true},
      {"https://other.example/x", "", false},
      {"https://alice.github.io/", "", false},
      {"not a url", "", false},
      {"https://other.example/app/x", "other\\.example/app", true},
      {"https://site.example/x", "^https://other", false},
      {"https://other.example/x", "[", false},  // an invalid pattern: the host rule
  };
  // With an empty pattern, a link is internal when its root domain matches the start's
  // site.example, whatever the port; a valid pattern decides on its own.
  for (const auto& c : cases)
    EXPECT_EQ(is_internal_address(c.url, "https://www.site.example/start", c.pattern), c.internal)
        << c.url << " " << c.pattern;
  EXPECT_FALSE(is_internal_address("https://site.example/", "not a url", ""));
  EXPECT_TRUE(is_site_address(SiteRule{"https://bob.github.io/", ""}, "https://bob.github.io/a"));
}

}  // namespace
}  // namespace orlo
