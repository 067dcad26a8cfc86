/*
 * Tests parse_shortcut and the global-shortcut plugin. Parsing ignores case and the spaces around
 * parts, maps several modifier aliases onto four flags and several key aliases onto one name each,
 * and every refusal quotes the text it was given. The plugin stores the backend's ShortcutService
 * as app state and passes its events to the handler given to init_shortcut_service, or returns the
 * backend's error and stores nothing.
 */
#include <gtest/gtest.h>

#include "shell/fake/fake_backend.hpp"
#include "shell/plugins.hpp"
#include "shell/services.hpp"

using namespace orlo::shell;
using namespace orlo::shell::shortcut_modifiers;

TEST(ParseShortcut, AcceptedForms) {
  struct Case {
    const char* text;
    uint32_t modifiers;
    const char* key;
  };
  // CmdOrCtrl gives kControl; Cmd, Command and Meta give kSuper; Option gives kAlt. Keys come back
  // in one spelling, such as k as K, ArrowUp as Up, Return as Enter and , as Comma, and a repeated
  // modifier counts once.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+K", kControl | kShift, "K"},
      {"commandorcontrol+k", kControl, "K"},
      {"Ctrl+Alt+Delete", kControl | kAlt, "Delete"},
      {"Control+5", kControl, "5"},
      {"Super+Space", kSuper, "Space"},
      {"Cmd+Enter", kSuper, "Enter"},
      {"Command+Return", kSuper, "Enter"},
      {"Meta+Tab", kSuper, "Tab"},
      {"Option+F12", kAlt, "F12"},
      {"ALT+f24", kAlt, "F24"},
      {"F1", 0, "F1"},
      {"Shift+ArrowUp", kShift, "Up"},
      {"Shift+left", kShift, "Left"},
      {"Ctrl+Plus", kControl, "Plus"},
      {"Ctrl+,", kControl, "Comma"},
      {"Ctrl+Period", kControl, "Period"},
      {"Ctrl+-", kControl, "Minus"},
      {"Ctrl+/", kControl, "Slash"},
      {"Ctrl+[", kControl, "BracketLeft"},
      {"Alt+Esc", kAlt, "Escape"},
      {" Ctrl + Shift + k ", kControl | kShift, "K"},
      {"Ctrl+Ctrl+K", kControl, "K"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().text;
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
}

TEST(ParseShortcut, RefusedFormsSayWhy) {
  // Refused: no key, an empty part, a modifier alone or after the key, two keys, unknown names,
  // function keys outside F1 to F24 or with a leading zero, a multi-letter key and a non-ASCII
  // key.
  for (const char* text : {"", "  ", "Ctrl+", "+K", "Ctrl++K", "Ctrl+Shift", "Ctrl+K+J", "K+Ctrl",
                           "Ctrl+Hyper", "Ctrl+F25", "Ctrl+F0", "Ctrl+F01", "Ctrl+KK", "Ctrl+é"}) {
    auto parsed = parse_shortcut(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().text.find(text), std::string::npos) << parsed.error().text;
  }
}

TEST(ParseShortcut, EqualShortcutsShareAnIdAndOthersDoNot) {
  auto a = parse_shortcut("CmdOrCtrl+Shift+K");
  auto b = parse_shortcut("shift+control+k");
  auto c = parse_shortcut("Ctrl+K");
  auto d = parse_shortcut("Ctrl+Shift+J");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
  // Different modifier order and spelling give equal shortcuts; a missing modifier or a different
  // key gives a different id.
  EXPECT_EQ(*a, *b);
  EXPECT_NE(a->id, c->id);
  EXPECT_NE(a->id, d->id);
}

TEST(ShortcutPlugin, StoresTheBackendsServiceOrReportsItsError) {
  auto harness = fake::make_fake_app();
  int calls = 0;
  ASSERT_TRUE(harness.app->add_plugin_at_runtime(
      init_shortcut_service([&](App&, const Shortcut&, const ShortcutEvent&) { ++calls; })));
  auto service = harness.app->try_state<ShortcutService>();
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(service->register_shortcut(*parse_shortcut("Ctrl+K")));
  auto* fake_service = harness.backend->last_shortcut_service;
  ASSERT_EQ(fake_service->registered.size(), 1u);
  // Calling the fake service's stored handler reaches the callback given to init_shortcut_service.
  fake_service->handler(*harness.app, fake_service->registered[0], {});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(harness.app->plugin_names().back(), "global-shortcut");

  auto failing = fake::make_fake_app();
  failing.backend->shortcut_service_error = "no X11 display";
  auto status = failing.app->add_plugin_at_runtime(init_shortcut_service(nullptr));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text, "no X11 display");
  EXPECT_EQ(failing.app->try_state<ShortcutService>(), nullptr);
}
