/*
 * Tests what happens when the program is started a second time while running. The
 * extension-settings argument is taken from the first exact match. The second start then brings
 * the main window forward, opens a further window, or does nothing, depending on which windows
 * exist, the multi-window setting and whether the tray can bring a hidden window back. An
 * extension request overrides both paths.
 */
#include "lib/second_instance.hpp"

#include <gtest/gtest.h>

#include "app/window/builder.hpp"
#include "app/window/further_windows.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;
using Args = std::vector<std::string>;

// Only an argument that starts with the exact prefix counts. The first one found decides, and an
// empty value there yields nothing, even when a later argument has a value.
TEST(ExtensionSettingsArg, FirstMatchingArgumentOnly) {
  struct Case {
    Args args;
    std::optional<std::string> value;
  } cases[] = {
      {{}, std::nullopt},
      {{"--extension-settings=dark-reader"}, "dark-reader"},
      {{"/usr/bin/orlo", "--other", "--extension-settings=a", "--extension-settings=b"}, "a"},
      {{"--extension-settings=", "--extension-settings=b"}, std::nullopt},
      {{"--extension-settings"}, std::nullopt},
      {{"x--extension-settings=a"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_extension_settings_arg(c.args), c.value);
}

class SecondStart : public ::testing::Test {
 protected:
  // Window threads run their body inline, so windows open before the call returns. The
  // multi-window state is stored before any window is opened.
  void SetUp() override {
    set_window_thread_starter([](std::function<void()> body) { body(); });
    store_multi_window_state(app, app_config(), shell_config());
  }
  // Restores the default window thread starter so later tests are unaffected.
  void TearDown() override { set_window_thread_starter(nullptr); }
  std::shared_ptr<shell::fake::FakeWindow> open_main() {
    EXPECT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo").ok());
    return backend.window("orlo");
  }

  TempHome home;
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
  MainWindowShown shown = new_flag();
};

// A minimized main window is shown, restored, focused and given its icon, and the shown flag is
// set. No new window is made.
TEST_F(SecondStart, BringsTheHiddenMainWindowForward) {
  auto main = open_main();
  main->minimized = true;
  on_second_instance(shown, false, app, {"/usr/bin/orlo"}, "/home/user");
  EXPECT_TRUE(*shown);
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->focused);
  EXPECT_GE(main->icon_sets, 1);
  EXPECT_EQ(backend.windows.size(), 1u);
}

// With further windows on, a second start opens one, except when the main window is hidden and
// no tray icon is shown to bring it back: then the main window comes forward.
TEST_F(SecondStart, OpensAFurtherWindowUnlessTheHiddenMainWindowIsOutOfReach) {
  struct Case {
    const char* name;
    bool main_visible;
    bool tray_built;
    bool tray_host;
    bool further_window;
  };
  const Case cases[] = {
      {"main window on screen", true, false, false, true},
      {"hidden, tray icon shown", false, true, true, true},
      {"hidden, tray off", false, false, true, false},
      {"hidden, tray on but no host shows it", false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fake app, so an "orlo-1" from an earlier case cannot remain.
    shell::fake::FakeApp fresh = shell::fake::make_fake_app(app_context());
    store_multi_window_state(*fresh.app, app_config(), shell_config());
    ASSERT_TRUE(open_configured_window(*fresh.app, app_config(), shell_config(), "orlo").ok());
    auto main = fresh.backend->window("orlo");
    main->visible = c.main_visible;
    if (c.tray_built) {
      ASSERT_TRUE(fresh.app->build_tray({}).ok());
    }
    fresh.backend->tray_host_present = c.tray_host;
    MainWindowShown flag = new_flag();

    // The empty "--extension-settings=" value is not an extension request, so the further-window
    // path decides.
    on_second_instance(flag, true, *fresh.app, {"/usr/bin/orlo", "--extension-settings="}, "/");
    EXPECT_EQ(fresh.backend->window("orlo-1") != nullptr, c.further_window);
    // Trace for the case with the tray off: no further window opens, so the hidden main window
    // becomes visible, focused and flagged shown.
    EXPECT_EQ(main->visible, c.main_visible || !c.further_window);
    EXPECT_EQ(*flag, !c.further_window);
    EXPECT_EQ(main->focused, !c.further_window);
  }
}

// With the extension request, in both multi-window modes, no window opens and the main window
// stays hidden. The shown flag stays unset.
TEST_F(SecondStart, ExtensionRequestWinsOverEverythingElse) {
  auto main = open_main();
  for (bool multi_window : {false, true})
    on_second_instance(shown, multi_window, app, {"--extension-settings=dark-reader"}, "/");
  EXPECT_EQ(backend.windows.size(), 1u);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(*shown);
}

// With no main window a second start changes nothing, not even the flag.
TEST_F(SecondStart, WithoutAMainWindowNothingHappens) {
  on_second_instance(shown, false, app, {}, "/");
  EXPECT_FALSE(*shown);
  EXPECT_TRUE(backend.windows.empty());
}
