/*
 * Drives the window lifecycle handlers for page loads, window events and run events through a fake
 * backend with a controllable clock. The tests cover when the main and further windows are
 * revealed, what closing does with and without hide_on_close, when the program exits, what the
 * exit saves (last address, geometry, removal of unfinished downloads), and the tray's toggle and
 * show-all. The hooks are installed the way the run sequence installs them, and further-window
 * threads run inline so that their windows exist as soon as spawn_new_app_window returns. The
 * shared MainWindowShown flag ties the load handler, the three-second fallback and the user's
 * hiding together: whichever sets it first ends the first show.
 */
#include "app/window/lifecycle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/downloads/downloads.hpp"
#include "app/window/builder.hpp"
#include "app/window/further_windows.hpp"
#include "app/window/window_icon.hpp"
#include "app/window/window_ops.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;
using namespace std::chrono_literals;

namespace {

// A geometry store that records the aspects it is asked to save.
struct RecordingStore : shell::GeometryStore {
  // Flags of each whole-app save, one entry per call, in order.
  std::vector<uint32_t> saved;
  std::vector<std::string> saved_alone;  // labels of windows saved on their own
  // Reports success every time, so the lifecycle code goes on as it would after a real save.
  shell::Status save(shell::App&, uint32_t flags) override {
    saved.push_back(flags);
    return shell::ok();
  }
  shell::Status save_window(const shell::WindowHandle& window, uint32_t) override {
    saved_alone.push_back(window->label());
    return shell::ok();
  }
};

// Runs further-window threads in place so that a test can see their windows at once.
struct InlineWindowThreads {
  // The body runs at once on the calling thread; the destructor sets the starter back to nullptr,
  // so the inline starter ends with the fixture.
  InlineWindowThreads() {
    set_window_thread_starter([](std::function<void()> body) { body(); });
  }
  ~InlineWindowThreads() { set_window_thread_starter(nullptr); }
};

}  // namespace

class Lifecycle : public ::testing::Test {
 protected:
  // Runs before each test, so the multi-window state is stored before any window opens.
  void SetUp() override { store_multi_window_state(app, config, shell_config()); }
  // The hooks as the run sequence installs them.
  void install_hooks(bool start_hidden, bool last_address, bool hide_on_close,
                     bool fullscreen = false) {
    // [=] copies the flags, so each hook keeps the values given at install time, while `this` lets
    // every hook share the fixture's one shown flag.
    app.page_load_hook = [=, this](shell::App& a, const shell::WindowHandle& w,
                                   const shell::PageLoadEvent& e) {
      handle_page_load(PageLoadCaptures{shown, start_hidden, false}, a, w, e);
    };
    app.window_event_hook = [=, this](shell::App& a, const shell::WindowHandle& w,
                                      const shell::WindowEvent& e) {
      handle_window_event(WindowEventCaptures{shown, last_address, hide_on_close, fullscreen}, a, w,
                          e);
    };
    // The run-event handler takes only the last-address flag; its exit event is where that address
    // is saved.
    app.run_event_handler = [=](shell::App& a, const shell::RunEvent& e) {
      handle_run_event(last_address, a, e);
    };
  }
  // with_fallback false skips the three-second fallback timer, for tests where time alone must not
  // show the window. drain runs the queued work so that the window is ready before the test
  // inspects it.
  shell::fake::FakeWindow& open_main(bool with_fallback = true) {
    auto main = open_configured_window(app, config, shell_config(), "orlo");
    EXPECT_TRUE(main.ok());
    if (with_fallback) first_show_fallback(app, *main, shown);
    backend.drain();
    return *backend.window("orlo");
  }

  TempHome home;
  // Declared before the app is made, so the inline starter is already in place for every window
  // spawned in the test.
  InlineWindowThreads inline_threads;
  OrloConfig config = app_config();
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
  // A fresh flag for each test, set by whichever path shows the main window first.
  MainWindowShown shown = new_flag();
};

TEST_F(Lifecycle, BlankPageDoesNotShowTheMainWindowButTheSiteDoes) {
  install_hooks(false, true, false);
  auto& main = open_main();
  // about:blank is not the site, so its finished load does not count as the first show.
  main.finish_load("about:blank");
  backend.drain();
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(*shown);
  // Starting a load is not enough; only a finished load of a site page shows the window.
  main.start_load("https://site.example/app");
  backend.drain();
  EXPECT_FALSE(main.visible);
  main.finish_load("https://site.example/app");
  backend.drain();
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(*shown);
  // Showing the window also sets its icon at least once.
  EXPECT_GE(main.icon_sets, 1);
  // The fallback finds the flag set and shows nothing again.
  main.visible = false;
  backend.advance(3s);
  EXPECT_FALSE(main.visible);
}

TEST_F(Lifecycle, FallbackShowsTheMainWindowAfterThreeSeconds) {
  install_hooks(false, true, false);
  auto& main = open_main();
  // At 2999 ms nothing has fired; the one extra millisecond triggers the fallback.
  backend.advance(2999ms);
  EXPECT_FALSE(main.visible);
  backend.advance(1ms);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(*shown);
}

TEST_F(Lifecycle, StartHiddenNeverShowsTheMainWindowByItself) {
  install_hooks(true, true, false);
  auto& main = open_main(false);
  main.finish_load("https://site.example/app");
  // Neither a site load nor ten seconds of waiting shows a window that starts hidden;
  // open_main(false) also leaves out the fallback.
  backend.advance(10s);
  EXPECT_FALSE(main.visible);
}

TEST_F(Lifecycle, UserHidingWithinThreeSecondsEndsTheFirstShow) {
  install_hooks(false, true, false);
  auto& main = open_main();
  backend.advance(1s);
  // Because the flag is set first, neither the fallback nor the later site load shows the window
  // again.
  shown->store(true);  // what the tray's "Hide" does before hiding
  hide_all_windows(app);
  backend.advance(5s);
  EXPECT_FALSE(main.visible);
  main.finish_load("https://site.example/app");
  backend.drain();
  EXPECT_FALSE(main.visible);
}

TEST_F(Lifecycle, HideOnCloseKeepsTheMainWindowAndSavesItsAddressFirst) {
  install_hooks(false, true, true);
  auto& main = open_main();
  main.finish_load("https://site.example/inbox");
  backend.drain();
  // With hide_on_close the close only hides and minimises the main window, and the address of its
  // page is still written to the last-URL file.
  main.request_close();
  backend.drain();
  EXPECT_FALSE(main.destroyed);
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.minimized);
  EXPECT_FALSE(backend.exit_code) << "a hidden window keeps the program";
  EXPECT_EQ(main.current_url, "https://site.example/inbox");
  std::ifstream file(home.last_url_file());
  std::string saved((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(saved, "https://site.example/inbox");
}

TEST_F(Lifecycle, WithoutHideOnCloseTheMainWindowCloses) {
  install_hooks(false, false, false);
  auto& main = open_main();
  main.finish_load("https://site.example/inbox");
  // No drain before the check: the close destroys the window at once, while the exit comes only
  // once queued work runs.
  main.request_close();
  EXPECT_TRUE(main.destroyed);
  // last_address is off here, so the close writes nothing.
  EXPECT_FALSE(std::filesystem::exists(home.last_url_file()));
  // It was the last window: nothing could show the program again, so it ends.
  backend.drain();
  EXPECT_EQ(backend.exit_code, 0);
}

TEST_F(Lifecycle, FurtherWindowsAndPopupsCloseWhateverHideOnCloseSays) {
  install_hooks(false, true, true);
  open_main();
  // With the inline starter, "orlo-1" exists as soon as this returns.
  spawn_new_app_window(app);
  auto further = backend.window("orlo-1");
  ASSERT_TRUE(further);
  further->finish_load("https://site.example/other");
  // hide_on_close spares only the main window: the further window really closes, and its address
  // is not saved even with last_address on.
  further->request_close();
  EXPECT_TRUE(further->destroyed);
  EXPECT_FALSE(std::filesystem::exists(home.last_url_file()));
  backend.drain();
  // The main window is still open, so no exit code is set.
  EXPECT_FALSE(backend.exit_code);
}

TEST_F(Lifecycle, TheProgramEndsWithItsLastWindowWhicheverThatIsAndSavesItsGeometry) {
  auto store = std::make_shared<RecordingStore>();
  app.manage<shell::GeometryStore>(store);
  install_hooks(false, true, false);
  open_main();
  spawn_new_app_window(app);
  // Closing the main window while "orlo-1" is open saves only that window's geometry, through
  // save_window, not the whole app's.
  backend.window("orlo")->request_close();
  backend.drain();
  EXPECT_FALSE(backend.exit_code) << "orlo-1 is still open";
  EXPECT_TRUE(store->saved.empty());
  // A window that closes before the end takes its own geometry with it.
  EXPECT_EQ(store->saved_alone, std::vector<std::string>{"orlo"});
  // Closing the last window makes exactly one whole-app save, and saved_alone does not grow, so
  // the last window is not also saved on its own.
  backend.window("orlo-1")->request_close();
  backend.drain();
  EXPECT_EQ(backend.exit_code, 0);
  // As the quit paths save it, while the window was still there.
  EXPECT_EQ(store->saved, std::vector<uint32_t>{31});
  EXPECT_EQ(store->saved_alone, std::vector<std::string>{"orlo"});
}

TEST_F(Lifecycle, ClosingTheLastWindowSavesTheFullScreenStateWhenConfigured) {
  auto store = std::make_shared<RecordingStore>();
  app.manage<shell::GeometryStore>(store);
  install_hooks(false, false, false, true);
  open_main().request_close();
  backend.drain();
  EXPECT_EQ(backend.exit_code, 0);
  // With fullscreen configured the single save is given a different set of flags than in the plain
  // case.
  EXPECT_EQ(store->saved, std::vector<uint32_t>{63});
}

TEST_F(Lifecycle, AHiddenMainWindowIsNoLastWindowClosing) {
  auto store = std::make_shared<RecordingStore>();
  app.manage<shell::GeometryStore>(store);
  install_hooks(false, false, true);
  // With hide_on_close the main window is only hidden, so this is not a last window closing: there
  // is no exit and no geometry save.
  open_main().request_close();
  backend.drain();
  EXPECT_FALSE(backend.exit_code);
  EXPECT_TRUE(store->saved.empty());
}

TEST_F(Lifecycle, AFurtherWindowThreadDoesNotKeepTheApplication) {
  std::vector<std::function<void()>> bodies;
  // Thread bodies are stored rather than run, so that one can be started after the app is gone.
  set_window_thread_starter([&](std::function<void()> body) { bodies.push_back(std::move(body)); });
  open_main(false);
  spawn_new_app_window(app);
  ASSERT_EQ(bodies.size(), 1u);
  // The weak pointer only observes the app. Once the test's owning pointer is reset, expired()
  // shows that the stored body kept no strong reference to it.
  std::weak_ptr<shell::App> watch = fake.app;
  fake.app.reset();
  EXPECT_TRUE(watch.expired()) << "the waiting thread holds the application";
  bodies.front()();  // the thread starts after the application has ended: nothing happens
}

TEST_F(Lifecycle, QuittingOnTheBlankStartPageKeepsTheSavedAddress) {
  install_hooks(false, true, false);
  // The main window shows about:blank, which is not a site page, so the exit leaves the earlier
  // file untouched.
  open_main().current_url = "about:blank";
  std::filesystem::create_directories(home.app_data());
  std::ofstream(home.last_url_file()) << "https://site.example/before";
  // app.exit goes through the run events with last_address on, reaching the exit-time save.
  app.exit(0);
  backend.drain();
  EXPECT_EQ(backend.exit_code, 0);
  std::ifstream file(home.last_url_file());
  std::string saved((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(saved, "https://site.example/before");
}

TEST_F(Lifecycle, OnlyTheExitEventSavesAndOnlyWithTheFlag) {
  auto& main = open_main(false);
  main.finish_load("https://site.example/final");
  // ExitRequested does not save even with the flag on, and Exit does not save with the flag off.
  handle_run_event(true, app, shell::RunEvent{shell::RunEventKind::ExitRequested, 0});
  handle_run_event(false, app, shell::RunEvent{shell::RunEventKind::Exit, 0});
  EXPECT_FALSE(std::filesystem::exists(home.last_url_file()));
  // Only Exit with the flag on writes the address of the finished load.
  handle_run_event(true, app, shell::RunEvent{shell::RunEventKind::Exit, 0});
  std::ifstream file(home.last_url_file());
  std::string saved((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(saved, "https://site.example/final");
}

TEST_F(Lifecycle, TheExitEventRemovesUnfinishedDownloads) {
  // Every way out (quit_app, the tray, the last window, a signal) ends in the exit event.
  auto& temps = downloads_of(app)->temp_files();
  const std::string destination = (home.root() / "report.pdf").string();
  // A temporary file stands for an unfinished download that is bound for destination.
  auto file = temps.create(destination);
  ASSERT_TRUE(file) << file.error().text;
  handle_run_event(false, app, shell::RunEvent{shell::RunEventKind::ExitRequested, 0});
  EXPECT_TRUE(std::filesystem::exists(file->path()));
  // ExitRequested left the file in place; Exit removes it and refuses any later publish to the
  // destination.
  handle_run_event(false, app, shell::RunEvent{shell::RunEventKind::Exit, 0});
  EXPECT_FALSE(std::filesystem::exists(file->path()));
  EXPECT_FALSE(temps.publish(file->path(), destination));  // nothing is saved afterwards
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(Lifecycle, FurtherWindowsAreNumberedAndRevealedByLoadOrAfterThreeSeconds) {
  install_hooks(false, true, false);
  open_main();
  spawn_new_app_window(app);
  spawn_new_app_window(app);
  auto first = backend.window("orlo-1");
  auto second = backend.window("orlo-2");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->visible);
  EXPECT_FALSE(second->visible);
  // The configured address, never the last one.
  EXPECT_EQ(first->description.start_url, "about:blank");
  // The window is built on about:blank, and the configured site address is navigated to only once
  // queued work runs.
  backend.drain();
  EXPECT_EQ(first->native.navigations, std::vector<std::string>{"https://site.example/app"});

  // The finished site load reveals and focuses the window that loaded; the other stays hidden
  // until its own fallback fires.
  first->finish_load("https://site.example/app");
  backend.drain();
  EXPECT_TRUE(first->visible);
  EXPECT_TRUE(first->focused);
  EXPECT_FALSE(second->visible);
  // Both windows were spawned before any time passed, so three seconds are enough for the fallback
  // to reveal the second.
  backend.advance(3s);
  EXPECT_TRUE(second->visible);
}

TEST_F(Lifecycle, FailedFurtherWindowUsesUpItsNumber) {
  open_main(false);
  // The first spawn fails with a build error but still takes number 1, so the next window becomes
  // "orlo-2".
  backend.window_build_error = "no display";
  spawn_new_app_window(app);
  backend.window_build_error.reset();
  spawn_new_app_window(app);
  EXPECT_EQ(backend.window("orlo-1"), nullptr);
  EXPECT_NE(backend.window("orlo-2"), nullptr);
}

TEST_F(Lifecycle, ToggleHidesWhenOneWindowIsUpAndShowsAllOtherwise) {
  open_main(false);
  spawn_new_app_window(app);
  auto& main = *backend.window("orlo");
  auto& further = *backend.window("orlo-1");
  // Only the further window is up, and that is enough for the toggle to hide every window.
  further.visible = true;
  toggle_all_windows(app);
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(further.visible);

  // The main window is visible but minimised, which counts as down, and the further window is
  // hidden, so no window is up: the toggle shows all, restores the main window and focuses only
  // it.
  main.visible = true;
  main.minimized = true;  // minimised counts as down
  further.focused = false;
  main.focused = false;
  toggle_all_windows(app);
  EXPECT_TRUE(main.visible && further.visible);
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(main.focused);
  EXPECT_FALSE(further.focused);
}

TEST_F(Lifecycle, ShowAllFocusesTheFirstWindowWithoutAMainWindow) {
  open_main(false);
  spawn_new_app_window(app);
  spawn_new_app_window(app);
  // With the main window closed, show_all_windows focuses "orlo-1", spawned first, and not
  // "orlo-2".
  backend.window("orlo")->request_close();
  show_all_windows(app);
  EXPECT_TRUE(backend.window("orlo-1")->focused);
  EXPECT_FALSE(backend.window("orlo-2")->focused);
}

TEST(WindowIcon, ExecutableIconsLoadOnceAndAreSetAfterTheDefaultIcon) {
  auto fake = shell::fake::make_fake_app(app_context());
  shell::WindowDescription d;
  d.label = "orlo";
  ASSERT_TRUE(fake.app->build_window(d).ok());
  auto window = fake.app->find_window("orlo");
  auto& fake_window = *fake.backend->window("orlo");

  // ExeIcons caches the executable's icons between calls; its loaded flag tells whether they were
  // found.
  ExeIcons icons;
  reapply_window_icon(*fake.app, window, icons);
  // Whether the executable resolves decides whether its icons are loaded.
  const int per_call = icons.loaded ? 2 : 1;
  EXPECT_EQ(fake_window.icon_sets, per_call);
  EXPECT_EQ(fake_window.icon, icon_image());
  reapply_window_icon(*fake.app, window, icons);
  // The second call adds the same number of sets as the first.
  EXPECT_EQ(fake_window.icon_sets, 2 * per_call);
}

TEST(WindowIcon, WithoutAnyIconTheFailureIsLoggedOnce) {
  auto context = app_context();
  // With no default icon and the executable's icons not loaded, no icon is ever set.
  context.default_window_icon.reset();
  auto fake = shell::fake::make_fake_app(context);
  shell::WindowDescription d;
  d.label = "orlo";
  ASSERT_TRUE(fake.app->build_window(d).ok());
  auto window = fake.app->find_window("orlo");
  ExeIcons icons;
  LogCapture log;
  reapply_window_icon(*fake.app, window, icons);
  // Two calls are made, but the failure is logged only once.
  reapply_window_icon(*fake.app, window, icons);
  const std::string lines = log.take();
  EXPECT_FALSE(icons.loaded);
  EXPECT_EQ(fake.backend->window("orlo")->icon_sets, 0);
  // One line, whichever step failed.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_TRUE(lines.find("[Orlo] Failed to extract the app icon from ") != std::string::npos ||
              lines.find("[Orlo] Failed to resolve the app executable for its icon: ") !=
                  std::string::npos)
      << lines;
}
