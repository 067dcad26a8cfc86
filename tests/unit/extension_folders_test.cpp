/*
 * Tests how extension folders are read. Listing keeps the folders that hold a manifest.json file,
 * in byte order, and follows links while passing over broken ones. Display names resolve
 * "__MSG_x__" through a default locale under _locales, and the own page is the first string among
 * the popup and options fields. The settings candidate chooses Apply or Watch from the carried
 * orlo-settings.json id, the private flag and the "ids" and "applied" notes. The ExtensionTest
 * fixture supplies extensions_dir, notes_dir and add_extension, which writes a manifest plus extra
 * files and returns the folder path.
 */
#include "extensions/extension_folders.hpp"

#include <gtest/gtest.h>

#include "extension_test_support.hpp"
#include "extensions/settings_candidate.hpp"
#include "extensions/settings_notes.hpp"

using namespace orlo;
using namespace orlo::testing;
namespace fs = std::filesystem;

class ExtensionFolders : public ExtensionTest {};

TEST_F(ExtensionFolders, ListsFoldersWithAManifestInByteOrder) {
  // In byte order "A" (0x41) comes before "a" (0x61), and "a" comes before "b". The names are
  // created out of order so the sorting shows.
  for (const char* name : {"b", "A", "a"}) add_extension(name, "{}");
  // These folders are not listed: one has no manifest, and in another manifest.json is a folder
  // rather than a file.
  fs::create_directories(extensions_dir / "no-manifest");
  fs::create_directories(extensions_dir / "manifest-is-a-folder" / "manifest.json");
  // A manifest.json that lies directly in the extensions folder is not an extension folder.
  write_text(extensions_dir / "manifest.json", "{}");
  // A link to "b" is listed under its own name "linked", so the same extension can appear twice.
  fs::create_directory_symlink(extensions_dir / "b", extensions_dir / "linked");

  std::vector<std::string> names;
  for (const auto& path : list_extension_folders(extensions_dir.string()))
    names.push_back(fs::path(path).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "linked"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(list_extension_folders((home.root() / "missing").string()).empty());
}

TEST_F(ExtensionFolders, FolderKeyIsTheLastComponent) {
  EXPECT_EQ(folder_key("/x/ext/dark"), "dark");
  // A trailing slash is ignored, so both spellings give "dark".
  EXPECT_EQ(folder_key("/x/ext/dark/"), "dark");
  // The root has no last component, so its key is empty.
  EXPECT_EQ(folder_key("/"), "");
  // The invalid byte 0xff is replaced by U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(folder_key("/x/bad\xff"), "bad\xef\xbf\xbd");
}

TEST_F(ExtensionFolders, DisplayNames) {
  // Shared manifest for the message cases: the name "__MSG_appName__" is looked up in
  // _locales/en/messages.json.
  const std::string locale = R"({"default_locale": "en", "name": "__MSG_appName__"})";
  struct Case {
    const char* label;
    std::string manifest;
    std::string messages;  // _locales/en/messages.json, when not empty
    std::string expected;
  } cases[] = {
      {"plain", R"({"name": "Dark Reader"})", "", "Dark Reader"},
      {"no name", R"({"version": "1"})", "", "ext"},
      {"non-string name", R"({"name": 7})", "", "ext"},
      {"message, key in other case", locale, R"({"APPNAME": {"message": "Lokal"}})", "Lokal"},
      {"no default locale", R"({"name": "__MSG_appName__"})", R"({"appName": {"message": "x"}})",
       "ext"},
      {"not ending in __", R"({"name": "__MSG_appName_"})", "", "__MSG_appName_"},
      {"messages not JSON", locale, "{", "ext"},
      {"messages not an object", locale, R"(["appName"])", "ext"},
      {"no matching key", locale, R"({"other": {"message": "x"}})", "ext"},
      // Keys in byte order: "APPNAME" comes first and is the only one consulted.
      {"first match has no message", locale,
       R"({"appname": {"message": "late"}, "APPNAME": {"text": "x"}})", "ext"},
      {"message not a string", locale, R"({"appName": {"message": 1}})", "ext"},
  };
  // Each case starts from an empty extensions folder, so files left by earlier cases cannot leak
  // in.
  for (const auto& c : cases) {
    fs::remove_all(extensions_dir);
    std::map<std::string, std::string> files;
    // An empty messages string means that no messages file is written at all.
    if (!c.messages.empty()) files["_locales/en/messages.json"] = c.messages;
    auto info = read_extension_info(add_extension("ext", c.manifest, files).string());
    ASSERT_TRUE(info) << c.label;
    EXPECT_EQ(info->folder, "ext") << c.label;
    EXPECT_EQ(info->name, c.expected) << c.label;
  }
}

TEST_F(ExtensionFolders, OwnPageIsTheFirstStringPointer) {
  struct Case {
    const char* manifest;
    std::optional<std::string> page;
  } cases[] = {
      {R"({"action": {"default_popup": "/"}, "options_page": "options.html"})", std::nullopt},
      {R"({"action": {"default_popup": 3}, "options_page": "options.html"})", "options.html"},
      {R"({"action": {"default_popup": "///popup/index.html"}})", "popup/index.html"},
      {R"({"browser_action": {"default_popup": "p.html"}, "options_ui": {"page": "o.html"}})",
       "p.html"},
      {R"({"options_ui": {"page": "o.html"}, "options_page": "old.html"})", "o.html"},
      {R"({"action": "popup.html"})", std::nullopt},
      {R"({"name": "none"})", std::nullopt},
  };
  // The first string pointer is chosen in this order: action, browser_action, options_ui,
  // options_page. A non-string value is skipped. A chosen string loses its leading slashes, and
  // "/" becomes empty and gives no page at all, rather than falling through to options_page.
  for (const auto& c : cases) {
    fs::remove_all(extensions_dir);
    auto info = read_extension_info(add_extension("ext", c.manifest).string());
    ASSERT_TRUE(info) << c.manifest;
    EXPECT_EQ(info->page, c.page) << c.manifest;
  }
}

TEST_F(ExtensionFolders, EntriesThatCannotBeLookedAtArePassedOver) {
  const auto a = add_extension("a", "{}");
  const auto c = add_extension("c", "{}");
  // A dangling link, a link to itself and a path through that loop all fail when looked at. They
  // are skipped, and the rest of the listing still comes back.
  fs::create_symlink(extensions_dir / "missing", extensions_dir / "b-dangling");
  fs::create_symlink(extensions_dir / "b-loop", extensions_dir / "b-loop");
  fs::create_symlink(extensions_dir / "b-loop" / "x", extensions_dir / "b-through-loop");
  EXPECT_EQ(list_extension_folders(extensions_dir.string()),
            (std::vector<std::string>{a.string(), c.string()}));
}

TEST_F(ExtensionFolders, ALocaleIsOneFolderOfLocales) {
  // messages.json outside "_locales" is never read for a name.
  write_text(extensions_dir / "evil" / "x" / "messages.json", R"({"n": {"message": "Outside"}})");
  // "../x" would take the locale out of _locales. It is refused, and the name falls back to the
  // folder "evil".
  auto path = add_extension("evil", R"({"name": "__MSG_n__", "default_locale": "../x"})");
  EXPECT_EQ(read_extension_info(path.string())->name, "evil");
}

TEST_F(ExtensionFolders, UnreadableManifestsGiveNoInfo) {
  EXPECT_FALSE(read_extension_info(add_extension("broken", "{ not json").string()));
  // The lone byte 0xe9 is not valid UTF-8, so the manifest is rejected as a whole.
  EXPECT_FALSE(read_extension_info(add_extension("latin1", "{\"name\": \"\xe9\"}").string()));
  EXPECT_FALSE(read_extension_info((extensions_dir / "missing").string()));
}

// Notes are written as "<folder>.<kind>" in notes_dir. ids maps the folder "ext" to the extension
// id "abcdef".
class SettingsCandidate : public ExtensionTest {
 protected:
  void note(const std::string& kind, const std::string& text) {
    write_text(notes_dir / ("ext." + kind), text);
  }
  ExtensionIdMap ids{{"ext", "abcdef"}};
  SettingsNotes notes{notes_dir.string()};
};

// A missing or empty carried id gives Watch, or no candidate in a private profile. A new id gives
// Apply. An id found in "applied" or "ids" gives Watch, except that a private profile still gives
// Apply for an id applied before. Lines match only as whole lines, so "s10" and "s" do not match
// "s1".
TEST_F(SettingsCandidate, ModeFollowsTheCarriedIdTheProfileAndTheNotes) {
  struct Case {
    const char* label;
    std::optional<std::string> carried;  // "orlo-settings.json" id; none: no file
    bool incognito;
    const char* ids_note;
    const char* applied_note;
    std::optional<PageMode> mode;  // none: no candidate
  } cases[] = {
      {"no id, normal", std::nullopt, false, "", "", PageMode::Watch},
      {"no id, private", std::nullopt, true, "", "", std::nullopt},
      {"empty id, normal", "", false, "", "", PageMode::Watch},
      {"empty id, private", "", true, "", "", std::nullopt},
      {"new id, normal", "s1", false, "", "", PageMode::Apply},
      {"id, private, applied before", "s1", true, "", "s1\n", PageMode::Apply},
      {"applied", "s1", false, "", "s0\ns1\n", PageMode::Watch},
      {"seen only", "s1", false, "s1\n", "", PageMode::Watch},
      {"prefix is no match", "s1", false, "s10\n", "s\n", PageMode::Apply},
  };
  for (const auto& c : cases) {
    fs::remove_all(notes_dir);
    fs::remove_all(extensions_dir);
    note("ids", c.ids_note);
    note("applied", c.applied_note);
    auto path = add_settings_extension("ext", c.carried);
    auto candidate = settings_page_candidate(notes, c.incognito, ids, path.string());
    ASSERT_EQ(candidate.has_value(), c.mode.has_value()) << c.label;
    if (!candidate) continue;
    EXPECT_EQ(candidate->page_mode, *c.mode) << c.label;
    EXPECT_EQ(candidate->folder, "ext");
    // The base address is built from the mapped extension id, not from the folder name.
    EXPECT_EQ(candidate->base_url, "chrome-extension://abcdef/");
  }
}

TEST_F(SettingsCandidate, AnIdSeenBeforeIsRecordedAsAppliedEvenWithoutAnExtensionId) {
  note("ids", "s1\n");
  auto path = add_settings_extension("ext", "s1");
  // Without an id for the folder there is no candidate. Even so, an id already in "ids" is written
  // to "applied".
  EXPECT_FALSE(settings_page_candidate(notes, false, {}, path.string()));
  EXPECT_EQ(read_text(notes_dir / "ext.applied"), "s1\n");
}

TEST_F(SettingsCandidate, NeedsTheSettingsPageAndValidCarriedSettings) {
  auto path = add_extension("ext", "{}", {{"orlo-settings.json", R"({"id": "s1"})"}});
  // A carried JSON file alone is not enough: without orlo-settings.html there is no candidate.
  EXPECT_FALSE(settings_page_candidate(notes, false, ids, path.string()));
  // Carried files that are not JSON, that have a non-string id, or that are not an object still
  // give a candidate, in Watch mode.
  for (const char* carried : {"{", R"({"id": 5})", R"(["s1"])"}) {
    write_text(path / "orlo-settings.html", "");
    write_text(path / "orlo-settings.json", carried);
    auto candidate = settings_page_candidate(notes, false, ids, path.string());
    ASSERT_TRUE(candidate) << carried;
    EXPECT_EQ(candidate->page_mode, PageMode::Watch) << carried;
  }
}
