#include "lib/configured_origins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/permissions.hpp"
#include "shell/fake/fake_backend.hpp"
#include "shell/url/url.hpp"

using namespace orlo;

namespace {

// Only url and url_type are set; every other field keeps WindowConfig's default.
WindowConfig window(const std::string& url, const std::string& url_type = "web") {
  WindowConfig w;
  w.url = url;
  w.url_type = url_type;
  return w;
}

OrloConfig config_of(std::vector<WindowConfig> windows) {
  OrloConfig config;
  config.windows = std::move(windows);
  return config;
}

// A command can hold several entries, so this sums the entries of every command rather than
// counting the commands.
size_t entry_count(const shell::CommandAuthority& authority) {
  size_t n = 0;
  for (const auto& [key, entries] : authority.allowed_commands()) n += entries.size();
  return n;
}

}  // namespace

TEST(ConfiguredOrigins, OnePatternPerDistinctOriginInWindowOrder) {
  struct Case {
    std::vector<WindowConfig> windows;
    std::vector<std::string> patterns;
  };
  // Ports 443 for https and 80 for http are dropped, and others such as 8443 are kept. Repeated
  // origins appear once, in the order first seen (b before a). Local windows and an empty window
  // list give no patterns.
  const std::vector<Case> cases = {
      {{window("https://app.example.com/a"), window("https://app.example.com/b?x")},
       {"https://app.example.com/*"}},
      {{window("https://app.example.com:443/")}, {"https://app.example.com/*"}},
      {{window("https://app.example.com:8443/x")}, {"https://app.example.com:8443/*"}},
      {{window("http://app.example.com:80/")}, {"http://app.example.com/*"}},
      {{window("http://[::1]:8080/")}, {"http://[\\:\\:1]:8080/*"}},
      {{window("HTTPS://App.Example.COM/")}, {"https://app.example.com/*"}},
      {{window("http://127.0.0.1:3000/")}, {"http://127.0.0.1:3000/*"}},
      {{window("index.html", "local"), window("https://b.example/"), window("https://a.example/"),
        window("https://b.example/again")},
       {"https://b.example/*", "https://a.example/*"}},
      {{window("index.html", "local"), window("file:///x", "local")}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto patterns = remote_origin_patterns(config_of(c.windows));
    ASSERT_TRUE(patterns.ok()) << (c.windows.empty() ? "" : c.windows[0].url) << ": "
                               << patterns.error().text;
    EXPECT_EQ(*patterns, c.patterns) << (c.windows.empty() ? "" : c.windows[0].url);
  }
}

TEST(ConfiguredOrigins, AddressesThatAreNoLiteralWebOriginFail) {
  // Takes the URL parser's own error text, so the test does not hard-code it.
  auto parser_error = shell::Url::parse("not an address");
  ASSERT_FALSE(parser_error.ok());
  // A file address without a host fails for want of a hostname. One with a host, and ftp or ws
  // addresses, fail as not HTTP or HTTPS. So do hosts holding "*", braces or parentheses.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"file:///home/user/page.html", "Remote IPC requires a hostname"},
      {"file://server/share/page.html", "Remote IPC requires a literal HTTP or HTTPS origin"},
      {"ftp://files.example.com/", "Remote IPC requires a literal HTTP or HTTPS origin"},
      {"ws://app.example.com/", "Remote IPC requires a literal HTTP or HTTPS origin"},
      {"mailto:someone@example.com", "Remote IPC requires a hostname"},
      {"https://a*b.example/", "Remote IPC requires a literal HTTP or HTTPS origin"},
      {"https://{a}.example/", "Remote IPC requires a literal HTTP or HTTPS origin"},
      {"https://(a).example/", "Remote IPC requires a literal HTTP or HTTPS origin"},
      {"not an address", parser_error.error().text},
  };
  for (const auto& [url, text] : cases) {
    // A good window before the bad one does not save it.
    auto patterns = remote_origin_patterns(config_of({window("https://ok.example/"), window(url)}));
    ASSERT_FALSE(patterns.ok()) << url;
    EXPECT_EQ(patterns.error().text, text) << url;
  }
}

TEST(ConfiguredOrigins, AddsTheGrantOnlyWhenThereIsAnOrigin) {
  shell::Context context;
  context.authority = make_command_authority();
  auto [backend, app] = shell::fake::make_fake_app(std::move(context));

  ASSERT_TRUE(add_configured_origins(*app, config_of({window("index.html", "local")})).ok());
  // A local-only config succeeds and adds nothing; 55 is the number of entries
  // make_command_authority starts with.
  EXPECT_EQ(entry_count(app->authority()), 55u);

  auto bad = add_configured_origins(*app, config_of({window("ftp://x.example/")}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "Remote IPC requires a literal HTTP or HTTPS origin");
  // The failed call left the table unchanged.
  EXPECT_EQ(entry_count(app->authority()), 55u);

  ASSERT_TRUE(add_configured_origins(*app, config_of({window("https://app.example.com/"),
                                                      window("https://app.example.com:8443/")}))
                  .ok());
  // Two origins add a single entry to each command, doubling 55 to 110, and that one entry lists
  // both patterns.
  EXPECT_EQ(entry_count(app->authority()), 110u);
  const auto table = app->authority().allowed_commands();
  const auto& entry = table.at("set_zoom").back();
  EXPECT_EQ(entry.origin, shell::OriginKind::Remote);
  EXPECT_EQ(entry.remote_urls, (std::vector<std::string>{"https://app.example.com/*",
                                                         "https://app.example.com:8443/*"}));
  // The new entry admits a page on the port-8443 origin.
  EXPECT_TRUE(
      app->authority().check("set_zoom", {"https://app.example.com:8443/x", true}, "orlo-2").ok());
}

TEST(ConfiguredOrigins, EscapedIpv6PatternAdmitsItsOwnOriginOnly) {
  shell::Context context;
  context.authority = make_command_authority();
  auto [backend, app] = shell::fake::make_fake_app(std::move(context));
  ASSERT_TRUE(add_configured_origins(*app, config_of({window("http://[::1]:8080/app")})).ok());
  auto check = [&](const std::string& url) {
    return app->authority().check("download_file", {url, true}, "orlo").ok();
  };
  EXPECT_TRUE(check("http://[::1]:8080/"));
  // [0:0::1] is another spelling of [::1], so it matches. A different port, address or scheme does
  // not.
  EXPECT_TRUE(check("http://[0:0::1]:8080/other"));
  EXPECT_FALSE(check("http://[::1]:8081/"));
  EXPECT_FALSE(check("http://[::2]:8080/"));
  EXPECT_FALSE(check("https://[::1]:8080/"));
}
