/*
 * Tests show_extension_page, which shows an extension's own page in one window labelled
 * kExtensionPageLabel, 440 by 640 and framed. A later request reuses that window: it navigates
 * there and puts size and state back in shape. Requests made before the extensions are ready wait,
 * and only the last one is served. Folder names are compared exactly. A matching folder with no
 * page, or one not added in this run, is logged. A second start with "--extension-settings=" asks
 * for the page too.
 */
#include <gtest/gtest.h>

#include "extension_test_support.hpp"
#include "extensions/page_window.hpp"
#include "lib/second_instance.hpp"

using namespace orlo;
using namespace orlo::testing;
using Ids = std::vector<std::string>;

class ExtensionPage : public ExtensionAppTest {
 protected:
  void SetUp() override {
    ExtensionAppTest::SetUp();
    // The fixture has three extensions: one with a popup, one with only an options page written
    // with a leading slash, and one with no page.
    add_extension("reader", R"({"name": "Reader", "action": {"default_popup": "popup.html"}})");
    add_extension("opts", R"({"name": "Options Only", "options_ui": {"page": "/o.html"}})");
    add_extension("nopage", R"({"name": "No Page"})");
  }
  // The main window with its extensions added.
  void ready() {
    build_main();
    backend.drain();
    // ready() turns true once the extension step has added every folder.
    ASSERT_TRUE(state().ready());
  }
  std::shared_ptr<shell::fake::FakeWindow> page_window() {
    return backend.window(kExtensionPageLabel);
  }
};

TEST_F(ExtensionPage, OpensTheOwnPageInAFramed440By640Window) {
  ready();
  show_extension_page(app, "opts");
  backend.drain();
  auto window = page_window();
  ASSERT_TRUE(window);
  // The leading slash of "/o.html" is dropped, and "id-opts" is the id the fake gives to the
  // folder "opts".
  EXPECT_EQ(window->description.start_url, "chrome-extension://id-opts/o.html");
  EXPECT_EQ(window->current_title, "Options Only");
  EXPECT_EQ(window->size, (shell::Size{440, 640}));
  EXPECT_FALSE(window->min_size);
  EXPECT_TRUE(window->visible && window->focused && window->decorated);
}

TEST_F(ExtensionPage, ReusesTheWindowAndPutsItBackInShape) {
  ready();
  show_extension_page(app, "opts");
  backend.drain();
  auto window = page_window();
  ASSERT_TRUE(window);
  // Every window state is put out of shape, so the next request has to undo each one.
  window->maximized = window->fullscreen = window->minimized = window->always_on_top = true;
  window->decorated = window->visible = window->focused = false;
  window->size = {1000, 900};
  show_extension_page(app, "reader");
  backend.drain();
  EXPECT_EQ(page_window(), window);
  // The window is reused, not rebuilt: the new page arrives as a navigation, and the start address
  // stays as it was.
  EXPECT_EQ(window->navigations, (Ids{"chrome-extension://id-reader/popup.html"}));
  EXPECT_EQ(window->current_title, "Reader");
  EXPECT_EQ(window->size, (shell::Size{440, 640}));
  EXPECT_FALSE(window->maximized || window->fullscreen || window->minimized ||
               window->always_on_top);
  EXPECT_TRUE(window->decorated && window->visible && window->focused);
}

TEST_F(ExtensionPage, EarlyRequestsWaitAndOnlyTheLastIsServed) {
  build_main();
  // hold_adds keeps the adds from finishing, so the extensions are not ready when the requests
  // come in.
  native().hold_adds = true;
  backend.drain();
  show_extension_page(app, "opts");
  backend.drain();
  show_extension_page(app, "reader");
  backend.drain();
  EXPECT_FALSE(page_window());
  native().finish_held_adds();
  backend.drain();
  ASSERT_TRUE(page_window());
  EXPECT_EQ(page_window()->description.start_url, "chrome-extension://id-reader/popup.html");
  // Only the main window and one page window exist: the earlier "opts" request was replaced and
  // never opened.
  EXPECT_EQ(backend.windows.size(), 2u);
}

TEST_F(ExtensionPage, RequestsThatNameNoPage) {
  build_main();
  // The add of "reader" is refused, so that folder has no id in this run.
  native().add_errors["reader"] = "refused";
  backend.drain();
  struct Case {
    const char* folder;
    const char* log;
  } cases[] = {
      {"Reader", ""},  // folder names compare exactly
      {"missing", ""},
      {"nopage", "[Orlo] The extension nopage has no page to show\n"},
      {"reader", "[Orlo] The extension reader has no page to show\n"},  // not added in this run
  };
  for (const auto& c : cases) {
    LogCapture log;
    show_extension_page(app, c.folder);
    EXPECT_EQ(log.take(), c.log) << c.folder;
  }
  EXPECT_FALSE(page_window());
}

TEST_F(ExtensionPage, AFailedBuildIsLogged) {
  ready();
  backend.window_build_error = "no display";
  LogCapture log;
  show_extension_page(app, "reader");
  backend.drain();
  // The log names the extension by its display name and passes on the build error.
  EXPECT_EQ(log.take(), "[Orlo] Failed to open the page of Reader: no display\n");
}

TEST_F(ExtensionPage, ASecondStartAsksForThePage) {
  ready();
  // The second start does not open a further app window "orlo-1". It shows the page that was asked
  // for.
  on_second_instance(new_flag(), true, app, {"/usr/bin/orlo", "--extension-settings=reader"}, "/");
  backend.drain();
  ASSERT_TRUE(page_window());
  EXPECT_EQ(page_window()->description.start_url, "chrome-extension://id-reader/popup.html");
  EXPECT_FALSE(backend.window("orlo-1"));
}
