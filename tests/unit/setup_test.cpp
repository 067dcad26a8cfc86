/*
 * Exercises setup_app against a fake application: each test fills SetupInputs, runs set-up, then
 * reads the fake backend's windows, trays, timers and captured log. The fixture first builds the
 * shell's own menu-less tray with id "orlo-tray", so tests can see whether set-up removes it or
 * puts a tray of the program's own in its place. run_setup installs a page-load hook that hands
 * the inputs' shown flag and start_hidden value to handle_page_load, so a finished load in the
 * fake takes that first-show path. Timers fire as a test advances the backend's clock, so the
 * three-second fallback can be checked to the millisecond.
 */
#include "lib/setup.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/window/lifecycle.hpp"
#include "shell/paths.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;
using namespace std::chrono_literals;

class Setup : public ::testing::Test {
 protected:
  Setup() {
    context.config.tray_icon = shell::TrayIconConfig{"orlo-tray", "png/corvan_512.png"};
    // icon_image(200) differs from the icon_image(99), icon_image(98) and default icon_image()
    // values used below, so each icon check shows which source a tray's icon came from.
    context.tray_image = icon_image(200);
    fake = shell::fake::make_fake_app(context);
    inputs.shell_config = shell_config();
    inputs.app_config = app_config();
    inputs.main_window_shown = new_flag();
    // What building the application does: the shell's own tray, without a menu.
    shell::TrayDescription shell_tray;
    shell_tray.id = "orlo-tray";
    shell_tray.icon = context.tray_image;
    (void)fake.backend->build_tray(*fake.app, shell_tray);
  }
  // The hook is installed before set-up, which builds the main window; the lambda reads inputs
  // when it runs, so whatever a test put in inputs before run_setup is what it sees.
  shell::Status run_setup() {
    fake.app->page_load_hook = [this](shell::App& a, const shell::WindowHandle& w,
                                      const shell::PageLoadEvent& e) {
      handle_page_load(PageLoadCaptures{inputs.main_window_shown, inputs.start_hidden, false}, a, w,
                       e);
    };
    return setup_app(inputs, *fake.app);
  }

  // Declared first: members are built in declaration order, so the temporary home exists before
  // context is initialised and before the constructor body makes the fake app.
  TempHome home;
  shell::Context context = app_context();
  shell::fake::FakeApp fake;
  SetupInputs inputs;
};

TEST_F(Setup, StoresTheSharedStateAndBuildsTheHiddenMainWindow) {
  ASSERT_TRUE(run_setup().ok());
  auto multi = fake.app->try_state<MultiWindowState>();
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->window_counter.load(), 0u);
  EXPECT_EQ(multi->app_config, inputs.app_config);
  EXPECT_EQ(multi->shell_config, inputs.shell_config);
  auto last = fake.app->try_state<LastDownload>();
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->path);
  auto main = fake.backend->window("orlo");
  ASSERT_TRUE(main);
  EXPECT_FALSE(main->visible);
}

TEST_F(Setup, WithTheTrayOffTheShellsTrayIsRemoved) {
  ASSERT_TRUE(run_setup().ok());
  EXPECT_TRUE(fake.backend->trays.empty());
  EXPECT_EQ(fake.backend->removed_trays, std::vector<std::string>{"orlo-tray"});
}

TEST_F(Setup, WithTheTrayOnTheProgramsTrayReplacesTheShells) {
  inputs.tray_on = true;
  inputs.multi_window = true;
  // A relative path names a file beside the executable, not in the working folder.
  inputs.app_config.system_tray_path = "png/tray.png";
  const auto beside = std::filesystem::path(*shell::current_exe_path()).parent_path();
  // Both candidate files exist, beside the executable with icon_image(99) and at the bare relative
  // path with icon_image(98), so expecting 99 shows which one set-up picked.
  fake.backend->image_files[(beside / "png/tray.png").string()] = icon_image(99);
  fake.backend->image_files["png/tray.png"] = icon_image(98);
  ASSERT_TRUE(run_setup().ok());
  ASSERT_EQ(fake.backend->trays.size(), 1u);
  const auto& tray = fake.backend->trays[0];
  EXPECT_NE(tray.id, "orlo-tray");
  ASSERT_TRUE(tray.description.menu);
  // With multi_window on the menu has four items, against three in the fallback test below, where
  // it is not set.
  EXPECT_EQ(tray.description.menu->items.size(), 4u);
  ASSERT_TRUE(tray.description.icon);
  EXPECT_EQ(*tray.description.icon, icon_image(99));
  EXPECT_TRUE(tray.description.on_menu_event && tray.description.on_icon_event);

  // The handlers act on the set-up's flag.
  tray.description.on_menu_event(*fake.app, "show_app");
  EXPECT_TRUE(*inputs.main_window_shown);
  EXPECT_TRUE(fake.backend->window("orlo")->visible);
}

TEST_F(Setup, TrayIconFallsBackToTheDefaultWindowIconSilently) {
  inputs.tray_on = true;
  for (std::string path : {"", "png/missing.png"}) {
    inputs.app_config.system_tray_path = path;
    // Each pass gets its own home, app and log capture, so the first pass's tray or log cannot
    // satisfy the second pass's checks.
    TempHome fresh;
    auto app = shell::fake::make_fake_app(context);
    LogCapture log;
    ASSERT_TRUE(setup_app(inputs, *app.app).ok());
    EXPECT_EQ(log.take(), "");
    ASSERT_EQ(app.backend->trays.size(), 1u);
    ASSERT_TRUE(app.backend->trays[0].description.icon);
    EXPECT_EQ(*app.backend->trays[0].description.icon, icon_image());
    EXPECT_EQ(app.backend->trays[0].description.menu->items.size(), 3u);
  }
}

TEST_F(Setup, TrayWithoutAnyIconIsLoggedAndStillBuilt) {
  inputs.tray_on = true;
  // The context changes before this app is made, so there is no default window icon to fall back
  // to; the tray is still built, without an icon, and one exact line is logged.
  context.default_window_icon.reset();
  auto app = shell::fake::make_fake_app(context);
  LogCapture log;
  ASSERT_TRUE(setup_app(inputs, *app.app).ok());
  EXPECT_EQ(log.take(), "[Orlo] No tray icon available; tray will build without an icon.\n");
  ASSERT_EQ(app.backend->trays.size(), 1u);
  EXPECT_FALSE(app.backend->trays[0].description.icon);
}

// The backend's error text reaches the caller unchanged whether the main window or the tray fails;
// the tray case uses a new app on which only the tray build fails.
TEST_F(Setup, FailuresOfTheMainWindowOrTheTrayFailSetup) {
  fake.backend->window_build_error = "no display";
  auto failed = run_setup();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "no display");

  inputs.tray_on = true;
  auto app = shell::fake::make_fake_app(context);
  app.backend->tray_build_error = "no notification area";
  auto no_tray = setup_app(inputs, *app.app);
  ASSERT_FALSE(no_tray.ok());
  EXPECT_EQ(no_tray.error().text, "no notification area");
}

TEST_F(Setup, FirstShowFallbackRunsThreeSecondsAfterSetup) {
  ASSERT_TRUE(run_setup().ok());
  auto main = fake.backend->window("orlo");
  // 2999 ms leaves the window hidden and one more millisecond shows it, so the fallback fires
  // exactly 3 s after set-up and also sets the shared flag.
  fake.backend->advance(2999ms);
  EXPECT_FALSE(main->visible);
  fake.backend->advance(1ms);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(*inputs.main_window_shown);
}

TEST_F(Setup, FirstFinishedPageLoadComesBeforeTheFallback) {
  ASSERT_TRUE(run_setup().ok());
  auto main = fake.backend->window("orlo");
  fake.backend->advance(1s);
  main->finish_load("https://site.example/app");
  fake.backend->drain();
  EXPECT_TRUE(main->visible);
}

TEST_F(Setup, StartHiddenSchedulesNoFirstShow) {
  inputs.start_hidden = true;
  inputs.tray_on = true;
  ASSERT_TRUE(run_setup().ok());
  auto main = fake.backend->window("orlo");
  main->finish_load("https://site.example/app");
  fake.backend->advance(10s);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(*inputs.main_window_shown);
}

TEST_F(Setup, InvalidShortcutIsLoggedAndSetupGoesOn) {
  inputs.activation_shortcut = "Ctrl+Shift+NoSuchKey";
  LogCapture log;
  ASSERT_TRUE(run_setup().ok());
  // rfind from position 0 matches only at the start, so this checks the log begins with the
  // prefix. Set-up still completes and the 3 s fallback still shows the window.
  EXPECT_EQ(log.take().rfind("[Orlo] Invalid activation shortcut 'Ctrl+Shift+NoSuchKey': ", 0), 0u);
  fake.backend->advance(3s);
  EXPECT_TRUE(fake.backend->window("orlo")->visible);
}

TEST_F(Setup, OnlyLocalWindowsStillBuildTheMainWindow) {
  inputs.app_config.windows[0].url_type = "local";
  inputs.app_config.windows[0].url = "index.html";
  ASSERT_TRUE(run_setup().ok());
  EXPECT_TRUE(fake.backend->window("orlo"));
}
