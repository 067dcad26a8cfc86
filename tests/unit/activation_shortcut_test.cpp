/*
 * Tests on_activation_shortcut, which toggles the main window when the registered shortcut fires,
 * and install_activation_shortcut's handling of bad text. The handler keeps a ShortcutGuard
 * holding the instant of the last counted event. Events less than 300 ms after it are ignored, and
 * the instant compared is the event's own, not the time it is handled. The fixture opens the
 * configured "orlo" window, sets the guard's instant to the current time, and shares the
 * MainWindowShown flag that a counted toggle sets. fire passes no instant, while one test gives
 * the instant explicitly.
 */
#include "lib/activation_shortcut.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/window/builder.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;
using namespace std::chrono_literals;

class ActivationShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_configured_window(app, app_config(), shell_config(), "orlo").ok());
    main = backend.window("orlo");
    state.guard = std::make_shared<ShortcutGuard>();
    // Setting the guard to now makes set-up count as the first event, so only presses at least 300
    // ms later can toggle.
    state.guard->last = app.now();
    state.main_window_shown = shown;
    state.registered = registered;
  }
  void fire(shell::ShortcutState s, const shell::Shortcut& which) {
    on_activation_shortcut(state, app, which, shell::ShortcutEvent{which, s});
  }

  TempHome home;
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
  std::shared_ptr<shell::fake::FakeWindow> main;
  // Differs from `registered` only in modifiers and id, so it cannot be mistaken for the
  // activation shortcut.
  MainWindowShown shown = new_flag();
  const shell::Shortcut registered{
      shell::shortcut_modifiers::kControl | shell::shortcut_modifiers::kShift, "K", 42};
  const shell::Shortcut other{shell::shortcut_modifiers::kAlt, "K", 43};
  ActivationShortcut state;
};

// Trace: the press at 299 ms is ignored and does not move the guard, so the press at 300 ms counts
// and shows the window. The release 299 ms after that is ignored, and the press 300 ms after that
// counts and hides the window.
TEST_F(ActivationShortcutTest, EventsWithin300msOfTheLastCountedOneAreIgnored) {
  // Set-up itself counts as the first instant.
  backend.advance(299ms);
  fire(shell::ShortcutState::Pressed, registered);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(*shown);
  backend.advance(1ms);
  fire(shell::ShortcutState::Pressed, registered);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(*shown);
  backend.advance(299ms);
  fire(shell::ShortcutState::Released, registered);  // a quick release: one toggle only
  EXPECT_TRUE(main->visible);
  backend.advance(300ms);
  fire(shell::ShortcutState::Pressed, registered);
  EXPECT_FALSE(main->visible);
}

// A release is counted like a press once 300 ms have passed, so holding the keys that long toggles
// twice.
TEST_F(ActivationShortcutTest, AReleaseAfterAHeldPressTogglesAgain) {
  backend.advance(1s);
  fire(shell::ShortcutState::Pressed, registered);
  EXPECT_TRUE(main->visible);
  backend.advance(300ms);
  fire(shell::ShortcutState::Released, registered);
  EXPECT_FALSE(main->visible);
}

// The release is handled a whole second after the press but happened 20 ms after it. Because the
// guard compares event instants, it is ignored and the window stays shown.
TEST_F(ActivationShortcutTest, TheGuardMeasuresWhenTheKeysWentNotWhenTheyWereHandled) {
  backend.advance(1s);
  const shell::Instant pressed = app.now();
  on_activation_shortcut(state, app, registered,
                         shell::ShortcutEvent{registered, shell::ShortcutState::Pressed, pressed});
  EXPECT_TRUE(main->visible);
  // A busy loop handles the quick release a second later; it happened 20 ms after the press.
  backend.advance(1s);
  on_activation_shortcut(
      state, app, registered,
      shell::ShortcutEvent{registered, shell::ShortcutState::Released, pressed + 20ms});
  EXPECT_TRUE(main->visible);
}

// Another shortcut moves the guard without toggling or setting the flag, so the registered press
// 299 ms later still falls inside the window.
TEST_F(ActivationShortcutTest, AnotherShortcutRestartsTheGuardWithoutToggling) {
  backend.advance(1s);
  fire(shell::ShortcutState::Pressed, other);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(*shown);
  backend.advance(299ms);
  fire(shell::ShortcutState::Pressed, registered);
  EXPECT_FALSE(main->visible);
}

// Bad text produces exactly one log line with this prefix, and no ShortcutService state is
// created.
TEST_F(ActivationShortcutTest, InvalidTextIsLoggedAndNothingIsAdded) {
  LogCapture log;
  install_activation_shortcut(app, "Ctrl+Shift+NoSuchKey", shown);
  const std::string lines = log.take();
  EXPECT_EQ(lines.rfind("[Orlo] Invalid activation shortcut 'Ctrl+Shift+NoSuchKey': ", 0), 0u)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
  EXPECT_EQ(app.try_state<shell::ShortcutService>(), nullptr);
}
