/*
 * Tests that extension_file serves only regular files whose resolved path stays inside the
 * extension folder, and that load_extension reads the manifest, content scripts and locale
 * messages while refusing anything missing or outside that folder. The fixture builds an "ext"
 * folder next to a sibling "elsewhere" folder. It then adds three links: a folder link pointing
 * out, a file link pointing out, and a file link that stays inside. These let each test check
 * escapes through "..", through symlinks and through plain missing files. load_extension is
 * expected to name the offending file in its error when a JSON document is nested too deep.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "extension_test_support.hpp"
#include "shell/webext/extension_files.hpp"
#include "shell/webext/locale_messages.hpp"

using namespace orlo::shell;
using namespace orlo::shell::webext;
using orlo::testing::write_text;
namespace fs = std::filesystem;

class ExtensionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(root / "manifest.json", "{}");
    write_text(root / "page.html", "page");
    write_text(root / "dir" / "inner.js", "inner");
    write_text(outside / "secret.txt", "secret");
    // "out" lies inside the folder as text but resolves outside it, so a check that only looks at
    // the text of the path would serve the secret.
    fs::create_directory_symlink(outside, root / "out");
    fs::create_symlink(outside / "secret.txt", root / "secret-link.txt");
    // A link whose target is inside the folder must still be served, so resolving links must not
    // reject every link outright.
    fs::create_symlink(root / "page.html", root / "page-link.html");
  }
  // home is declared before root and outside because their initializers call home.root(), and
  // members are initialized in declaration order.
  orlo::testing::TempHome home;
  fs::path root = home.root() / "ext";
  fs::path outside = home.root() / "elsewhere";
};

// The request paths the scheme decodes ("%2e%2e" arrives here as "..").
TEST_F(ExtensionFiles, RequestsStayInsideTheFolder) {
  struct Case {
    const char* path;
    bool served;
  } cases[] = {
      {"/page.html", true},
      {"page.html", true},
      {"/dir/inner.js", true},
      {"/dir/../page.html", true},
      {"/page-link.html", true},  // a link that stays inside
      {"/../elsewhere/secret.txt", false},
      {"/dir/../../elsewhere/secret.txt", false},
      {"/out/secret.txt", false},  // through a linked folder
      {"/secret-link.txt", false},
      {"/", false},
      {"/dir", false},
      {"/missing.js", false},
  };
  // Only presence is checked. "/" and "/dir" exist but are folders, so they must not be served
  // either.
  for (const auto& c : cases)
    EXPECT_EQ(extension_file(root.string(), c.path).has_value(), c.served) << c.path;
}

TEST_F(ExtensionFiles, LoadingReadsScriptsAndTheLocaleMessages) {
  // Overwrites the "{}" manifest from SetUp. The user locale is de_DE while the default is en, so
  // both message files are read.
  write_text(root / "manifest.json", R"({
    "manifest_version": 3, "default_locale": "en", "permissions": ["storage"],
    "content_scripts": [{"matches": ["*://*/*"], "js": ["dir/inner.js"], "css": ["c.css"]}]})");
  write_text(root / "c.css", "body{}");
  write_text(root / "_locales" / "en" / "messages.json",
             R"({"title": {"message": "Title"}, "only_en": {"message": "English"}})");
  write_text(root / "_locales" / "de" / "messages.json", R"({"title": {"message": "Titel"}})");
  auto loaded = load_extension(root.string(), "abc", "de_DE.UTF-8");
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ(loaded->sources.at("dir/inner.js"), "inner");
  EXPECT_EQ(loaded->sources.at("c.css"), "body{}");
  // "title" exists in both catalogues and the German one wins; "only_en" is missing from de and
  // falls back to en.
  EXPECT_EQ(format_message(loaded->catalogue, "title", {}, loaded->predefined), "Titel");
  EXPECT_EQ(format_message(loaded->catalogue, "only_en", {}, loaded->predefined), "English");
  // The UI language drops the codeset and uses a hyphen ("de_DE.UTF-8" gives "de-DE"), while
  // @@ui_locale keeps the underscore form.
  EXPECT_EQ(loaded->ui_language, "de-DE");
  EXPECT_EQ(loaded->predefined["@@ui_locale"], "de_DE");
  const Json entry = loaded->web_process_entry();
  EXPECT_EQ(entry["storage"], true);
  // The script URL is built from the extension id passed to load_extension ("abc") plus the
  // manifest-relative path.
  EXPECT_EQ(entry["contentScripts"][0]["js"][0]["url"], "chrome-extension://abc/dir/inner.js");
}

TEST_F(ExtensionFiles, AnExtensionWhoseFilesAreMissingOrOutsideIsNotLoaded) {
  // Each round rewrites the manifest with one bad script: a missing file, a file reached through
  // the folder link, and a file reached through the file link.
  for (const char* script : {"missing.js", "out/secret.txt", "secret-link.txt"}) {
    write_text(root / "manifest.json",
               std::string(R"({"content_scripts": [{"matches": ["*://*/*"], "js": [")") + script +
                   "\"]}]}");
    EXPECT_FALSE(load_extension(root.string(), "abc", "en_US")) << script;
  }
  // A default locale containing ".." must refuse the whole extension rather than read messages
  // from the sibling folder.
  write_text(root / "manifest.json", R"({"default_locale": "../elsewhere"})");
  EXPECT_FALSE(load_extension(root.string(), "abc", "en_US"));
}

// A document nested too deep to be copied safely refuses the extension, with its name; a
// messages file that is merely broken is passed over.
TEST_F(ExtensionFiles, DocumentsNestedTooDeepAreRefusedByName) {
  std::string deep;
  // Builds 100000 nested objects of the form {"a":{"a":...1}}, far past the 128-level limit in the
  // expected error.
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(100000, '}');
  write_text(root / "manifest.json", R"({"default_locale": "en"})");
  write_text(root / "_locales" / "en" / "messages.json", deep);
  auto loaded = load_extension(root.string(), "abc", "en_US");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text, "_locales/en/messages.json is nested deeper than 128 levels");

  // A truncated messages file is only passed over, so the same extension now loads.
  write_text(root / "_locales" / "en" / "messages.json", "{\"title\":");
  EXPECT_TRUE(load_extension(root.string(), "abc", "en_US"));

  // The same depth limit applies to the manifest itself, and its error names manifest.json.
  write_text(root / "manifest.json", deep);
  loaded = load_extension(root.string(), "abc", "en_US");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text, "manifest.json is nested deeper than 128 levels");
}
