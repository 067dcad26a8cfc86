/*
 * Tests extension match patterns: parsing and refusal, matching against URLs, checking whether one
 * pattern covers another, splitting URLs into canonical parts, and the star-glob matcher used on
 * paths. matches compares the scheme exactly, compares the host without regard to case and with a
 * leading "*." wildcard, and compares the port only when the pattern names one. The path glob runs
 * over the path plus query, without the fragment.
 */
#include <gtest/gtest.h>

#include "shell/webext/match_pattern.hpp"

using namespace orlo::shell::webext;

TEST(MatchPattern, MatchesAddressesAsTheExtensionFormatSays) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  } cases[] = {
      {"<all_urls>", "https://a.example/x", true},
      {"<all_urls>", "file:///etc/hosts", true},
      {"<all_urls>", "chrome-extension://abc/page.html", false},
      {"<all_urls>", "about:blank", false},
      {"*://*/*", "http://127.0.0.1:23841/page", true},
      {"*://*/*", "wss://a.example/socket", true},
      {"*://*/*", "ftp://a.example/", false},
      {"*://*/*", "file:///tmp/x", false},
      // A pattern without a port matches every port; one with a port only that port.
      {"http://127.0.0.1/*", "http://127.0.0.1:23841/frame.html", true},
      {"http://127.0.0.1:8080/*", "http://127.0.0.1:23841/", false},
      {"http://127.0.0.1:80/*", "http://127.0.0.1/", true},
      {"https://*.example.com/*", "https://example.com/", true},
      {"https://*.example.com/*", "https://a.b.example.com/x", true},
      {"https://*.example.com/*", "https://badexample.com/", false},
      {"https://example.com/*", "https://EXAMPLE.com/a", true},
      {"https://example.com/*", "http://example.com/a", false},
      // The path pattern sees the query but not the fragment.
      {"*://*/find?q=*", "https://a.example/find?q=cats#top", true},
      {"*://*/*.html", "https://a.example/dir/page.html", true},
      {"*://*/*.html", "https://a.example/page.htm", false},
      {"*://*/a*b*c", "https://x/aXXbYYc", true},
      {"*://*/a*b*c", "https://x/aXXcYYb", false},
      {"file:///docs/*", "file:///docs/readme.txt", true},
      {"http://[::1]/*", "http://[::1]:8000/x", true},
  };
  // An unparsable pattern stops the loop at once, since matches needs a parsed pattern.
  for (const auto& c : cases) {
    auto pattern = MatchPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(std::string_view(c.url)), c.matches) << c.pattern << " " << c.url;
  }
}

TEST(MatchPattern, RefusesTextsThatAreNoPattern) {
  // Refused forms are an empty string, a lone star, a missing path or scheme, a star not forming a
  // whole leading label, an unsupported scheme, a file URL with a host, an empty host, and a port
  // that is out of range or not a number.
  for (const char* text : {"", "*", "http://example.com", "example.com/*", "http://*foo/*",
                           "http://a.*.com/*", "chrome://settings/*", "file://host/x",
                           "http:///path", "http://host:99999/*", "http://host:x/*"})
    EXPECT_FALSE(MatchPattern::parse(text)) << text;
}

// covers holds when every URL the asked pattern matches is also matched by the granted one.
TEST(MatchPattern, CoversNarrowerPatterns) {
  struct Case {
    const char* granted;
    const char* asked;
    bool covers;
  } cases[] = {
      {"<all_urls>", "https://a.example/*", true},
      {"*://*/*", "https://a.example/*", true},
      {"*://*/*", "<all_urls>", false},
      {"https://*.example.com/*", "https://a.example.com/x/*", true},
      {"https://*.example.com/*", "https://*.a.example.com/*", true},
      {"https://a.example.com/*", "https://*.example.com/*", false},
      {"https://a.example.com/x/*", "https://a.example.com/*", false},
      {"https://a.example.com:8080/*", "https://a.example.com/*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchPattern::parse(c.granted)->covers(*MatchPattern::parse(c.asked)), c.covers)
        << c.granted << " / " << c.asked;
}

TEST(MatchPattern, SplitsCanonicalAddresses) {
  // Scheme and host are lowercased, the user and password are dropped, and the fragment is cut off
  // while the query stays in the path.
  auto parts = split_url("HTTPS://user:pw@Host.Example:8443/a/b?c=d#e");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "host.example");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a/b?c=d");
  // With no path before the query, "/" is inserted: "host?x" gives "/?x".
  EXPECT_EQ(split_url("https://host?x")->path, "/?x");
  EXPECT_FALSE(split_url("no scheme"));
}

TEST(MatchPattern, StarsTakeAnyRunWithoutBacktrackingForever) {
  // A star may match nothing, and two stars in a row act as one.
  EXPECT_TRUE(glob_matches("*", ""));
  EXPECT_TRUE(glob_matches("a**b", "ab"));
  EXPECT_FALSE(glob_matches("a*", "b"));
  // A pattern that a naive recursive matcher takes exponential time on.
  const std::string text(4000, 'a');
  // 4000 'a's with no 'b' cannot match; the test expects a false result in reasonable time, which
  // rules out exponential backtracking.
  EXPECT_FALSE(glob_matches("*a*a*a*a*a*a*a*a*a*a*b", text));
}
