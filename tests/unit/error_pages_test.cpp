/*
 * Checks the HTML that is built for a failed or stopped load. It covers the wording for each
 * failure kind in each language, and how the address and app name are escaped in the text, the
 * title and the page's one script. It also checks that a window shows such a page when a load
 * fails. load_error_page and stopped_page are called directly, while the window case drives the
 * fake backend's fail_load and inspects what the fake native view recorded.
 */
#include "app/recovery/error_pages.hpp"

#include <gtest/gtest.h>

#include "app/window/builder.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;

namespace {

// A plain substring test, so the cases can check fragments of the page instead of its whole
// markup.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(ErrorPages, WhatFailedInTheUsersLanguage) {
  struct Case {
    TextLanguage language;
    shell::LoadFailureKind kind;
    std::vector<std::string> expected;
  } cases[] = {
      {TextLanguage::English,
       shell::LoadFailureKind::HostNotFound,
       {"lang=\"en\"", "This page could not be opened",
        "Halvek could not find the server of this address", ">Retry</button>",
        "or press Ctrl+R or F5"}},
      {TextLanguage::English,
       shell::LoadFailureKind::CannotConnect,
       {"Halvek could not connect to the site"}},
      {TextLanguage::English, shell::LoadFailureKind::TimedOut, {"took too long to answer"}},
      {TextLanguage::English,
       shell::LoadFailureKind::Certificate,
       {"security certificate is not valid, so Halvek did not open it"}},
      {TextLanguage::English, shell::LoadFailureKind::Other, {"Halvek could not open the page."}},
      {TextLanguage::SimplifiedChinese,
       shell::LoadFailureKind::HostNotFound,
       {"lang=\"zh-Hans\"", "无法打开此页面", "Halvek 找不到此地址的服务器", ">重试</button>",
        "或按 Ctrl+R 或 F5"}},
      {TextLanguage::TraditionalChinese,
       shell::LoadFailureKind::CannotConnect,
       {"lang=\"zh-Hant\"", "無法開啟此頁面", "Halvek 無法連線到該網站", ">重試</button>"}},
  };
  // Each case lists only the fragments that matter for its kind and language. The address
  // paragraph and the absence of the engine text are checked for every case.
  for (const auto& c : cases) {
    // The app name "Halvek" comes from the first argument, so it is the name that appears in the
    // sentences. The third field, "engine text", stands for the engine's own message.
    const std::string html =
        load_error_page({"Halvek", c.language}, {"https://site.example/", c.kind, "engine text"});
    for (const auto& part : c.expected) EXPECT_TRUE(contains(html, part)) << part;
    EXPECT_TRUE(contains(html, "<p class=\"address\">https://site.example/</p>"));
    // The engine's message is never put into the page, whatever the kind or language.
    EXPECT_FALSE(contains(html, "engine text"));
  }
}

TEST(ErrorPages, TheAddressCannotBreakOutOfThePage) {
  // The address holds every character that must be escaped in both places: the markup characters
  // <, > and &, and both quote marks.
  const std::string address = "https://site.example/?q=</script><b>\"'&";
  for (const std::string& html :
       {load_error_page({"A<b>", TextLanguage::English}, {address, {}, ""}),
        stopped_page({"A<b>", TextLanguage::English}, address)}) {
    // In the text, each special character becomes its entity, so the address cannot open a tag and
    // the paragraph closes where intended.
    EXPECT_TRUE(contains(html, "?q=&lt;/script&gt;&lt;b&gt;&quot;&#39;&amp;</p>"));
    // The app name "A<b>" is escaped the same way in the title.
    EXPECT_TRUE(contains(html, "<title>A&lt;b&gt;</title>"));
    // The one script of the page loads the address again, given as a string it cannot end.
    EXPECT_TRUE(contains(
        html,
        R"(location.replace("https://site.example/?q=\u003c/script\u003e\u003cb\u003e\"'\u0026");)"));
    // When find and rfind agree there is exactly one "</script>". It is the page's own closing
    // tag, because the escaped address cannot supply another.
    EXPECT_EQ(html.find("</script>"), html.rfind("</script>"));
  }
}

TEST(ErrorPages, EveryWindowShowsThemInPlaceOfAFailedLoad) {
  TempHome home;
  auto fake = shell::fake::make_fake_app(app_context());
  // "orlo" is the label of the main window, which is the one inspected below.
  ASSERT_TRUE(open_configured_window(*fake.app, app_config(), shell_config(), "orlo").ok());
  fake.backend->drain();
  auto main = fake.backend->window("orlo");
  LogCapture log;
  EXPECT_TRUE(main->fail_load({"https://site.example/app", shell::LoadFailureKind::HostNotFound,
                               "Error resolving \"site.example\""}));
  // The log keeps the engine's message ("Error resolving ...") even though the page leaves it out.
  EXPECT_EQ(log.take(),
            "[Orlo] Failed to load https://site.example/app: Error resolving \"site.example\"\n");
  ASSERT_EQ(main->native.error_pages.size(), 1u);
  EXPECT_EQ(main->native.error_pages[0].address, "https://site.example/app");
  EXPECT_TRUE(contains(main->native.error_pages[0].html, "could not find the server"));
  // retried records that the page itself asked the web view to load the address again, with no
  // further call from the test.
  EXPECT_TRUE(main->native.error_pages[0].retried) << "the web view loads the site again by itself";
}
