/*
 * Tests how a window answers a page's request for a new window. takes_popup_request decides
 * whether a request is taken. The window's new_window_handler then builds a popup labelled with
 * the next number of a counter shared with further windows, or denies the request. The Popups
 * fixture runs window thread bodies inline so windows exist as soon as a call returns, and opens
 * the configured "orlo" window on a fake backend. It keeps that window's fake as main for tests to
 * call into; TearDown clears the thread starter again.
 */
#include "app/window/popup.hpp"

#include <gtest/gtest.h>

#include "app/window/builder.hpp"
#include "app/window/further_windows.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;

namespace {

// Builds a request for url, with a size feature only when size is given.
shell::NewWindowRequest request(std::string url, std::optional<shell::Size> size = std::nullopt) {
  shell::NewWindowRequest r;
  r.url = std::move(url);
  r.features.size = size;
  return r;
}

// A request with the "popup" feature and no size.
shell::NewWindowRequest popup_request(std::string url) {
  shell::NewWindowRequest r = request(std::move(url));
  r.features.popup = true;
  return r;
}

}  // namespace

// Without new_window a request is taken only when it has a size, the popup feature, or an
// about:blank URL, even with a query or fragment. about:srcdoc and text that is not a URL are not
// taken. With new_window every request is taken, including a non-URL.
TEST(PopupDecision, WithoutNewWindowOnlyPopUpOrBlankRequestsAreTaken) {
  struct Case {
    bool new_window;
    shell::NewWindowRequest request;
    bool taken;
  } cases[] = {
      {false, request("https://auth.example/login", shell::Size{500, 600}), true},
      {false, request("https://site.example/page"), false},
      {false, popup_request("https://auth.example/login"), true},
      {false, request("about:blank"), true},
      {false, request("about:blank?x=1#y"), true},
      {false, request("about:srcdoc"), false},
      {false, request("not a url"), false},
      {true, request("https://site.example/page"), true},
      {true, request("not a url"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(takes_popup_request(c.new_window, c.request), c.taken)
        << c.new_window << " " << c.request.url;
}

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    // Running each body on the calling thread makes window creation synchronous for the assertions
    // that follow.
    set_window_thread_starter([](std::function<void()> body) { body(); });
    store_multi_window_state(app, config, shell_config());
    ASSERT_TRUE(open_configured_window(app, config, shell_config(), "orlo").ok());
    main = backend.window("orlo");
  }
  void TearDown() override { set_window_thread_starter(nullptr); }
  shell::NewWindowResponse ask(const shell::NewWindowRequest& r) {
    return main->description.new_window_handler(r);
  }

  TempHome home;
  OrloConfig config = app_config();
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
  shell::fake::FakeBackend& backend = *fake.backend;
  shell::App& app = *fake.app;
  std::shared_ptr<shell::fake::FakeWindow> main;
};

// The popup starts at about:blank and is titled with the target's host. Only the popup's first
// script carries "page_popup":true. After the backend drains, the program has issued no navigation
// of its own, and exactly one close-request handler is registered.
TEST_F(Popups, SizedRequestOpensAVisibleFocusedPopupTitledWithTheHost) {
  auto response = ask(request("https://accounts.example/signin?x=1", shell::Size{500, 600}));
  ASSERT_EQ(response.kind, shell::NewWindowResponse::Kind::Create);
  ASSERT_TRUE(response.window);
  EXPECT_EQ(response.window->label(), "orlo-popup-1");
  auto popup = backend.window("orlo-popup-1");
  EXPECT_TRUE(popup->visible);
  EXPECT_TRUE(popup->focused);
  EXPECT_EQ(popup->current_title, "accounts.example");
  EXPECT_EQ(popup->description.start_url, "about:blank");
  ASSERT_TRUE(popup->description.popup_features);
  EXPECT_EQ(popup->description.popup_features->size, (shell::Size{500, 600}));
  EXPECT_TRUE(popup->description.document_title_handler);
  EXPECT_NE(popup->description.scripts.front().source.find("\"page_popup\":true"),
            std::string::npos);
  EXPECT_EQ(main->description.scripts.front().source.find("page_popup"), std::string::npos);
  EXPECT_GE(popup->icon_sets, 1);
  backend.drain();
  // The web view loads the target itself; the program navigates nothing.
  EXPECT_TRUE(popup->native.navigations.empty());
  EXPECT_EQ(popup->native.close_requested_handlers.size(), 1u);
}

TEST_F(Popups, UnsizedWebRequestIsDeniedAndBlankOneOpens) {
  // The denial uses no number, so the blank request that follows still gets orlo-popup-1, titled
  // with the default "Halvek" rather than a host.
  EXPECT_EQ(ask(request("https://site.example/page")).kind, shell::NewWindowResponse::Kind::Deny);
  auto blank = ask(request("about:blank"));
  ASSERT_EQ(blank.kind, shell::NewWindowResponse::Kind::Create);
  EXPECT_EQ(blank.window->label(), "orlo-popup-1");  // the denial took no number
  EXPECT_EQ(backend.window("orlo-popup-1")->current_title, "Halvek");
}

TEST_F(Popups, NewWindowTakesEveryRequest) {
  // Closes the first main window, opens "orlo" again with new_window set, and refreshes main to
  // point at the new fake window.
  config.windows[0].new_window = true;
  main->request_close();
  ASSERT_TRUE(open_configured_window(app, config, shell_config(), "orlo").ok());
  main = backend.window("orlo");
  EXPECT_EQ(ask(request("https://site.example/page")).kind, shell::NewWindowResponse::Kind::Create);
}

// The popup takes 1 and spawn_new_app_window takes 2 (orlo-2), so a popup opened from the popup
// gets 3: one counter serves both kinds.
TEST_F(Popups, NumbersAreSharedWithFurtherWindows) {
  ASSERT_EQ(ask(request("about:blank")).window->label(), "orlo-popup-1");
  spawn_new_app_window(app);
  EXPECT_NE(backend.window("orlo-2"), nullptr);
  // A pop-up opened from a pop-up follows the same rules and the same sequence.
  auto popup = backend.window("orlo-popup-1");
  auto nested = popup->description.new_window_handler(request("about:blank"));
  EXPECT_EQ(nested.window->label(), "orlo-popup-3");
}

// A failed build is logged and denied but still uses up number 1, so the next successful popup is
// orlo-popup-2.
TEST_F(Popups, FailedBuildIsLoggedDeniedAndUsesUpItsNumber) {
  backend.window_build_error = "no display";
  LogCapture log;
  EXPECT_EQ(ask(request("about:blank")).kind, shell::NewWindowResponse::Kind::Deny);
  EXPECT_EQ(log.take(), "[Orlo] Failed to open requested window: no display\n");
  backend.window_build_error.reset();
  EXPECT_EQ(ask(request("about:blank")).window->label(), "orlo-popup-2");
}

// Titles made only of whitespace, including a no-break space, keep the host title. Any other title
// is used as given, surrounding spaces included.
TEST_F(Popups, PageTitleReplacesTheHostUnlessBlank) {
  ask(request("https://accounts.example/", shell::Size{400, 400}));
  auto popup = backend.window("orlo-popup-1");
  const auto& on_title = popup->description.document_title_handler;
  on_title(popup, "   ");
  on_title(popup, "\xC2\xA0\t");  // a no-break space and a tab
  EXPECT_EQ(popup->current_title, "accounts.example");
  on_title(popup, "  Sign in  ");
  EXPECT_EQ(popup->current_title, "  Sign in  ");
  // fail_with makes the fake window's next title update fail, and the handler logs that failure
  // with its text.
  popup->fail_with = "gone";
  LogCapture log;
  on_title(popup, "Later");
  EXPECT_EQ(log.take(), "[Orlo] Failed to update the popup title: gone\n");
}

TEST_F(Popups, PopupClosesWhenItsPageCallsWindowClose) {
  ask(request("https://accounts.example/", shell::Size{400, 400}));
  backend.drain();
  auto popup = backend.window("orlo-popup-1");
  ASSERT_EQ(popup->native.close_requested_handlers.size(), 1u);
  // Calling the registered handler, as a page's window.close would, destroys the popup and removes
  // it from the app's windows.
  popup->native.close_requested_handlers.front()();
  EXPECT_TRUE(popup->destroyed);
  EXPECT_EQ(app.find_window("orlo-popup-1"), nullptr);
}

TEST_F(Popups, CloseWatchFailureIsLogged) {
  shell::fake::FakeNativeWebView view;
  view.fail_with = "no web view";
  LogCapture log;
  // A view set to fail makes the watch log its error; an empty weak_ptr is passed as the window.
  watch_popup_close_request(std::weak_ptr<shell::Window>(), view);
  EXPECT_EQ(log.take(), "[Orlo] Failed to watch for a popup closing itself: no web view\n");
}
