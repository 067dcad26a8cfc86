#include "shell/url/url_pattern.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/url/encoding.hpp"
#include "shell/url/pattern_canonicalize.hpp"
#include "shell/url/pattern_matcher.hpp"
#include "shell/url/pattern_parser.hpp"

using namespace orlo::shell;

namespace {

struct MatchCase {
  const char* pattern;
  const char* base;
  std::vector<const char*> matching;
  std::vector<const char*> not_matching;
};

void expect_matches(const MatchCase& c) {
  SCOPED_TRACE(std::string("pattern <") + c.pattern + ">");
  auto pattern = UrlPattern::parse(c.pattern, c.base);
  ASSERT_TRUE(pattern.ok()) << pattern.error().text;
  for (const char* url : c.matching) EXPECT_TRUE(pattern->test(url)) << "should match " << url;
  for (const char* url : c.not_matching)
    EXPECT_FALSE(pattern->test(url)) << "should not match " << url;
}

}  // namespace

TEST(UrlPattern, OriginWildcardPatterns) {
  const MatchCase cases[] = {
      {"https://example.com/*",
       "",
       {"https://example.com/", "https://example.com/a/b?x=1#y", "https://example.com:443/x",
        "https://user:pw@example.com/"},
       {"http://example.com/", "https://example.com:8443/", "https://example.org/",
        "https://sub.example.com/", "not a url"}},
      {"https://example.com:8443/*",
       "",
       {"https://example.com:8443/", "https://example.com:8443/a"},
       {"https://example.com/", "https://example.com:443/", "https://example.com:8444/"}},
      {"https://example.com:443/*", "", {"https://example.com/x"}, {"https://example.com:8443/x"}},
      {"https://*", "", {"https://a.test/", "https://b.test/x?y"}, {"https://a.test:8443/"}},
      {"https://*:*", "", {"https://a.test/", "https://a.test:8443/x"}, {"http://a.test/"}},
      {"http://[\\:\\:1]:8080/*",
       "",
       {"http://[::1]:8080/", "http://[0:0::1]:8080/a/b"},
       {"http://[::1]/", "http://[::2]:8080/", "http://localhost:8080/"}},
      {"https://*.example.com/*",
       "",
       {"https://a.example.com/", "https://a.b.example.com/x"},
       {"https://example.com/", "https://a.example.org/"}},
      {"https://:sub.example.com/*",
       "",
       {"https://a.example.com/"},
       {"https://a.b.example.com/", "https://example.com/"}},
      {"HTTPS://EXAMPLE.com/",
       "",
       {"https://example.com/", "https://example.com/?q#h"},
       {"https://example.com/x"}},
      {"https://bücher.example/*",
       "",
       {"https://xn--bcher-kva.example/x"},
       {"https://bucher.example/"}},
  };
  for (const auto& c : cases) expect_matches(c);
}

// The standard's introductory examples.
TEST(UrlPattern, IntroductionExamples) {
  expect_matches(
      {"https://example.com/:category/*",
       "",
       {"https://example.com/products/", "https://example.com/blog/our-greatest-product-ever"},
       {"https://example.com/", "http://example.com/products/",
        "https://example.com:8443/blog/our-greatest-product-ever"}});
  expect_matches(
      {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
       "",
       {"https://shop.example/products/74205#reviews",
        "https://kathryn@voyager.shop.example/products/74656#reviews",
        "http://insecure.shop.example/products/1701#reviews"},
       {"https://shop.example/products/2000", "http://shop.example:8080/products/0#reviews",
        "https://nx.shop.example/products/01?speed=5#reviews",
        "https://shop.example/products/chair#reviews"}});
  expect_matches({"../admin/*",
                  "https://discussion.example/forum/?page=2",
                  {"https://discussion.example/admin/",
                   "https://edd:librarian@discussion.example/admin/update?id=1"},
                  {"https://discussion.example/forum/admin/",
                   "http://discussion.example:8080/admin/update?id=1"}});
}

TEST(UrlPattern, ComponentPatternStrings) {
  struct Case {
    const char* pattern;
    const char* base;
    std::array<const char*, 8> components;
  };
  const Case cases[] = {
      {"https://example.com/:category/*",
       "",
       {"https", "*", "*", "example.com", "", "/:category/*", "*", "*"}},
      {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
       "",
       {"http{s}?", "*", "*", "{:subdomain.}?shop.example", "", "/products/:id([0-9]+)", "",
        "reviews"}},
      {"../admin/*",
       "https://discussion.example/forum/?page=2",
       {"https", "*", "*", "discussion.example", "", "/admin/*", "*", "*"}},
      {"http://[\\:\\:1]:8080/*", "", {"http", "*", "*", "[\\:\\:1]", "8080", "/*", "*", "*"}},
      {"https://User:1 2@EXAMPLE.com:443/a b/../c?q=a b#f g",
       "",
       {"https", "User", "1%202", "example.com", "", "/c", "q=a%20b", "f%20g"}},
      // ":Pa" is a named group, and the scheme is compared before canonicalisation.
      {"HTTPS://User:Pa@x:443", "", {"https", "User:Pa", "*", "x", "443", "*", "*", "*"}},
      {"https://example.com", "", {"https", "*", "*", "example.com", "", "*", "*", "*"}},
      {"https://example.com/foo?", "", {"https", "*", "*", "example.com", "", "/foo", "", "*"}},
      {"https://example.com#h", "", {"https", "*", "*", "example.com", "", "/", "", "h"}},
      {"mailto:*", "", {"mailto", "*", "*", "", "", "*", "*", "*"}},
      {"https://x/:foo(.*)", "", {"https", "*", "*", "x", "", "/:foo(.*)", "*", "*"}},
      {"https://x/(.*)", "", {"https", "*", "*", "x", "", "/*", "*", "*"}},
      {"https://x/:foo([^\\/]+?)", "", {"https", "*", "*", "x", "", "/:foo", "*", "*"}},
      {"https://x/foo{/bar}?", "", {"https", "*", "*", "x", "", "/foo{/bar}?", "*", "*"}},
      {"https://x/:a{x}", "", {"https", "*", "*", "x", "", "{/:a}x", "*", "*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto p = UrlPattern::parse(c.pattern, c.base);
    ASSERT_TRUE(p.ok()) << p.error().text;
    const std::string actual[8] = {p->protocol(), p->username(), p->password(), p->hostname(),
                                   p->port(),     p->pathname(), p->search(),   p->hash()};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(actual[i], c.components[i]) << "component " << i;
  }
}

TEST(UrlPattern, NamedGroupsWildcardsAndModifiers) {
  const MatchCase cases[] = {
      {"https://x/blog/:title",
       "",
       {"https://x/blog/hello-world"},
       {"https://x/blog/2012/02", "https://x/blog/"}},
      {"https://x/blog/:year(\\d+)/:month(\\d+)",
       "",
       {"https://x/blog/2012/02"},
       {"https://x/blog/2012/feb"}},
      {"https://x/products/:id?",
       "",
       {"https://x/products", "https://x/products/2"},
       {"https://x/products/"}},
      {"https://x/products/{:id}?",
       "",
       {"https://x/products/", "https://x/products/2"},
       {"https://x/products"}},
      {"https://x/products/*",
       "",
       {"https://x/products/", "https://x/products/a/b"},
       {"https://x/products"}},
      {"https://x/:p+", "", {"https://x/a", "https://x/a/b/c"}, {"https://x/"}},
      {"https://x/:p*", "", {"https://x/a/b"}, {"https://x/"}},
      {"https://x/a{-:b}*",
       "",
       {"https://x/a", "https://x/a-1-2"},
       {"https://x/a-", "https://x/ab"}},
      {"https://x/(foo|bar)", "", {"https://x/foo", "https://x/bar"}, {"https://x/baz"}},
      {"https://x/search?q=*",
       "",
       {"https://x/search?q=cats", "https://x/search?q="},
       {"https://x/search?x=1", "https://x/search"}},
      {"https://x/\\*", "", {"https://x/*"}, {"https://x/a"}},
      {"https://x/:name\\:x", "", {"https://x/a:x"}, {"https://x/a"}},
  };
  for (const auto& c : cases) expect_matches(c);
}

TEST(UrlPattern, ParseErrorsCarryAText) {
  const char* bad[] = {
      "/relative/without/base", "https://x/:a/:a",       "https://x/(",      "https://x/(a[)",
      "https://x/(\\a)",        "https://x/(a{)",        "https://x/((a))",  "https://x/(?<n>a)",
      "https://x/(\\p{L})",     "https://exa mple.com/", "https://x:99999/", "https://x:-1/",
      "https://[::1/",          "https://x/{a",          "https://x/:",      "https://x/\xff(",
  };
  for (const char* pattern : bad) {
    auto p = UrlPattern::parse(pattern);
    ASSERT_FALSE(p.ok()) << pattern;
    EXPECT_NE(p.error().text.find("Invalid URL pattern"), std::string::npos) << p.error().text;
  }
  EXPECT_FALSE(UrlPattern::parse("*", "not a url").ok());
  EXPECT_TRUE(UrlPattern::parse("/relative/*", "https://x/").ok());
}

// A "/" inside a group stays in the hostname, where the URL parser would end the host and drop
// the rest: the pattern is refused rather than matching "example.com".
TEST(UrlPattern, AHostnameIsNeverCutShort) {
  for (const char* pattern : {"https://{sub.}?example{.com/}foo", "https://example{.com/}x/*",
                              "https://example{.com?}x", "https://{a/}?example.com/"}) {
    auto p = UrlPattern::parse(pattern);
    EXPECT_FALSE(p.ok()) << pattern << " gave the hostname " << p->hostname();
  }
  auto outside = UrlPattern::parse("https://{sub.}?example.com/foo");
  ASSERT_TRUE(outside.ok()) << outside.error().text;
  EXPECT_EQ(outside->hostname(), "{sub.}?example.com");
  EXPECT_EQ(outside->pathname(), "/foo");
  for (const char* value : {"bad/hostname", "bad?hostname", "bad#hostname", "bad\\hostname"})
    EXPECT_FALSE(url_detail::canonicalize_hostname(value).ok()) << value;
}

TEST(UrlPattern, TestTakesParsedUrlsAndCopiesShareTheCompiledPattern) {
  auto pattern = UrlPattern::parse("https://example.com/*");
  ASSERT_TRUE(pattern.ok());
  auto url = Url::parse("https://example.com/path");
  ASSERT_TRUE(url.ok());
  UrlPattern copy = *pattern;
  EXPECT_TRUE(copy.test(*url));
  UrlPattern moved = std::move(copy);
  EXPECT_TRUE(moved.test(*url));
  EXPECT_EQ(moved.hostname(), "example.com");
}

TEST(UrlPattern, LongInputsDoNotExhaustTheStack) {
  std::string long_path(50000, 'a');
  auto wildcard = UrlPattern::parse("https://x/*");
  ASSERT_TRUE(wildcard.ok());
  EXPECT_TRUE(wildcard->test("https://x/" + long_path));
  auto custom = UrlPattern::parse("https://x/(a+)");
  ASSERT_TRUE(custom.ok());
  EXPECT_TRUE(custom->test("https://x/" + long_path));
  EXPECT_FALSE(custom->test("https://x/" + long_path + "b"));
}

// The part-list NFA must accept exactly what the generated regular expression accepts.
TEST(UrlPattern, NfaAgreesWithTheGeneratedRegularExpression) {
  using namespace url_detail;
  const char* patterns[] = {"/:a",    "/:a?",   "/:a*",    "/:a+",        "/*",     "/*?",
                            "/a/*/b", "{x:a}+", "{x:a-}*", "{x*y}?",      "/:a.:b", "{/a}+",
                            "{/a}*",  "*",      ":a*",     "foo{bar}?baz"};
  const char* inputs[] = {"",     "/",      "/a",     "/ab",       "/a/b",         "/a/b/c",
                          "x1x2", "x1-x2-", "xzzy",   "xy",        "/a.b",         "/a/a",
                          "/a/b", "a/b",    "foobaz", "foobarbaz", "foobarbarbaz", "//"};
  for (const auto& options : {pathname_options(), hostname_options(), default_options()}) {
    for (const char* pattern : patterns) {
      EncodingCallback identity = [](const std::string& s) -> Result<std::string> { return s; };
      auto parts = parse_pattern_string(utf8_to_code_points(pattern), options, identity);
      ASSERT_TRUE(parts.ok()) << pattern;
      auto nfa = PartListNfa::compile(*parts, options);
      ASSERT_TRUE(nfa.ok()) << pattern;
      std::regex regex(generate_regexp(*parts, options).first, std::regex::ECMAScript);
      for (const char* input : inputs)
        EXPECT_EQ(nfa->matches(input), std::regex_search(input, regex))
            << pattern << " on " << input << " (" << generate_regexp(*parts, options).first << ")";
    }
  }
}

// Custom regexp groups are matched by the same automaton: it must accept what ECMAScript's
// engine accepts, lookaheads, classes, escapes and counted repetitions included.
TEST(UrlPattern, CustomRegexpsMatchAsTheEngineDoes) {
  using namespace url_detail;
  const char* patterns[] = {
      "(a|bc|)d",
      "(\\d{2,3})",
      "(a{2}|b{0,1}c)+",
      "x((?:ab)*)y",
      "([^a-c]+)",
      "([a-c\\-]+)",
      "(\\w+)\\.(\\W)",
      "(\\s|\\S\\S)",
      "((?=ab)a.)",
      "((?!ab)..)",
      "(.(?=.*c$))+",
      "(\\bab\\b.*)",
      "(.\\B.)",
      "(^a)*b",
      "(a$)?",
      "(\\x41\\u0062)",
      "([\\d\\s]+)",
      "([\\b]?a)",
      "(\\/)*",
      "(a+?b?"
      "?)",
      "(\\n|\\0)",
      "/:p(a*)-:q(b*)",
      "{(a|b)}+",
      "*(c)",
  };
  const char* inputs[] = {"",    "d",     "ad",   "bcd",  "12",   "1234", "aabbc", "xababy",
                          "xy",  "ddd",   "a-",   "ab.",  "ab.+", " ",    "ab",    "ba",
                          "abc", "ab cd", "abab", "aab",  "Ab",   "\n",   "/a-b",  "/-",
                          "aaa", "b",     "ccc",  "xyzc", "1 2",  "//",   "abb",   "a\nb"};
  EncodingCallback identity = [](const std::string& s) -> Result<std::string> { return s; };
  for (const auto& options : {pathname_options(), default_options()}) {
    for (const char* pattern : patterns) {
      auto parts = parse_pattern_string(utf8_to_code_points(pattern), options, identity);
      ASSERT_TRUE(parts.ok()) << pattern << ": " << parts.error().text;
      auto nfa = PartListNfa::compile(*parts, options);
      ASSERT_TRUE(nfa.ok()) << pattern << ": " << nfa.error().text;
      const std::string source = generate_regexp(*parts, options).first;
      std::regex regex(source, std::regex::ECMAScript);
      for (const char* input : inputs)
        EXPECT_EQ(nfa->matches(input), std::regex_search(input, regex))
            << pattern << " on \"" << input << "\" (" << source << ")";
    }
  }
}

// Where the C++ engine reads ECMAScript otherwise: a control escape is the letter's code % 32.
TEST(UrlPattern, ControlEscapeNamesAControlCharacter) {
  using namespace url_detail;
  auto parts = parse_pattern_string(U"(\\cJ)", default_options(),
                                    [](const std::string& s) -> Result<std::string> { return s; });
  ASSERT_TRUE(parts.ok());
  auto nfa = PartListNfa::compile(*parts, default_options());
  ASSERT_TRUE(nfa.ok());
  EXPECT_TRUE(nfa->matches("\n"));
  EXPECT_FALSE(nfa->matches("J"));
}

TEST(UrlPattern, RegexpsThatCannotBeMatchedInBoundedTimeAreRefused) {
  const char* refused[] = {
      "https://x/:a(a)/(\\1)",            // a back-reference to an earlier group
      "https://x/(a)(\\99999999999999)",  // one past any group number
      "https://x/((?:a{1000}){1000})",    // far too many states once counted out
      "https://x/(a{2,1})",               // a quantifier out of order
      "https://x/(a**)",                  // nothing to repeat
      "https://x/((?=a)*)",               // a repeated assertion
  };
  for (const char* pattern : refused) {
    auto p = UrlPattern::parse(pattern);
    ASSERT_FALSE(p.ok()) << pattern;
    EXPECT_NE(p.error().text.find("regular expression"), std::string::npos) << p.error().text;
  }
}

TEST(UrlPattern, MatchingWorkStaysBoundedOnHostileInputs) {
  // A backtracking engine tries every way to split the input among the wildcards and the
  // group before it fails; these must end (and answer rightly) at once.
  auto many_stars = UrlPattern::parse("https://x/*a*a*a*a*a*a*a*a*a*a*(b|c)z");
  ASSERT_TRUE(many_stars.ok()) << many_stars.error().text;
  const std::string as(3000, 'a');
  EXPECT_FALSE(many_stars->test("https://x/" + as));
  EXPECT_TRUE(many_stars->test("https://x/" + as + "bz"));

  auto nested = UrlPattern::parse("https://x/((?:a|aa)+)(b)");
  ASSERT_TRUE(nested.ok()) << nested.error().text;
  EXPECT_FALSE(nested->test("https://x/" + as + "c"));
  EXPECT_TRUE(nested->test("https://x/" + as + "b"));

  // A lookahead that reads to the end of the input at every position.
  auto look = UrlPattern::parse("https://x/((?:(?=.*c).)+)");
  ASSERT_TRUE(look.ok()) << look.error().text;
  EXPECT_FALSE(look->test("https://x/" + std::string(50000, 'a')));
  EXPECT_TRUE(look->test("https://x/" + std::string(50000, 'a') + "c"));
}

TEST(UrlPattern, CanonicalisationCallbacks) {
  using namespace url_detail;
  EXPECT_EQ(*canonicalize_protocol("HTTP"), "http");
  EXPECT_FALSE(canonicalize_protocol("1http").ok());
  EXPECT_EQ(*canonicalize_hostname("EXAMPLE.com"), "example.com");
  EXPECT_EQ(*canonicalize_hostname("bücher"), "xn--bcher-kva");
  EXPECT_FALSE(canonicalize_hostname("a b").ok());
  EXPECT_FALSE(canonicalize_hostname("a:b").ok());
  EXPECT_EQ(*canonicalize_ipv6_hostname("[::ABC]"), "[::abc]");
  EXPECT_FALSE(canonicalize_ipv6_hostname("[::x]").ok());
  EXPECT_EQ(*canonicalize_port("8080", nullptr), "8080");
  std::string https = "https";
  EXPECT_EQ(*canonicalize_port("443", &https), "");
  EXPECT_FALSE(canonicalize_port("x", nullptr).ok());
  EXPECT_EQ(*canonicalize_pathname("a b"), "a%20b");
  EXPECT_EQ(*canonicalize_pathname("/a/./b/../c"), "/a/c");
  EXPECT_EQ(*canonicalize_pathname(".x"), ".x");
  EXPECT_EQ(*canonicalize_opaque_pathname("a b"), "a b");
  EXPECT_EQ(*canonicalize_search("a b'"), "a%20b%27");
  EXPECT_EQ(*canonicalize_hash("a b`"), "a%20b%60");
  EXPECT_EQ(*canonicalize_username("a:b"), "a%3Ab");
}
