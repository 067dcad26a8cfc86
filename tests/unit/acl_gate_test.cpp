/*
 * Checks the command gate of the authority from several sides. GateFixture builds a fake app,
 * grants its one configured web site through add_configured_origins, and `check` asks the app's
 * authority about a command, a CallOrigin and a window label. The stand-alone AclGate tests start
 * from a fresh make_command_authority instead and add CapabilityGrant values themselves. Between
 * them they cover label globs, the origin and label rules, the table's shape, deny over allow,
 * all-or-nothing grants and checks that run while a grant is being added.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/permissions.hpp"
#include "lib/configured_origins.hpp"
#include "shell/acl/label_glob.hpp"
#include "shell/fake/fake_backend.hpp"

using namespace orlo::shell;

namespace {

// kSite lies inside the granted origin but is not its root; kLocalPage is the program's own local
// page, which a fresh authority already admits in the windows matched by its entries.
constexpr const char* kSite = "https://app.example.com/inbox";
constexpr const char* kLocalPage = "orlo://localhost/index.html";

orlo::OrloConfig config_with_site(const std::string& url) {
  orlo::OrloConfig config;
  orlo::WindowConfig window;
  window.url = url;
  window.url_type = "web";
  config.windows.push_back(window);
  return config;
}

// The program's authority after set-up granted the configured site.
struct GateFixture : ::testing::Test {
  void SetUp() override {
    Context context;
    context.authority = orlo::make_command_authority();
    harness = fake::make_fake_app(std::move(context));
    ASSERT_TRUE(orlo::add_configured_origins(*harness.app, config_with_site(kSite)).ok());
  }
  Status check(const std::string& command, const std::string& url, const std::string& label,
               bool main_frame = true) {
    return harness.app->authority().check(command, CallOrigin{url, main_frame}, label);
  }
  fake::FakeApp harness;
};

// One row of the gate table; `why` is printed when the row fails, so the failure names the case
// rather than an index.
struct GateCase {
  const char* url;
  const char* label;
  bool admitted;
  const char* why;
};

}  // namespace

// The glob is case-sensitive and must match the whole label: "*" takes any run, even an empty one
// (so "orlo-*" matches "orlo-" and "*" matches ""), and "?" takes exactly one character. "a*b*c"
// against "aXbYbZc" needs the first "*" to reach past the earlier "b"; the same text without the
// final "c" fails.
TEST(AclLabelGlob, MatchesLiteralsAndWildcards) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"orlo", "orlo", true},           {"orlo", "orlo-1", false},
      {"orlo", "Orlo", false},          {"orlo-*", "orlo-1", true},
      {"orlo-*", "orlo-popup-3", true}, {"orlo-*", "orlo-", true},
      {"orlo-*", "orlo", false},        {"orlo-*", "extension-settings", false},
      {"orlo-*", "xorlo-1", false},     {"*", "", true},
      {"a*b*c", "aXbYbZc", true},       {"a*b*c", "aXbYbZ", false},
      {"orlo-?", "orlo-7", true},       {"orlo-?", "orlo-17", false},
  };
  for (const auto& [glob, label, expected] : cases)
    EXPECT_EQ(label_glob_matches(glob, label), expected) << glob << " vs " << label;
}

// Scheme, host and port must all equal the granted origin, so sub-domains, the parent domain,
// another port or plain http are refused. The local scheme counts only on localhost without a
// port. "extension-settings" matches neither "orlo" nor "orlo-*", so it is refused even for pages
// admitted elsewhere. Pop-up labels such as "orlo-popup-3" match "orlo-*", which leaves the page's
// origin to decide.
TEST_F(GateFixture, AdmitsOnlyTheConfiguredOriginAndLocalPagesInOrloWebViews) {
  const std::vector<GateCase> cases = {
      {kLocalPage, "orlo", true, "local page, main window"},
      {kLocalPage, "orlo-2", true, "local page, further window"},
      {kSite, "orlo", true, "configured site, main window"},
      {"https://app.example.com/other?x=1#y", "orlo-1", true, "another path of the site"},
      {kSite, "orlo-popup-3", true, "pop-up showing the configured origin"},
      {"https://accounts.provider.example/signin", "orlo-popup-3", false,
       "pop-up showing a sign-in provider"},
      {"https://sub.app.example.com/", "orlo", false, "sub-domain"},
      {"https://app.example.com:8443/inbox", "orlo", false, "other port"},
      {"http://app.example.com/inbox", "orlo", false, "other scheme"},
      {"https://example.com/inbox", "orlo", false, "parent domain"},
      {"https://elsewhere.example/", "orlo", false, "other host"},
      {kSite, "extension-settings", false, "settings window, configured page"},
      {kLocalPage, "extension-settings", false, "settings window, local page"},
      {"orlo://localhost:8080/index.html", "orlo", false, "local scheme on another port"},
      {"orlo://elsewhere/index.html", "orlo", false, "local scheme, other host"},
      {"about:blank", "orlo", false, "blank page"},
      {"", "orlo", false, "no address"},
      {"not a url", "orlo", false, "unparsable address"},
      {kSite, "", false, "no web view"},
  };
  for (const auto& c : cases) {
    // These five names come from the program's own commands, the window prefix, the notification
    // plugin and the shell open key. Each row must give the same verdict for all of them, so the
    // verdict depends only on the origin and the label.
    for (const char* command : {"download_file", "set_zoom", "shell_window_command:maximize",
                                "notification:notify", "shell_open"}) {
      auto status = check(command, c.url, c.label);
      EXPECT_EQ(status.ok(), c.admitted) << c.why << " / " << command;
      if (!status.ok()) {
        // A refusal always carries this exact text, whichever command was asked for.
        EXPECT_EQ(status.error().text, std::string("Command ") + command + " not allowed by ACL");
      }
    }
  }
}

TEST_F(GateFixture, UngrantedCommandsAreRefusedEverywhere) {
  // None of these names is a table key: set_title is not among the granted window commands, the
  // own command is the unprefixed set_zoom rather than "webview:set_zoom", and the empty name
  // matches nothing. They are refused even on the local page.
  for (const char* command :
       {"shell_window_command:set_title", "path:unknown", "do_magic", "webview:set_zoom", ""}) {
    EXPECT_FALSE(check(command, kLocalPage, "orlo").ok()) << command;
    EXPECT_FALSE(check(command, kSite, "orlo").ok()) << command;
  }
}

TEST_F(GateFixture, ConfiguredOriginsAddRemoteEntriesToTheSameKeys) {
  const auto table = harness.app->authority().allowed_commands();
  // Granting the site adds no key: the table still has the 50 keys of a fresh authority.
  EXPECT_EQ(table.size(), 50u);
  size_t remote = 0;
  for (const auto& [key, entries] : table) {
    for (const auto& entry : entries) {
      if (entry.origin != OriginKind::Remote) continue;
      ++remote;
      EXPECT_EQ(entry.remote_urls, std::vector<std::string>{"https://app.example.com/*"});
      EXPECT_EQ(entry.webviews, (std::vector<std::string>{"orlo", "orlo-*"}));
    }
  }
  // 55 remote entries, the same count as all entries in a fresh table. Each one carries the site
  // pattern and the same two webview globs.
  EXPECT_EQ(remote, 55u);
}

// Before the grant the remote page is refused even for a command that local pages may call.
// Afterwards only what the grant names passes: set_zoom was not granted, and "orlo-1" is outside
// its single webview label.
TEST(AclGate, RemotePagesAreRefusedUntilTheirOriginIsGranted) {
  auto authority = orlo::make_command_authority();
  const CallOrigin site{kSite, true};
  EXPECT_FALSE(authority->check("download_file", site, "orlo").ok());
  CapabilityGrant grant;
  grant.identifier = "site";
  grant.local = false;
  grant.remote_urls = std::vector<std::string>{"https://app.example.com/*"};
  grant.webviews = {"orlo"};
  grant.permissions = {"allow-download-file"};
  ASSERT_TRUE(authority->add_capability(grant).ok());
  EXPECT_TRUE(authority->check("download_file", site, "orlo").ok());
  EXPECT_FALSE(authority->check("set_zoom", site, "orlo").ok());
  EXPECT_FALSE(authority->check("download_file", site, "orlo-1").ok());
}

// A grant is added whole or not at all. The first try fails on the unknown "allow-nothing" even
// though "allow-download-file" resolves, and the second fails on a pattern that will not compile.
// The table compares equal to its earlier copy after both.
TEST(AclGate, FailedCapabilityAddsNothing) {
  auto authority = orlo::make_command_authority();
  const auto before = authority->allowed_commands();
  CapabilityGrant grant;
  grant.identifier = "broken";
  grant.local = false;
  grant.remote_urls = std::vector<std::string>{"https://app.example.com/*"};
  grant.webviews = {"orlo"};
  grant.permissions = {"allow-download-file", "allow-nothing"};
  EXPECT_FALSE(authority->add_capability(grant).ok());
  grant.permissions = {"allow-download-file"};
  grant.remote_urls = std::vector<std::string>{"https://(unclosed/*"};
  EXPECT_FALSE(authority->add_capability(grant).ok());
  EXPECT_EQ(authority->allowed_commands(), before);
}

// The deny grant names no remote URLs and applies only to labels matching "orlo-*". "orlo" keeps
// set_zoom, "orlo-1" loses it, and download_file stays allowed there because a deny removes only
// the commands it names.
TEST(AclGate, DeniedEntriesOverrideAllowedOnes) {
  auto authority = orlo::make_command_authority();
  CapabilityGrant deny;
  deny.identifier = "deny";
  deny.webviews = {"orlo-*"};
  deny.permissions = {"deny-set-zoom"};
  ASSERT_TRUE(authority->add_capability(deny).ok());
  const CallOrigin local{kLocalPage, true};
  EXPECT_TRUE(authority->check("set_zoom", local, "orlo").ok());
  EXPECT_FALSE(authority->check("set_zoom", local, "orlo-1").ok());
  EXPECT_TRUE(authority->check("download_file", local, "orlo-1").ok());
}

TEST(AclGate, ChecksRunSafelyWhileACapabilityIsAdded) {
  auto authority = orlo::make_command_authority();
  CapabilityGrant grant;
  grant.identifier = "site";
  grant.local = false;
  grant.remote_urls = std::vector<std::string>{"https://app.example.com/*"};
  grant.webviews = {"orlo"};
  grant.permissions = {"notification:default"};
  std::atomic<bool> stop{false};
  std::atomic<int> local_refusals{0};
  std::vector<std::thread> checkers;
  // Four threads check in a loop while the main thread adds the grant. A local call must never be
  // refused mid-update. The remote call's verdict is ignored, since it may go either way before
  // the first add finishes.
  for (int i = 0; i < 4; ++i) {
    checkers.emplace_back([&] {
      while (!stop) {
        if (!authority->check("notification:notify", {kLocalPage, true}, "orlo").ok())
          ++local_refusals;
        (void)authority->check("notification:notify", {kSite, true}, "orlo");
      }
    });
  }
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(authority->add_capability(grant).ok());
  stop = true;
  for (auto& t : checkers) t.join();
  EXPECT_EQ(local_refusals, 0);
  EXPECT_TRUE(authority->check("notification:notify", {kSite, true}, "orlo").ok());
  // 22 entries: a fresh table already holds 2 for notification:notify, and each of the 20
  // identical adds appends one more, because repeated grants are not merged.
  EXPECT_EQ(authority->allowed_commands().at("notification:notify").size(), 22u);
}
