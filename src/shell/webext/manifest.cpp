/*
 * Turns a parsed "manifest.json" into an ExtensionManifest and answers whether a resource may be
 * loaded by another origin. read_manifest refuses only a document that is not an object or an
 * unusable default locale. Each section helper drops entries of the wrong JSON type and paths that
 * normalize_resource_path refuses. Resource paths are kept in normalized form without a leading
 * "/". is_web_accessible compares against that form, and glob_matches and MatchPatternSet decide
 * the match.
 */
#include "shell/webext/manifest.hpp"

#include "shell/webext/locale_messages.hpp"
#include "shell/webext/match_pattern.hpp"

namespace orlo::shell::webext {

namespace {

// A missing key, or one that is not an array, gives an empty list. Items that are not strings are
// dropped one by one.
std::vector<std::string> strings_of(const Json& object, const char* key) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& item : *it)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::optional<std::string> string_at(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Paths that leave the root or are empty are dropped, not refused, so the remaining paths still
// apply.
std::vector<std::string> resource_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths)
    if (auto normal = normalize_resource_path(path)) out.push_back(*normal);
  return out;
}

// A missing "run_at", or an unknown one, gives document_idle.
RunAt run_at_of(const Json& entry) {
  const auto text = string_at(entry, "run_at").value_or("document_idle");
  if (text == "document_start") return RunAt::DocumentStart;
  if (text == "document_end") return RunAt::DocumentEnd;
  return RunAt::DocumentIdle;
}

std::vector<ContentScript> content_scripts_of(const Json& manifest) {
  std::vector<ContentScript> scripts;
  auto list = manifest.find("content_scripts");
  if (list == manifest.end() || !list->is_array()) return scripts;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    ContentScript script;
    script.matches = strings_of(entry, "matches");
    script.exclude_matches = strings_of(entry, "exclude_matches");
    script.js = resource_paths(strings_of(entry, "js"));
    script.css = resource_paths(strings_of(entry, "css"));
    script.run_at = run_at_of(entry);
    auto all = entry.find("all_frames");
    script.all_frames = all != entry.end() && all->is_boolean() && all->get<bool>();
    // The check runs after normalization, so a script whose js and css paths were all unusable is
    // dropped as well.
    if (script.matches.empty() || (script.js.empty() && script.css.empty())) continue;
    scripts.push_back(std::move(script));
  }
  return scripts;
}

Background background_of(const Json& manifest) {
  Background background;
  auto it = manifest.find("background");
  if (it == manifest.end() || !it->is_object()) return background;
  // The "type" is read whatever kind of background follows.
  background.module = string_at(*it, "type") == "module";
  // The choice goes by which key is present: "service_worker", then "page", then "scripts". A
  // present "service_worker" whose path is unusable leaves the kind None and does not fall through
  // to "page".
  if (auto worker = string_at(*it, "service_worker")) {
    if (auto path = normalize_resource_path(*worker)) {
      background.kind = Background::Kind::ServiceWorker;
      background.scripts = {*path};
    }
  } else if (auto page = string_at(*it, "page")) {
    if (auto path = normalize_resource_path(*page)) {
      background.kind = Background::Kind::Page;
      background.page = *path;
    }
  } else if (auto scripts = resource_paths(strings_of(*it, "scripts")); !scripts.empty()) {
    background.kind = Background::Kind::Scripts;
    background.scripts = std::move(scripts);
  }
  return background;
}

std::vector<WebAccessibleResources> web_accessible_of(const Json& manifest, int version) {
  std::vector<WebAccessibleResources> out;
  auto it = manifest.find("web_accessible_resources");
  if (it == manifest.end() || !it->is_array()) return out;
  // A version 2 manifest lists plain path globs in the array itself. They become one entry with no
  // `matches`, which admits every origin.
  if (version < 3) {
    out.push_back({strings_of(manifest, "web_accessible_resources"), std::nullopt});
    return out;
  }
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    // An entry for other extensions only ("extension_ids") admits no site.
    out.push_back({strings_of(entry, "resources"), strings_of(entry, "matches")});
  }
  return out;
}

// Anything with "://", and "<all_urls>", is treated as a host pattern; all other names are API
// permissions.
bool is_pattern(const std::string& text) {
  return text == "<all_urls>" || text.find("://") != std::string::npos;
}

}  // namespace

std::optional<std::string> normalize_resource_path(const std::string& path) {
  std::vector<std::string> segments;
  size_t start = 0;
  // The loop runs while `start <= size`, so the segment after the final "/" is also read. For
  // example, "/a/./b/" gives the segments "a" and "b", and the result is "a/b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    // Any ".." refuses the path, even one that would stay inside the root, such as "a/../b".
    if (segment == "..") return std::nullopt;
    if (!segment.empty() && segment != ".") segments.push_back(segment);
    start = end + 1;
  }
  // "", "/" and "." leave no segments and are refused.
  if (segments.empty()) return std::nullopt;
  std::string joined;
  for (const auto& segment : segments) joined += (joined.empty() ? "" : "/") + segment;
  return joined;
}

Result<ExtensionManifest> read_manifest(const Json& document) {
  if (!document.is_object())
    return Error("manifest.json is not a JSON object", ErrorKind::InvalidData);
  ExtensionManifest m;
  m.raw = document;
  // A missing or non-integer "manifest_version" keeps the default of 2.
  if (auto version = document.find("manifest_version");
      version != document.end() && version->is_number_integer())
    m.manifest_version = version->get<int>();
  m.name = string_at(document, "name").value_or("");
  m.version = string_at(document, "version").value_or("");
  if (auto locale = string_at(document, "default_locale")) {
    if (!is_locale_name(*locale))
      return Error("manifest.json names an unusable default_locale \"" + *locale + "\"",
                   ErrorKind::InvalidData);
    m.default_locale = *locale;
  }
  m.content_scripts = content_scripts_of(document);
  m.background = background_of(document);
  m.web_accessible_resources = web_accessible_of(document, m.manifest_version);
  // Version 2 lists host patterns among the permissions; version 3 apart.
  for (const auto& permission : strings_of(document, "permissions"))
    (is_pattern(permission) ? m.host_permissions : m.api_permissions).push_back(permission);
  for (const auto& host : strings_of(document, "host_permissions"))
    m.host_permissions.push_back(host);
  std::optional<std::string> options;
  // "options_ui" is preferred. If it has no string "page", the code falls back to "options_page".
  // A path that does not normalize leaves no options page.
  if (auto ui = document.find("options_ui"); ui != document.end() && ui->is_object())
    options = string_at(*ui, "page");
  if (!options) options = string_at(document, "options_page");
  if (options) m.options_page = normalize_resource_path(*options);
  // Only the presence of the key counts, whatever its value.
  m.has_action = document.contains("action");
  m.has_browser_action = document.contains("browser_action");
  return m;
}

bool is_web_accessible(const ExtensionManifest& manifest, const std::string& path,
                       const std::string& requester) {
  for (const auto& entry : manifest.web_accessible_resources) {
    bool listed = false;
    for (const auto& resource : entry.resources) {
      auto glob = resource;
      while (!glob.empty() && glob.front() == '/') glob.erase(0, 1);
      if (glob_matches(glob, path)) listed = true;
    }
    if (!listed) continue;
    // An entry without `matches` admits every requester. Otherwise the requester must be known and
    // match one of the entry's patterns, and the first entry that admits it decides.
    if (!entry.matches) return true;
    if (!requester.empty() && MatchPatternSet(*entry.matches).matches(requester)) return true;
  }
  return false;
}

}  // namespace orlo::shell::webext
