/*
 * Tests how an app window is assembled from the configuration. The pure helpers come first: inner
 * and minimum size, title, browser arguments and proxy setting, start-URL deferral, and the
 * configuration, alias and page-script lines injected into pages. Then open_configured_window and
 * build_app_window run against a fake backend. Building records a window description at once,
 * while native steps (navigation, password autosave, handlers) are queued and only visible after
 * backend.drain(). The window labelled "orlo" is treated as the main window: only it uses the
 * stored last address and a MainWindowStartStep.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/navigation/start_url.hpp"
#include "app/window/browser_args.hpp"
#include "app/window/builder.hpp"
#include "app/window/page_scripts.hpp"
#include "app/window/window_options.hpp"
#include "shell/json.hpp"
#include "util/embedded.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;
using shell::Monitor;
using shell::Size;

namespace {

// Every browser_arguments result begins with these flags; optional flags are appended after them.
const std::string kBaseArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--disable-blink-features=AutomationControlled";

// The object inside "window.orloConfig = ...; window.orloNativeDownloads = true;".
shell::Json config_object(const std::string& line) {
  // Prefix and suffix are checked with EXPECT, not ASSERT, so a mismatch is reported and the
  // middle is still parsed.
  const std::string prefix = "window.orloConfig = ";
  const std::string suffix = "; window.orloNativeDownloads = true;";
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(suffix)) << line;
  return shell::Json::parse(
      line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
}

}  // namespace

// With no monitor the configured 1200x800 is kept. At scale 1.5 both sides are divided by it (800
// by 533.33). A work area of 1366x728 at scale 1 only shrinks the height, to 728 − 40 = 688.
TEST(SizeRule, KeepsTheConfiguredSizeInsideTheWorkArea) {
  struct Case {
    std::optional<Monitor> monitor;
    Size expected;
  } cases[] = {
      {Monitor{1920, 1040, 1.5}, {800, 800.0 / 1.5}},
      {Monitor{1366, 728, 1.0}, {1200, 688}},
      {std::nullopt, {1200, 800}},
      {Monitor{0, 1040, 2.0}, {600, 400}},   // no width: only scaled
      {Monitor{1920, 80, 2.0}, {600, 400}},  // no room below the reserved strip
      {Monitor{1000, 600, 1.0}, {1000, 560}},
  };
  for (const auto& c : cases) {
    const Size size = inner_size_for(web_window(), c.monitor);
    EXPECT_NEAR(size.width, c.expected.width, 1e-9);
    EXPECT_NEAR(size.height, c.expected.height, 1e-9);
  }
  EXPECT_NEAR(inner_size_for(web_window(), Monitor{1920, 1040, 1.5}).height, 533.333, 1e-3);
}

// The minimum is not divided by monitor scale. A zero side takes the configured window size on
// that side, and both zero means no minimum.
TEST(SizeRule, MinimumSizeIsUnscaled) {
  struct Case {
    double min_width, min_height;
    std::optional<Size> expected;
  } cases[] = {
      {380, 600, Size{380, 600}},
      {380, 0, Size{380, 800}},
      {0, 600, Size{1200, 600}},
      {0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    WindowConfig w = web_window();
    w.min_width = c.min_width;
    w.min_height = c.min_height;
    EXPECT_EQ(minimum_size_for(w), c.expected) << c.min_width << "x" << c.min_height;
  }
}

// Only an unset title falls back to the product name; an explicit empty title stays empty, and
// with neither set the title is empty.
TEST(WindowTitle, FallsBackToTheProductNameOnlyWhenUnset) {
  WindowConfig w = web_window();
  ShellConfig s = shell_config();
  EXPECT_EQ(window_title(w, s), "Halvek");
  w.title = "";
  EXPECT_EQ(window_title(w, s), "");
  w.title = "Mine";
  EXPECT_EQ(window_title(w, s), "Mine");
  w.title.reset();
  s.product_name.reset();
  EXPECT_EQ(window_title(w, s), "");
}

// The expected string fixes the order: certificate flag, then the wasm features and WebGPU flag,
// then the proxy last.
TEST(BrowserArguments, FlagsComeInTheirOrderAfterTheBase) {
  WindowConfig w = web_window();
  EXPECT_EQ(browser_arguments(w, ""), kBaseArgs);
  w.enable_wasm = true;
  w.ignore_certificate_errors = true;
  EXPECT_EQ(browser_arguments(w, "http://proxy.example:3128"),
            kBaseArgs +
                " --ignore-certificate-errors --enable-features=SharedArrayBuffer "
                "--enable-unsafe-webgpu --proxy-server=http://proxy.example:3128");
}

// A missing port is filled with the scheme's default (80 for http, 1080 for socks5). An https
// proxy gets no browser argument but is still handed to the shell. The handed setting gains a
// trailing "/" for http(s) but not for socks5.
TEST(BrowserArguments, ProxyForms) {
  struct Case {
    std::string proxy;
    std::string argument;                // after the base
    std::optional<std::string> setting;  // what the shell is handed
  } cases[] = {
      {"http://proxy.example:3128", " --proxy-server=http://proxy.example:3128",
       "http://proxy.example:3128/"},
      {"http://proxy.example", " --proxy-server=http://proxy.example:80", "http://proxy.example/"},
      {"socks5://127.0.0.1", " --proxy-server=socks5://127.0.0.1:1080", "socks5://127.0.0.1"},
      {"socks5://127.0.0.1:9050", " --proxy-server=socks5://127.0.0.1:9050",
       "socks5://127.0.0.1:9050"},
      {"https://proxy.example:8443", "", "https://proxy.example:8443/"},
      {"not a url", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(browser_arguments(web_window(), c.proxy), kBaseArgs + c.argument) << c.proxy;
    EXPECT_EQ(proxy_setting(c.proxy), c.setting) << c.proxy;
  }
}

// A web address start, whether app_path or remote, is replaced by a direct about:blank and
// returned as deferred, normalized with a trailing "/". Local paths, about:, file: and direct
// starts pass through unchanged.
TEST(StartAddress, WebAddressesAreHeldBack) {
  struct Case {
    StartUrl start;
    StartUrl expected;
    std::optional<std::string> deferred;
  } cases[] = {
      {StartUrl::app_path("https://site.example/app"), StartUrl::direct("about:blank"),
       "https://site.example/app"},
      {StartUrl::remote("http://site.example"), StartUrl::direct("about:blank"),
       "http://site.example/"},
      {StartUrl::app_path("index.html"), StartUrl::app_path("index.html"), std::nullopt},
      {StartUrl::remote("about:blank"), StartUrl::remote("about:blank"), std::nullopt},
      {StartUrl::remote("file:///tmp/x.html"), StartUrl::remote("file:///tmp/x.html"),
       std::nullopt},
      {StartUrl::direct("https://site.example/"), StartUrl::direct("https://site.example/"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = defer_web_start(c.start);
    EXPECT_EQ(result.start, c.expected) << c.start.text;
    EXPECT_EQ(result.deferred_url, c.deferred) << c.start.text;
  }
}

// Web and local windows both start at app_path of their url; any other url_type is an InvalidInput
// error that names the bad type.
TEST(StartAddress, OnlyWebAndLocalWindowsHaveOne) {
  WindowConfig w = web_window();
  EXPECT_EQ(configured_start_url(w).value(), StartUrl::app_path("https://site.example/app"));
  w.url_type = "local";
  w.url = "index.html";
  EXPECT_EQ(configured_start_url(w).value(), StartUrl::app_path("index.html"));
  w.url_type = "remote";
  auto bad = configured_start_url(w);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "url_type must be 'web' or 'local', got 'remote'");
  EXPECT_EQ(bad.error().kind, shell::ErrorKind::InvalidInput);
}

// With no extensions_dir the window's site_styles=false is overridden to true, and it only reaches
// the page once extensions_dir is set. page_popup appears only when the popup flag is passed.
TEST(ConfigurationLine, SiteStylesAndPopupMembers) {
  OrloConfig config = app_config();
  config.windows[0].site_styles = false;
  auto plain = config_object(configuration_line(config, false));
  ASSERT_TRUE(plain.is_object());
  EXPECT_EQ(plain["site_styles"], true);
  EXPECT_FALSE(plain.contains("page_popup"));
  EXPECT_EQ(plain["url"], "https://site.example/app");

  auto popup = config_object(configuration_line(config, true));
  EXPECT_EQ(popup["page_popup"], true);

  config.extensions_dir = "/opt/extensions";
  EXPECT_EQ(config_object(configuration_line(config, false))["site_styles"], false);
}

// Keys come out in byte order of their names, so "new_window" precedes "page_popup", which
// precedes "password_autosave".
TEST(ConfigurationLine, KeysStayInByteOrder) {
  const std::string line = configuration_line(app_config(), true);
  const auto popup_at = line.find("\"page_popup\"");
  const auto password_at = line.find("\"password_autosave\"");
  const auto site_at = line.find("\"site_styles\"");
  const auto start_at = line.find("\"start_to_tray\"");
  ASSERT_NE(popup_at, std::string::npos);
  EXPECT_LT(popup_at, password_at);
  EXPECT_LT(line.find("\"new_window\""), popup_at);
  EXPECT_LT(site_at, start_at);
}

// A web window gets no alias unless the extra script names shell_global_api; that form is a single
// line without any location check.
TEST(AliasLine, OnlyForAnExtraScriptThatNamesTheApiOrForLocalWindows) {
  WindowConfig web = web_window();
  WindowConfig local = web_window();
  local.url_type = "local";
  EXPECT_EQ(alias_line(web, ""), std::nullopt);
  EXPECT_EQ(alias_line(web, "console.log(1)"), std::nullopt);
  auto named = alias_line(web, "shell_global_api.invoke('x')");
  ASSERT_TRUE(named);
  EXPECT_NE(named->find("window.shell_global_api = window.__ORLO_NATIVE__"), std::string::npos);
  EXPECT_EQ(named->find("location"), std::string::npos);
  EXPECT_EQ(named->find('\n'), std::string::npos);
  auto local_line = alias_line(local, "");
  ASSERT_TRUE(local_line);
  // The local-window form checks the page's scheme and host before aliasing.
  EXPECT_NE(local_line->find("'orlo:'"), std::string::npos);
  EXPECT_NE(local_line->find("'localhost'"), std::string::npos);
  // An extra script that names the API gets the unconditional form, also in local windows.
  EXPECT_EQ(alias_line(local, "shell_global_api"), named);
}

// Expected order: the configuration line first (all frames), then the embedded scripts in table
// order, each skipped if not embedded and "find" skipped when disabled, then the extra script
// last, top frame only.
TEST(PageScripts, InjectionOrderWithAndWithoutFind) {
  struct Expected {
    const char* name;
    bool all_frames;
  };
  const Expected table[] = {{"link_policy", true},   {"auth_policy", true},
                            {"frame_links", true},   {"native_handle", false},
                            {"inject_style", false}, {"find", false},
                            {"toast", false},        {"event", false},
                            {"page_style", false},   {"theme_sync", false}};
  for (bool enable_find : {false, true}) {
    OrloConfig config = app_config();
    config.windows[0].enable_find = enable_find;
    config.extra_script = "window.extra = 1;";
    auto scripts = page_scripts(config, "CONFIG");
    std::vector<shell::UserScript> expected{{"CONFIG", true}};
    for (const auto& e : table) {
      if (std::string(e.name) == "find" && !enable_find) continue;
      if (auto source = embedded::page_script(e.name))
        expected.push_back({std::string(*source), e.all_frames});
    }
    expected.push_back({"window.extra = 1;", false});
    ASSERT_EQ(scripts.size(), expected.size()) << enable_find;
    for (size_t i = 0; i < scripts.size(); ++i) {
      EXPECT_EQ(scripts[i].source, expected[i].source) << i;
      EXPECT_EQ(scripts[i].all_frames, expected[i].all_frames) << i;
    }
  }
}

// In a local window an empty extra script is still appended last, right after the alias line.
TEST(PageScripts, EmptyExtraScriptIsStillAddedLast) {
  OrloConfig config = app_config();
  config.windows[0].url_type = "local";
  auto scripts = page_scripts(config, "CONFIG");
  ASSERT_GE(scripts.size(), 3u);
  EXPECT_EQ(scripts.back().source, "");
  EXPECT_NE(scripts[scripts.size() - 2].source.find("shell_global_api"), std::string::npos);
}

// home is declared first, so it is constructed before make_fake_app runs; backend and app refer
// into fake and must follow it.
class BuildWindow : public ::testing::Test {
 protected:
  TempHome home;
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
};

TEST_F(BuildWindow, MainWindowStartsHiddenOnBlankAndTheDownloadStepOpensTheSite) {
  // For the main window the web start is deferred, so the description shows a hidden window on
  // about:blank, with the site to be navigated right after.
  auto window = open_configured_window(app, app_config(), shell_config(), "orlo");
  ASSERT_TRUE(window.ok()) << window.error().text;
  auto fake = backend.window("orlo");
  ASSERT_TRUE(fake);
  const auto& d = fake->description;
  EXPECT_FALSE(d.visible);
  EXPECT_EQ(d.start_url, "about:blank");
  EXPECT_TRUE(d.start_url_replaced_at_once);  // the site follows before the loop turns
  EXPECT_FALSE(d.start_is_app_path);
  EXPECT_EQ(d.title, "Halvek");
  EXPECT_EQ(d.user_agent, "UA-linux");  // this platform's member
  EXPECT_FALSE(d.drag_drop_enabled);
  EXPECT_EQ(d.min_inner_size, (Size{380, 600}));
  EXPECT_EQ(d.inner_size, (Size{1200, 800}));  // the fake monitor is 1920x1080 at scale 1
  EXPECT_EQ(d.browser_args, kBaseArgs);
  EXPECT_EQ(d.proxy_url, std::nullopt);
  EXPECT_FALSE(d.theme.has_value());
  EXPECT_TRUE(d.decorations);
  EXPECT_FALSE(d.popup_features.has_value());
  EXPECT_TRUE(d.new_window_handler);
  // The handler exists and allows an arbitrary outside address.
  EXPECT_TRUE(d.navigation_handler && d.navigation_handler("https://anywhere.example/"));
  // The data directory is named after the product name under the config home and is created during
  // the build.
  EXPECT_EQ(d.data_directory, (home.config_home() / "Halvek").string());
  EXPECT_TRUE(std::filesystem::is_directory(home.config_home() / "Halvek"));

  // Running the queued native steps performs the deferred navigation, turns password autosave off
  // and registers one process-failure handler.
  backend.drain();
  EXPECT_EQ(fake->native.navigations, std::vector<std::string>{"https://site.example/app"});
  EXPECT_EQ(fake->native.password_autosave, false);
  EXPECT_EQ(fake->native.process_failed_handlers.size(), 1u);
  EXPECT_TRUE(fake->native.close_requested_handlers.empty());
}

// A local start has nothing deferred, so the blank page is not replaced at once.
TEST_F(BuildWindow, TheBlankStartIsLoadedWhenTheSiteDoesNotFollowAtOnce) {
  OrloConfig local = app_config();
  local.windows[0].url_type = "local";
  local.windows[0].url = "index.html";
  ASSERT_TRUE(open_configured_window(app, local, shell_config(), "orlo-local").ok());
  EXPECT_FALSE(backend.window("orlo-local")->description.start_url_replaced_at_once);

  // A start step keeps the main window at a loaded blank page until it opens the site.
  app.manage(std::make_shared<MainWindowStartStep>(MainWindowStartStep{
      [](shell::App&, const shell::WindowHandle&, const std::optional<std::string>&) {
        return shell::ok();
      }}));
  ASSERT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo").ok());
  EXPECT_FALSE(backend.window("orlo")->description.start_url_replaced_at_once);
  // Other windows have no start step.
  ASSERT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo-2").ok());
  // "orlo-2" is not the main window label, so the step does not apply and its deferred site still
  // replaces the start at once.
  EXPECT_TRUE(backend.window("orlo-2")->description.start_url_replaced_at_once);
}

// Options come from the first window only; the second window's url is never used.
TEST_F(BuildWindow, OptionsFollowTheFirstWindow) {
  OrloConfig config = app_config();
  WindowConfig& w = config.windows[0];
  w.dark_mode = true;
  w.hide_window_decorations = true;
  w.always_on_top = true;
  w.maximize = true;
  w.fullscreen = true;
  w.incognito = true;
  w.password_autosave = true;
  w.resizable = false;
  config.proxy_url = "socks5://127.0.0.1";
  config.identity_override = true;
  config.windows.push_back(web_window());
  config.windows[1].url = "https://other.example/";
  ASSERT_TRUE(open_configured_window(app, config, shell_config(), "orlo").ok());
  auto fake = backend.window("orlo");
  const auto& d = fake->description;
  EXPECT_EQ(d.theme, shell::Theme::Dark);
  EXPECT_FALSE(d.decorations);
  EXPECT_TRUE(d.always_on_top && d.maximized && d.fullscreen && d.incognito);
  EXPECT_FALSE(d.resizable);
  EXPECT_EQ(d.proxy_url, "socks5://127.0.0.1");
  EXPECT_TRUE(d.browser_args.ends_with(" --proxy-server=socks5://127.0.0.1:1080"));
  // With identity_override the data directory takes the application identifier instead of the
  // product name.
  EXPECT_EQ(d.data_directory, (home.config_home() / "com.halvek.desktop").string());
  backend.drain();
  // Autosave is off in private browsing even when configured on.
  EXPECT_EQ(fake->native.password_autosave, false);
  EXPECT_EQ(fake->native.navigations, std::vector<std::string>{"https://site.example/app"});
}

// A local start is loaded as an app path in the description, so no navigation is queued.
TEST_F(BuildWindow, LocalWindowStartsAtItsAssetPath) {
  OrloConfig config = app_config();
  config.windows[0].url_type = "local";
  config.windows[0].url = "index.html";
  ASSERT_TRUE(open_configured_window(app, config, shell_config(), "orlo").ok());
  auto fake = backend.window("orlo");
  EXPECT_EQ(fake->description.start_url, "index.html");
  EXPECT_TRUE(fake->description.start_is_app_path);
  backend.drain();
  EXPECT_TRUE(fake->native.navigations.empty());
}

TEST_F(BuildWindow, StoredLastAddressReplacesTheStartOfTheMainWindowOnly) {
  std::filesystem::create_directories(home.app_data());
  // The stored address is written where the build reads the last URL, before any window opens.
  std::ofstream(home.last_url_file()) << "https://site.example/deep/page?x=1\n";
  ASSERT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo").ok());
  ASSERT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo-1").ok());
  backend.drain();
  EXPECT_EQ(backend.window("orlo")->native.navigations,
            std::vector<std::string>{"https://site.example/deep/page?x=1"});
  // The second window ignores the stored address and opens the configured site.
  EXPECT_EQ(backend.window("orlo-1")->native.navigations,
            std::vector<std::string>{"https://site.example/app"});
}

TEST_F(BuildWindow, EmptyWindowListFailsBothEntryPoints) {
  OrloConfig config = app_config();
  config.windows.clear();
  auto opened = open_configured_window(app, config, shell_config(), "orlo");
  // Both entry points check for an empty window list before anything else and return the same
  // InvalidData error.
  auto built = build_app_window(app, config, shell_config(),
                                WindowRequest{StartUrl::remote("about:blank"), {}, "orlo", false});
  for (const auto* result : {&opened, &built}) {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().text, "orlo.json must define at least one window configuration");
    EXPECT_EQ(result->error().kind, shell::ErrorKind::InvalidData);
  }
}

TEST_F(BuildWindow, DataFolderThatCannotBeCreatedFailsTheBuild) {
  // A regular file where the config home should be makes creating the data folder fail.
  std::ofstream(home.root() / "blocker") << "a file where the folder should go";
  ::setenv("XDG_CONFIG_HOME", (home.root() / "blocker").c_str(), 1);
  auto result = open_configured_window(app, app_config(), shell_config(), "orlo");
  ASSERT_FALSE(result.ok());
  // Only the prefix is compared, because the system error text that follows varies.
  EXPECT_EQ(result.error().text.rfind(
                "Can't create dir " + (home.root() / "blocker" / "Halvek").string() + ": ", 0),
            0u)
      << result.error().text;
  // The folder is created before the window, so a failure leaves no window in the backend.
  EXPECT_TRUE(backend.windows.empty());
}

TEST_F(BuildWindow, ShellErrorAndUnavailableDownloadStepFailTheBuild) {
  // The backend's build error text is passed through unchanged, then cleared for the next part.
  backend.window_build_error = "no display";
  auto refused = open_configured_window(app, app_config(), shell_config(), "orlo");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "no display");
  backend.window_build_error.reset();

  // The web view goes away before the native steps: only the download step is essential.
  app.on_window_created([](const shell::WindowHandle& w) {
    static_cast<shell::fake::FakeWindow&>(*w).native_available = false;
  });
  LogCapture log;
  auto result = open_configured_window(app, app_config(), shell_config(), "orlo");
  const std::string lines = log.take();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "the web view is not available");
  EXPECT_NE(
      lines.find(
          "[Orlo] Failed to access WebView2 for password autosave: the web view is not available"),
      std::string::npos);
  // The failed build leaves the already created window registered.
  EXPECT_NE(app.find_window("orlo"), nullptr);  // the window is not closed
}
