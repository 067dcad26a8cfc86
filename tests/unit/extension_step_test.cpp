/*
 * Tests the extension step that the main window runs at start. The window opens at about:blank
 * with extensions enabled. Each extension folder is added in byte order and the folder-to-id map
 * is recorded. Then the site is opened, and the profile extensions not added in this run are
 * removed. A 5-second fallback opens the site without extensions when the adds are slow or
 * WebView2 cannot be reached. A failed add keeps every profile extension, and a
 * "--extension-settings=" launch argument is stored as a pending request.
 */
#include "extensions/extension_step.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "extension_test_support.hpp"
#include "lib/setup.hpp"

using namespace orlo;
using namespace orlo::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

namespace {
// The site address from the test configuration, which the step opens once it is done.
const char* const kSite = "https://site.example/app";
// The message the fallback logs when it opens the site before the adds have finished.
const char* const kStillLoading =
    "[Orlo] Extensions are still loading; opening the page without them\n";
}  // namespace

class ExtensionStep : public ExtensionAppTest {
 protected:
  void SetUp() override {
    ExtensionAppTest::SetUp();
    // Created out of order, so the adds show the byte-order sorting.
    for (const char* name : {"b", "a", "c"}) add_extension(name, R"({"name": "x"})");
  }
};

TEST_F(ExtensionStep, AddsEveryFolderThenOpensTheSiteAndPrunesTheProfile) {
  auto main = build_main();
  // The window starts blank, so the site loads only after the extensions are added.
  EXPECT_EQ(main->description.start_url, "about:blank");
  EXPECT_TRUE(main->description.browser_extensions_enabled);
  // "id-a" is the id that adding "a" gives back. "id-old" was not added in this run and is
  // therefore removed.
  native().profile_extensions = {"id-a", "id-old"};
  EXPECT_FALSE(state().ready());
  backend.drain();

  EXPECT_EQ(native().added_folders,
            (Ids{(extensions_dir / "a").string(), (extensions_dir / "b").string(),
                 (extensions_dir / "c").string()}));
  EXPECT_EQ(state().ids(), (ExtensionIdMap{{"a", "id-a"}, {"b", "id-b"}, {"c", "id-c"}}));
  // Opened once, by the extension step: the download step got no address.
  EXPECT_EQ(native().navigations, (Ids{kSite}));
  EXPECT_EQ(native().removed_extensions, (Ids{"id-old"}));
  EXPECT_TRUE(state().ready());

  LogCapture log;
  // Past the 5-second mark, a finished step logs and opens nothing more.
  backend.advance(6s);
  EXPECT_EQ(log.take(), "");
  EXPECT_TRUE(main->navigations.empty());
}

class FailedAdd : public ExtensionStep, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedAdd, KeepsEveryExtensionOfTheProfile) {
  auto main = build_main();
  auto& view = main->native;
  view.profile_extensions = {"id-old"};
  (GetParam() ? view.add_call_errors : view.add_errors)["b"] = "manifest broken";
  LogCapture log;
  backend.drain();
  EXPECT_EQ(log.take(), "[Orlo] Could not add the extension b: manifest broken\n");
  EXPECT_EQ(state().ids(), (ExtensionIdMap{{"a", "id-a"}, {"c", "id-c"}}));
  EXPECT_EQ(view.navigations, (Ids{kSite}));
  // Since one add failed, nothing is removed from the profile.
  EXPECT_TRUE(view.removed_extensions.empty());
  EXPECT_TRUE(state().ready());
}

INSTANTIATE_TEST_SUITE_P(CallOrCompletion, FailedAdd, ::testing::Bool());

TEST_F(ExtensionStep, SlowAddsLetTheFallbackOpenTheSiteAfterFiveSeconds) {
  auto main = build_main();
  native().hold_adds = true;
  backend.drain();
  LogCapture log;
  // The fallback fires at exactly 5000 ms, not a millisecond earlier.
  backend.advance(4999ms);
  EXPECT_TRUE(main->navigations.empty());
  backend.advance(1ms);
  EXPECT_EQ(log.take(), kStillLoading);
  EXPECT_EQ(main->navigations, (Ids{kSite}));

  backend.advance(2s);
  native().finish_held_adds();
  backend.drain();
  // Once the fallback has opened the site, the adds that finish later do not open it again.
  EXPECT_TRUE(native().navigations.empty());
  EXPECT_TRUE(state().ready());
  EXPECT_EQ(state().ids().size(), 3u);
}

TEST_F(ExtensionStep, WithoutExtensionFoldersEveryProfileExtensionIsRemoved) {
  fs::remove_all(extensions_dir);
  build_main();
  native().profile_extensions = {"id-x", "id-y"};
  backend.drain();
  EXPECT_TRUE(native().added_folders.empty());
  EXPECT_EQ(native().removed_extensions, (Ids{"id-x", "id-y"}));
  EXPECT_EQ(native().navigations, (Ids{kSite}));
  EXPECT_TRUE(state().ready());
}

TEST_F(ExtensionStep, AProfileWithoutExtensionsStillOpensTheSiteAtOnce) {
  build_main();
  // With extensions off in the profile, the step logs it, adds and removes nothing, and opens the
  // site at once.
  native().fake_profile.extensions_enabled = false;
  native().profile_extensions = {"id-x"};
  LogCapture log;
  backend.drain();
  EXPECT_EQ(log.take(),
            "[Orlo] This WebView2 cannot add extensions: browser extensions are not enabled in "
            "its profile\n");
  EXPECT_TRUE(native().added_folders.empty());
  EXPECT_TRUE(native().removed_extensions.empty());
  EXPECT_EQ(native().navigations, (Ids{kSite}));
  EXPECT_TRUE(state().ready());
}

TEST_F(ExtensionStep, AnUnreachableWebViewLeavesTheSiteToTheFallback) {
  auto main = build_main();
  // The step cannot reach the profile, never becomes ready, and leaves the site to the fallback.
  native().profile_error = "no core web view";
  LogCapture log;
  backend.drain();
  backend.advance(5s);
  EXPECT_EQ(log.take(),
            std::string("[Orlo] Failed to reach WebView2 for the extensions: no core web view\n") +
                kStillLoading);
  EXPECT_TRUE(native().added_folders.empty());
  EXPECT_EQ(main->navigations, (Ids{kSite}));
  EXPECT_FALSE(state().ready());
}

TEST_F(ExtensionStep, ALocalStartAddressHasNoFallbackAndNothingToOpen) {
  config.windows.front().url = "index.html";
  config.windows.front().url_type = "local";
  auto main = build_main();
  backend.drain();
  // A local start address schedules no fallback and makes no navigation.
  EXPECT_EQ(backend.fake_runtime().pending(), 0u);
  EXPECT_TRUE(native().navigations.empty());
  EXPECT_TRUE(state().ready());
}

TEST_F(ExtensionStep, OnlyTheMainWindowRunsTheStep) {
  prepare();
  store_multi_window_state(app, config, shell_config());
  auto further = open_configured_window(app, config, shell_config(), "orlo-1");
  ASSERT_TRUE(further.ok());
  backend.drain();
  EXPECT_TRUE(backend.window("orlo-1")->native.added_folders.empty());
  // Its own download step opens its address.
  EXPECT_EQ(backend.window("orlo-1")->native.navigations, (Ids{kSite}));
  EXPECT_FALSE(state().ready());
}

TEST_F(ExtensionStep, TheLaunchArgumentIsKeptOnlyInAnEmptySlot) {
  prepare();
  auto window = app.build_window(shell::WindowDescription{.label = "orlo"});
  ASSERT_TRUE(window.ok());
  // The launch argument is stored as the pending request when no request is pending.
  ASSERT_TRUE(start_extension_step(app, config, *window, std::nullopt,
                                   {"/usr/bin/orlo", "--extension-settings=a"})
                  .ok());
  EXPECT_EQ(state().take_pending_request(), "a");

  // A request already pending is kept over the launch argument.
  state().replace_pending_request("second");
  ASSERT_TRUE(
      start_extension_step(app, config, *window, std::nullopt, {"--extension-settings=a"}).ok());
  EXPECT_EQ(state().take_pending_request(), "second");
}

TEST_F(ExtensionStep, SetUpPreparesTheFeatureOnlyWithAnExtensionsFolder) {
  SetupInputs inputs;
  inputs.shell_config = shell_config();
  inputs.app_config = config;
  inputs.main_window_shown = new_flag();
  inputs.start_hidden = true;
  ASSERT_TRUE(setup_app(inputs, app).ok());
  ASSERT_TRUE(extension_state(app));
  EXPECT_EQ(extension_state(app)->notes.folder(), notes_dir.string());
  // The notes folder is known but not created until something is written.
  EXPECT_FALSE(fs::exists(notes_dir));
  backend.drain();
  EXPECT_EQ(native().added_folders.size(), 3u);

  auto other = shell::fake::make_fake_app(app_context());
  // Without an extensions folder there is no extension state and no MainWindowStartStep.
  inputs.app_config.extensions_dir.reset();
  ASSERT_TRUE(setup_app(inputs, *other.app).ok());
  EXPECT_FALSE(extension_state(*other.app));
  EXPECT_FALSE(other.app->try_state<MainWindowStartStep>());
}

TEST_F(ExtensionStep, AddsThatEndAfterTheMainWindowHasGoneTouchNothing) {
  auto main = build_main();
  native().hold_adds = true;
  backend.drain();
  auto& held = native();
  // The main window closes while its adds are still held.
  main->request_close();
  backend.drain();
  ASSERT_FALSE(backend.window("orlo"));
  LogCapture log;
  held.finish_held_adds();
  backend.drain();
  // The host reaches the web view through the window, which says it is gone.
  EXPECT_TRUE(held.navigations.empty());
  // The finished adds reach the web view through the closed window, so opening the page fails and
  // is logged, while the state still turns ready.
  EXPECT_TRUE(log.take().starts_with("[Orlo] Failed to open the page: "));
  EXPECT_TRUE(state().ready());
}
