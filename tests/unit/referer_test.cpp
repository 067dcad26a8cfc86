/*
 * Tests how download requests get their headers. The Referer value follows the
 * strict-origin-when-cross-origin policy over http and https. The page address is kept only when
 * it shares the current view's origin. Each header is included only when its value holds no
 * forbidden characters, and cookies are joined in the order given.
 */
#include <gtest/gtest.h>

#include "app/downloads/request_headers.hpp"

using namespace orlo;

namespace {
// Parses a target address and reports an unparsable one as a failed expectation.
shell::Url url(const std::string& text) {
  auto parsed = shell::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}
}  // namespace

TEST(ReferrerValue, StrictOriginWhenCrossOrigin) {
  struct Case {
    std::optional<std::string> source;
    std::string target;
    std::optional<std::string> referer;
  };
  // Port 8443 makes a different origin from the implicit 443, so only the origin is sent. An
  // explicit 443 equals the default, so that address counts as same origin and keeps its path.
  const Case cases[] = {
      // Same origin: the full address without credentials and fragment.
      {"https://user:pw@site.test/a/b?q=1#frag", "https://site.test/file.zip",
       "https://site.test/a/b?q=1"},
      // Cross origin, same or better security: the origin and "/".
      {"https://site.test/a?q", "https://cdn.test/f", "https://site.test/"},
      {"http://site.test/a", "https://cdn.test/f", "http://site.test/"},
      {"https://site.test:8443/a", "https://site.test/f", "https://site.test:8443/"},
      {"https://site.test:443/a", "https://site.test/f", "https://site.test/a"},  // default port
      // Downgrade: nothing.
      {"https://site.test/a", "http://cdn.test/f", std::nullopt},
      {"https://site.test/a", "http://site.test/f", std::nullopt},
      // Only http and https take part.
      {"ftp://site.test/a", "https://site.test/f", std::nullopt},
      {"https://site.test/a", "ftp://site.test/f", std::nullopt},
      {"not a url", "https://site.test/f", std::nullopt},
      {std::nullopt, "https://site.test/f", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(referrer_value(c.source, url(c.target)), c.referer)
        << c.source.value_or("<none>") << " -> " << c.target;
}

// The page address is returned, serialised, only when it shares scheme, host and port with the
// current address. Serialising lowercases the scheme and host. A page under the app's own orlo
// scheme yields nothing even when both addresses match.
TEST(SameOriginPageUrl, OnlyThePageTheViewShows) {
  struct Case {
    std::optional<std::string> page, current, source;
  };
  const Case cases[] = {
      {"https://site.test/p?x#y", "https://site.test/other", "https://site.test/p?x#y"},
      {"HTTPS://SITE.test/p", "https://site.test/", "https://site.test/p"},  // serialised
      {"https://evil.test/p", "https://site.test/", std::nullopt},
      {"https://site.test/p", "http://site.test/", std::nullopt},
      {"https://site.test/p", std::nullopt, std::nullopt},
      {std::nullopt, "https://site.test/", std::nullopt},
      {"::", "https://site.test/", std::nullopt},
      {"orlo://localhost/index.html", "orlo://localhost/", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_origin_page_url(c.page, c.current), c.source) << c.page.value_or("<none>");
}

// With all three inputs usable the headers come in a fixed order: Cookie, User-Agent, Referer.
TEST(BuildDownloadHeaders, EachHeaderOnlyWhenUsable) {
  const auto target = url("https://site.test/f");
  auto headers = build_download_headers("a=1; b=2", "Agent/1.0", "https://site.test/p", target);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].name, "Cookie");
  EXPECT_EQ(headers[0].value, "a=1; b=2");
  EXPECT_EQ(headers[1].name, "User-Agent");
  EXPECT_EQ(headers[2].name, "Referer");
  EXPECT_EQ(headers[2].value, "https://site.test/p");

  // A line break in the user agent drops only that header; an empty one is sent as such.
  headers = build_download_headers(std::nullopt, "Agent\r\nX-Evil: 1", std::nullopt, target);
  EXPECT_TRUE(headers.empty());
  headers = build_download_headers(std::nullopt, "", std::nullopt, target);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].value, "");
  // A tab and non-ASCII UTF-8 bytes are accepted in a header value.
  headers = build_download_headers(std::nullopt, "tab\tand \xc3\xa9", std::nullopt, target);
  EXPECT_EQ(headers.size(), 1u);
  // The DEL control byte makes the value unusable, so the header is dropped.
  headers = build_download_headers(std::nullopt, std::string("del\x7f"), std::nullopt, target);
  EXPECT_TRUE(headers.empty());
}

// An empty list gives no header. A pair with an empty value is still written as "a=". A line break
// in any value drops the whole header rather than one pair.
TEST(CookieHeaderValue, PairsInTheShellsOrder) {
  EXPECT_EQ(cookie_header_value({}), std::nullopt);
  EXPECT_EQ(cookie_header_value({{"b", "2"}, {"a", ""}}), "b=2; a=");
  EXPECT_EQ(cookie_header_value({{"a", "1\n"}}), std::nullopt);
}
