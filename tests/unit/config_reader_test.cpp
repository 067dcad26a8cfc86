// The two configuration documents: their records, their errors and the JSON form of a window.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/config.hpp"
#include "util/embedded.hpp"

namespace {

using orlo::OrloConfig;
using orlo::WindowConfig;
using orlo::shell::Json;

// Reads the file as bytes, with its path relative to ORLO_SOURCE_DIR. If the file cannot be
// opened, the result is an empty string, which the config parser then refuses.
std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(ORLO_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A window object with the sixteen required keys.
Json minimal_window() {
  // Only these sixteen keys are required. The other window fields take defaults, as
  // MissingFieldsAreReportedInDeclarationOrder checks.
  return Json::parse(R"({
    "url": "https://example.com/app", "hide_title_bar": false, "fullscreen": false,
    "maximize": false, "width": 800, "height": 600, "resizable": true, "url_type": "web",
    "always_on_top": false, "dark_mode": false, "disabled_web_shortcuts": false,
    "activation_shortcut": "", "hide_on_close": false, "incognito": false,
    "enable_wasm": false, "start_to_tray": false})");
}

// Wraps the given window in a document with the other four required top-level keys. The window may
// be any JSON value, so tests can pass wrong types or array forms.
Json minimal_config(Json window = minimal_window()) {
  Json doc = Json::parse(R"({
    "user_agent": {"macos": "m", "linux": "l", "windows": "w"},
    "system_tray": {"macos": false, "linux": true, "windows": false},
    "system_tray_path": "tray.png", "proxy_url": ""})");
  doc["windows"] = Json::array({window});
  return doc;
}

// "<read>" marks a successful read, so comparing it with an expected error fails with readable
// output.
std::string config_error(const Json& doc) {
  auto r = orlo::parse_orlo_config(doc.dump());
  return r ? std::string("<read>") : r.error().text;
}

// The error without its position.
std::string kind_of(const std::string& text) { return text.substr(0, text.find(" at line ")); }

TEST(ConfigReader, EmbeddedApplicationConfigurationReads) {
  // The configuration shipped in the source tree must parse and carry these exact values.
  auto r = orlo::parse_orlo_config(read_source_file("config/orlo.json"));
  ASSERT_TRUE(r.ok()) << r.error().text;
  const OrloConfig& c = *r;
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.url.rfind("https://", 0), 0u);
  EXPECT_EQ(w.url.substr(w.url.size() - 4), "/app");
  EXPECT_EQ(w.url_type, "web");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 380);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.restore_last_url);
  EXPECT_EQ(w.zoom, 100u);
  EXPECT_EQ(w.activation_shortcut, "");
  EXPECT_EQ(w.internal_url_regex, "");
  for (bool flag :
       {w.hide_title_bar, w.hide_window_decorations, w.fullscreen, w.always_on_top, w.dark_mode,
        w.disabled_web_shortcuts, w.hide_on_close, w.incognito, w.password_autosave, w.enable_wasm,
        w.maximize, w.start_to_tray, w.force_internal_navigation, w.enable_find, w.new_window,
        w.ignore_certificate_errors, w.transparent_title_bar, w.navigation_buttons,
        w.hide_dock_icon})
    EXPECT_FALSE(flag);
  EXPECT_TRUE(w.site_styles);
  EXPECT_EQ(w.title, std::nullopt);
  // Its url_type is "web", restore_last_url is true and incognito is false, which together meet
  // the restore rule tested below.
  EXPECT_TRUE(orlo::restores_last_url(w));

  EXPECT_EQ(c.user_agent.windows,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/147.0.0.0 Safari/537.36");
  EXPECT_EQ(c.user_agent.linux,
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/26.0 Safari/605.1.15");
  // The three values are in the order macos, linux, windows, so the tray is enabled on Linux
  // alone.
  EXPECT_EQ(c.system_tray, (orlo::PlatformSpecific<bool>{false, true, false}));
  EXPECT_EQ(c.system_tray_path, "png/halvek_256.ico");
  EXPECT_EQ(c.proxy_url, "");
  EXPECT_EQ(c.download_dir, "");
  EXPECT_FALSE(c.multi_instance || c.multi_window || c.basic_auth || c.launch_at_login);
  EXPECT_TRUE(c.content_blocking.empty());
  EXPECT_FALSE(c.extra_script || c.extensions_dir || c.identity_override);
}

TEST(ConfigReader, EmbeddedShellConfigurationReads) {
  auto r = orlo::parse_framework_config(orlo::embedded::shell_config_json());
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->product_name, "Halvek");
  EXPECT_EQ(r->main_binary_name, "orlo-halvek");
  EXPECT_EQ(r->version, "0.1.0");
  EXPECT_EQ(r->identifier, "com.halvek.desktop");
  EXPECT_FALSE(r->global_api);
  EXPECT_EQ(r->csp, std::nullopt);
  EXPECT_EQ(r->frontend_dist, "../dist");
  EXPECT_EQ(r->bundle_icons, std::vector<std::string>{"png/halvek_256.ico"});
}

TEST(ConfigReader, ShellConfigurationNeedsOnlyItsIdentifier) {
  // Unknown keys such as "plugins" are ignored, and the CSP is read from the nested app.security
  // object.
  auto small = orlo::parse_framework_config(R"({"identifier": "a.b.c", "plugins": {"x": 1},
      "app": {"security": {"csp": "default-src 'self'"}, "windows": []}})");
  ASSERT_TRUE(small.ok()) << small.error().text;
  EXPECT_EQ(small->product_name, std::nullopt);
  EXPECT_EQ(small->csp, "default-src 'self'");
  auto missing = orlo::parse_framework_config(R"({"productName": "X"})");
  ASSERT_FALSE(missing.ok());
  // Column 20 is the closing brace of this 20-character text, so a missing field is reported at
  // the end of its object.
  EXPECT_EQ(missing.error().text, "missing field `identifier` at line 1 column 20");
}

TEST(ConfigReader, MissingFieldsAreReportedInDeclarationOrder) {
  Json doc = minimal_config();
  // Both windows and proxy_url are missing, and only the field declared earlier, windows, is
  // named.
  doc.erase("windows");
  doc.erase("proxy_url");
  EXPECT_EQ(kind_of(config_error(doc)), "missing field `windows`");

  Json no_tray = minimal_window();
  no_tray.erase("start_to_tray");
  EXPECT_EQ(kind_of(config_error(minimal_config(no_tray))), "missing field `start_to_tray`");

  Json platform = minimal_config();
  // With two platform keys gone, the first one declared is reported.
  platform["system_tray"].erase("macos");
  platform["system_tray"].erase("windows");
  EXPECT_EQ(kind_of(config_error(platform)), "missing field `macos`");

  // Defaults for fields left out: site_styles and restore_last_url are true, zoom is 100,
  // min_width is 0 and title is null.
  auto defaults = orlo::parse_orlo_config(minimal_config().dump());
  ASSERT_TRUE(defaults.ok()) << defaults.error().text;
  const WindowConfig& w = defaults->windows[0];
  EXPECT_TRUE(w.site_styles);
  EXPECT_TRUE(w.restore_last_url);
  EXPECT_EQ(w.zoom, 100u);
  EXPECT_EQ(w.min_width, 0);
  EXPECT_EQ(w.title, std::nullopt);
}

TEST(ConfigReader, DuplicateKeysAreRefused) {
  std::string text = minimal_config().dump();
  // Inserting right after the opening brace adds a second "windows" key. The duplicate is refused
  // rather than letting the last one win.
  text.insert(1, R"("windows": [], )");
  EXPECT_EQ(kind_of(orlo::parse_orlo_config(text).error().text), "duplicate field `windows`");
  // A key that the record does not know may repeat: it is skipped each time.
  std::string skipped = minimal_config().dump();
  skipped.insert(1, R"("inject": [], "inject": {}, )");
  EXPECT_TRUE(orlo::parse_orlo_config(skipped).ok());
}

TEST(ConfigReader, ArrayForms) {
  Json window_array = Json::array({"https://a.example/", false, false});
  // A window given in array form with too few elements is refused, and the error names the 32
  // elements the record has.
  EXPECT_EQ(kind_of(config_error(minimal_config(window_array))),
            "invalid length 4, expected struct WindowConfig with 32 elements");

  // The array form of the whole config: its first five elements are the required fields in
  // declaration order (windows, user_agent, system_tray, system_tray_path, proxy_url), and the
  // other six take defaults. The forms can mix, since user_agent here is an object.
  Json five = Json::array({Json::array({minimal_window()}),
                           {{"macos", "m"}, {"linux", "l"}, {"windows", "w"}},
                           Json::array({true, false, true}),
                           "tray.png",
                           "http://proxy:1"});
  auto r = orlo::parse_orlo_config(five.dump());
  ASSERT_TRUE(r.ok()) << r.error().text;
  // In the array form, the third element of system_tray is the Windows value.
  EXPECT_EQ(r->system_tray.windows, true);
  EXPECT_EQ(r->proxy_url, "http://proxy:1");
  EXPECT_EQ(r->download_dir, "");
  EXPECT_FALSE(r->basic_auth || r->multi_instance || r->multi_window || r->launch_at_login);
  EXPECT_TRUE(r->content_blocking.empty());

  Json four = five;
  four.erase(4);
  // Without proxy_url, only four of the required five are present.
  EXPECT_EQ(kind_of(config_error(four)),
            "invalid length 4, expected struct OrloConfig with 11 elements");

  Json twelve = five;
  // Five plus seven elements give twelve, one more than the record's eleven. Read from text, the
  // excess is reported as trailing characters.
  for (Json extra :
       {Json(""), Json(false), Json(false), Json(false), Json(false), Json::array(), Json(1)})
    twelve.push_back(extra);
  EXPECT_EQ(kind_of(config_error(twelve)), "trailing characters");
}

TEST(ConfigReader, FieldValueRules) {
  auto with = [](const char* key, Json value) {
    Json w = minimal_window();
    w[key] = std::move(value);
    return minimal_config(w);
  };
  auto window = [&](const char* key, Json value) {
    return orlo::parse_orlo_config(with(key, std::move(value)).dump()).value().windows[0];
  };
  EXPECT_EQ(window("zoom", 150).zoom, 150u);
  // zoom accepts the whole u32 range from 0 to 4294967295.
  EXPECT_EQ(window("zoom", 0).zoom, 0u);
  EXPECT_EQ(window("zoom", 4294967295u).zoom, 4294967295u);
  EXPECT_EQ(window("width", 1200).width, 1200.0);
  // width is an f64, so it accepts integers and fractions alike.
  EXPECT_EQ(window("width", 1200.5).width, 1200.5);
  EXPECT_EQ(window("title", nullptr).title, std::nullopt);
  EXPECT_EQ(window("title", "Hi").title, "Hi");

  // An integer field refuses a float even when it is whole, such as 150.0. An integer outside u32
  // is "invalid value", not "invalid type". Null is refused for required fields but reads as
  // nullopt for title.
  const std::tuple<const char*, Json, const char*> refused[] = {
      {"zoom", 150.0, "invalid type: floating point `150.0`, expected u32"},
      {"zoom", -1, "invalid value: integer `-1`, expected u32"},
      {"zoom", 4294967296u, "invalid value: integer `4294967296`, expected u32"},
      {"hide_title_bar", "false", "invalid type: string \"false\", expected a boolean"},
      {"hide_title_bar", nullptr, "invalid type: null, expected a boolean"},
      {"url", nullptr, "invalid type: null, expected a string"},
      {"title", 5, "invalid type: integer `5`, expected a string"},
      {"width", "1200", "invalid type: string \"1200\", expected f64"},
  };
  for (const auto& [key, value, expected] : refused)
    EXPECT_EQ(kind_of(config_error(with(key, value))), expected) << key << " " << value.dump();

  EXPECT_EQ(kind_of(config_error(minimal_config(Json("w")))),
            "invalid type: string \"w\", expected struct WindowConfig");
  Json not_list = minimal_config();
  // A single window object where a list of windows is expected.
  not_list["windows"] = minimal_window();
  EXPECT_EQ(kind_of(config_error(not_list)), "invalid type: map, expected a sequence");
}

TEST(ConfigReader, DocumentMayOnlyBeFollowedByWhiteSpace) {
  std::string text = minimal_config().dump();
  // White space after the document is allowed; any other text is not.
  EXPECT_TRUE(orlo::parse_orlo_config(text + " \n\t").ok());
  EXPECT_EQ(kind_of(orlo::parse_orlo_config(text + " {}").error().text), "trailing characters");
}

TEST(ConfigReader, EmptyWindowListIsAcceptedByTheReader) {
  Json doc = minimal_config();
  // The reader itself does not require any window to be present.
  doc["windows"] = Json::array();
  auto r = orlo::parse_orlo_config(doc.dump());
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_TRUE(r->windows.empty());
}

TEST(ConfigReader, LastAddressIsRestoredOnlyForWebWindowsOutsidePrivateMode) {
  // Each tuple is restore_last_url, url_type, incognito and the expected result. "Web" fails, so
  // url_type is compared case-sensitively.
  const std::tuple<bool, const char*, bool, bool> cases[] = {
      {true, "web", false, true},  {false, "web", false, false}, {true, "local", false, false},
      {true, "Web", false, false}, {true, "web", true, false},
  };
  for (const auto& [restore, type, incognito, expected] : cases) {
    WindowConfig w;
    w.restore_last_url = restore;
    w.url_type = type;
    w.incognito = incognito;
    EXPECT_EQ(orlo::restores_last_url(w), expected) << type;
  }
}

TEST(ConfigReader, WindowJsonFormIsSortedWithFloatFractions) {
  auto config = orlo::parse_orlo_config(read_source_file("config/orlo.json"));
  ASSERT_TRUE(config.ok());
  auto value = orlo::serialize_window_config(config->windows[0]);
  ASSERT_TRUE(value.ok());
  // All 32 window fields are written, including the ones the config left at their defaults.
  ASSERT_EQ(value->size(), 32u);
  std::vector<std::string> keys;
  for (const auto& [key, v] : value->items()) keys.push_back(key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "activation_shortcut");
  EXPECT_EQ(keys.back(), "zoom");
  EXPECT_TRUE((*value)["title"].is_null());
  // zoom stays an integer, while the size fields are written as floats.
  EXPECT_TRUE((*value)["zoom"].is_number_integer());

  // write_json_text writes no spaces and always gives a double a fraction, so a width of 1200 is
  // written as "1200.0".
  const std::string text = orlo::write_json_text(*value);
  EXPECT_EQ(text.rfind("{\"activation_shortcut\":\"\",\"always_on_top\":false,", 0), 0u) << text;
  EXPECT_NE(text.find("\"width\":1200.0,\"zoom\":100}"), std::string::npos) << text;
  EXPECT_NE(text.find("\"height\":800.0,"), std::string::npos);
  EXPECT_NE(text.find("\"min_width\":380.0,"), std::string::npos);
  EXPECT_NE(text.find("\"title\":null,"), std::string::npos);

  // The form reads back into the same window.
  auto round = orlo::parse_orlo_config(minimal_config(*value).dump());
  ASSERT_TRUE(round.ok()) << round.error().text;
  EXPECT_EQ(round->windows[0], config->windows[0]);
}

TEST(ConfigReader, JsonTextKeepsFractionsAndSurvivesBrokenText) {
  // Keys come out sorted and 2.0 keeps its fraction while the integer 3 does not. The invalid byte
  // 0xFF is replaced by U+FFFD (EF BF BD) instead of failing the write.
  Json v = {{"b", 1.5}, {"a", 2.0}, {"c", "\xff"}, {"d", 3}};
  EXPECT_EQ(orlo::write_json_text(v), "{\"a\":2.0,\"b\":1.5,\"c\":\"\xef\xbf\xbd\",\"d\":3}");
}

}  // namespace
