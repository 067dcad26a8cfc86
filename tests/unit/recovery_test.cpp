/*
 * Tests crash recovery for the web view. The checks cover the reload limit over a sliding
 * sixty-second window and the whole-second age check. They also cover which process failures
 * reload, the limit being shared by the windows of one thread, and the error page shown once the
 * limit is passed. A last test checks that password autosave follows each window's settings and
 * that setup failures are logged. Tests that depend on the limit run on a fresh thread, so earlier
 * reloads cannot count against them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/recovery/crash_recovery.hpp"
#include "app/recovery/password_autosave.hpp"
#include "app/window/builder.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;
using namespace std::chrono_literals;

namespace {
// Fixed start instant; every time in these tests is an offset added to it.
const shell::Instant kStart = shell::Instant(std::chrono::hours(5000));

// Runs the body on a fresh thread, which starts with an empty recovery list of its own.
template <class F>
void on_fresh_thread(F body) {
  // The thread is joined at once, so the body runs to completion before the test goes on.
  std::thread(body).join();
}
}  // namespace

// Trace: the reloads at 0 s and 10 s are allowed. At 20 s two reloads already lie in the window,
// so it is refused. At 61 s only the 10 s reload is within sixty seconds, so it is allowed. The
// refused 20 s attempt is not recorded, or this one would fail. At 65 s the window holds 10 s and
// 61 s, so it is refused. At 70 s the 10 s reload is exactly 60 s old and drops out.
TEST(CrashRecovery, AtMostTwoReloadsInAnySixtySeconds) {
  struct Step {
    std::chrono::milliseconds at;
    bool allowed;
  } steps[] = {{0s, true}, {10s, true}, {20s, false}, {61s, true}, {65s, false}, {70s, true}};
  CrashRecoveryLimit limit;
  for (const auto& step : steps)
    EXPECT_EQ(limit.allow(kStart + step.at), step.allowed) << step.at.count();
}

TEST(CrashRecovery, AgeCountsInWholeSeconds) {
  // The first argument is the current instant and the second is the crash time. An age of 59.999 s
  // truncates to 59 whole seconds and is still recent, while 60 s is not.
  EXPECT_TRUE(is_recent_crash(kStart + 59999ms, kStart));
  EXPECT_FALSE(is_recent_crash(kStart + 60s, kStart));
  EXPECT_TRUE(is_recent_crash(kStart, kStart + 5s));  // an instant in the future counts as now
}

// Browser exits, unresponsive renderers and other failures all return ok but never reload. Only a
// renderer exit reloads, and a refused reload passes its error text back to the caller.
TEST(CrashRecovery, OnlyARendererExitReloads) {
  on_fresh_thread([] {
    shell::fake::FakeNativeWebView view;
    for (auto kind :
         {shell::ProcessFailedKind::BrowserProcessExited,
          shell::ProcessFailedKind::RenderProcessUnresponsive, shell::ProcessFailedKind::Other})
      EXPECT_TRUE(handle_process_failed(view, kind, kStart).ok());
    EXPECT_EQ(view.reloads, 0);
    EXPECT_TRUE(
        handle_process_failed(view, shell::ProcessFailedKind::RenderProcessExited, kStart).ok());
    EXPECT_EQ(view.reloads, 1);
    // From here on the fake's calls fail with this text.
    view.fail_with = "reload refused";
    auto failed =
        handle_process_failed(view, shell::ProcessFailedKind::RenderProcessExited, kStart);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text, "reload refused");
  });
}

// Trace across both windows: main crashes at 0 s and "orlo-1" at 10 s. The crash of "orlo-1" at 20
// s is the third within a minute and is refused, even though that window has had only one reload.
TEST(CrashRecovery, WindowsShareTheLimitOfTheirThread) {
  on_fresh_thread([] {
    TempHome home;
    auto fake = shell::fake::make_fake_app(app_context());
    for (const char* label : {"orlo", "orlo-1"})
      ASSERT_TRUE(open_configured_window(*fake.app, app_config(), shell_config(), label).ok());
    fake.backend->drain();
    auto main = fake.backend->window("orlo");
    auto further = fake.backend->window("orlo-1");
    main->crash();
    fake.backend->advance(10s);
    further->crash();
    fake.backend->advance(10s);
    further->crash();
    // A browser exit never reloads, so main stays at one reload.
    main->crash(shell::ProcessFailedKind::BrowserProcessExited);
    EXPECT_EQ(main->native.reloads, 1);
    EXPECT_EQ(further->native.reloads, 1);
    fake.backend->advance(41s);  // 61 s after the first crash
    further->crash();
    EXPECT_EQ(further->native.reloads, 2);
  });
}

TEST(CrashRecovery, PastTheLimitThePageSaysItStoppedAndOffersAReload) {
  on_fresh_thread([] {
    TempHome home;
    auto fake = shell::fake::make_fake_app(app_context());
    ASSERT_TRUE(open_configured_window(*fake.app, app_config(), shell_config(), "orlo").ok());
    fake.backend->drain();
    auto main = fake.backend->window("orlo");
    // The address contains "&", so the page HTML must escape it while the log line and
    // page.address keep it raw.
    main->finish_load("https://site.example/inbox?a=1&b=2");
    main->crash();
    // Two renderer exits within the limit reload silently, with no error page.
    main->crash();
    EXPECT_TRUE(main->native.error_pages.empty());
    LogCapture log;
    // The third crash within a minute is past the limit: it logs, shows the error page and does
    // not reload.
    main->crash();
    EXPECT_EQ(log.take(),
              "[Orlo] The page https://site.example/inbox?a=1&b=2 stopped again within a minute; "
              "it is not reloaded by itself\n");
    EXPECT_EQ(main->native.reloads, 2);
    ASSERT_EQ(main->native.error_pages.size(), 1u);
    const auto& page = main->native.error_pages[0];
    EXPECT_FALSE(page.retried) << "a page that keeps stopping is not loaded again by itself";
    EXPECT_EQ(page.address, "https://site.example/inbox?a=1&b=2");
    for (const char* text : {"This page stopped working", ">Reload</a>", "Ctrl+R or F5",
                             "<title>Halvek</title>", "https://site.example/inbox?a=1&amp;b=2"})
      EXPECT_NE(page.html.find(text), std::string::npos) << text;
  });
}

TEST(CrashRecovery, FailedWatchIsLogged) {
  shell::fake::FakeNativeWebView view;
  view.fail_with = "no web view";
  LogCapture log;
  // The clock is passed as a callable, and a failure to register the watch only logs.
  watch_renderer_crash(view, [] { return kStart; });
  EXPECT_EQ(log.take(), "[Orlo] Failed to watch for a WebView2 renderer crash: no web view\n");
}

// An incognito window never gets autosave even when it is configured on. Each case builds its own
// home and fake app, so no window carries over between cases.
TEST(PasswordAutosave, SetOnEveryWebViewAndFailureIsLogged) {
  struct Case {
    bool autosave, incognito, expected;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    TempHome home;
    auto fake = shell::fake::make_fake_app(app_context());
    OrloConfig config = app_config();
    config.windows[0].password_autosave = c.autosave;
    config.windows[0].incognito = c.incognito;
    ASSERT_TRUE(open_configured_window(*fake.app, config, shell_config(), "orlo").ok());
    fake.backend->drain();
    EXPECT_EQ(fake.backend->window("orlo")->native.password_autosave, c.expected);
  }
  shell::fake::FakeNativeWebView view;
  view.fail_with = "no settings";
  LogCapture log;
  // Called directly on a failing fake, only the log line shows the failure.
  configure_password_autosave(true, view);
  EXPECT_EQ(log.take(), "[Orlo] Failed to configure WebView2 password autosave: no settings\n");
}
