/*
 * Tests read_manifest, which turns parsed manifest JSON into an ExtensionManifest. It also covers
 * is_web_accessible for both manifest versions, normalize_resource_path, and StorageArea's
 * get/set/remove/clear with the change objects they return. The helper read records a failure when
 * parsing is refused and then returns an empty manifest. Later expectations can therefore fail
 * normally instead of dereferencing an empty result.
 */
#include <gtest/gtest.h>

#include "shell/webext/manifest.hpp"
#include "shell/webext/storage_area.hpp"

using namespace orlo::shell;
using namespace orlo::shell::webext;

namespace {
ExtensionManifest read(const char* text) {
  auto manifest = read_manifest(Json::parse(text));
  EXPECT_TRUE(manifest) << text;
  return manifest ? *manifest : ExtensionManifest{};
}
}  // namespace

TEST(ExtensionManifest, ContentScriptsBackgroundAndPermissions) {
  // Four content-script entries are given. The one without "matches" and the one escaping with
  // "../" are dropped, which leaves two.
  auto m = read(R"({
    "manifest_version": 2, "name": "N", "version": "1",
    "permissions": ["storage", "tabs", "https://a.example/*", "<all_urls>"],
    "content_scripts": [
      {"matches": ["*://*/*"], "exclude_matches": ["*://*/private/*"], "js": ["/a.js", "./b.js"],
       "css": ["c.css"], "run_at": "document_start", "all_frames": true},
      {"matches": ["*://*/*"], "js": ["d.js"]},
      {"js": ["no-matches.js"]},
      {"matches": ["*://*/*"], "js": ["../outside.js"]}
    ],
    "background": {"scripts": ["bg1.js", "bg2.js"]},
    "options_ui": {"page": "/options.html"},
    "browser_action": {}
  })");
  ASSERT_EQ(m.content_scripts.size(), 2u);
  // Leading "/" and "./" are stripped, so both forms name files relative to the extension root.
  EXPECT_EQ(m.content_scripts[0].js, (std::vector<std::string>{"a.js", "b.js"}));
  EXPECT_EQ(m.content_scripts[0].run_at, RunAt::DocumentStart);
  EXPECT_TRUE(m.content_scripts[0].all_frames);
  // An entry without run_at or all_frames gets document_idle and false.
  EXPECT_EQ(m.content_scripts[1].run_at, RunAt::DocumentIdle);
  EXPECT_FALSE(m.content_scripts[1].all_frames);
  EXPECT_EQ(m.background.kind, Background::Kind::Scripts);
  // "permissions" is split: plain names go to api_permissions, while match patterns (including
  // <all_urls>) go to host_permissions, each keeping its order.
  EXPECT_EQ(m.api_permissions, (std::vector<std::string>{"storage", "tabs"}));
  EXPECT_EQ(m.host_permissions, (std::vector<std::string>{"https://a.example/*", "<all_urls>"}));
  EXPECT_EQ(m.options_page, "options.html");
  // An empty browser_action object still counts as present.
  EXPECT_TRUE(m.has_browser_action);

  auto worker = read(R"({"manifest_version": 3, "background": {"service_worker": "sw.js",
                         "type": "module"}, "host_permissions": ["*://*/*"]})");
  EXPECT_EQ(worker.background.kind, Background::Kind::ServiceWorker);
  // A service worker is stored as a one-element scripts list, and "type": "module" sets module.
  EXPECT_EQ(worker.background.scripts, (std::vector<std::string>{"sw.js"}));
  EXPECT_TRUE(worker.background.module);
  EXPECT_EQ(worker.host_permissions, (std::vector<std::string>{"*://*/*"}));
}

TEST(ExtensionManifest, AnUnusableDefaultLocaleIsRefused) {
  // A default locale that is not one folder name refuses the manifest, and so does a top-level
  // array.
  EXPECT_FALSE(read_manifest(Json::parse(R"({"default_locale": "../../../../tmp/x"})")));
  EXPECT_FALSE(read_manifest(Json::parse(R"([1])")));
  EXPECT_EQ(read(R"({"default_locale": "en_GB"})").default_locale, "en_GB");
}

TEST(ExtensionManifest, WebAccessibleResourcesByVersionAndOrigin) {
  // Version 2 takes a flat list of patterns open to every requester. Version 3 scopes each
  // resource list to the page origins in "matches".
  auto v2 = read(R"({"manifest_version": 2, "web_accessible_resources": ["img/*", "/pub.js"]})");
  auto v3 = read(R"({"manifest_version": 3, "web_accessible_resources": [
      {"resources": ["shared/*"], "matches": ["http://127.0.0.1/*"]},
      {"resources": ["for-extensions.js"], "extension_ids": ["*"]}]})");
  struct Case {
    const ExtensionManifest* manifest;
    const char* path;
    const char* requester;
    bool accessible;
  } cases[] = {
      {&v2, "img/logo.png", "https://any.example/", true},
      {&v2, "pub.js", "", true},
      {&v2, "secret.js", "https://any.example/", false},
      {&v3, "shared/a.css", "http://127.0.0.1:23841/page.html", true},
      {&v3, "shared/a.css", "http://127.0.0.1:23841", true},
      {&v3, "shared/a.css", "https://other.example/", false},
      {&v3, "shared/a.css", "", false},
      {&v3, "for-extensions.js", "http://127.0.0.1/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_web_accessible(*c.manifest, c.path, c.requester), c.accessible)
        << c.path << " from " << c.requester;
  // "." and empty segments are dropped, while ".." above the root or a path that normalizes to
  // nothing is refused.
  EXPECT_EQ(normalize_resource_path("/a/./b//c"), "a/b/c");
  EXPECT_FALSE(normalize_resource_path("a/../../b"));
  EXPECT_FALSE(normalize_resource_path("/"));
}

TEST(ExtensionStorage, GetSetRemoveClearAndTheirChanges) {
  StorageArea area;
  // Each change lists newValue, plus oldValue only when the key existed before.
  auto changes = area.set(Json::parse(R"({"a": 1, "b": {"x": [1, 2]}})"));
  ASSERT_TRUE(changes);
  EXPECT_EQ(*changes, Json::parse(R"({"a": {"newValue": 1}, "b": {"newValue": {"x": [1, 2]}}})"));
  // Setting a value to what it is changes nothing.
  EXPECT_EQ(*area.set(Json::parse(R"({"a": 1, "c": "new"})")),
            Json::parse(R"({"c": {"newValue": "new"}})"));
  EXPECT_EQ(*area.set(Json::parse(R"({"a": 2})")),
            Json::parse(R"({"a": {"oldValue": 1, "newValue": 2}})"));

  // A null query returns every item. A string asks for one key and an array for several, skipping
  // missing keys. An object gives defaults that stored values override, so "c" returns "new"
  // instead of 0.
  EXPECT_EQ(*area.get(Json()), Json::parse(R"({"a": 2, "b": {"x": [1, 2]}, "c": "new"})"));
  EXPECT_EQ(*area.get("a"), Json::parse(R"({"a": 2})"));
  EXPECT_EQ(*area.get(Json::parse(R"(["a", "missing"])")), Json::parse(R"({"a": 2})"));
  EXPECT_EQ(*area.get(Json::parse(R"({"missing": "fallback", "c": 0})")),
            Json::parse(R"({"missing": "fallback", "c": "new"})"));
  // A number is neither key nor defaults and is refused, and set needs an object, so an array is
  // refused too.
  EXPECT_FALSE(area.get(Json(5)));
  EXPECT_FALSE(area.set(Json::array()));

  // Only keys that existed are reported as removed.
  EXPECT_EQ(*area.remove(Json::parse(R"(["a", "missing"])")),
            Json::parse(R"({"a": {"oldValue": 2}})"));
  auto saved = area.save();
  // save and load must round-trip the items exactly; load refuses text whose top level is not an
  // object.
  auto loaded = StorageArea::load(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->items(), area.items());
  // clear reports the oldValue of every remaining item ("a" was already removed) and leaves the
  // area empty.
  EXPECT_EQ(area.clear(),
            Json::parse(R"({"b": {"oldValue": {"x": [1, 2]}}, "c": {"oldValue": "new"}})"));
  EXPECT_TRUE(area.items().empty());
  EXPECT_FALSE(StorageArea::load("[1]"));
}
