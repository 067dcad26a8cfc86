/*
 * Tests the capability reader. The embedded document must match its source file byte for byte and
 * read as the program's grant. Explicit local, remote and window fields must come through, and
 * absent ones must take their defaults. Every malformed document must give an error carrying the
 * common prefix plus a specific message, and pathological input must give an error, never a crash.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/acl/capability.hpp"
#include "util/embedded.hpp"

using namespace orlo::shell;

// ORLO_SOURCE_DIR is supplied by the build, so the test reads the checked-in file from the source
// tree.
TEST(AclCapability, EmbeddedDocumentReadsAsTheProgramsGrant) {
  // The build embeds the document whole, byte for byte.
  std::ifstream source(std::string(ORLO_SOURCE_DIR) + "/src/context/capability.json",
                       std::ios::binary);
  std::stringstream text;
  text << source.rdbuf();
  // The bytes are compared before parsing, so a fault in the embedding shows apart from a fault in
  // the reader.
  EXPECT_EQ(orlo::embedded::capability_json(), text.str());
  auto grant = parse_capability(orlo::embedded::capability_json());
  ASSERT_TRUE(grant.ok()) << grant.error().text;
  EXPECT_EQ(grant->identifier, "orlo-capability");
  EXPECT_EQ(grant->description, "Capability for the orlo app.");
  EXPECT_TRUE(grant->local);
  // An absent remote section reads as no value, not as an empty list.
  EXPECT_FALSE(grant->remote_urls.has_value());
  EXPECT_TRUE(grant->windows.empty());
  // No window globs are given, so webview labels alone decide where the grant applies.
  EXPECT_EQ(grant->webviews, (std::vector<std::string>{"orlo", "orlo-*"}));
  const std::vector<std::string> permissions = {
      "allow-download-file",
      "allow-send-notification",
      "allow-close-notification",
      "allow-increment-dock-badge",
      "allow-set-dock-badge",
      "allow-set-dock-badge-label",
      "allow-clear-dock-badge",
      "allow-update-theme-mode",
      "allow-set-zoom",
      "allow-webview-navigate",
      "allow-set-title-bar-color",
      "allow-quit-app",
      "allow-reveal-download",
      "shell:allow-open",
      "core:window:allow-theme",
      "core:window:allow-start-dragging",
      "core:window:allow-toggle-maximize",
      "core:window:allow-is-fullscreen",
      "core:window:allow-set-fullscreen",
      "core:window:allow-set-resizable",
      "core:window:allow-maximize",
      "core:window:allow-minimize",
      "core:window:allow-close",
      "core:webview:allow-internal-toggle-devtools",
      "core:webview:allow-print",
      "notification:allow-is-permission-granted",
      "notification:allow-notify",
      "notification:allow-get-active",
      "notification:allow-register-listener",
      "notification:allow-register-action-types",
      "notification:default",
      "core:path:default",
  };
  // Vector equality also checks order, so the permissions must appear as written in the document.
  EXPECT_EQ(grant->permissions, permissions);
}

TEST(AclCapability, ReadsLocalRemoteAndWindowFields) {
  auto grant = parse_capability(R"({"identifier": "x", "local": false, "windows": ["main"],
      "remote": {"urls": ["https://a.example/*", "https://b.example/*"]}, "permissions": []})");
  ASSERT_TRUE(grant.ok()) << grant.error().text;
  EXPECT_FALSE(grant->local);
  EXPECT_EQ(grant->windows, std::vector<std::string>{"main"});
  ASSERT_TRUE(grant->remote_urls.has_value());
  EXPECT_EQ(*grant->remote_urls,
            (std::vector<std::string>{"https://a.example/*", "https://b.example/*"}));
  // An absent description reads as an empty string.
  EXPECT_EQ(grant->description, "");
}

TEST(AclCapability, MalformedDocumentsAreErrors) {
  // Each expected text is matched as a substring, so a stem like "`webviews` must be" suffices.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "parse error"},
      {"{", "parse error"},
      {R"({"identifier": "x", "permissions": []} trailing)", "parse error"},
      {"[]", "must be an object"},
      {"null", "must be an object"},
      {R"({"permissions": []})", "missing field `identifier`"},
      {R"({"identifier": "x"})", "missing field `permissions`"},
      {R"({"identifier": "", "permissions": []})", "`identifier` must not be empty"},
      {R"({"identifier": 1, "permissions": []})", "`identifier` must be a string"},
      {R"({"identifier": "x", "permissions": "allow-set-zoom"})", "`permissions` must be an array"},
      {R"({"identifier": "x", "permissions": [1]})", "`permissions` must be an array"},
      {R"({"identifier": "x", "permissions": [], "local": "no"})", "`local` must be a boolean"},
      {R"({"identifier": "x", "permissions": [], "webviews": [null]})", "`webviews` must be"},
      {R"({"identifier": "x", "permissions": [], "remote": []})", "`remote` must be an object"},
      {R"({"identifier": "x", "permissions": [], "remote": {}})", "missing field `remote.urls`"},
      {R"({"identifier": "x", "permissions": [], "remote": {"urls": [], "x": 1}})",
       "unknown field `remote.x`"},
      {R"({"identifier": "x", "permissions": [], "platforms": ["linux"]})",
       "unknown field `platforms`"},
      {R"({"identifier": "x", "permissions": [], "$schema": 3})", "`$schema` must be a string"},
  };
  for (const auto& [text, expected] : cases) {
    auto grant = parse_capability(text);
    ASSERT_FALSE(grant.ok()) << text;
    // Every error, whatever its cause, begins with the same "invalid capability: " prefix.
    EXPECT_NE(grant.error().text.find("invalid capability: "), std::string::npos) << text;
    EXPECT_NE(grant.error().text.find(expected), std::string::npos)
        << text << " -> " << grant.error().text;
  }
}

TEST(AclCapability, HostileInputGivesAnErrorNotACrash) {
  // Building the string with sizeof minus one keeps the embedded NUL, which a string built from a
  // plain C string would cut off.
  const char with_nul[] = "{\"identifier\": \"a\0b\", \"permissions\": []}";
  // The inputs cover deep bracket nesting, invalid UTF-8, an embedded NUL, a lone surrogate escape
  // and a number beyond double range.
  const std::vector<std::string> inputs = {
      std::string(100000, '['),
      std::string(50000, '{') + std::string(50000, '}'),
      "{\"identifier\": \"\xff\xfe\", \"permissions\": []}",
      std::string(with_nul, sizeof(with_nul) - 1),
      "{\"identifier\": \"\\ud800\", \"permissions\": []}",
      "1e999999",
  };
  // Only failure is checked here, not the error text.
  for (const auto& input : inputs) EXPECT_FALSE(parse_capability(input).ok());
}
