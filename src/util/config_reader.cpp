// Reading the two embedded configuration documents, and the JSON form of a window.
#include "lib/config.hpp"
#include "util/record_reader.hpp"

namespace orlo {

using records::field;
using records::Presence;
using records::RecordSpec;

namespace {

// Short names for the presence values passed to field below.
constexpr Presence kRequired = Presence::Required;
constexpr Presence kDefault = Presence::Default;

// Builds one spec for each T on first use. Its three keys fill the per-platform members, so
// user_agent and system_tray are read as objects with macos, linux and windows entries.
template <class T>
const RecordSpec<PlatformSpecific<T>>& platform_specific_spec() {
  using P = PlatformSpecific<T>;
  // Function-local static: it is built once on the first call, with concurrent first calls waiting
  // for it, and the returned reference stays valid for the program's life.
  static const RecordSpec<P> spec{
      "PlatformSpecific",
      {field("macos", &P::macos), field("linux", &P::linux), field("windows", &P::windows)}};
  return spec;
}

const RecordSpec<WindowConfig>& window_config_spec() {
  using W = WindowConfig;
  // Each entry ties a JSON key to a member; entries given kDefault use Presence::Default, and the
  // others use field's own default presence. The 32 keys are the ones serialize_window_config
  // writes, in the same order.
  static const RecordSpec<W> spec{
      "WindowConfig",
      {
          field("url", &W::url),
          field("hide_title_bar", &W::hide_title_bar),
          field("transparent_title_bar", &W::transparent_title_bar, kDefault),
          field("hide_window_decorations", &W::hide_window_decorations, kDefault),
          field("fullscreen", &W::fullscreen),
          field("maximize", &W::maximize),
          field("width", &W::width),
          field("height", &W::height),
          field("resizable", &W::resizable),
          field("url_type", &W::url_type),
          field("always_on_top", &W::always_on_top),
          field("dark_mode", &W::dark_mode),
          field("disabled_web_shortcuts", &W::disabled_web_shortcuts),
          field("activation_shortcut", &W::activation_shortcut),
          field("hide_on_close", &W::hide_on_close),
          field("incognito", &W::incognito),
          field("restore_last_url", &W::restore_last_url, kDefault),
          field("password_autosave", &W::password_autosave, kDefault),
          field("title", &W::title, kDefault),
          field("enable_wasm", &W::enable_wasm),
          field("new_window", &W::new_window, kDefault),
          field("start_to_tray", &W::start_to_tray),
          field("force_internal_navigation", &W::force_internal_navigation, kDefault),
          field("internal_url_regex", &W::internal_url_regex, kDefault),
          field("enable_find", &W::enable_find, kDefault),
          field("navigation_buttons", &W::navigation_buttons, kDefault),
          field("hide_dock_icon", &W::hide_dock_icon, kDefault),
          field("site_styles", &W::site_styles, kDefault),
          field("zoom", &W::zoom, kDefault),
          field("min_width", &W::min_width, kDefault),
          field("min_height", &W::min_height, kDefault),
          field("ignore_certificate_errors", &W::ignore_certificate_errors, kDefault),
      }};
  return spec;
}

const RecordSpec<OrloConfig>& orlo_config_spec() {
  using O = OrloConfig;
  // The top-level record reads windows as a list of records through window_config_spec, user_agent
  // and system_tray as PlatformSpecific records, and the rest as plain fields.
  static const RecordSpec<O> spec{
      "OrloConfig",
      {
          records::record_list_field("windows", &O::windows, window_config_spec()),
          records::record_field("user_agent", &O::user_agent,
                                platform_specific_spec<std::string>()),
          records::record_field("system_tray", &O::system_tray, platform_specific_spec<bool>()),
          field("system_tray_path", &O::system_tray_path),
          field("proxy_url", &O::proxy_url),
          field("download_dir", &O::download_dir, kDefault),
          field("basic_auth", &O::basic_auth, kDefault),
          field("multi_instance", &O::multi_instance, kDefault),
          field("multi_window", &O::multi_window, kDefault),
          field("launch_at_login", &O::launch_at_login, kDefault),
          field("content_blocking", &O::content_blocking, kDefault),
      }};
  return spec;
}

// The shell configuration document, section by section; only the members the program keeps.
struct SecuritySection {
  // Optional, so a document without a csp key is told apart from one with an empty string.
  std::optional<std::string> csp;
};
struct AppSection {
  bool with_global_api = false;
  SecuritySection security;
};
struct BuildSection {
  std::string frontend_dist;
};
struct BundleSection {
  std::vector<std::string> icon;
};
// Follows the document's nesting of app, build and bundle sections; parse_framework_config
// flattens it into ShellConfig.
struct ShellDocument {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  // identifier is the only top-level entry of shell_document_spec without kDefault.
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
};

// The section specs are statics built on the first call, before the outer spec that refers to
// them. Their JSON keys are camelCase, such as withGlobalApi and frontendDist, while the members
// are snake_case.
const RecordSpec<ShellDocument>& shell_document_spec() {
  static const RecordSpec<SecuritySection> security{
      "SecurityConfig", {field("csp", &SecuritySection::csp, kDefault)}};
  static const RecordSpec<AppSection> app{
      "AppConfig",
      {field("withGlobalApi", &AppSection::with_global_api, kDefault),
       records::record_field("security", &AppSection::security, security, kDefault)}};
  static const RecordSpec<BuildSection> build{
      "BuildConfig", {field("frontendDist", &BuildSection::frontend_dist, kDefault)}};
  static const RecordSpec<BundleSection> bundle{"BundleConfig",
                                                {field("icon", &BundleSection::icon, kDefault)}};
  using D = ShellDocument;
  static const RecordSpec<D> spec{"ShellConfig",
                                  {
                                      field("productName", &D::product_name, kDefault),
                                      field("mainBinaryName", &D::main_binary_name, kDefault),
                                      field("version", &D::version, kDefault),
                                      field("identifier", &D::identifier),
                                      records::record_field("app", &D::app, app, kDefault),
                                      records::record_field("build", &D::build, build, kDefault),
                                      records::record_field("bundle", &D::bundle, bundle, kDefault),
                                  }};
  return spec;
}

}  // namespace

// Reads the whole text against orlo_config_spec and returns either the record or the reader's
// error unchanged.
shell::Result<OrloConfig> parse_orlo_config(std::string_view text) {
  return records::read_record_from_text(text, orlo_config_spec());
}

shell::Result<ShellConfig> parse_framework_config(std::string_view text) {
  auto doc = records::read_record_from_text(text, shell_document_spec());
  // A read error is passed up as it is, and no ShellConfig is built.
  if (!doc) return doc.error();
  // Flattens the sections: app.withGlobalApi becomes global_api, app.security.csp becomes csp,
  // build.frontendDist becomes frontend_dist and bundle.icon becomes bundle_icons. doc is local,
  // so its members are moved out.
  ShellConfig config;
  config.product_name = std::move(doc->product_name);
  config.main_binary_name = std::move(doc->main_binary_name);
  config.version = std::move(doc->version);
  config.identifier = std::move(doc->identifier);
  config.global_api = doc->app.with_global_api;
  config.csp = std::move(doc->app.security.csp);
  config.frontend_dist = std::move(doc->build.frontend_dist);
  config.bundle_icons = std::move(doc->bundle.icon);
  return config;
}

bool restores_last_url(const WindowConfig& w) {
  // All three must hold: the flag is on, url_type is exactly "web", and the window is not
  // incognito. A window with url_type "local" never restores, whatever its flag.
  return w.restore_last_url && w.url_type == "web" && !w.incognito;
}

// Writes every member under the key that window_config_spec reads, so the text can be read back
// under the same names. The body has no error path and always returns the object.
shell::Result<shell::Json> serialize_window_config(const WindowConfig& w) {
  // Floats go in as doubles so that they are written with a fraction (1200.0).
  shell::Json j = shell::Json::object();
  j["url"] = w.url;
  j["hide_title_bar"] = w.hide_title_bar;
  j["transparent_title_bar"] = w.transparent_title_bar;
  j["hide_window_decorations"] = w.hide_window_decorations;
  j["fullscreen"] = w.fullscreen;
  j["maximize"] = w.maximize;
  j["width"] = w.width;
  j["height"] = w.height;
  j["resizable"] = w.resizable;
  j["url_type"] = w.url_type;
  j["always_on_top"] = w.always_on_top;
  j["dark_mode"] = w.dark_mode;
  j["disabled_web_shortcuts"] = w.disabled_web_shortcuts;
  j["activation_shortcut"] = w.activation_shortcut;
  j["hide_on_close"] = w.hide_on_close;
  j["incognito"] = w.incognito;
  j["restore_last_url"] = w.restore_last_url;
  j["password_autosave"] = w.password_autosave;
  // An unset title is written as null instead of being left out, so the key is always present.
  j["title"] = w.title ? shell::Json(*w.title) : shell::Json(nullptr);
  j["enable_wasm"] = w.enable_wasm;
  j["new_window"] = w.new_window;
  j["start_to_tray"] = w.start_to_tray;
  j["force_internal_navigation"] = w.force_internal_navigation;
  j["internal_url_regex"] = w.internal_url_regex;
  j["enable_find"] = w.enable_find;
  j["navigation_buttons"] = w.navigation_buttons;
  j["hide_dock_icon"] = w.hide_dock_icon;
  j["site_styles"] = w.site_styles;
  j["zoom"] = w.zoom;
  j["min_width"] = w.min_width;
  j["min_height"] = w.min_height;
  j["ignore_certificate_errors"] = w.ignore_certificate_errors;
  return j;
}

std::string write_json_text(const shell::Json& value) {
  // The writer already gives integral floats a fraction; texts that are not valid UTF-8 are
  // written with replacement characters rather than failing.
  return value.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}

}  // namespace orlo
