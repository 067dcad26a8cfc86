/*
 * Builds the scripts injected into every page when its document is created. configuration_line
 * turns the first configured window into a JSON assignment, and page_scripts puts that line first.
 * The embedded scripts follow in a fixed order, then an optional alias line, and the user's extra
 * script comes last, so the extra script runs after everything it may use.
 */
#include "app/window/page_scripts.hpp"

#include "shell/json.hpp"
#include "shell/types.hpp"
#include "util/embedded.hpp"

namespace orlo {

std::string configuration_line(const OrloConfig& config, bool popup) {
  // The object starts as JSON null. With no windows, or a serialization that is not an object, the
  // line carries that value and the two extra keys are not added.
  shell::Json object(nullptr);
  if (!config.windows.empty()) {
    if (auto serialized = serialize_window_config(config.windows.front())) object = *serialized;
  }
  if (object.is_object()) {
    if (!config.extensions_dir) object["site_styles"] = true;
    if (popup) object["page_popup"] = true;
  }
  std::string text;
  // If writing fails, an empty object is used, so the page still gets a valid assignment.
  try {
    text = write_json_text(object);
  } catch (const std::exception&) {
    text = "{}";
  }
  return "window.orloConfig = " + text + "; window.orloNativeDownloads = true;";
}

std::optional<std::string> alias_line(const WindowConfig& window, const std::string& extra_script) {
  const std::string name = kShellGlobalApiName;
  const std::string missing = "typeof window." + name + " === 'undefined'";
  const std::string assign = " { window." + name + " = window.__ORLO_NATIVE__; }";
  // An extra script that names the global API always gets the alias, whatever its URL type; the
  // typeof test leaves an API that is already defined untouched.
  if (extra_script.find(name) != std::string::npos) return "if (" + missing + ")" + assign;
  if (window.url_type == "local") {
    // For local windows the alias applies only to pages on the local asset scheme or on localhost.
    const std::string local = "(window.location.protocol === '" +
                              std::string(shell::kLocalAssetScheme) +
                              ":' || window.location.hostname === 'localhost')";
    return "if (" + missing + " && " + local + ")" + assign;
  }
  return std::nullopt;
}

std::vector<shell::UserScript> page_scripts(const OrloConfig& config,
                                            const std::string& config_line) {
  // Precondition: config.windows is not empty.
  const WindowConfig& window = config.windows.front();
  std::vector<shell::UserScript> scripts;
  // The configuration line goes to all frames and is injected first, ahead of every other script.
  scripts.push_back({config_line, true});
  auto add = [&](const char* name, bool all_frames) {
    if (auto source = embedded::page_script(name))
      scripts.push_back({std::string(*source), all_frames});
  };
  add("link_policy", true);
  add("auth_policy", true);
  add("frame_links", true);
  add("native_handle", false);
  add("inject_style", false);
  if (window.enable_find) add("find", false);
  add("toast", false);
  add("event", false);
  add("page_style", false);
  add("theme_sync", false);
  const std::string extra = config.extra_script.value_or("");
  if (auto alias = alias_line(window, extra)) scripts.push_back({*alias, false});
  // The extra script is pushed even when it is empty, so the list always ends with it.
  scripts.push_back({extra, false});
  return scripts;
}

}  // namespace orlo
