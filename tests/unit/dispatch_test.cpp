/*
 * Drives the command dispatcher through CommandFixture: each test sends a command name with JSON
 * arguments, optionally to a window label, and checks whether the command was handled, how many
 * answers it produced and with what, and what the fake windows, app configuration and backend
 * recorded. Argument errors must match exact texts. Commands whose work is queued on the runtime
 * are answered only after backend->drain(). quit_geometry_flags and reveal_download are also
 * called directly on a bare fake app to cover the case of no stored state.
 */
#include <gtest/gtest.h>

#include "app/invoke/page_commands.hpp"
#include "command_fixture.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using orlo::testing::CommandFixture;
using orlo::testing::LogCapture;
using shell::Json;

using Dispatch = CommandFixture;

TEST_F(Dispatch, OnlyTheExactNamesAreHandled) {
  // Wrong case, surrounding spaces, camel case, an empty name, a trailing newline and a name not
  // in the list must all fall through with no answer at all.
  for (const char* name : {"Set_zoom", "set_zoom ", " set_zoom", "SET_ZOOM", "setZoom", "",
                           "download_file\n", "shell_open"}) {
    auto answer = send(name, {{"percent", 100}});
    EXPECT_FALSE(answer.handled) << name;
    EXPECT_EQ(answer.answers, 0) << name;
  }
  // Every listed name is taken even with empty arguments and answered exactly once, whether with a
  // result or with an argument error.
  for (const char* name :
       {"download_file", "send_notification", "close_notification", "increment_dock_badge",
        "set_dock_badge", "set_dock_badge_label", "clear_dock_badge", "update_theme_mode",
        "set_zoom", "webview_navigate", "set_title_bar_color", "quit_app", "reveal_download"}) {
    auto answer = send(name, Json::object());
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_EQ(answer.answers, 1) << name;
  }
}

TEST_F(Dispatch, ArgumentErrorsAreTheShellsTexts) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // Texts follow two forms: a missing key gives "command X missing required key K", and a wrong
  // JSON type or out-of-range value gives "invalid args `K` for command `X`: ..." naming the
  // expected type. For example, 9223372036854775808 is one past the largest i64, so it is an
  // invalid value rather than a wrong type, and 256 and -1 fall outside u8's 0..255.
  const Case cases[] = {
      {"set_zoom", Json::object(), "command set_zoom missing required key percent"},
      {"set_zoom",
       {{"percent", "125"}},
       "invalid args `percent` for command `set_zoom`: invalid type: string \"125\", expected f64"},
      {"set_zoom",
       {{"percent", nullptr}},
       "invalid args `percent` for command `set_zoom`: invalid type: null, expected f64"},
      {"webview_navigate",
       {{"action", 1}},
       "invalid args `action` for command `webview_navigate`: invalid type: integer `1`, "
       "expected a string"},
      {"close_notification",
       {{"id", true}},
       "invalid args `id` for command `close_notification`: invalid type: boolean `true`, "
       "expected a string"},
      {"update_theme_mode", Json::object(), "command update_theme_mode missing required key mode"},
      {"set_dock_badge",
       {{"count", 1.5}},
       "invalid args `count` for command `set_dock_badge`: invalid type: floating point `1.5`, "
       "expected i64"},
      {"set_dock_badge",
       {{"count", 9223372036854775808ull}},
       "invalid args `count` for command `set_dock_badge`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"set_dock_badge_label",
       {{"label", 5}},
       "invalid args `label` for command `set_dock_badge_label`: invalid type: integer `5`, "
       "expected a string"},
      {"set_title_bar_color",
       {{"red", 256}, {"green", 0}, {"blue", 0}},
       "invalid args `red` for command `set_title_bar_color`: invalid value: integer `256`, "
       "expected u8"},
      {"set_title_bar_color",
       {{"red", -1}, {"green", 0}, {"blue", 0}},
       "invalid args `red` for command `set_title_bar_color`: invalid value: integer `-1`, "
       "expected u8"},
      {"set_title_bar_color",
       {{"red", 1}, {"green", 2.5}, {"blue", 0}},
       "invalid args `green` for command `set_title_bar_color`: invalid type: floating point "
       "`2.5`, expected u8"},
      // Read in order: red first, even though green is missing too.
      {"set_title_bar_color",
       {{"blue", "x"}},
       "command set_title_bar_color missing required key red"},
      {"set_title_bar_color",
       {{"red", 1}, {"blue", "x"}},
       "command set_title_bar_color missing required key green"},
      {"send_notification", Json::object(),
       "command send_notification missing required key params"},
      {"download_file", Json::object(), "command download_file missing required key params"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.command, c.args);
    EXPECT_TRUE(answer.handled);
    EXPECT_EQ(answer.error(), c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_DOUBLE_EQ(window()->zoom, 1.0);  // no body ran
}

// The colours are still validated as u8, the extra key x is ignored, and the answer is null with
// nothing else to observe.
TEST_F(Dispatch, TitleBarColourIsCheckedAndIgnored) {
  auto answer = send("set_title_bar_color", {{"red", 10}, {"green", 20}, {"blue", 30}, {"x", 1}});
  EXPECT_TRUE(answer.ok_null());
}

TEST_F(Dispatch, ZoomIsClampedAndReported) {
  // Percent is divided by 100 and clamped to 0.3..2.0: 125 gives 1.25, 10 gives 0.3, 500 gives 2.0
  // and -20 gives 0.3, while a fractional 33.3 passes through as 0.333.
  const std::pair<Json, double> cases[] = {{125, 1.25}, {10, 0.3},     {500, 2.0},
                                           {100, 1.0},  {33.3, 0.333}, {-20, 0.3}};
  for (const auto& [percent, factor] : cases) {
    EXPECT_TRUE(send("set_zoom", {{"percent", percent}}).ok_null());
    EXPECT_DOUBLE_EQ(window()->zoom, factor) << percent;
  }
  // Only the calling window changes.
  EXPECT_TRUE(send("set_zoom", {{"percent", 150}}, "orlo-1").ok_null());
  EXPECT_DOUBLE_EQ(window("orlo-1")->zoom, 1.5);
  // The default window still holds 0.3 from the last loop case (-20).
  EXPECT_DOUBLE_EQ(window()->zoom, 0.3);

  // A window failure is wrapped as "Failed to set zoom: " followed by the window's own text.
  window()->fail_with = "view gone";
  EXPECT_EQ(send("set_zoom", {{"percent", 100}}).error(), "Failed to set zoom: view gone");
}

TEST_F(Dispatch, ThemeIsDarkOnlyForExactlyDark) {
  // Only the exact lowercase string dark selects Theme::Dark; any other text, the empty string
  // included, means Light.
  const std::pair<const char*, shell::Theme> cases[] = {{"dark", shell::Theme::Dark},
                                                        {"Dark", shell::Theme::Light},
                                                        {"", shell::Theme::Light},
                                                        {"light", shell::Theme::Light},
                                                        {"dark ", shell::Theme::Light}};
  for (const auto& [mode, theme] : cases) {
    window("orlo-1")->fail_with = "refuses";  // a failing window does not stop the others
    auto answer = send("update_theme_mode", {{"mode", mode}});
    EXPECT_TRUE(answer.ok_null()) << mode;
    // Both the default window and a popup receive the theme.
    EXPECT_EQ(window()->current_theme, theme) << mode;
    EXPECT_EQ(window("orlo-popup-2")->current_theme, theme) << mode;
  }
}

TEST_F(Dispatch, ThemeChangeIsAnsweredByItsTask) {
  // Built by hand rather than with send, so the responder can be inspected before the backend runs
  // the queued task.
  shell::CommandCall call{"update_theme_mode",
                          {{"mode", "dark"}},
                          app->find_window("orlo"),
                          app,
                          shell::Responder([](shell::Result<Json>) {})};
  ASSERT_TRUE(dispatch_command(call));
  EXPECT_FALSE(call.responder.answered());  // nothing done yet: it runs on the runtime
  EXPECT_FALSE(window()->current_theme.has_value());
  backend->drain();
  EXPECT_TRUE(call.responder.answered());
  EXPECT_EQ(window()->current_theme, shell::Theme::Dark);
}

TEST_F(Dispatch, NavigateActions) {
  auto w = window();
  // reload goes to the window's own reload, while back and forward step the native view's history,
  // so no script is evaluated.
  EXPECT_TRUE(send("webview_navigate", {{"action", "reload"}}).ok_null());
  EXPECT_EQ(w->reloads, 1);
  EXPECT_TRUE(send("webview_navigate", {{"action", "back"}}).ok_null());
  EXPECT_TRUE(send("webview_navigate", {{"action", "forward"}}).ok_null());
  EXPECT_TRUE(send("webview_navigate", {{"action", "back"}}).ok_null());
  EXPECT_EQ(w->native.backs, 2);
  EXPECT_EQ(w->native.forwards, 1);
  EXPECT_TRUE(w->evals.empty());

  // Action names are exact: a capital letter or a leading space is rejected with a text listing
  // the four accepted actions, and nothing runs.
  EXPECT_EQ(send("webview_navigate", {{"action", "Reload"}}).error(),
            "Unknown webview_navigate action 'Reload' (expected reload|back|forward|home)");
  EXPECT_EQ(send("webview_navigate", {{"action", " back"}}).error(),
            "Unknown webview_navigate action ' back' (expected reload|back|forward|home)");
  EXPECT_EQ(w->reloads, 1);
}

TEST_F(Dispatch, HistoryFallsBackToThePageWhenTheNativeViewIsUnavailable) {
  auto w = window();
  // With the native view marked unavailable, history steps are done by evaluating window.history
  // calls in the page instead.
  w->native_available = false;
  EXPECT_TRUE(send("webview_navigate", {{"action", "back"}}).ok_null());
  EXPECT_TRUE(send("webview_navigate", {{"action", "forward"}}).ok_null());
  EXPECT_EQ(w->evals,
            (std::vector<std::string>{"window.history.back()", "window.history.forward()"}));
  EXPECT_EQ(w->native.backs, 0);
  // Both ways failing only writes a log line; the answer stays null.
  w->fail_with = "gone";
  LogCapture log;
  // A failed history step and a failed reload are reported only through the log, one prefixed line
  // each.
  EXPECT_TRUE(send("webview_navigate", {{"action", "back"}}).ok_null());
  EXPECT_TRUE(send("webview_navigate", {{"action", "reload"}}).ok_null());
  EXPECT_EQ(log.take(),
            "[Orlo] Failed to step webview history: gone\n"
            "[Orlo] Failed to reload webview: gone\n");
}

TEST_F(Dispatch, HomeLoadsTheMainWindowsConfiguredAddress) {
  struct Case {
    std::string url_type, url, label;
    std::optional<std::string> navigated;  // none: the page fallback runs
  };
  // Page-side script used whenever no usable address can be computed.
  const std::string fallback = "window.location.href = window.orloConfig.url";
  const Case cases[] = {
      {"web", "https://example.com/app", "orlo", "https://example.com/app"},
      {"web", "https://example.com/app", "orlo-1", "https://example.com/app"},
      {"local", "index.html", "orlo", "orlo://localhost/index.html"},
      {"web", "not an absolute address", "orlo", std::nullopt},
      {"Web", "https://example.com/app", "orlo", std::nullopt},
      {"", "https://example.com/app", "orlo", std::nullopt},
  };
  for (const auto& c : cases) {
    // Only the first configured window's address is used, whichever window asks.
    state->app_config.windows.front().url_type = c.url_type;
    state->app_config.windows.front().url = c.url;
    auto w = window(c.label);
    // The records are cleared each round, so every case sees only its own navigation.
    w->navigations.clear();
    w->evals.clear();
    EXPECT_TRUE(send("webview_navigate", {{"action", "home"}}, c.label).ok_null());
    if (c.navigated) {
      EXPECT_EQ(w->navigations, std::vector<std::string>{*c.navigated}) << c.url_type << c.url;
      EXPECT_TRUE(w->evals.empty());
    } else {
      EXPECT_TRUE(w->navigations.empty()) << c.url_type << c.url;
      EXPECT_EQ(w->evals, std::vector<std::string>{fallback});
    }
  }
}

TEST_F(Dispatch, HomeDoesNothingInAPopupAndFallsBackWithoutConfiguration) {
  auto popup = window("orlo-popup-2");
  // In a popup, home is a no-op: there is neither a navigation nor a script.
  EXPECT_TRUE(send("webview_navigate", {{"action", "home"}}, "orlo-popup-2").ok_null());
  EXPECT_TRUE(popup->navigations.empty());
  EXPECT_TRUE(popup->evals.empty());

  // With no configured windows there is no main address, so the page fallback runs.
  state->app_config.windows.clear();
  EXPECT_TRUE(send("webview_navigate", {{"action", "home"}}).ok_null());
  EXPECT_EQ(window()->evals,
            std::vector<std::string>{"window.location.href = window.orloConfig.url"});

  // A failed navigation is logged; the answer stays null.
  state->app_config.windows.push_back(WindowConfig{});
  state->app_config.windows.front().url_type = "web";
  state->app_config.windows.front().url = "https://example.com/";
  // The address is valid here, so the failure comes from the navigation itself.
  window()->fail_with = "gone";
  LogCapture log;
  EXPECT_TRUE(send("webview_navigate", {{"action", "home"}}).ok_null());
  EXPECT_EQ(log.take(), "[Orlo] Failed to navigate to home URL: gone\n");
}

// The second window's flag makes no difference: the result changes from 31 to 63 only once the
// first window's fullscreen is set.
TEST(QuitGeometryFlags, FullScreenOnlyWhenTheMainWindowStartsSo) {
  auto fake = shell::fake::make_fake_app();
  EXPECT_EQ(quit_geometry_flags(*fake.app), 31u);  // no stored configuration
  auto state = std::make_shared<MultiWindowState>();
  fake.app->manage(state);
  EXPECT_EQ(quit_geometry_flags(*fake.app), 31u);  // no windows
  state->app_config.windows.resize(2);
  state->app_config.windows[1].fullscreen = true;
  EXPECT_EQ(quit_geometry_flags(*fake.app), 31u);
  state->app_config.windows[0].fullscreen = true;
  EXPECT_EQ(quit_geometry_flags(*fake.app), 63u);
}

TEST_F(Dispatch, QuitSavesGeometryAndExitsWithZero) {
  // A geometry store that records each flag word it is asked to save and always fails, to show
  // that quit proceeds regardless.
  struct Store : shell::GeometryStore {
    std::vector<uint32_t> saved;
    shell::Status save(shell::App&, uint32_t flags) override {
      saved.push_back(flags);
      return shell::Error("disk full");  // ignored
    }
  };
  auto store = std::make_shared<Store>();
  app->manage<shell::GeometryStore>(store);
  state->app_config.windows.front().fullscreen = true;
  EXPECT_TRUE(send("quit_app").ok_null());
  // With the first window fullscreen the store receives 63 exactly once, and the backend exits
  // with 0 although saving failed.
  EXPECT_EQ(store->saved, std::vector<uint32_t>{63});
  EXPECT_EQ(backend->exit_code, 0);
}

TEST_F(Dispatch, RevealOpensTheLastDownload) {
  // reveal_download fails with a fixed text while no path is recorded, reveals last_download->path
  // through the backend's opener once one is set, and passes an opener failure back as its own
  // text.
  EXPECT_EQ(send("reveal_download").error(), "No finished download to show");
  last_download->path = "/home/me/Downloads/report-1.pdf";
  EXPECT_TRUE(send("reveal_download").ok_null());
  EXPECT_EQ(backend->fake_opener().revealed,
            std::vector<std::string>{"/home/me/Downloads/report-1.pdf"});
  backend->fake_opener().fail_with = "no file manager";
  EXPECT_EQ(send("reveal_download").error(), "no file manager");
}

TEST(RevealDownload, WithoutTheStoredStateNothingIsShown) {
  auto fake = shell::fake::make_fake_app();
  // Without a managed LastDownload the command reports the same text as it does with an empty one.
  auto answer = reveal_download(*fake.app);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, "No finished download to show");
}
