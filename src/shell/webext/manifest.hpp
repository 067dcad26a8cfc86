// What the extension runtime reads from an unpacked extension's "manifest.json" (manifest
// versions 2 and 3): its content scripts, background, web-accessible resources, permissions
// and pages. Entries that do not make sense are left out, as a browser skips them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo::shell::webext {

enum class RunAt { DocumentStart, DocumentEnd, DocumentIdle };

struct ContentScript {
  std::vector<std::string> matches;
  std::vector<std::string> exclude_matches;
  std::vector<std::string> js;   // paths inside the extension, without a leading "/"
  std::vector<std::string> css;  // likewise
  RunAt run_at = RunAt::DocumentIdle;
  bool all_frames = false;
};

struct Background {
  enum class Kind { None, Page, Scripts, ServiceWorker };
  Kind kind = Kind::None;
  std::string page;                  // Page
  std::vector<std::string> scripts;  // Scripts; the worker's one file for ServiceWorker
  bool module = false;               // "type": "module"
};

// Resources other origins may load. A version 2 list applies to every origin (`matches`
// unset); a version 3 entry to the origins its patterns match.
struct WebAccessibleResources {
  std::vector<std::string> resources;  // globs of paths inside the extension
  std::optional<std::vector<std::string>> matches;
};

struct ExtensionManifest {
  Json raw;
  int manifest_version = 2;
  std::string name;
  std::string version;
  std::optional<std::string> default_locale;
  std::vector<ContentScript> content_scripts;
  Background background;
  std::vector<WebAccessibleResources> web_accessible_resources;
  std::vector<std::string> api_permissions;   // "storage", "tabs", ...
  std::vector<std::string> host_permissions;  // match patterns
  std::optional<std::string> options_page;
  bool has_action = false;          // "action" (version 3)
  bool has_browser_action = false;  // "browser_action" (version 2)
};

// Fails when the document is not an object or has an unusable "default_locale".
Result<ExtensionManifest> read_manifest(const Json& document);

// "/a/./b" and "a/b" alike become "a/b"; none when the path leaves the root ("..") or is empty.
std::optional<std::string> normalize_resource_path(const std::string& path);

// Whether a document at `requester` (an address; "" when unknown) of another origin than the
// extension may load `path` (normalized): only a web-accessible resource whose entry admits
// the requester.
bool is_web_accessible(const ExtensionManifest& manifest, const std::string& path,
                       const std::string& requester);

}  // namespace orlo::shell::webext
