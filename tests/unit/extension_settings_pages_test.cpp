/*
 * Tests the hidden settings pages. The main window opens one hidden web view per settings
 * candidate at orlo-settings.html, adding "#apply" in Apply mode, and every 2 seconds each page is
 * asked for its status. A watched page that reports a new id has its snapshot fetched, saved as
 * "<folder>.json" and its id noted. An applying page that reports "written" has its extension
 * restarted and its id noted as applied; on the next poll it is reloaded to watch and the app
 * windows reload. judge_settings_status maps a status line to an action and a next status, and the
 * fake views answer from the `answers` map.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "extension_test_support.hpp"
#include "extensions/settings_notes.hpp"
#include "extensions/settings_pages.hpp"

using namespace orlo;
using namespace orlo::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Ids = std::vector<std::string>;
using shell::fake::FakeHiddenWebView;

// Answers of a page: the status line and the snapshot, as a page's scripts give them.
struct PageAnswers {
  std::string status;
  // The default is the JSON text of an empty string. The snapshot itself travels as a string
  // holding JSON.
  std::string snapshot_json = "\"\"";  // JSON text of `orloSettings.snapshot`
};

class SettingsPages : public ExtensionAppTest {
 protected:
  // Builds the main window and runs the extension step; the pages answer from `answers`.
  void start() {
    build_main();
    backend.drain();
    for (const auto& view : native().hidden_views) {
      // The view is captured by raw pointer, and `answers` is read at each call, so tests can
      // change the answers between polls.
      FakeHiddenWebView* raw = view.get();
      view->answer = [this, raw](const std::string& script) -> shell::Result<std::string> {
        const auto& a = answers[raw];
        // The status is sent back JSON-encoded, as a page script's string result would be. Any
        // other script gets "0".
        if (script == kStatusQuestion) return shell::Json(a.status).dump();
        if (script == kSnapshotQuestion) return a.snapshot_json;
        return std::string("0");
      };
    }
  }
  FakeHiddenWebView& page(size_t i) { return *native().hidden_views.at(i); }
  SettingsPageRegistry& pages() { return state().settings_pages; }
  // Counts how many times page i ran the given script.
  size_t asked(size_t i, const char* script) {
    return std::count(page(i).executed_scripts.begin(), page(i).executed_scripts.end(), script);
  }
  std::map<FakeHiddenWebView*, PageAnswers> answers;
};

// The windows whose pages reload when settings are applied. (What the scripts do in a page is
// tested in tests/scripts/settings_scripts.test.mjs.)
TEST(SettingsReload, AppliesToTheMainAndFurtherWindowsNotPopups) {
  // Labels "orlo" and "orlo-..." count as app windows. "orlo-popup-...", the settings window,
  // "orlox" and "Orlo" do not.
  for (const char* label : {"orlo", "orlo-1", "orlo-x"}) EXPECT_TRUE(is_app_window_label(label));
  for (const char* label : {"orlo-popup-1", "extension-settings", "orlox", "Orlo"})
    EXPECT_FALSE(is_app_window_label(label));
}

TEST_F(SettingsPages, OpensAHiddenPagePerCandidateInTheMainProfile) {
  add_settings_extension("apply", "s1");
  add_settings_extension("watch", std::nullopt);
  add_settings_extension("unadded", "s2");
  add_extension("plain", "{}");
  build_main();
  // The refused extension gets no id and so no page. The plain one is not a candidate.
  native().add_errors["unadded"] = "refused";
  // The page is opened in the main window's profile, which the fake names "/profile".
  native().fake_profile.name = "/profile";
  LogCapture log;
  backend.drain();
  ASSERT_EQ(native().hidden_views.size(), 2u);
  EXPECT_EQ(page(0).navigations, (Ids{"chrome-extension://id-apply/orlo-settings.html#apply"}));
  EXPECT_EQ(page(1).navigations, (Ids{"chrome-extension://id-watch/orlo-settings.html"}));
  EXPECT_EQ(page(0).profile.name, "/profile");
  EXPECT_TRUE(pages().polling());
  EXPECT_EQ(pages().pending(), 0u);
  EXPECT_EQ(pages().live().size(), 2u);
}

TEST_F(SettingsPages, AWatchedPageKeepsASnapshotWhenItsIdChanges) {
  add_settings_extension("ext", std::nullopt);
  start();
  auto* view = native().hidden_views.at(0).get();

  // "ready 1" carries no id, so no snapshot is asked for.
  answers[view].status = "ready 1";
  backend.advance(2s);
  EXPECT_EQ(asked(0, kStatusQuestion), 1u);
  EXPECT_EQ(asked(0, kSnapshotQuestion), 0u);

  const std::string snapshot = R"({"id":"s1","theme":"dark"})";
  // The snapshot is given as JSON text of a string whose content is the object.
  answers[view] = {"ready 1 s1", shell::Json(snapshot).dump()};
  backend.advance(2s);
  EXPECT_EQ(asked(0, kSnapshotQuestion), 1u);
  // The file holds the decoded string, and the id "s1" is noted as seen.
  EXPECT_EQ(read_text(notes_dir / "ext.json"), snapshot);
  EXPECT_EQ(state().notes.read_lines("ext", "ids"), (Ids{"s1"}));
  EXPECT_EQ(pages().at(0)->last_id, "s1");

  // Reporting the same id again fetches nothing.
  backend.advance(2s);
  EXPECT_EQ(asked(0, kSnapshotQuestion), 1u);

  // Fields are split on any whitespace, tab and no-break space included, and fields after the id
  // are ignored, so "s2" is the new id.
  answers[view] = {"ready\t1\u00a0s2 extra", shell::Json(R"({"id":"s2"})").dump()};
  backend.advance(2s);
  EXPECT_EQ(asked(0, kSnapshotQuestion), 2u);
  EXPECT_EQ(state().notes.read_lines("ext", "ids"), (Ids{"s1", "s2"}));
}

TEST_F(SettingsPages, SnapshotsThatAreNotJsonTextWithAStringIdAreNotKept) {
  add_settings_extension("ext", std::nullopt);
  start();
  auto* view = native().hidden_views.at(0).get();
  for (const std::string& snapshot_json :
       {std::string(R"({"id":"s1"})"), shell::Json(R"({"id":1})").dump(),
        shell::Json("not json").dump()}) {
    answers[view] = {"ready 1 s1", snapshot_json};
    backend.advance(2s);
  }
  EXPECT_EQ(asked(0, kSnapshotQuestion), 3u);
  EXPECT_FALSE(fs::exists(notes_dir / "ext.json"));
  // last_id stays empty, which is why each of the three polls fetched again.
  EXPECT_EQ(pages().at(0)->last_id, "");
}

TEST_F(SettingsPages, AnAppliedPageRestartsTheExtensionAndReloadsTheAppWindows) {
  add_settings_extension("ext", "s9");
  start();
  // One more app window, and two windows that are not app windows.
  for (const char* label : {"orlo-1", "orlo-popup-1", "extension-settings"})
    ASSERT_TRUE(app.build_window(shell::WindowDescription{.label = label}).ok());
  // "written" with an id means the page has applied the settings.
  answers[native().hidden_views.at(0).get()].status = "written 3 s9";
  backend.advance(2s);
  EXPECT_EQ(asked(0, kRestartCall), 1u);
  EXPECT_EQ(state().notes.read_lines("ext", "ids"), (Ids{"s9"}));
  EXPECT_EQ(state().notes.read_lines("ext", "applied"), (Ids{"s9"}));
  EXPECT_EQ(pages().at(0)->status, SettingsPageStatus::Finished);

  // On the next poll the page loads again without "#apply" and goes back to watching. Only the app
  // windows, "orlo" and "orlo-1", reload.
  backend.advance(2s);
  EXPECT_EQ(page(0).navigations.back(), "chrome-extension://id-ext/orlo-settings.html");
  EXPECT_EQ(pages().at(0)->status, SettingsPageStatus::Watching);
  for (const char* label : {"orlo", "orlo-1"})
    EXPECT_EQ(backend.window(label)->evals, (Ids{kWindowReload})) << label;
  for (const char* label : {"orlo-popup-1", "extension-settings"})
    EXPECT_TRUE(backend.window(label)->evals.empty()) << label;
  EXPECT_EQ(asked(0, kRestartCall), 1u);
}

TEST_F(SettingsPages, APrivateProfileClosesAFailedPageAndStopsPolling) {
  // The main window uses a private profile.
  config.windows.front().incognito = true;
  add_settings_extension("ext", "s1");
  start();
  ASSERT_EQ(native().hidden_views.size(), 1u);
  EXPECT_EQ(page(0).navigations, (Ids{"chrome-extension://id-ext/orlo-settings.html#apply"}));
  answers[native().hidden_views.at(0).get()].status = "failed 1";
  backend.advance(2s);
  EXPECT_TRUE(page(0).closed);
  // The failed page is closed and removed. With no pages left, polling stops.
  EXPECT_TRUE(pages().empty());
  EXPECT_FALSE(pages().polling());
  // One more (empty) poll at most; then only the 5-second fallback of the start is due.
  backend.advance(2s);
  EXPECT_EQ(asked(0, kStatusQuestion), 1u);
  backend.advance(2s);
  EXPECT_EQ(backend.fake_runtime().pending(), 0u);
  // In a private profile the notes folder is never created.
  EXPECT_FALSE(fs::exists(notes_dir));
}

TEST_F(SettingsPages, NormalProfilePagesArePolledForGood) {
  add_settings_extension("one", std::nullopt);
  add_settings_extension("two", "s1");
  start();
  answers[native().hidden_views.at(1).get()].status = "failed 1";
  // 60 seconds at one poll every 2 seconds is 30 status questions.
  backend.advance(60s);
  EXPECT_TRUE(pages().polling());
  EXPECT_EQ(asked(0, kStatusQuestion), 30u);
  // In a normal profile a failed apply reloads the page in watch mode instead of closing it.
  EXPECT_EQ(pages().at(1)->status, SettingsPageStatus::Watching);
  EXPECT_EQ(page(1).navigations.back(), "chrome-extension://id-two/orlo-settings.html");
}

TEST_F(SettingsPages, StatusJudgement) {
  using S = SettingsPageStatus;
  using A = SettingsPageAction;
  struct Case {
    S status;
    bool incognito;
    const char* answer;
    A action;
    S after;
  } cases[] = {
      {S::Applying, false, "written 1 s1", A::RestartExtension, S::Finished},
      {S::Applying, true, "written 1 s1", A::RestartExtension, S::Finished},
      {S::Applying, false, "failed 1", A::ReloadPage, S::Watching},
      {S::Applying, true, "failed 1", A::ClosePage, S::Finished},
      {S::Applying, false, "ready 1 s1", A::None, S::Applying},
      {S::Applying, false, "Written 1", A::None, S::Applying},
      {S::Applying, false, "written", A::None, S::Applying},
      {S::Finished, false, "written 1 s1", A::None, S::Finished},
      {S::Watching, false, "ready 1 s2", A::FetchSnapshot, S::Watching},
      {S::Watching, false, "ready 1 s1", A::None, S::Watching},  // s1 is the last id
      {S::Watching, false, "ready 1", A::None, S::Watching},
      {S::Watching, false, "ready", A::None, S::Watching},
      {S::Watching, true, "ready 1 s2", A::None, S::Watching},
      {S::Watching, false, "", A::None, S::Watching},
  };
  for (const auto& c : cases) {
    // Each case adds a fresh page whose last id is "s1", so "ready 1 s1" reports nothing new.
    const size_t index = pages().add(
        SettingsPage{"chrome-extension://x/", "ext", "s1", c.incognito, c.status, nullptr});
    EXPECT_EQ(judge_settings_status(state(), index, c.answer).first, c.action) << c.answer;
    EXPECT_EQ(pages().at(index)->status, c.after) << c.answer;
  }
  // An index with no page gives NoPage.
  EXPECT_EQ(judge_settings_status(state(), 999, "ready 1 s2").first, A::NoPage);
  // Only a JSON string answer is decoded. Other JSON, or a failed call, gives "".
  EXPECT_EQ(decode_script_answer(std::string("\"a b\"")), "a b");
  EXPECT_EQ(decode_script_answer(std::string("{\"a\":1}")), "");
  EXPECT_EQ(decode_script_answer(shell::Error("failed")), "");
}

TEST_F(SettingsPages, FailuresToOpenAPageAreLoggedAndEndThePolling) {
  add_settings_extension("ext", std::nullopt);
  build_main();
  // The view fails to open. The message has no ": " detail, and polling ends because no page is
  // left pending.
  native().hidden_error = "no controller";
  LogCapture log;
  backend.drain();
  EXPECT_EQ(log.take(), "[Orlo] Could not open the settings page of ext\n");
  EXPECT_FALSE(pages().polling());
  EXPECT_EQ(pages().pending(), 0u);
}

TEST_F(SettingsPages, ACallThatFailsIsLoggedWithItsError) {
  add_settings_extension("ext", std::nullopt);
  build_main();
  native().hidden_call_error = "E_FAIL";
  LogCapture log;
  backend.drain();
  // A failing call adds its error after ": ".
  EXPECT_EQ(log.take(), "[Orlo] Could not open the settings page of ext: E_FAIL\n");
  EXPECT_FALSE(pages().polling());
}

TEST_F(SettingsPages, WithoutTheMainWindowNoPageOpens) {
  add_settings_extension("ext", std::nullopt);
  state().record_id("ext", "id-ext");
  auto other = app.build_window(shell::WindowDescription{.label = "orlo-1"});
  ASSERT_TRUE(other.ok());
  // The host is built around "orlo-1" instead of the main window.
  auto host = std::make_shared<ExtensionHost>(
      ExtensionHost{fake.app, extension_state(app), extensions_dir.string(), std::nullopt, *other,
                    std::make_shared<std::atomic<bool>>(true), false});
  open_settings_pages(host);
  backend.drain();
  EXPECT_TRUE(backend.window("orlo-1")->native.hidden_views.empty());
  // Neither a hidden view nor a poll is started.
  EXPECT_EQ(backend.fake_runtime().pending(), 0u);
}
