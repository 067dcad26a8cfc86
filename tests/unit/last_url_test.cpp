/*
 * Tests read_last_url and save_last_url against a temporary home and a fake app with a site rule.
 * Reading turns the stored file into a normalised http(s) address, refusing other contents without
 * a log line and logging only a file that exists but cannot be read. Saving writes the main
 * window's current address whole, and the cases expect it only for an HTML page of the configured
 * site. Every other address, a window that cannot report one and any window but "orlo" leave the
 * file as it was. A failed write is logged with a fixed prefix.
 */
#include "app/window/last_url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::testing;

namespace {

// A missing file fails to open, so the iterator range is empty and the result is "".
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

}  // namespace

class LastUrl : public ::testing::Test {
 protected:
  // The app data folder is created first so that the write can succeed; binary mode writes the
  // bytes as given, so the stored newline in one case really reaches the file.
  void write_stored(const std::string& text) {
    std::filesystem::create_directories(home.app_data());
    std::ofstream(home.last_url_file(), std::ios::binary) << text;
  }
  // The label "orlo" makes this the main window, the only one whose address the save writes.
  shell::fake::FakeWindow& main_window() {
    shell::WindowDescription d;
    d.label = "orlo";
    d.start_url = "about:blank";
    EXPECT_TRUE(fake.app->build_window(d).ok());
    return *fake.backend->window("orlo");
  }

  TempHome home;
  // The empty second field means no pattern, so the cases fall back on the host of this address.
  SiteRule site{"https://site.example/app", ""};
  // Members are initialised in declaration order, so home and site exist before the fake app is
  // made.
  shell::fake::FakeApp fake = shell::fake::make_fake_app(app_context());
};

TEST_F(LastUrl, ReadsOnlyHttpAddresses) {
  struct Case {
    std::string stored;
    std::optional<std::string> read;
  } cases[] = {
      {"https://site.example/page", "https://site.example/page"},
      {"https://site.example/page\n", "https://site.example/page"},  // the URL rules strip it
      {"http://SITE.example:80/a b", "http://site.example/a%20b"},
      {"file:///etc/passwd", std::nullopt},
      {"orlo://localhost/index.html", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  // Each case overwrites the same file, so no case depends on the one before. The empty log shows
  // that refused contents are dropped silently.
  for (const auto& c : cases) {
    write_stored(c.stored);
    LogCapture log;
    // In the third case the host is lowercased, the default port 80 dropped and the space
    // percent-encoded before the address is returned.
    EXPECT_EQ(read_last_url(*fake.app), c.read) << c.stored;
    EXPECT_EQ(log.take(), "") << c.stored;
  }
}

TEST_F(LastUrl, MissingFileIsSilentAndUnreadableFileIsLogged) {
  {
    LogCapture log;
    EXPECT_EQ(read_last_url(*fake.app), std::nullopt);
    EXPECT_EQ(log.take(), "");
  }
  // A folder at the file's path exists but cannot be read, which separates this logged case from
  // the silent missing file.
  std::filesystem::create_directories(home.last_url_file());  // a folder cannot be read as text
  LogCapture log;
  EXPECT_EQ(read_last_url(*fake.app), std::nullopt);
  // rfind from position 0 only matches at the start, so this checks that the log begins with the
  // prefix; the error text follows it.
  EXPECT_EQ(log.take().rfind("[Orlo] Could not read the last URL: ", 0), 0u);
}

TEST_F(LastUrl, SaveWritesTheMainWindowsWebAddressWhole) {
  auto& main = main_window();
  main.current_url = "https://site.example/inbox?folder=1#top";
  save_last_url(*fake.app, site);
  EXPECT_EQ(read_file(home.last_url_file()), "https://site.example/inbox?folder=1#top");
  // The second save replaces the content rather than adding to it, and reading it back gives the
  // same address.
  main.current_url = "https://site.example/x";
  save_last_url(*fake.app, site);
  EXPECT_EQ(read_file(home.last_url_file()), "https://site.example/x");
  EXPECT_EQ(read_last_url(*fake.app), "https://site.example/x");
}

TEST_F(LastUrl, OtherAddressesAndOtherWindowsLeaveTheFileAlone) {
  write_stored("https://site.example/kept");
  auto& main = main_window();
  // None of these is an http(s) address, so each save leaves the earlier content in place.
  for (const char* address : {"about:blank", "orlo://localhost/index.html", ""}) {
    main.current_url = address;
    save_last_url(*fake.app, site);
    EXPECT_EQ(read_file(home.last_url_file()), "https://site.example/kept") << address;
  }
  main.fail_with = "gone";  // the shell cannot tell the address
  save_last_url(*fake.app, site);
  EXPECT_EQ(read_file(home.last_url_file()), "https://site.example/kept");

  // Once the main window has closed, only "orlo-1" is open, and its site address is not written
  // either.
  main.request_close();
  shell::WindowDescription d;
  d.label = "orlo-1";
  ASSERT_TRUE(fake.app->build_window(d).ok());
  fake.backend->window("orlo-1")->current_url = "https://site.example/further";
  save_last_url(*fake.app, site);
  EXPECT_EQ(read_file(home.last_url_file()), "https://site.example/kept");
}

TEST_F(LastUrl, OnlyPagesOfTheConfiguredSiteAreSaved) {
  struct Case {
    std::string address;
    std::string type;
    std::string pattern;
    bool saved;
  } cases[] = {
      {"https://mail.site.example/inbox", "text/html", "", true},
      {"https://site.example/page.xhtml", "application/xhtml+xml", "", true},
      // A sign-in provider's form: its one-time state is gone at the next start.
      {"https://login.provider.example/authorize?state=1", "text/html", "", false},
      // Documents the engine shows by themselves are not the application.
      {"https://site.example/pic.png", "image/png", "", false},
      {"https://site.example/data.json", "application/json", "", false},
      {"https://site.example/error", "", "", false},
      // A configured pattern decides alone, for better or worse.
      {"https://login.provider.example/app", "text/html", "provider\\.example/app", true},
      {"https://site.example/inbox", "text/html", "^https://other\\.example/", false},
      {"https://site.example/inbox", "text/html", "(unclosed", true},  // the host rule applies
  };
  auto& main = main_window();
  for (const auto& c : cases) {
    // The file is reset before each case, so a case that must not save shows up as the file still
    // holding "kept".
    write_stored("https://site.example/kept");
    main.current_url = c.address;
    main.current_type = c.type;
    // A subdomain of the site counts as the site under the host rule. A pattern that compiles
    // replaces the rule, admitting a foreign host or refusing the site's own; one that does not
    // compile leaves the host rule in force.
    save_last_url(*fake.app, SiteRule{site.url, c.pattern});
    EXPECT_EQ(read_file(home.last_url_file()), c.saved ? c.address : "https://site.example/kept")
        << c.address << " " << c.type << " " << c.pattern;
  }
}

TEST_F(LastUrl, FailedSaveIsLogged) {
  auto& main = main_window();
  main.current_url = "https://site.example/inbox";
  std::filesystem::create_directories(home.config_home());
  // A regular file where the app data folder should be makes the folder impossible to create, so
  // the write fails.
  std::ofstream(home.app_data()) << "a file where the folder should be";
  LogCapture log;
  save_last_url(*fake.app, site);
  EXPECT_EQ(log.take().rfind("[Orlo] Could not save the last URL: ", 0), 0u);
}
