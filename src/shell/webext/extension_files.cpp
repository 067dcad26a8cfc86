/*
 * Loads an unpacked extension folder into a LoadedExtension and builds what the web process
 * receives from it. load_extension reads and checks the manifest, then reads each content-script
 * file once into `sources`. It then merges the messages of every usable locale folder, best first,
 * and records the predefined "@@" messages and the UI language tag. Every file read goes through
 * extension_file, which resolves links and refuses paths outside the folder. web_process_entry
 * looks up content-script sources by path, so it relies on `sources` having been filled by
 * load_extension.
 */
#include "shell/webext/extension_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/json_text.hpp"
#include "shell/paths.hpp"
#include "shell/webext/locale_messages.hpp"

namespace orlo::shell::webext {

namespace fs = std::filesystem;

namespace {

// Extension files are small; a larger one is refused rather than kept in every web process.
constexpr uintmax_t kMaxScriptSize = 8 * 1024 * 1024;

// Missing or escaping paths answer NotFound. A failed size query also fails the size check,
// because either the size is over the limit or `ec` is set, so the file is refused as too large.
Result<std::string> read_inside(const std::string& folder, const std::string& path) {
  auto file = extension_file(folder, path);
  if (!file) return Error("the extension has no file " + path, ErrorKind::NotFound);
  std::error_code ec;
  if (fs::file_size(*file, ec) > kMaxScriptSize || ec)
    return Error("the file " + path + " is too large", ErrorKind::InvalidData);
  std::ifstream in(*file, std::ios::binary);
  // Reads the whole file byte for byte; binary mode keeps line endings unchanged.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error("cannot read " + path, ErrorKind::Io);
  return bytes;
}

// Only the language part before "_" counts. For example, "fa_IR" gives "fa", which is right to
// left, and "en_US" gives "en", which is not.
bool is_right_to_left(std::string_view locale) {
  const std::string language(locale.substr(0, locale.find('_')));
  for (const char* rtl : {"ar", "fa", "he", "ur", "yi", "ps", "sd", "ug", "dv"})
    if (language == rtl) return true;
  return false;
}

// Answers the fixed "@@" messages. The four bidi values flip together with the locale's direction,
// so "@@bidi_reversed_dir" is always the opposite of "@@bidi_dir".
Json predefined_messages(const std::string& id, const std::string& locale) {
  const bool rtl = is_right_to_left(locale);
  return {{"@@extension_id", id},
          {"@@ui_locale", locale},
          {"@@bidi_dir", rtl ? "rtl" : "ltr"},
          {"@@bidi_reversed_dir", rtl ? "ltr" : "rtl"},
          {"@@bidi_start_edge", rtl ? "right" : "left"},
          {"@@bidi_end_edge", rtl ? "left" : "right"}};
}

// The switch returns for each enumerator; the return after it answers any other value with the
// default run time.
const char* run_at_text(RunAt at) {
  switch (at) {
    case RunAt::DocumentStart:
      return "document_start";
    case RunAt::DocumentEnd:
      return "document_end";
    case RunAt::DocumentIdle:
      return "document_idle";
  }
  return "document_idle";
}

}  // namespace

// Uses the POSIX precedence, where LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable
// set to "" is skipped, and "" is returned when none is set.
std::string user_ui_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

bool LoadedExtension::has_permission(const std::string& name) const {
  const auto& list = manifest.api_permissions;
  return std::find(list.begin(), list.end(), name) != list.end();
}

Json LoadedExtension::web_process_entry() const {
  Json scripts = Json::array();
  for (const auto& script : manifest.content_scripts) {
    Json js = Json::array(), css = Json::array();
    // `sources.at` throws for a path that load_extension did not read. It read every js and css
    // path of every content script, so each lookup here finds its file.
    for (const auto& path : script.js)
      js.push_back(
          {{"url", "chrome-extension://" + id + "/" + path}, {"source", sources.at(path)}});
    for (const auto& path : script.css) css.push_back({{"source", sources.at(path)}});
    scripts.push_back({{"matches", script.matches},
                       {"excludeMatches", script.exclude_matches},
                       {"runAt", run_at_text(script.run_at)},
                       {"allFrames", script.all_frames},
                       {"js", js},
                       {"css", css}});
  }
  Json action;
  // The two conditions exclude each other by version. A version 3 manifest with only
  // "browser_action", or a version 2 one with only "action", leaves `action` as JSON null.
  if (manifest.manifest_version >= 3 && manifest.has_action) action = "action";
  if (manifest.manifest_version < 3 && manifest.has_browser_action) action = "browserAction";
  return {{"id", id},
          {"manifest", manifest.raw},
          {"uiLanguage", ui_language},
          {"storage", has_permission("storage")},
          {"action", action},
          {"catalogue", catalogue},
          {"predefined", predefined},
          {"contentScripts", scripts}};
}

Result<LoadedExtension> load_extension(const std::string& folder, const std::string& id,
                                       std::string_view ui_locale) {
  auto text = read_text_file((fs::path(folder) / "manifest.json").string());
  // The read error's kind is passed on, so a missing manifest stays distinguishable from an
  // unreadable one.
  if (!text) return Error("no readable manifest.json: " + text.error().text, text.error().kind);
  auto document = parse_json(*text);
  if (!document) return Error("manifest.json is " + document.error().text, ErrorKind::InvalidData);
  auto manifest = read_manifest(*document);
  if (!manifest) return manifest.error();

  LoadedExtension loaded;
  loaded.id = id;
  loaded.folder = folder;
  loaded.manifest = std::move(*manifest);
  for (const auto& script : loaded.manifest.content_scripts) {
    for (const auto* list : {&script.js, &script.css})
      for (const auto& path : *list) {
        // A file listed by several scripts, or as both js and css, is read once. A single missing
        // or oversized file refuses the whole extension.
        if (loaded.sources.contains(path)) continue;
        auto source = read_inside(folder, path);
        if (!source) return Error("content script: " + source.error().text, source.error().kind);
        loaded.sources[path] = std::move(*source);
      }
  }

  std::vector<Json> documents;
  // For example, a `ui_locale` of "de_AT.UTF-8" with default locale "en" searches "de_AT", "de"
  // and then "en". A folder without messages.json is skipped.
  const auto locales = locale_fallbacks(ui_locale, loaded.manifest.default_locale);
  for (const auto& locale : locales) {
    const std::string name = "_locales/" + locale + "/messages.json";
    auto messages = read_inside(folder, name);
    if (!messages) continue;
    auto parsed = parse_json(*messages);
    // Too deep to be held safely refuses the extension; a file that is not JSON, or not an
    // object, is passed over as before.
    if (!parsed && json_nests_too_deep(*messages))
      return Error(name + " is " + parsed.error().text, ErrorKind::InvalidData);
    if (parsed && parsed->is_object()) documents.push_back(std::move(*parsed));
  }
  // The order of `documents` follows `locales`, so a better locale's message wins in the merge.
  loaded.catalogue = merge_catalogues(documents);
  const auto user_locales = locale_fallbacks(ui_locale, std::nullopt);
  // Uses only the user's locale, not the extension's default locale. It falls back to "en" when
  // the user's locale is empty, "C", "POSIX" or not a usable name.
  loaded.predefined = predefined_messages(id, user_locales.empty() ? "en" : user_locales.front());
  loaded.ui_language = ui_language_tag(ui_locale);
  return loaded;
}

// Both paths are made canonical, so "..", "." and links are resolved before the comparison.
// `relative_path` drops any root, so "/x" is looked up as "x" inside the folder.
std::optional<std::string> extension_file(const std::string& folder, const std::string& path) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path target = fs::canonical(root / fs::path(path).relative_path(), ec);
  if (ec || !fs::is_regular_file(target, ec)) return std::nullopt;
  // Compared after links are resolved, so neither ".." nor a link can reach outside.
  auto inside = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (inside.first != root.end()) return std::nullopt;
  return target.string();
}

}  // namespace orlo::shell::webext
